#!/usr/bin/env python3
"""scripts/wine10.sh ensure where it cannot make the chroot: it stops with one line that says
why, leaves nothing mounted and nothing running in a scratch chroot, and deals with what an
interrupted attempt left. Each case has a chroot folder of its own (PV_WINE10_ROOT) and an
archive that is missing, or a file: archive with a Release file and nothing else
(PV_DEBIAN_MIRROR), so nothing is downloaded. The root path's cases need root; without it they
skip. The path of a normal user (a user namespace, mmdebstrap) runs under a fake unshare and
mmdebstrap, as that user, or as nobody when this runs as root; "run" enters a real chroot of a
few files, through a real user namespace where the kernel has them: its command's status comes
back, TERM ends it, a ^C on its terminal reaches the command once, it waits for an ensure that
holds the lock, and nothing outlives it. A chroot
of another user's is refused either way, before anything runs."""
import collections
import fcntl
import glob
import io
import os
import pty
import pwd
import re
import select
import shutil
import signal
import subprocess
import tarfile
import tempfile
import time
import unittest

REPO = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
WINE10 = os.path.join(REPO, "scripts", "wine10.sh")
TIMEOUT = 120
IS_ROOT = os.geteuid() == 0
NOBODY = 65534
# As a normal user: this one, or nobody when this runs as root.
AS_USER = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] if IS_ROOT else []
USER_UID = NOBODY if IS_ROOT else os.geteuid()
with open(WINE10) as f:
    VERSION = re.search(r"^version=(\S+)$", f.read(), re.M).group(1)
NO_USERNS = ("user namespaces, or mounts in them, are not available: run as root, or set "
             "kernel.unprivileged_userns_clone=1 (where AppArmor restricts them, "
             "kernel.apparmor_restrict_unprivileged_userns=0)")

# unshare: logs its arguments; fails as a kernel without user namespaces does when
# FAKE_NO_USERNS is set; otherwise runs the command after its options, in no namespace at all.
# There a mount would fail for a user: it is taken as done, or refused as AppArmor refuses it in
# a user namespace when FAKE_NO_MOUNT is set.
FAKE_UNSHARE = """#!/bin/sh
printf "%s\\n" "$*" >>"$FAKE_LOG/unshare"
if [ -n "$FAKE_NO_USERNS" ]; then echo "unshare: unshare failed: Operation not permitted" >&2; exit 1; fi
while [ $# -gt 0 ]; do
  case $1 in --propagation) shift 2 ;; -*) shift ;; *) break ;; esac
done
if [ "$1" = mount ]; then
  if [ -n "$FAKE_NO_MOUNT" ]; then echo "mount: $4: permission denied." >&2; exit 32; fi
  exit 0
fi
exec "$@"
"""
# mmdebstrap: logs its arguments; fails with FAKE_MMDEBSTRAP_FAILS as its error, or writes to its
# target (the one but last argument) the tarball of a tiny system: a device node, as the real
# one's tarball holds, and a file of root's group 42.
FAKE_MMDEBSTRAP = """#!/bin/sh
printf "%s\\n" "$*" >>"$FAKE_LOG/mmdebstrap"
if [ -n "$FAKE_MMDEBSTRAP_FAILS" ]; then echo "I: working"; echo "E: $FAKE_MMDEBSTRAP_FAILS"; exit 1; fi
for a; do target=$last; last=$a; done
exec python3 "$FAKE_LOG/../tiny_system.py" "$target"
"""
TINY_SYSTEM = """import io, sys, tarfile
with tarfile.open(sys.argv[1], "w") as tar:
    def add(name, kind=tarfile.DIRTYPE, mode=0o755, data=b"", gid=0, **extra):
        info = tarfile.TarInfo(name)
        info.type, info.mode, info.size, info.gid = kind, mode, len(data), gid
        for key, value in extra.items():
            setattr(info, key, value)
        tar.addfile(info, io.BytesIO(data) if data else None)
    for d in ("./", "./dev/", "./etc/", "./usr/", "./usr/bin/"):
        add(d)
    add("./dev/null", tarfile.CHRTYPE, 0o666, devmajor=1, devminor=3)
    add("./etc/os-release", tarfile.REGTYPE, 0o644, b"VERSION_CODENAME=trixie\\n")
    add("./etc/shadow", tarfile.REGTYPE, 0o640, b"root:*:1::::::\\n", gid=42)
    add("./usr/bin/tool", tarfile.REGTYPE, 0o755, b"#!/bin/sh\\n")
"""


def needs_root(test):
    return unittest.skipUnless(IS_ROOT, "needs root, as making the chroot does")(test)


def name_of(uid):
    try:
        return pwd.getpwuid(uid).pw_name
    except KeyError:
        return "uid %d" % uid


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

    def fake(self, **variables):
        """unshare and mmdebstrap of their own first on PATH, their logs in scratch/log; the
        scratch then is nobody's when this runs as root."""
        bin_dir, log = os.path.join(self.scratch, "bin"), os.path.join(self.scratch, "log")
        os.makedirs(bin_dir)
        os.makedirs(log)
        for name, text in (("unshare", FAKE_UNSHARE), ("mmdebstrap", FAKE_MMDEBSTRAP)):
            with open(os.path.join(bin_dir, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(bin_dir, name), 0o755)
        with open(os.path.join(self.scratch, "tiny_system.py"), "w") as f:
            f.write(TINY_SYSTEM)
        self.env.update(PATH=bin_dir + ":" + os.environ["PATH"], FAKE_LOG=log, **variables)
        self.give_to(USER_UID)

    def give_to(self, uid, path=None):
        """The scratch, or PATH in it, and all in it, to UID (which this user is, unless root)."""
        if IS_ROOT:
            subprocess.run(["chown", "-R", "%d:%d" % (uid, uid), path or self.scratch], check=True)

    def calls(self, name):
        try:
            with open(os.path.join(self.scratch, "log", name)) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def tearDown(self):
        try:
            self.assertNothingLeft()
        finally:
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
        for pid in running:  # this test's own: ended, so that a failure leaves nothing either
            try:
                os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass
        self.assertEqual([], running, "processes left in the chroot")

    def ensure(self, prefix=(), **kwargs):
        return subprocess.run(list(prefix) + [WINE10, "ensure"], env=self.env, capture_output=True,
                              text=True, timeout=TIMEOUT, **kwargs)

    def run_in(self, prefix, *command):
        return subprocess.run(list(prefix) + [WINE10, "run"] + list(command), env=self.env,
                              cwd=REPO, capture_output=True, text=True, timeout=TIMEOUT)

    def assertFailsSaying(self, run, reason):
        """Exit 1; the last line is the reason, once; nothing else said but progress lines."""
        self.assertEqual(1, run.returncode, run.stderr)
        lines = run.stderr.splitlines()
        self.assertTrue(lines, "nothing said")
        self.assertTrue(lines[-1].startswith("wine10.sh: "), lines)
        self.assertIn(reason, lines[-1])
        self.assertEqual([], [l for l in lines if not l.startswith("wine10.sh: ")], "not one line")

    def test_as_a_user_mmdebstrap_makes_it_in_a_user_namespace_and_every_file_is_theirs(self):
        self.fake()
        run = self.ensure(AS_USER)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertRegex(run.stderr.splitlines()[-1], r"^wine10\.sh: made %s in \d+ s " % self.root)
        self.assertEqual(["--user --map-root-user --mount --propagation private mount --bind %s %s"
                          % (REPO, REPO)], self.calls("unshare"))
        [call] = self.calls("mmdebstrap")
        for part in ("--mode=unshare", "--variant=minbase", "--architectures=amd64,i386",
                     "trixie %s.tar.part file://%s" % (self.root, self.archive)):
            self.assertIn(part, call)
        include = re.search(r"--include=(\S+)", call).group(1).split(",")
        for package in ("ca-certificates", "wine", "wine32:i386", "xvfb", "python3"):
            self.assertIn(package, include)
        self.assertIn("policy-rc.d", call)
        with open(os.path.join(self.root, ".pixelvista-wine10")) as f:
            self.assertEqual(VERSION + "\n", f.read())
        # The user's own, so that they are root's in the user namespace, and removable by the user.
        owners = {os.lstat(os.path.join(d, name)).st_uid for d, dirs, files in os.walk(self.root)
                  for name in dirs + files}
        self.assertEqual({os.geteuid() if not IS_ROOT else NOBODY}, owners)
        self.assertEqual(0o640, os.stat(os.path.join(self.root, "etc", "shadow")).st_mode & 0o7777)
        self.assertEqual([], os.listdir(os.path.join(self.root, "dev")), "a device node unpacked")
        self.assertFalse(glob.glob(self.root + ".tar*") or os.path.exists(self.new), "left behind")
        again = self.ensure(AS_USER)
        self.assertEqual((0, ""), (again.returncode, again.stderr))
        self.assertEqual(1, len(self.calls("mmdebstrap")), "made twice")

    def test_as_a_user_a_complete_tarball_is_resumed_and_a_half_unpacked_tree_replaced(self):
        self.fake()
        os.makedirs(os.path.join(self.new, "usr"))
        with open(os.path.join(self.new, "usr", "half-done"), "w"):
            pass
        subprocess.run(["python3", os.path.join(self.scratch, "tiny_system.py"), self.root + ".tar"],
                       check=True)
        self.give_to(USER_UID)
        run = self.ensure(AS_USER)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("wine10.sh: replacing the unfinished %s an interrupted attempt left" % self.new,
                      run.stderr)
        self.assertIn("wine10.sh: resuming from the complete %s.tar an interrupted attempt left"
                      % self.root, run.stderr)
        self.assertEqual([], self.calls("mmdebstrap"))
        self.assertTrue(os.path.isfile(os.path.join(self.root, "usr", "bin", "tool")))
        self.assertFalse(os.path.exists(os.path.join(self.root, "usr", "half-done")))

    def test_as_a_user_a_failing_mmdebstrap_says_why_and_leaves_no_tarball(self):
        self.fake(FAKE_MMDEBSTRAP_FAILS="no entry in /etc/subuid for nobody")
        run = self.ensure(AS_USER)
        self.assertFailsSaying(run, "mmdebstrap failed: E: no entry in /etc/subuid for nobody (log: %s.log)"
                               % self.root)
        self.assertFalse(os.path.exists(self.root) or os.path.exists(self.root + ".tar"))
        # What it wrote half is not taken for a complete tarball by the next attempt.
        self.env.pop("FAKE_MMDEBSTRAP_FAILS")
        self.assertEqual(0, self.ensure(AS_USER).returncode)
        self.assertEqual(2, len(self.calls("mmdebstrap")))

    def test_as_a_user_without_user_namespaces_or_mounts_in_them_ensure_and_run_say_so(self):
        self.fake()
        for variable in ("FAKE_NO_USERNS", "FAKE_NO_MOUNT"):
            with self.subTest(variable):
                self.env[variable] = "1"
                run = self.ensure(AS_USER)
                self.assertFailsSaying(run, NO_USERNS)
                self.assertEqual([], self.calls("mmdebstrap"))
                self.assertFalse(os.path.exists(self.root) or os.path.exists(self.new))
                self.marked(self.root, USER_UID)
                self.assertFailsSaying(self.run_in(AS_USER, "true"), NO_USERNS)
                shutil.rmtree(self.root)
                del self.env[variable]

    def marked(self, path, uid):
        """PATH, with the marker of a complete chroot in it, and UID's."""
        os.makedirs(path, exist_ok=True)
        with open(os.path.join(path, ".pixelvista-wine10"), "w") as f:
            f.write(VERSION + "\n")
        self.give_to(uid, path)

    def ways_to_run(self):
        """(name, command prefix, uid) of each way here of entering a chroot: root's, and a user's
        where the kernel lets users mount in a user namespace."""
        ways = [("as root", [], 0)] if IS_ROOT else []
        if subprocess.run(AS_USER + ["unshare", "--user", "--map-root-user", "--mount", "mount",
                                     "--bind", REPO, REPO], capture_output=True).returncode == 0:
            ways.append(("as a user", AS_USER, USER_UID))
        if not ways:
            self.skipTest("no root, and no user namespaces with mounts")
        return ways

    def test_run_as_a_user_and_as_root_in_a_real_chroot_leaves_nothing(self):
        """A chroot of sh, env, sleep and ls with their libraries; the command leaves a sleep behind
        in the background, which must not outlive it."""
        self.tiny_chroot()
        command = ["/bin/sh", "-c", 'sleep 300 >/dev/null 2>&1 & echo "$(pwd) $PV_WINEPREFIX $HOME"; '
                   'ls -A /tmp; exit 3']
        for way, prefix, uid in self.ways_to_run():
            with self.subTest(way):
                self.give_to(uid)
                run = self.run_in(prefix, *command)
                self.assertEqual(3, run.returncode, run.stderr)
                self.assertEqual("", run.stderr)
                where, *in_tmp = run.stdout.splitlines()
                self.assertEqual("%s %s/build/wineprefix-wine10 /root" % (REPO, REPO), where)
                # A /tmp of its own: not the host's, where this test's scratch is.
                self.assertNotIn(os.path.basename(self.scratch), in_tmp)
                self.assertNothingLeft()

    def tiny_chroot(self):
        for d in ("dev", "proc", "sys", "tmp", "usr/bin", "root"):
            os.makedirs(os.path.join(self.root, d))
        os.symlink("usr/bin", os.path.join(self.root, "bin"))
        for program in ("/bin/sh", "/usr/bin/env", "/usr/bin/sleep", "/usr/bin/ls"):
            libraries = re.findall(r"(/\S+) \(0x", subprocess.run(
                ["ldd", program], capture_output=True, text=True, check=True).stdout)
            for path in [program] + libraries:
                target = os.path.join(self.root, os.path.realpath(path).lstrip("/"))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy(os.path.realpath(path), target)
                link = os.path.join(self.root, path.lstrip("/"))
                if not os.path.exists(link):
                    os.makedirs(os.path.dirname(link), exist_ok=True)
                    os.symlink(os.path.realpath(path), link)
        with open(os.path.join(self.root, ".pixelvista-wine10"), "w") as f:
            f.write(VERSION + "\n")

    def test_sigterm_ends_run_and_its_command_and_leaves_nothing(self):
        """The command is a sleep, which has no handler for TERM: as the namespace's first process
        it would ignore it. The TERM goes to the process that was started, as timeout and kill
        send it."""
        self.tiny_chroot()
        command = ["/bin/sh", "-c", "sleep 300 >/dev/null 2>&1 & echo started; exec sleep 300"]
        for way, prefix, uid in self.ways_to_run():
            with self.subTest(way):
                self.give_to(uid)
                run = subprocess.Popen(list(prefix) + [WINE10, "run"] + command, env=self.env, cwd=REPO,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                try:
                    self.assertEqual("started\n", self.read_line(run.stdout))
                    run.send_signal(signal.SIGTERM)
                    # Seconds at most; TIMEOUT only bounds the wait of a failing run.
                    self.assertEqual(128 + signal.SIGTERM, run.wait(TIMEOUT))
                    self.assertEqual("", run.stderr.read())
                finally:
                    run.kill()
                    run.wait()
                    run.stdout.close()
                    run.stderr.close()
                self.assertNothingLeft()

    def test_ctrl_c_on_a_terminal_reaches_the_command_once(self):
        """A ^C typed on run's terminal: the command has the terminal, so it gets the INT from
        it, and no second one through an init that got it too. Its trap ends it."""
        self.tiny_chroot()
        [(way, prefix, uid)] = self.ways_to_run()[:1]
        self.give_to(uid)
        script = ('exec 2>/dev/null; trap "echo INT; kill \\$!" INT; echo ready; '
                  'sleep 300 & wait $!; wait $!; echo end')
        child, terminal = pty.fork()
        if child == 0:
            os.chdir(REPO)
            os.execvpe(prefix[0] if prefix else WINE10, list(prefix) + [WINE10, "run", "/bin/sh", "-c", script],
                       self.env)
        output, typed = b"", False
        try:
            while True:
                ready, _, _ = select.select([terminal], [], [], TIMEOUT)
                self.assertTrue(ready, "no end within %d s: %r" % (TIMEOUT, output))
                try:
                    data = os.read(terminal, 1024)
                except OSError:  # the terminal is gone with its last process
                    break
                if not data:
                    break
                output += data
                if not typed and b"ready" in output:
                    os.write(terminal, b"\x03")
                    typed = True
        except BaseException:
            os.kill(child, signal.SIGKILL)
            raise
        finally:
            _, status = os.waitpid(child, 0)
            os.close(terminal)
        # Less the terminal's echo of the ^C
        lines = [l for l in output.decode().replace("\r", "").replace("^C", "").split("\n") if l]
        self.assertEqual((["ready", "INT", "end"], 0), (lines, os.waitstatus_to_exitcode(status)))

    def test_run_waits_for_an_ensure_that_holds_the_lock_not_for_other_runs(self):
        self.tiny_chroot()
        [(way, prefix, uid)] = self.ways_to_run()[:1]
        self.give_to(uid)
        with open(self.root + ".lock", "w") as lock:
            lock.write("the test's own holder\n")
            lock.flush()
            self.give_to(uid, lock.name)
            # Another run: this one goes beside it.
            fcntl.flock(lock, fcntl.LOCK_SH)
            self.assertEqual((0, "ran\n", ""), self.outcome(self.run_in(prefix, "/bin/sh", "-c", "echo ran")))
            # An ensure: this one waits, and says so.
            fcntl.flock(lock, fcntl.LOCK_EX)
            run = subprocess.Popen(list(prefix) + [WINE10, "run", "/bin/sh", "-c", "echo ran"], env=self.env,
                                   cwd=REPO, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                self.assertEqual("wine10.sh: waiting for the test's own holder, which holds %s.lock and "
                                 "is making the chroot\n" % self.root, self.read_line(run.stderr))
                self.assertIsNone(run.poll(), "it did not wait")
            except BaseException:
                run.kill()
                raise
            finally:
                fcntl.flock(lock, fcntl.LOCK_UN)
            out, err = run.communicate(timeout=TIMEOUT)
        self.assertEqual((0, "ran\n", ""), (run.returncode, out, err))

    @staticmethod
    def outcome(run):
        return run.returncode, run.stdout, run.stderr

    @needs_root
    def test_a_chroot_of_another_users_is_refused_before_anything_runs(self):
        """Root would run the programs of a user's tree as root, or write through a user's link; a
        user cannot take root's tree for their own."""
        cases = [  # (what, what there is and whose, as whom, command, the path named)
            ("a user's chroot, run by root", [(self.root, "chroot", NOBODY)], 0, "run", self.root),
            ("a user's chroot, ensured by root", [(self.root, "chroot", NOBODY)], 0, "ensure", self.root),
            ("a user's half-made one, resumed by root", [(self.new, "base", NOBODY)], 0, "ensure", self.new),
            ("something of a user's in root's", [(self.root, "chroot", 0), (self.root + "/etc", "dir", NOBODY)],
             0, "run", self.root + "/etc"),
            ("a user's link as root's log", [(self.root + ".log", "link", NOBODY)], 0, "ensure",
             self.root + ".log"),
            ("root's chroot, run by a user", [(self.root, "chroot", 0)], NOBODY, "run", self.root),
            ("root's chroot, ensured by a user", [(self.root, "chroot", 0)], NOBODY, "ensure", self.root),
        ]
        target = os.path.join(self.scratch, "target")
        for what, made, runner, command, named in cases:
            with self.subTest(what):
                try:
                    self.refused(made, runner, command, named, target)
                finally:
                    for path in (self.root, self.new, self.root + ".log", self.root + ".lock"):
                        if os.path.islink(path) or os.path.isfile(path):
                            os.remove(path)
                        elif os.path.isdir(path):
                            shutil.rmtree(path)

    def refused(self, made, runner, command, named, target):
        with open(target, "w") as f:
            f.write("kept\n")
        self.give_to(runner)
        for path, kind, uid in made:
            if kind == "link":
                os.symlink(target, path)
                os.lchown(path, uid, uid)
                continue
            os.makedirs(path, exist_ok=True)
            if kind == "chroot":
                self.marked(path, uid)
            elif kind == "base":
                with open(os.path.join(path, ".pixelvista-base"), "w") as f:
                    f.write("trixie\n")
            self.give_to(uid, path)
        prefix = AS_USER if runner == NOBODY else []
        owner = name_of(made[-1][2])
        run = self.run_in(prefix, "/bin/sh", "-c", "echo ran") if command == "run" else self.ensure(prefix)
        self.assertEqual((1, "", "wine10.sh: %s belongs to %s, made by an earlier run as %s: "
                          "remove it, or run as %s\n" % (named, owner, owner, owner)), self.outcome(run))
        with open(target) as f:
            self.assertEqual("kept\n", f.read())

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
        self.assertFailsSaying(run, "installing Wine 10 failed: /usr/sbin/chroot: ")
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
        """Held by another ensure, or shared by runs in the chroot."""
        self.env["PV_DEBIAN_MIRROR"] = "file://%s/none" % self.scratch
        for how, line in (
                (fcntl.LOCK_EX, "wine10.sh: waiting for the test's own holder, which holds %s.lock and "
                                "is making the chroot\n" % self.root),
                (fcntl.LOCK_SH, "wine10.sh: waiting for the runs in %s to end (they hold %s.lock)\n"
                                % (self.root, self.root))):
            with self.subTest(line):
                with open(self.root + ".lock", "w") as lock:
                    lock.write("the test's own holder\n")
                    lock.flush()
                    fcntl.flock(lock, how)
                    waiter = subprocess.Popen([WINE10, "ensure"], env=self.env, stderr=subprocess.PIPE,
                                              text=True)
                    self.assertEqual(line, self.read_line(waiter.stderr))
                    self.assertIsNone(waiter.poll(), "it did not wait")
                # Released: it goes on, and stops where this case's archive makes it stop.
                rest = waiter.stderr.read()
                waiter.stderr.close()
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
    if result.skipped:
        # The last line, which the test command shows as the reason: each reason, and how often.
        reasons = collections.Counter(reason for _, reason in result.skipped)
        print("%d of %d cases skipped: %s" % (len(result.skipped), result.testsRun,
              "; ".join("%s (%d)" % r for r in reasons.items())), flush=True)
    raise SystemExit(1 if failed else 77 if result.skipped else 0)
