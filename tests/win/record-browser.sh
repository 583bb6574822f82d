#!/bin/sh
# Stands in for the user's browser while the web-link tests run: Wine's winebrowser starts it
# with the address as its last argument. Appends one line per start to the log named first:
# the arguments after it, separated by blanks.
#   record-browser.sh LOG ARGS...
log=$1
shift
printf '%s\n' "$*" >>"$log"
