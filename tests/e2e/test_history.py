"""Session history through the real window's bridge: search, protection,
opening a final video or its folder, and reprocessing."""

import json
import os
import sqlite3
import unittest

import harness

STORAGE = "Không thể hoàn thành thao tác lưu trữ."
NOT_FOUND = "Không tìm thấy phiên đóng gói."
NO_VIDEO = "Phiên này chưa có video hoàn tất."
NOT_LOCAL = "Video không còn ở kho lưu trữ cục bộ."
BAD_PATH = "Đường dẫn video không hợp lệ."
NO_FILE = "Không tìm thấy tệp video cục bộ."
NOT_RETRYABLE = "Phiên này chưa thể thử xử lý lại."

ITEM_KEYS = ["id", "trackingCode", "employeeCode", "workstationCode", "status", "startedAt",
             "endedAt", "hasFinalVideo", "durationMs", "fileSizeBytes", "storageStatus",
             "isProtected"]


def ok(value):
    return {"ok": True, "value": value}


def refused(text):
    return {"ok": False, "error": text}


class HistoryTest(harness.ProgramTestCase):
    """The program on a data root with known storage folders and a stand-in
    `xdg-open` first on PATH that records each argument it is given."""

    def setUp(self):
        if not self.binary:
            self.skipTest("no program to drive")
        self.xvfb = harness.Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.data = harness.DataRoot()
        self.addCleanup(self.data.remove)
        root = self.data.root
        self.temp_root = os.path.join(root, "temp")
        self.video_root = os.path.join(root, "videos")
        for folder in (os.path.join(root, "config"), self.temp_root, self.video_root):
            os.makedirs(folder, mode=0o700)
        with open(os.path.join(root, "config", "settings.json"), "w", encoding="utf-8") as f:
            camera = {"enabled": False, "source": {"kind": "usb", "deviceName": "Cam A"},
                      "width": 1280, "height": 720, "fps": 15}
            json.dump({
                "workstations": [{"code": "BAN01", "camera1": camera, "camera2": camera}],
                "storage": {"tempRoot": self.temp_root, "videoRoot": self.video_root,
                            "minFreeSpaceGb": 1, "retentionDays": 30},
                "processing": {"layout": "pip", "concurrency": 1, "crf": 27,
                               "preset": "veryfast", "enhance": "off",
                               "upscaleToHeight": None}}, f, indent=2)

        self.env = self.data.environment(self.xvfb.display)
        self.opened_log = harness.fake_opener(self.data.program_data, self.env)
        self.session = harness.Session(self.env, self.binary)
        self.addCleanup(self.session.close)
        self.wait_for_page()
        self.invoke = self.session.invoke

        admin = {"employeeCode": "AD01", "fullName": "Quản trị", "pin": "246810"}
        self.assertTrue(self.invoke("create_first_admin", {"request": admin})["ok"])
        for code, role in (("QL01", "manager"), ("NV01", "packer")):
            saved = self.invoke("save_employee", {"request": {
                "employeeCode": code, "fullName": code, "role": role, "isActive": True,
                "pin": "1357"}, "creating": True})
            self.assertTrue(saved["ok"], saved)
        self.db = sqlite3.connect(os.path.join(root, "data", "app.db"), timeout=30,
                                  isolation_level=None)
        self.addCleanup(self.db.close)

    def sign_in(self, code):
        pin = "246810" if code == "AD01" else "1357"
        signed = self.invoke("login_employee", {"request": {"employeeCode": code, "pin": pin}})
        self.assertTrue(signed["ok"], signed)

    def insert(self, session_id, status="Completed", tracking="SPX1", employee="NV01",
               workstation="BAN01", started="1700000000", ended=None, video=None,
               storage="Local", protected=0, cam1=None, cam2=None, error=None):
        self.db.execute(
            "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
            "workstation_code, status, started_at, ended_at, camera1_source_path, "
            "camera2_source_path, final_video_path, storage_status, is_protected, error_code, "
            "error_message, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '1', '1')",
            (session_id, "req-" + session_id, tracking, employee, workstation, status, started,
             ended, cam1, cam2, video, storage, protected, error, error))

    def one(self, sql, *args):
        row = self.db.execute(sql, args).fetchone()
        return None if row is None else row[0]

    def search(self, page=1, size=25, **filters):
        return self.invoke("search_sessions", {"request": dict(filters, page=page, pageSize=size)})

    def ids(self, **filters):
        reply = self.search(**filters)
        self.assertTrue(reply["ok"], reply)
        return [item["id"] for item in reply["value"]["items"]]

    def opened(self):
        return harness.opened_arguments(self.opened_log)

    def test_search(self):
        self.insert("a", tracking="SPX1", started="1700000000", ended="1700000060",
                    video="/v/a.mp4")
        self.insert("b", status="ProcessingFailed", tracking="SPX2", started="1700086399")
        self.insert("c", tracking="SPX2", employee="QL01", workstation="BAN02",
                    started="1700086400", video="/v/c.mp4", storage="Deleted", protected=1)
        self.insert("d", status="Recording", tracking="spx2", workstation="BAN02",
                    started="1700000001")
        self.insert("f", tracking="SPX4", started="999999999")
        self.sign_in("NV01")

        first = self.search(size=2)
        self.assertEqual(first["value"]["total"], 5)
        self.assertEqual([list(item) for item in first["value"]["items"]], [ITEM_KEYS] * 2)
        self.assertEqual(first["value"]["items"][0], {
            "id": "f", "trackingCode": "SPX4", "employeeCode": "NV01", "workstationCode": "BAN01",
            "status": "Completed", "startedAt": "999999999", "endedAt": None,
            "hasFinalVideo": False, "durationMs": None, "fileSizeBytes": None,
            "storageStatus": "Local", "isProtected": False})

        # Newest first as text: the nine-digit time sorts above the ten-digit ones.
        self.assertEqual(self.ids(), ["f", "c", "b", "d", "a"])
        cases = [
            ({"trackingCode": "SPX2"}, ["c", "b"]),
            ({"trackingCode": "  SPX2  "}, ["c", "b"]),
            ({"trackingCode": "spx2"}, ["d"]),
            ({"trackingCode": "   "}, ["f", "c", "b", "d", "a"]),
            ({"trackingCode": None, "employeeCode": ""}, ["f", "c", "b", "d", "a"]),
            ({"employeeCode": "QL01"}, ["c"]),
            ({"workstationCode": "BAN02"}, ["c", "d"]),
            ({"status": "Completed"}, ["f", "c", "a"]),
            ({"status": "Nope"}, []),
            ({"workstationCode": "BAN02", "status": "Recording"}, ["d"]),
            ({"trackingCode": "SPX2", "employeeCode": "NV01", "workstationCode": "BAN01",
              "status": "ProcessingFailed", "from": "1700086399", "to": "1700086400"}, ["b"]),
            ({"from": "1700000000", "to": "1700086400"}, ["b", "d", "a"]),
            ({"from": "1700000000", "to": "1700000000"}, []),
            ({"from": "999999999"}, ["f"]),
            ({"to": "1700000001"}, ["a"]),
            ({"ignored": "key"}, ["f", "c", "b", "d", "a"]),
        ]
        for filters, expected in cases:
            with self.subTest(filters=filters):
                self.assertEqual(self.ids(**filters), expected)
        self.assertEqual(self.search(status="Nope")["value"]["total"], 0)
        for page, size, want_page, want_size, count in ((0, 2, 1, 2, 2), (1, 0, 1, 1, 1),
                                                        (1, 500, 1, 100, 5), (3, 2, 3, 2, 1),
                                                        (4294967295, 100, 4294967295, 100, 0)):
            with self.subTest(page=page, size=size):
                value = self.search(page=page, size=size)["value"]
                self.assertEqual((value["page"], value["pageSize"], len(value["items"]),
                                  value["total"]), (want_page, want_size, count, 5))
        self.assertFalse(self.search(page=-1)["ok"])

        self.invoke("logout_employee")
        self.assertEqual(self.search(), refused("UNAUTHORIZED"))

    def test_protection_and_opening(self):
        video = os.path.join(self.video_root, "2023", "BAN01", "SPX1.mp4")
        os.makedirs(os.path.dirname(video))
        with open(video, "wb") as f:
            f.write(b"mp4")
        outside = os.path.join(self.data.root, "outside.mp4")
        with open(outside, "wb") as f:
            f.write(b"mp4")
        roundabout = os.path.join(self.video_root, "2023", "..", "2023", "BAN01", "SPX1.mp4")
        self.insert("ok", video=roundabout)
        self.insert("live", status="Recording", started="1700000001")
        self.insert("failed", status="ProcessingFailed", video=video)
        self.insert("deleted", video=video, storage="Deleted")
        self.insert("missing", video=video, storage="Missing")
        self.insert("nopath")
        self.insert("outside", video=outside)
        self.insert("gone", video=os.path.join(self.video_root, "gone.mp4"))

        self.sign_in("NV01")
        self.assertEqual(self.invoke("protect_session", {"sessionId": "ok", "protected": True}),
                         refused("UNAUTHORIZED"))
        self.sign_in("QL01")
        for session_id, value in (("ok", True), ("ok", True), ("live", True), ("ok", False)):
            self.assertEqual(self.invoke("protect_session",
                                         {"sessionId": session_id, "protected": value}), ok(None))
        self.assertEqual(self.one("SELECT is_protected FROM packing_sessions WHERE id = 'ok'"), 0)
        self.assertEqual(self.one("SELECT is_protected FROM packing_sessions WHERE id = 'live'"), 1)
        self.assertEqual(self.db.execute(
            "SELECT action, count(*) FROM audit_events WHERE actor_employee_code = 'QL01' "
            "GROUP BY action ORDER BY action").fetchall(),
            [("SESSION_PROTECTED", 3), ("SESSION_UNPROTECTED", 1)])
        for session_id in ("nope", " ok", ""):
            self.assertEqual(self.invoke("protect_session",
                                         {"sessionId": session_id, "protected": True}),
                             refused(NOT_FOUND))
        self.assertEqual(self.one(
            "SELECT count(*) FROM audit_events WHERE entity_type = 'packing_session'"), 4)

        self.sign_in("NV01")
        cases = [("live", NO_VIDEO), ("failed", NO_VIDEO), ("nope", NO_VIDEO), (" ok", NO_VIDEO),
                 ("deleted", NOT_LOCAL), ("missing", NOT_LOCAL), ("nopath", NO_VIDEO),
                 ("outside", BAD_PATH), ("gone", NO_FILE)]
        for session_id, text in cases:
            for command in ("open_session_video", "open_session_folder"):
                with self.subTest(session=session_id, command=command):
                    self.assertEqual(self.invoke(command, {"sessionId": session_id}),
                                     refused(text))
        self.assertFalse(os.path.exists(self.opened_log))

        canonical = os.path.realpath(video)
        self.assertEqual(self.invoke("open_session_video", {"sessionId": "ok"}), ok(None))
        self.assertEqual(self.opened(), [canonical])
        self.assertEqual(self.invoke("open_session_folder", {"sessionId": "ok"}), ok(None))
        self.assertEqual(self.opened(), [os.path.dirname(canonical)])
        self.assertEqual(self.db.execute(
            "SELECT action, entity_type, entity_id FROM audit_events WHERE actor_employee_code = "
            "'NV01' ORDER BY action").fetchall(),
            [("VIDEO_FOLDER_OPENED", "packing_session", "ok"),
             ("VIDEO_OPENED", "packing_session", "ok")])

        self.invoke("logout_employee")
        for command in ("open_session_video", "open_session_folder"):
            self.assertEqual(self.invoke(command, {"sessionId": "ok"}), refused("UNAUTHORIZED"))

    def camera_file(self, session_id, name):
        path = os.path.join(self.temp_root, session_id, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"not really a recording")
        return path

    def test_retry(self):
        outside = os.path.join(self.data.root, "cam1.mkv")
        with open(outside, "wb") as f:
            f.write(b"x")
        self.insert("reset", status="ProcessingFailed", error="FFMPEG_FAILED",
                    cam1=self.camera_file("reset", "cam1.mkv"))
        self.db.execute(
            "INSERT INTO processing_jobs (id, session_id, job_type, status, attempts, "
            "error_code, created_at, updated_at) VALUES ('job-1', 'reset', 'merge', 'FAILED', 2, "
            "'X', '1600000000', '1600000000')")
        self.insert("new", status="Interrupted", started="1700000001",
                    cam1=os.path.join(self.temp_root, "new", "cam1.mkv"),
                    cam2=self.camera_file("new", "cam2.mkv"))
        self.insert("outside", status="Interrupted", cam1=outside)
        self.insert("completed", cam1=self.camera_file("completed", "cam1.mkv"))
        self.insert("rollback", status="Interrupted", cam1=self.camera_file("rollback", "cam1.mkv"))

        self.sign_in("NV01")
        self.assertEqual(self.invoke("retry_processing", {"sessionId": "reset"}),
                         refused("UNAUTHORIZED"))
        self.sign_in("QL01")
        for session_id in ("outside", "completed", "nope", ""):
            self.assertEqual(self.invoke("retry_processing", {"sessionId": session_id}),
                             refused(NOT_RETRYABLE))

        self.assertEqual(self.invoke("retry_processing", {"sessionId": "reset"}), ok(None))
        self.assertEqual(self.invoke("retry_processing", {"sessionId": "new"}), ok(None))
        # The reset job keeps its row and its place in the queue; the other one is new.
        self.assertEqual(self.db.execute(
            "SELECT id, created_at FROM processing_jobs WHERE session_id = 'reset'").fetchall(),
            [("job-1", "1600000000")])
        new_job = self.db.execute(
            "SELECT j.created_at, a.created_at FROM processing_jobs j JOIN audit_events a ON "
            "a.entity_id = j.session_id WHERE j.session_id = 'new'").fetchall()
        self.assertEqual(len(new_job), 1)
        self.assertEqual(new_job[0][0], new_job[0][1])
        self.assertEqual(self.db.execute(
            "SELECT entity_id FROM audit_events WHERE action = 'PROCESSING_RETRY_REQUESTED' AND "
            "actor_employee_code = 'QL01' AND entity_type = 'packing_session' ORDER BY entity_id"
        ).fetchall(), [("new",), ("reset",)])
        self.assertNotEqual(self.one("SELECT status FROM packing_sessions WHERE id = 'reset'"),
                            "ProcessingFailed")
        # The merge run that each retry started takes the jobs.
        harness.wait_until(lambda: self.one(
            "SELECT count(*) FROM processing_jobs WHERE attempts > 0") == 2,
            timeout=30, what="the merge run")

        self.db.execute("CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_events "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")
        self.assertEqual(self.invoke("retry_processing", {"sessionId": "rollback"}),
                         refused(STORAGE))
        self.assertEqual(self.one("SELECT status FROM packing_sessions WHERE id = 'rollback'"),
                         "Interrupted")
        self.assertEqual(
            self.one("SELECT count(*) FROM processing_jobs WHERE session_id = 'rollback'"), 0)


if __name__ == "__main__":
    unittest.main()
