"""The dashboard through the real window's bridge, with the time zone pinned so
that it is about ten o'clock in the morning locally."""

import os
import sqlite3
import time
import unittest

import harness

DAY = 86400


def zone_at_ten():
    """A POSIX TZ whose local hour is 10 now, and its offset from UTC in seconds."""
    hours = (10 - time.gmtime().tm_hour) % 24
    if hours > 12:
        hours -= 24
    # POSIX writes the offset with the opposite sign: "ZZZ-7" is seven hours east of UTC.
    return f"ZZZ{-hours:+d}", hours * 3600


class DashboardTest(harness.ProgramTestCase):
    def setUp(self):
        self.zone, self.offset = zone_at_ten()
        previous = os.environ.get("TZ")
        os.environ["TZ"] = self.zone
        try:
            super().setUp()
        finally:
            if previous is None:
                os.environ.pop("TZ", None)
            else:
                os.environ["TZ"] = previous
        self.wait_for_page()

    def invoke(self, cmd, args=None):
        return self.session.invoke(cmd, args)

    def dashboard(self, range_days):
        return self.ok("get_dashboard", {"rangeDays": range_days})

    def local_date(self, seconds):
        return time.strftime("%Y-%m-%d", time.gmtime(seconds + self.offset))

    def sign_in(self, code, pin):
        self.ok("login_employee", {"request": {"employeeCode": code, "pin": pin}})

    def add_employees(self):
        self.ok("create_first_admin", {"request": {
            "employeeCode": "AD01", "fullName": "Quản trị", "pin": "246810"}})
        for code, name, role, pin in (("QL01", "Trần Quản Lý", "manager", "1111"),
                                      ("NV01", "Nguyễn Văn An", "packer", "2222"),
                                      ("NV02", "Lê Thị Bình", "packer", "3333")):
            self.ok("save_employee", {"request": {
                "employeeCode": code, "fullName": name, "role": role, "isActive": True,
                "pin": pin}, "creating": True})

    def add_sessions(self, rows):
        # NV99 has no employee row (sessions of a removed employee): foreign keys stay off.
        with sqlite3.connect(os.path.join(self.data.root, "data", "app.db"), timeout=10) as db:
            for session_id, started, status, workstation, employee, size, storage in rows:
                db.execute(
                    "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
                    "workstation_code, status, started_at, file_size_bytes, storage_status, "
                    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0')",
                    (session_id, "req-" + session_id, "SPX-" + session_id, employee,
                     workstation, status, str(started), size, storage))

    def test_figures_windows_clamping_and_roles(self):
        self.add_employees()
        self.sign_in("QL01", "1111")

        # An empty history: one row of zeros per day and empty lists.
        empty = self.dashboard(7)
        self.assertEqual(len(empty["daily"]), 7)
        self.assertTrue(all(d["total"] == d["completed"] == d["failed"] == 0
                            for d in empty["daily"]))
        self.assertEqual((empty["activeNow"], empty["videoBytes"], empty["byWorkstation"],
                          empty["topEmployees"], empty["recent"]), (0, 0, [], [], []))

        now = int(time.time())
        midnight = (now + self.offset) // DAY * DAY - self.offset  # local midnight today
        sessions = [
            ("s1", midnight + 3600, "Completed", "BAN01", "NV01", 1000, "Local"),
            ("s2", midnight + 7200, "ProcessingFailed", "BAN01", "NV01", None, "Local"),
            ("s3", midnight + 10800, "Cancelled", "BAN02", "NV99", None, "Local"),
            # Yesterday 23:30 local: not today, but within the last 24 hours.
            ("s4", midnight - 1800, "Completed", "BAN03", "NV02", 500, "Local"),
            ("s5", midnight - 3 * DAY + 7200, "Interrupted", "BAN02", "NV02", 700, "Deleted"),
            ("s6", midnight - 3 * DAY + 10800, "Completed", "BAN01", "NV01", 300, "Local"),
            ("s7", midnight - 8 * DAY + 3600, "Completed", "BAN01", "NV01", 200, "Local"),
            ("s8", now - 60, "Recording", "BAN04", "NV01", None, "Local"),
        ]
        self.add_sessions(sessions)

        one = self.dashboard(1)
        self.assertEqual(one["rangeDays"], 1)
        self.assertEqual(one["daily"], [{"date": self.local_date(now), "total": 4,
                                         "completed": 1, "failed": 1}])
        self.assertEqual([one[k] for k in ("todayTotal", "todayCompleted", "todayFailed",
                                           "rangeTotal", "rangeCompleted", "rangeFailed")],
                         [4, 1, 1, 4, 1, 1])
        self.assertEqual(one["activeNow"], 1)
        self.assertEqual(one["videoBytes"], 2000)  # Local sizes only; a missing size adds 0
        # The rolling 24 hours include yesterday's 23:30 session (BAN03, NV02).
        self.assertEqual(one["byWorkstation"][0], {
            "workstationCode": "BAN01", "total": 2, "completed": 1, "failed": 1,
            "lastAt": str(midnight + 7200)})
        self.assertCountEqual(one["byWorkstation"][1:], [
            {"workstationCode": "BAN02", "total": 1, "completed": 0, "failed": 0,
             "lastAt": str(midnight + 10800)},
            {"workstationCode": "BAN03", "total": 1, "completed": 1, "failed": 0,
             "lastAt": str(midnight - 1800)},
            {"workstationCode": "BAN04", "total": 1, "completed": 0, "failed": 0,
             "lastAt": str(now - 60)}])
        self.assertEqual(one["topEmployees"][0], {
            "employeeCode": "NV01", "fullName": "Nguyễn Văn An", "total": 3, "completed": 1})
        self.assertCountEqual(one["topEmployees"][1:], [
            {"employeeCode": "NV02", "fullName": "Lê Thị Bình", "total": 1, "completed": 1},
            {"employeeCode": "NV99", "fullName": "NV99", "total": 1, "completed": 0}])
        # The six latest of every status, newest first, whatever the range.
        self.assertEqual([r["id"] for r in one["recent"]], ["s8", "s3", "s2", "s1", "s4", "s6"])
        self.assertEqual(one["recent"][1], {
            "id": "s3", "trackingCode": "SPX-s3", "workstationCode": "BAN02",
            "employeeCode": "NV99", "status": "Cancelled", "startedAt": str(midnight + 10800),
            "fileSizeBytes": None})

        week = self.dashboard(7)
        self.assertEqual([d["date"] for d in week["daily"]],
                         [self.local_date(now - k * DAY) for k in range(6, -1, -1)])
        self.assertEqual([(d["total"], d["completed"], d["failed"]) for d in week["daily"]],
                         [(0, 0, 0), (0, 0, 0), (0, 0, 0), (2, 1, 1), (0, 0, 0), (1, 1, 0),
                          (4, 1, 1)])
        self.assertEqual([week[k] for k in ("rangeTotal", "rangeCompleted", "rangeFailed")],
                         [7, 3, 2])
        self.assertEqual({w["workstationCode"]: (w["total"], w["completed"], w["failed"])
                          for w in week["byWorkstation"]},
                         {"BAN01": (3, 2, 1), "BAN02": (2, 0, 1), "BAN03": (1, 1, 0),
                          "BAN04": (1, 0, 0)})
        self.assertEqual((week["activeNow"], week["videoBytes"], week["recent"]),
                         (one["activeNow"], one["videoBytes"], one["recent"]))

        # The day count is clamped to 1..90.
        for asked, days in ((0, 1), (-1, 1), (-1000, 1), (90, 90), (91, 90), (1000, 90)):
            clamped = self.dashboard(asked)
            self.assertEqual((clamped["rangeDays"], len(clamped["daily"])), (days, days), asked)
        self.assertEqual(self.dashboard(90)["rangeTotal"], 8)

        refused = self.invoke("get_dashboard", {"rangeDays": "7"})
        self.assertFalse(refused["ok"])
        self.assertTrue(refused["error"].startswith("invalid args `rangeDays` for command "
                                                    "`get_dashboard`"), refused)

        self.sign_in("NV01", "2222")
        self.assertEqual(self.invoke("get_dashboard", {"rangeDays": 7}),
                         {"ok": False, "error": "UNAUTHORIZED"})
        self.ok("logout_employee")
        self.assertEqual(self.invoke("get_dashboard", {"rangeDays": 7}),
                         {"ok": False, "error": "UNAUTHORIZED"})


if __name__ == "__main__":
    unittest.main()
