"""The history and dashboard pages in the real window, driven through their
fields and buttons: a session is found, protected, opened and reprocessed,
and counted for today. Screenshots go to $LUMETRA_SCREENSHOTS when set."""

import json
import os
import sqlite3
import tempfile
import time
import unittest

import harness

SHOTS = os.environ.get("LUMETRA_SCREENSHOTS") or tempfile.mkdtemp(prefix="lumetra-shots-")


class HistoryPageTest(harness.ProgramTestCase):
    """A data root with known storage folders, two sessions of today, and a
    stand-in `xdg-open` first on PATH that records what it is asked to open."""

    def prepare_data_root(self):
        root = self.data.root
        self.temp_root = os.path.join(root, "temp")
        self.video_root = os.path.join(root, "videos")
        for folder in (os.path.join(root, "config"), self.temp_root, self.video_root):
            os.makedirs(folder, mode=0o700)
        camera = {"enabled": False, "source": {"kind": "usb", "deviceName": "Cam A"},
                  "width": 1280, "height": 720, "fps": 15}
        with open(os.path.join(root, "config", "settings.json"), "w", encoding="utf-8") as f:
            json.dump({
                "workstations": [{"code": "BAN01", "camera1": camera, "camera2": camera}],
                "storage": {"tempRoot": self.temp_root, "videoRoot": self.video_root,
                            "minFreeSpaceGb": 1, "retentionDays": 30},
                "processing": {"layout": "pip", "concurrency": 1, "crf": 27,
                               "preset": "veryfast", "enhance": "off",
                               "upscaleToHeight": None}}, f, indent=2)
        self.opened_log = harness.fake_opener(self.data.program_data, self.env)

    def seed(self):
        invoke = self.session.invoke
        self.assertTrue(invoke("create_first_admin", {"request": {
            "employeeCode": "AD01", "fullName": "Quản trị", "pin": "246810"}})["ok"])
        self.assertTrue(invoke("save_employee", {"request": {
            "employeeCode": "QL01", "fullName": "Lê Quản Lý", "role": "manager",
            "isActive": True, "pin": "1357"}, "creating": True})["ok"])
        invoke("logout_employee")
        self.db = sqlite3.connect(os.path.join(self.data.root, "data", "app.db"), timeout=30,
                                  isolation_level=None)
        self.addCleanup(self.db.close)
        self.video = os.path.join(self.video_root, "2026", "BAN01", "SPX1.mp4")
        os.makedirs(os.path.dirname(self.video))
        with open(self.video, "wb") as f:
            f.write(b"\0" * 1_572_864)
        cam1 = os.path.join(self.temp_root, "failed", "cam1.mkv")
        os.makedirs(os.path.dirname(cam1))
        with open(cam1, "wb") as f:
            f.write(b"not really a recording")
        now = int(time.time())
        for session_id, tracking, status, video, size, camera in (
                ("done-1234-5678", "SPX1", "Completed", self.video, 1_572_864, None),
                ("failed-abcd-ef", "SPX2", "ProcessingFailed", None, None, cam1)):
            self.db.execute(
                "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
                "workstation_code, status, started_at, ended_at, duration_ms, file_size_bytes, "
                "camera1_source_path, final_video_path, storage_status, is_protected, "
                "created_at, updated_at) VALUES (?, ?, ?, 'QL01', 'BAN01', ?, ?, ?, 61500, ?, "
                "?, ?, 'Local', 0, '1', '1')",
                (session_id, "req-" + session_id, tracking, status, str(now - 120),
                 str(now - 60), size, camera, video))
        self.db.execute(
            "INSERT INTO processing_jobs (id, session_id, job_type, status, attempts, "
            "error_code, created_at, updated_at) VALUES ('job-1', 'failed-abcd-ef', 'merge', "
            "'FAILED', 1, 'X', '1600000000', '1600000000')")

    def shot(self, name):
        os.makedirs(SHOTS, exist_ok=True)
        self.session.execute_async(
            "requestAnimationFrame(() => requestAnimationFrame(arguments[0]));")
        with open(os.path.join(SHOTS, name + ".png"), "wb") as out:
            out.write(self.session.screenshot_png())

    def click(self, xpath):
        self.session.click(self.session.find(xpath, using="xpath"))

    def rows(self):
        return self.session.execute(
            "return [...document.querySelectorAll('tbody tr')].map((r) =>"
            "  [...r.querySelectorAll('td')].map((d) => d.textContent));")

    def one(self, sql):
        return self.db.execute(sql).fetchone()[0]

    def opened(self):
        return harness.opened_arguments(self.opened_log)

    def test_find_protect_open_retry_and_count(self):
        self.wait_for_page()
        self.seed()
        self.reload_page()
        for label, text in (("Mã nhân viên", "ql01"), ("PIN", "1357")):
            self.session.type(self.session.labelled_input(label), text)
        self.session.click(self.session.find(".auth-form-panel button[type=submit]"))
        self.session.wait_for(".app-nav")
        self.click("//nav//button[text()='Tra cứu video']")
        harness.wait_until(lambda: len(self.rows()) == 2, what="both sessions")

        code = self.session.find("//label[text()='Mã vận đơn']/..//input", using="xpath")
        self.session.type(code, " spx1 \ue007")
        harness.wait_until(lambda: len(self.rows()) == 1, what="the session found by its code")
        row = self.rows()[0]
        self.assertEqual(row[0], "SPX1done-123")
        self.assertEqual(row[3:5], ["Hoàn tất", "Sẵn sàng1.5 MB"])

        self.click("//tbody//button[text()='Bảo vệ']")
        harness.wait_until(lambda: "Đã bảo vệ" in self.rows()[0][3], what="the protected mark")
        self.assertEqual(self.one("SELECT is_protected FROM packing_sessions "
                                  "WHERE id = 'done-1234-5678'"), 1)
        self.shot("history-1200")
        self.click("//tbody//button[text()='Bỏ bảo vệ']")
        harness.wait_until(lambda: self.rows()[0][3] == "Hoàn tất", what="the mark gone")
        self.assertEqual(self.one("SELECT is_protected FROM packing_sessions "
                                  "WHERE id = 'done-1234-5678'"), 0)

        canonical = os.path.realpath(self.video)
        self.click("//tbody//button[text()='Mở video']")
        self.assertEqual(self.opened(), [canonical])
        self.click("//tbody//button[text()='Thư mục']")
        self.assertEqual(self.opened(), [os.path.dirname(canonical)])

        self.click("//button[text()='Xóa bộ lọc']")
        harness.wait_until(lambda: len(self.rows()) == 2, what="both sessions again")
        self.click("//tbody//button[text()='Thử lại']")
        harness.wait_until(lambda: self.one(
            "SELECT count(*) FROM audit_events WHERE action = 'PROCESSING_RETRY_REQUESTED' "
            "AND entity_id = 'failed-abcd-ef'") == 1, timeout=30, what="the retry")
        harness.wait_until(lambda: self.one(
            "SELECT updated_at FROM processing_jobs WHERE id = 'job-1'") != "1600000000",
            timeout=30, what="the merge run taking the job")
        self.session.set_window_rect(width=900, height=780)
        self.shot("history-900")

        self.session.set_window_rect(width=1200, height=780)
        self.click("//nav//button[text()='Tổng quan']")
        today = harness.wait_until(lambda: self.session.execute(
            "const s = document.querySelector('.stat-card strong');"
            "return s && s.textContent !== '—' && s.textContent;"), what="today's figures")
        self.assertEqual(today, "2")
        self.assertEqual(self.session.execute(
            "return [...document.querySelectorAll('.dash-recent tbody tr td:first-child')]"
            ".map((d) => d.textContent).sort();"), ["SPX1", "SPX2"])
        self.shot("dashboard-1200")
        self.session.set_window_rect(width=900, height=780)
        self.shot("dashboard-900")


if __name__ == "__main__":
    unittest.main()
