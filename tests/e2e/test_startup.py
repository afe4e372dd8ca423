"""Start-up failures end the program with status 101 and say why."""

import glob
import os
import subprocess
import unittest

import harness


class StartupTest(unittest.TestCase):
    def setUp(self):
        if not harness.PROGRAM:
            self.skipTest("no program to run")
        self.xvfb = harness.Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.data = harness.DataRoot()
        self.addCleanup(self.data.remove)
        os.makedirs(self.data.root)

    def run_program(self):
        done = subprocess.run([harness.PROGRAM], env=self.data.environment(self.xvfb.display),
                              capture_output=True, text=True, timeout=120)
        return done.returncode, done.stderr

    def log_lines(self):
        lines = []
        for name in glob.glob(os.path.join(self.data.root, "logs", "app.log.*")):
            with open(name, encoding="utf-8") as log:
                lines += log.read().splitlines()
        return lines

    def test_unreadable_settings_stop_the_start(self):
        os.makedirs(os.path.join(self.data.root, "config"))
        with open(os.path.join(self.data.root, "config", "settings.json"), "w") as settings:
            settings.write("{ not json")
        status, stderr = self.run_program()
        self.assertEqual(status, 101)
        failures = [line for line in self.log_lines()
                    if " ERROR app_lib: Lumetra startup failed error=" in line]
        self.assertEqual(len(failures), 1, self.log_lines())
        self.assertRegex(failures[0], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z ERROR app_lib: ")
        reason = failures[0].split(" error=", 1)[1]
        self.assertTrue(reason)
        self.assertIn(reason, stderr)

    def test_a_file_where_the_log_folder_belongs(self):
        with open(os.path.join(self.data.root, "logs"), "w") as blocker:
            blocker.write("not a folder")
        status, stderr = self.run_program()
        self.assertIn("Lumetra logging failed: ", stderr)
        # The start-up then fails to create the same folder.
        self.assertEqual(status, 101)

    def test_a_second_program_on_the_same_data_root_stops(self):
        env = self.data.environment(self.xvfb.display)
        first = subprocess.Popen([harness.PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(first.wait)
        self.addCleanup(first.kill)
        harness.wait_until(lambda: os.path.exists(os.path.join(self.data.root, "data", "app.db")),
                           what="the first program's start-up")
        status, stderr = self.run_program()
        self.assertEqual(status, 101)
        self.assertIn("already running", stderr)
        self.assertIsNone(first.poll())


if __name__ == "__main__":
    unittest.main()
