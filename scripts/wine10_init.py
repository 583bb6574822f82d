#!/usr/bin/env python3
"""The init in front of a command of scripts/wine10.sh run: starts CMD as its one child, passes
TERM, INT and HUP on to it, reaps every child that ends (orphans too, as the first process of a
pid namespace must) and exits with CMD's status, 128 + N when signal N ended it, as a shell does.

    wine10_init.py [--lock-fd FD] [--child-blocked] CMD ARGS...

wine10.sh runs it twice. First as the process its caller started, in front of the namespace:
unshare --fork would be that process, and it blocks TERM and INT. Then as the first process of
the pid namespace: the kernel gives that process no signal it has no handler for, so a command
there could not be stopped. --child-blocked starts CMD with the three signals blocked, for a
command that hands them on to the next init (blocked, they wait for its handler; unhandled,
that first process would drop them). --lock-fd keeps the lock on FD here, out of CMD's reach.

CMD gets a process group of its own, and the terminal when this process has it: a Ctrl-C then
reaches CMD once, not once more through each init. CMD is killed when this process dies.
"""
import argparse
import ctypes
import os
import signal
import sys

FORWARDED = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
PR_SET_PDEATHSIG = 1


def terminal_is_ours():
    """True when stdin is the controlling terminal with this process's group in front."""
    try:
        return os.isatty(0) and os.tcgetpgrp(0) == os.getpgrp()
    except OSError:
        return False


def give_terminal(group):
    """Puts GROUP in front on the terminal; a group behind it may do so only with SIGTTOU held."""
    old = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTTOU})
    try:
        os.tcsetpgrp(0, group)
    except OSError:
        pass
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, old)


def start(command, child_blocked, with_terminal):
    """Forks CMD in a group of its own; called with FORWARDED blocked."""
    pid = os.fork()
    if pid:
        try:
            os.setpgid(pid, pid)  # also here: the terminal below must not wait for the child
        except OSError:
            pass  # the child was quicker, and has exec'd
        return pid
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
        os.setpgid(0, 0)
        if with_terminal:
            give_terminal(os.getpgrp())
        for sig in FORWARDED:
            signal.signal(sig, signal.SIG_DFL)
        if not child_blocked:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, FORWARDED)
        os.execvp(command[0], command)
    except OSError as e:
        print("wine10_init: %s: %s" % (command[0], e.strerror), file=sys.stderr)
    os._exit(127)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lock-fd", type=int)
    parser.add_argument("--child-blocked", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    opts = parser.parse_args()
    if not opts.command:
        parser.error("no command")
    if opts.lock_fd is not None:
        os.set_inheritable(opts.lock_fd, False)

    child = None

    def forward(sig, _frame):
        try:
            os.kill(child, sig)
        except ProcessLookupError:
            pass

    # Held until the child's pid is known: what comes meanwhile, it gets then.
    signal.pthread_sigmask(signal.SIG_BLOCK, FORWARDED)
    for sig in FORWARDED:
        signal.signal(sig, forward)
    with_terminal = terminal_is_ours()
    child = start(opts.command, opts.child_blocked, with_terminal)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, FORWARDED)

    while True:
        pid, status = os.waitpid(-1, 0)
        if pid == child:
            break
    if with_terminal:
        give_terminal(os.getpgrp())
    if os.WIFSIGNALED(status):
        return 128 + os.WTERMSIG(status)
    return os.WEXITSTATUS(status)


if __name__ == "__main__":
    sys.exit(main())
