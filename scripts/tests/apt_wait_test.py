#!/usr/bin/env python3
"""scripts/apt-wait beside another apt: the real apt-get, in a package
system of its own (a scratch root named to apt by its own options, so the
machine's locks are never taken), whose lock this test holds as another apt
would. The command waits while the lock is held, says once what it waits
for and who holds it, goes on once the lock is let go, and ends with
apt-get's own status."""
import fcntl
import os
import re
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
APT_WAIT = os.path.join(HERE, "..", "apt-wait")


@unittest.skipUnless(shutil.which("apt-get"), "apt-get is needed")
@unittest.skipUnless(os.geteuid() == 0, "apt-wait runs apt as root (through sudo otherwise)")
class AptWait(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = self.root = self.tmp.name
        for d in ("etc/apt/sources.list.d", "etc/apt/apt.conf.d", "etc/apt/preferences.d", "var/lib/dpkg",
                  "var/lib/apt/lists/partial", "var/cache/apt/archives/partial", "var/log/apt"):
            os.makedirs(os.path.join(root, d))
        for f in ("var/lib/dpkg/status", "etc/apt/sources.list"):
            open(os.path.join(root, f), "w").close()
        self.options = ["-o", "Dir=" + root, "-o", "Dir::State::status=" + os.path.join(root, "var/lib/dpkg/status"),
                        "-o", "Dir::Log=" + os.path.join(root, "var/log/apt")]

    def tearDown(self):
        self.tmp.cleanup()

    def hold(self, relative):
        """Takes the lock as apt and dpkg take it (a write lock of the file)."""
        f = open(os.path.join(self.root, relative), "a+")
        fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return f

    def waits_then_runs(self, lock, args):
        held = self.hold(lock)
        run = subprocess.Popen([APT_WAIT, "probe", "apt-get", *args, *self.options], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
        # The line is the event: the command is waiting on the lock now.
        first = run.stderr.readline()
        self.assertIsNone(run.poll(), first)
        held.close()
        out, rest = run.communicate()
        self.assertEqual(run.returncode, 0, first + rest)
        said = re.fullmatch(r"probe: waiting \(up to an hour\) for another apt to let go of the package system's "
                            r"lock: (\S+), held by process (\d+) \(.*\)\n", first)
        self.assertIsNotNone(said, first)
        self.assertEqual((said.group(1), int(said.group(2))), (os.path.join(self.root, lock), os.getpid()))
        self.assertNotIn("waiting", rest, "said more than once")
        self.assertEqual(out, "")

    def test_an_install_waits_for_dpkgs_lock(self):
        self.waits_then_runs("var/lib/dpkg/lock-frontend", ["install", "-y"])

    def test_an_update_waits_for_the_lists_lock(self):
        self.waits_then_runs("var/lib/apt/lists/lock", ["update"])

    def test_with_no_lock_held_it_says_nothing_and_keeps_apts_status(self):
        run = subprocess.run([APT_WAIT, "probe", "apt-get", "install", "-y", *self.options], capture_output=True,
                             text=True)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        run = subprocess.run([APT_WAIT, "probe", "apt-get", "install", "-y", "no-such-package", *self.options],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 100, run.stderr)
        self.assertIn("E: Unable to locate package no-such-package", run.stderr)
        self.assertNotIn("waiting", run.stderr)


if __name__ == "__main__":
    unittest.main()
