#!/usr/bin/env python3
"""scripts/wine10.sh ensure where it cannot make the chroot: it stops with one line that says
why, leaves nothing mounted and nothing running in a scratch chroot, and deals with what an
interrupted attempt left. Each case has a chroot folder of its own (PV_WINE10_ROOT) and an
archive that is missing, or a file: archive with a Release file and nothing else
(PV_DEBIAN_MIRROR), so nothing is downloaded. Most cases need root; without it they skip."""
import fcntl
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

WINE10 = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "wine10.sh")
TIMEOUT = 120
IS_ROOT = os.geteuid() == 0


def needs_root(test):
    return unittest.skipUnless(IS_ROOT, "needs root, as making the chroot does")(test)


class EnsureTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="pv-wine10-test-")
        self.root = os.path.join(self.scratch, "wine10-root")
        self.new = self.root + ".new"
        self.archive = os.path.join(self.scratch, "archive")
        os.makedirs(os.path.join(self.archive, "dists", "trixie"))
        open(os.path.join(self.archive, "dists", "trixie", "Release"), "w").close()
        self.env = dict(os.environ, PV_WINE10_ROOT=self.root,
                        PV_DEBIAN_MIRROR="file://" + self.archive)

    def tearDown(self):
        self.assertNothingLeft()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def assertNothingLeft(self):
        with open("/proc/self/mountinfo") as f:
            mounts = [line.split()[4] for line in f if self.scratch in line.split()[4]]
        self.assertEqual([], mounts, "mounts left")
        running = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.readlink("/proc/%s/root" % pid).startswith(self.scratch):
                    running.append(pid)
            except OSError:
                pass
        self.assertEqual([], running, "processes left in the chroot")

    def ensure(self, prefix=(), **kwargs):
        return subprocess.run(list(prefix) + [WINE10, "ensure"], env=self.env, capture_output=True,
                              text=True, timeout=TIMEOUT, **kwargs)

    def assertFailsSaying(self, run, reason):
        """Exit 1; the last line is the reason, once; nothing else said but progress lines."""
        self.assertEqual(1, run.returncode, run.stderr)
        lines = run.stderr.splitlines()
        self.assertTrue(lines, "nothing said")
        self.assertTrue(lines[-1].startswith("wine10.sh: "), lines)
        self.assertIn(reason, lines[-1])
        self.assertEqual([], [l for l in lines if not l.startswith("wine10.sh: ")], "not one line")

    def test_without_root(self):
        prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if IS_ROOT else []
        run = self.ensure(prefix)
        self.assertFailsSaying(run, "making the chroot at %s needs root" % self.root)
        self.assertEqual(["archive"], os.listdir(self.scratch), "made something")

    @needs_root
    def test_no_archive_reachable(self):
        self.env["PV_DEBIAN_MIRROR"] = "file://%s/none" % self.scratch
        run = self.ensure()
        self.assertFailsSaying(run, "no Debian archive reachable: file://%s/none/dists/trixie/Release"
                               % self.scratch)
        self.assertFalse(os.path.exists(self.new) or os.path.exists(self.root))

    @needs_root
    def test_interrupted_before_the_base_is_replaced(self):
        os.makedirs(os.path.join(self.new, "var"))
        open(os.path.join(self.new, "var", "half-done"), "w").close()
        run = self.ensure()
        self.assertIn("wine10.sh: replacing the unfinished %s" % self.new, run.stderr)
        # The fake archive has no signature for debootstrap to check.
        self.assertFailsSaying(run, "debootstrap failed: E: ")
        self.assertFalse(os.path.exists(os.path.join(self.new, "var", "half-done")))
        self.assertFalse(os.path.exists(self.root))

    @needs_root
    def test_interrupted_after_the_base_is_resumed(self):
        for d in ("dev", "proc", "sys", "tmp", "etc/apt"):
            os.makedirs(os.path.join(self.new, d))
        with open(os.path.join(self.new, ".pixelvista-base"), "w") as f:
            f.write("trixie\n")
        run = self.ensure()
        self.assertIn("wine10.sh: resuming the chroot an interrupted attempt left in %s" % self.new,
                      run.stderr)
        self.assertNotIn("debootstrap", run.stderr)
        # No system in it to install into: that fails, mounts and all gone with it.
        self.assertFailsSaying(run, "installing Wine 10 failed: chroot: ")
        self.assertTrue(os.path.exists(os.path.join(self.new, ".pixelvista-base")), "not kept")
        with open(os.path.join(self.new, "etc", "apt", "sources.list")) as f:
            self.assertEqual("deb file://%s trixie main\n" % self.archive, f.read())

    @needs_root
    def test_interrupted_and_still_in_use_is_left_alone(self):
        os.makedirs(self.new)
        ready_r, ready_w = os.pipe()
        child = os.fork()
        if child == 0:  # a process left in the chroot: it holds the folder until it is killed
            os.chroot(self.new)
            os.write(ready_w, b"x")
            signal.pause()
            os._exit(0)
        try:
            os.read(ready_r, 1)
            run = self.ensure()
            self.assertFailsSaying(run, "the unfinished %s of an interrupted attempt is still in use "
                                   "by pid %d (" % (self.new, child))
            self.assertTrue(os.path.isdir(self.new))
        finally:
            os.kill(child, signal.SIGKILL)
            os.waitpid(child, 0)
            os.close(ready_r)
            os.close(ready_w)

    @needs_root
    def test_interrupted_and_still_mounted_is_left_alone(self):
        os.makedirs(os.path.join(self.new, "proc"))
        # The mount lives in a namespace of this run alone and goes with it.
        script = 'mount -t tmpfs tmpfs "$0/proc" && exec "$1" "$2"'
        run = self.ensure(["unshare", "-m", "--propagation", "private", "sh", "-c", script, self.new])
        self.assertFailsSaying(run, "the unfinished %s of an interrupted attempt still has mounts: %s/proc"
                               % (self.new, self.new))

    @needs_root
    def test_a_held_lock_is_waited_for_with_a_line(self):
        self.env["PV_DEBIAN_MIRROR"] = "file://%s/none" % self.scratch
        with open(self.root + ".lock", "w") as lock:
            lock.write("the test's own holder\n")
            lock.flush()
            fcntl.flock(lock, fcntl.LOCK_EX)
            waiter = subprocess.Popen([WINE10, "ensure"], env=self.env, stderr=subprocess.PIPE,
                                      text=True)
            line = self.read_line(waiter.stderr)
            self.assertEqual("wine10.sh: waiting for the test's own holder, which holds %s.lock and "
                             "is making the chroot\n" % self.root, line)
            self.assertIsNone(waiter.poll(), "it did not wait")
        # Released: it goes on, and stops where this case's archive makes it stop.
        rest = waiter.stderr.read()
        self.assertEqual(1, waiter.wait(TIMEOUT))
        self.assertIn("wine10.sh: no Debian archive reachable: ", rest)

    def read_line(self, stream):
        ready, _, _ = select.select([stream], [], [], TIMEOUT)
        self.assertTrue(ready, "no line within %d s" % TIMEOUT)
        return stream.readline()


if __name__ == "__main__":
    # ctest's SKIP_RETURN_CODE: skipped cases show there as a skipped test, not as a pass.
    result = unittest.main(exit=False).result
    failed = result.failures or result.errors or not result.wasSuccessful()
    raise SystemExit(1 if failed else 77 if result.skipped else 0)
