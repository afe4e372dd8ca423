"""Settings and database backup through the real window's bridge."""

import copy
import json
import os
import sqlite3
import unittest

import harness

SECRET_URL = "rtsp://admin:s3cret@127.0.0.1:8554/live"
MASKED_URL = "rtsp://admin:***@127.0.0.1:8554/live"
STORAGE = "Không thể truy cập dữ liệu ứng dụng."
SEPARATE = "Thư mục tạm và thư mục video phải tách biệt, không được lồng nhau."
DISTINCT = "Cần chọn hai thiết bị camera khác nhau. Một camera không thể ghi thành hai luồng độc lập."
CAMERA = "Camera đã bật phải dùng một độ phân giải/FPS mà thiết bị hỗ trợ."
IN_USE = ("Không thể đổi thư mục khi còn video cục bộ hoặc source đang chờ xử lý. "
          "Hãy migrate/backup dữ liệu trước.")


def camera(source, enabled=True, width=1280, height=720, fps=15):
    return {"enabled": enabled, "source": source, "width": width, "height": height, "fps": fps}


def initial_settings(root):
    return {
        "workstations": [{
            "code": "BAN-1",
            "camera1": camera({"kind": "usb", "deviceName": "Cam A"}, enabled=False),
            "camera2": camera({"kind": "rtsp", "url": SECRET_URL, "transport": "tcp"}),
        }],
        "storage": {"tempRoot": os.path.join(root, "temp"), "videoRoot": os.path.join(root, "videos"),
                    "minFreeSpaceGb": 1, "retentionDays": 60},
        "processing": {"layout": "pip", "concurrency": 1, "crf": 27, "preset": "veryfast",
                       "enhance": "off", "upscaleToHeight": None},
    }


class SettingsTest(harness.ProgramTestCase):
    """Starts the program on a data root that already holds valid settings."""

    path_variable = None  # None: the test run's own PATH

    def setUp(self):
        if not self.binary:
            self.skipTest("no program to drive")
        self.xvfb = harness.Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.data = harness.DataRoot()
        self.addCleanup(self.data.remove)
        self.settings = initial_settings(self.data.root)
        config = os.path.join(self.data.root, "config")
        os.makedirs(config, mode=0o700)
        with open(os.path.join(config, "settings.json"), "w", encoding="utf-8") as file:
            json.dump(self.settings, file, indent=2)
        self.env = self.data.environment(self.xvfb.display)
        cameras = os.path.join(self.data.program_data, "cameras.json")
        with open(cameras, "w", encoding="utf-8") as file:
            json.dump({"cameras": [{"name": "Cam A", "modes": [
                {"format": "mjpeg", "width": 1280, "height": 720, "fps": 30}]}]}, file)
        self.env["LUMETRA_TEST_CAMERAS"] = cameras
        if self.path_variable is not None:
            self.env["PATH"] = self.path_variable
        self.session = harness.Session(self.env, self.binary)
        self.addCleanup(self.session.close)
        self.wait_for_page()

    def invoke(self, cmd, args=None):
        return self.session.invoke(cmd, args)

    def database(self):
        return sqlite3.connect(os.path.join(self.data.root, "data", "app.db"), timeout=10)

    def sign_in_admin(self):
        admin = {"employeeCode": "AD01", "fullName": "Quản trị", "pin": "246810"}
        self.ok("create_first_admin", {"request": admin})

    def add_session(self, session_id, status, cam1=None, final=None):
        with self.database() as db:
            db.execute(
                "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
                "workstation_code, status, started_at, camera1_source_path, final_video_path, "
                "created_at, updated_at) VALUES (?, ?, 'SPX1', 'AD01', 'BAN-1', ?, '1700000000', "
                "?, ?, '1700000000', '1700000000')",
                (session_id, "req-" + session_id, status, cam1, final))


class SettingsCommandsTest(SettingsTest):
    def test_settings_round_trip_masking_refusals_and_backup(self):
        self.refused("get_runtime_settings", {}, "UNAUTHORIZED")
        self.sign_in_admin()
        self.assertEqual(self.ok("get_settings"), self.settings)
        self.assertEqual(self.ok("get_runtime_settings"),
                         {"settings": self.settings, "needsRestart": False})

        # A change makes the running program stale until it is undone.
        changed = copy.deepcopy(self.settings)
        changed["storage"]["retentionDays"] = 30
        self.assertIsNone(self.ok("save_settings", {"settings": changed}))
        self.assertEqual(self.ok("get_settings"), changed)
        runtime = self.ok("get_runtime_settings")
        self.assertEqual(runtime, {"settings": self.settings, "needsRestart": True})
        with open(os.path.join(self.data.root, "config", "settings.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f), changed)
        self.assertFalse(os.path.exists(os.path.join(self.data.root, "config", "settings.json.tmp")))
        with self.database() as db:
            self.assertEqual(db.execute(
                "SELECT actor_employee_code, entity_type, entity_id FROM audit_events "
                "WHERE action = 'SETTINGS_SAVED'").fetchall(), [("AD01", "settings", None)])

        # A packer reads the running settings with the camera password hidden.
        packer = {"employeeCode": "NV01", "fullName": "Nhân viên", "role": "packer",
                  "isActive": True, "pin": "1357"}
        self.ok("save_employee", {"request": packer, "creating": True})
        self.ok("login_employee", {"request": {"employeeCode": "NV01", "pin": "1357"}})
        runtime = self.ok("get_runtime_settings")
        self.assertTrue(runtime["needsRestart"])
        self.assertEqual(runtime["settings"]["workstations"][0]["camera2"]["source"]["url"],
                         MASKED_URL)
        for cmd, args in [("get_settings", {}), ("save_settings", {"settings": self.settings}),
                          ("validate_storage_roots", {"settings": self.settings}),
                          ("backup_database_file", {})]:
            self.refused(cmd, args, "UNAUTHORIZED")
        self.assertFalse(os.path.exists(os.path.join(self.data.root, "backup")))

        self.ok("login_employee", {"request": {"employeeCode": "AD01", "pin": "246810"}})
        self.assertEqual(self.ok("get_runtime_settings")["settings"]["workstations"][0]["camera2"]
                         ["source"]["url"], SECRET_URL)
        self.assertIsNone(self.ok("save_settings", {"settings": self.settings}))
        self.assertFalse(self.ok("get_runtime_settings")["needsRestart"])

        self.check_storage_roots()
        self.check_save_refusals()
        self.check_backup()

    def check_storage_roots(self):
        check = self.ok("validate_storage_roots", {"settings": self.settings})
        self.assertEqual(check["tempRoot"], self.settings["storage"]["tempRoot"])
        self.assertEqual(check["videoRoot"], self.settings["storage"]["videoRoot"])
        self.assertGreater(check["tempFreeBytes"], 0)
        self.assertGreater(check["videoFreeBytes"], 0)
        self.assertFalse(self.invoke("validate_storage_roots")["ok"])  # no settings argument

    def check_save_refusals(self):
        root = self.data.root
        self.add_session("done", "Completed", cam1="/x/cam1.mkv", final="/x/final.mp4")
        self.add_session("failed", "ProcessingFailed", cam1="/x/cam1.mkv")

        def variant(change):
            settings = copy.deepcopy(self.settings)
            change(settings)
            return settings

        def duplicate(s):
            s["workstations"][0]["camera1"] = camera(
                {"kind": "rtsp", "url": " " + SECRET_URL.upper() + " ", "transport": "udp"})
            s["storage"]["videoRoot"] = s["storage"]["tempRoot"]

        def equal_roots(s):
            s["storage"]["videoRoot"] = s["storage"]["tempRoot"]

        def nested(s):
            s["storage"]["videoRoot"] = os.path.join(root, "temp", "videos")

        def usb_mode(s):  # Cam A lists 1280x720 at 30 fps only
            s["workstations"][0]["camera1"]["enabled"] = True

        def video_root(s):
            s["storage"]["videoRoot"] = os.path.join(root, "videos2")

        def temp_root(s):
            s["storage"]["tempRoot"] = os.path.join(root, "temp2")

        cases = [("duplicate sources", duplicate, DISTINCT), ("equal roots", equal_roots, SEPARATE),
                 ("nested roots", nested, SEPARATE), ("usb mode", usb_mode, CAMERA),
                 ("video root", video_root, IN_USE), ("temp root", temp_root, IN_USE)]
        for name, change, text in cases:
            with self.subTest(name):
                self.refused("save_settings", {"settings": variant(change)}, text)
        for name, change in [("duplicate sources", duplicate), ("nested roots", nested)]:
            self.refused("validate_storage_roots", {"settings": variant(change)},
                         dict((c[0], c[2]) for c in cases)[name])
        listed_mode = variant(usb_mode)
        listed_mode["workstations"][0]["camera1"]["fps"] = 30
        self.assertIsNone(self.ok("save_settings", {"settings": listed_mode}))
        self.assertTrue(self.ok("get_runtime_settings")["needsRestart"])
        # The same video root with a trailing separator is no change.
        same = variant(lambda s: s["storage"].update(videoRoot=s["storage"]["videoRoot"] + "/"))
        self.assertIsNone(self.ok("save_settings", {"settings": same}))
        self.assertFalse(self.ok("get_runtime_settings")["needsRestart"])

    def check_backup(self):
        folder = os.path.join(self.data.root, "backup")
        os.makedirs(folder, mode=0o700)
        for stamp in range(1700000001, 1700000008):
            with open(os.path.join(folder, f"app-{stamp}.db"), "w") as old:
                old.write("old")
        path = self.ok("backup_database_file")
        self.assertEqual(os.path.dirname(path), os.path.realpath(folder))
        name = os.path.basename(path)
        self.assertRegex(name, r"^app-\d{10}\.db$")
        self.assertEqual(sorted(os.listdir(folder)),
                         [f"app-{s}.db" for s in range(1700000002, 1700000008)] + [name])
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        copy_db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
        with self.database() as live:
            self.assertEqual(copy_db.execute("SELECT count(*) FROM packing_sessions").fetchone(),
                             live.execute("SELECT count(*) FROM packing_sessions").fetchone())
            self.assertEqual(live.execute(
                "SELECT entity_type, entity_id FROM audit_events "
                "WHERE action = 'DATABASE_BACKUP_CREATED'").fetchall(), [("database_backup", path)])
        copy_db.close()


class MissingMediaToolsTest(SettingsTest):
    # A PATH without FFmpeg: nothing ships beside the test build either.
    path_variable = "/nonexistent-lumetra-bin"

    def test_save_needs_ffmpeg_but_checking_roots_does_not(self):
        self.sign_in_admin()
        self.refused("save_settings", {"settings": self.settings},
                     "Không tìm thấy FFmpeg đi kèm ứng dụng.")
        self.assertTrue(self.ok("validate_storage_roots", {"settings": self.settings}))


if __name__ == "__main__":
    unittest.main()
