"""The headless test driver: the core's start-up and commands without a window."""

import json
import os
import subprocess
import unittest

import harness

DRIVER = os.environ.get("LUMETRA_TEST_DRIVER", "")


def run_driver(calls, data_root):
    env = dict(os.environ, PROGRAMDATA=data_root.program_data)
    lines = "".join(json.dumps(call) + "\n" for call in calls)
    done = subprocess.run([DRIVER], input=lines, capture_output=True, text=True, env=env,
                          timeout=120)
    return done.returncode, [json.loads(line) for line in done.stdout.splitlines()], done.stderr


@unittest.skipUnless(DRIVER, "no test driver")
class DriverTest(unittest.TestCase):
    def setUp(self):
        self.data = harness.DataRoot()
        self.addCleanup(self.data.remove)

    def test_unknown_commands_are_refused_and_restart_ends_the_driver(self):
        status, replies, _ = run_driver([
            {"id": 1, "cmd": "Restart_app", "args": {}},
            {"id": 2, "cmd": "restart_app", "args": {"ignored": True}},
            {"id": 3, "cmd": "never_read"},
        ], self.data)
        self.assertEqual(status, 0)
        self.assertEqual(replies, [
            {"id": 1, "ok": False, "error": "Command Restart_app not found"},
            {"id": 2, "ok": True, "value": None},
            {"restart": True},
        ])

    def test_commands_run_against_the_started_core(self):
        admin = {"employeeCode": "ad01", "fullName": "Quản trị viên", "pin": "246810"}
        status, replies, stderr = run_driver([
            {"id": 1, "cmd": "get_bootstrap_status", "args": {}},
            {"id": 2, "cmd": "save_employee", "args": {"request": {
                "employeeCode": "NV01", "fullName": "A", "role": "packer", "isActive": True}}},
            {"id": 3, "cmd": "login_employee", "args": {"request": None}},
        ], self.data)
        self.assertEqual(status, 0, stderr)
        by_id = {reply["id"]: reply for reply in replies}
        self.assertEqual(by_id[1], {"id": 1, "ok": True, "value": {"adminReady": False}})
        self.assertEqual(by_id[2]["error"], "invalid args `creating` for command `save_employee`: "
                                            "command save_employee missing required key creating")
        self.assertEqual(by_id[3]["error"], "invalid args `request` for command `login_employee`: "
                                            "invalid type: null, expected struct LoginRequest")

        # The data root persists between runs: a second start sees the administrator.
        status, replies, stderr = run_driver([
            {"id": 4, "cmd": "create_first_admin", "args": {"request": admin}},
        ], self.data)
        self.assertEqual(status, 0, stderr)
        self.assertTrue(replies[0]["ok"], replies)
        # Result records keep their declared field order.
        self.assertEqual(list(replies[0]["value"]), ["employeeCode", "fullName", "role"])
        self.assertEqual(replies[0]["value"]["role"], "admin")

        status, replies, stderr = run_driver([
            {"id": 5, "cmd": "get_bootstrap_status", "args": {}},
            {"id": 6, "cmd": "create_first_admin", "args": {"request": admin}},
        ], self.data)
        by_id = {reply["id"]: reply for reply in replies}
        self.assertEqual(by_id[5]["value"], {"adminReady": True})
        self.assertFalse(by_id[6]["ok"])
        self.assertEqual(list(by_id[6]["error"]), ["code", "message", "recoverable"])

    def test_start_up_writes_the_daily_log_under_the_data_root(self):
        status, replies, _ = run_driver([], self.data)
        self.assertEqual((status, replies), (0, []))
        logs = os.listdir(os.path.join(self.data.root, "logs"))
        self.assertEqual(len(logs), 1)
        self.assertRegex(logs[0], r"^app\.log\.\d{4}-\d{2}-\d{2}$")


if __name__ == "__main__":
    unittest.main()
