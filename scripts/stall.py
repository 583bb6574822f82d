#!/usr/bin/env python3
"""Runs a command as a hosted runner's virtual machine may run it: every so often its time is
stolen and the whole run stops, then goes on.

    stall.py [--every SECONDS] [--stop SECONDS] -- COMMAND ARGS...

Every process the command starts (Wine's server, the X server, the test programs) is stopped
with SIGSTOP for --stop seconds (default 1.1) of every --every seconds (default 3), then
continued. Only the command's own processes: this script is their subreaper, so even those that
leave their session (wineserver does) stay its descendants. Exits with the command's exit code.
"""
import argparse
import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def descendants(root):
    """The pids below `root`, read from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # the command name may hold spaces and parentheses: the fields follow the last ')'
        ppid = int(stat[stat.rindex(b")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def signal_all(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--every", type=float, default=3.0)
    parser.add_argument("--stop", type=float, default=1.1)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command or not 0 < args.stop < args.every:
        parser.error("needs a command, and 0 < --stop < --every")

    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("stall.py: cannot become the subreaper of the run")
    me = os.getpid()
    child = subprocess.Popen(command, start_new_session=True)
    stopped = []

    def resume_and_exit(signum, _frame):
        signal_all(stopped + descendants(me), signal.SIGCONT)
        signal_all(descendants(me), signum)
        sys.exit(128 + signum)

    signal.signal(signal.SIGINT, resume_and_exit)
    signal.signal(signal.SIGTERM, resume_and_exit)

    rc = None
    stalls = 0
    next_stop = time.monotonic() + args.every - args.stop
    while rc is None:
        # Reap whatever ends: the command, and the orphans this script inherited.
        while True:
            try:
                pid, status = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            if pid == 0:
                break
            if pid == child.pid:
                rc = os.waitstatus_to_exitcode(status)
        if rc is not None:
            break
        now = time.monotonic()
        if now < next_stop:
            time.sleep(min(0.05, next_stop - now))
            continue
        # Twice: a process started while the first round was stopping the others.
        stopped = descendants(me)
        signal_all(stopped, signal.SIGSTOP)
        stopped += [p for p in descendants(me) if p not in stopped]
        signal_all(stopped, signal.SIGSTOP)
        time.sleep(args.stop)
        signal_all(stopped, signal.SIGCONT)
        stopped = []
        stalls += 1
        next_stop = time.monotonic() + args.every - args.stop
    print(f"stall.py: {stalls} stalls of {args.stop} s every {args.every} s; exit code {rc}", file=sys.stderr)
    sys.exit(rc if rc >= 0 else 128 - rc)


if __name__ == "__main__":
    main()
