"""Camera tests, RTSP addresses and QR scans through the real window's bridge,
with real FFmpeg, the test cameras and the loopback RTSP camera."""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

import harness

JPEG_URL = "data:image/jpeg;base64,/9j/"
OPEN_FAILED = "Không mở được camera. Kiểm tra địa chỉ, tài khoản và mạng."
TEST_WHILE_RECORDING = "Không thể test camera khi đang có phiên ghi hình hoạt động."
SCAN_WHILE_RECORDING = "Không thể quét khi đang có phiên ghi hình hoạt động."
QR_TEXT = "https://track.example/don-hang?code=spx123"


def make_qr_picture(folder):
    """A 640x480 PNG with the QR code of QR_TEXT in its middle."""
    code = os.path.join(folder, "code.png")
    subprocess.run(["qrencode", "-s", "8", "-m", "2", "-o", code, QR_TEXT], check=True)
    picture = os.path.join(folder, "qr.png")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", code, "-vf",
                    "pad=640:480:(ow-iw)/2:(oh-ih)/2:white", picture], check=True)
    return picture


def camera(source, width, height, fps=10, enabled=True):
    return {"enabled": enabled, "source": source, "width": width, "height": height, "fps": fps}


def workstation(code, camera1):
    return {"code": code, "camera1": camera1,
            "camera2": camera({"kind": "usb", "deviceName": ""}, 640, 480, enabled=False)}


class CameraTestsTest(harness.ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="lumetra-qr-")
        cls.qr_picture = make_qr_picture(cls.folder)
        cls.locked = harness.RtspCamera("--user", "admin", "--password", "p@ss word",
                                "--width", "352", "--height", "288")
        cls.qr_stream = harness.RtspCamera("--image", cls.qr_picture)

    @classmethod
    def tearDownClass(cls):
        cls.locked.close()
        cls.qr_stream.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def prepare_data_root(self):
        cameras = os.path.join(self.data.program_data, "cameras.json")
        with open(cameras, "w", encoding="utf-8") as file:
            json.dump({"cameras": [
                {"name": "Cam A", "modes": [{"format": "mjpeg", "width": 320, "height": 240,
                                             "fps": 10}], "image": None, "failOpen": False},
                {"name": "QR Cam", "modes": [{"format": "mjpeg", "width": 640, "height": 480,
                                              "fps": 10}], "image": self.qr_picture}]}, file)
        self.env["LUMETRA_TEST_CAMERAS"] = cameras
        root = self.data.root
        settings = {
            "workstations": [
                workstation("BAN01", camera({"kind": "usb", "deviceName": "QR Cam"}, 640, 480)),
                workstation("BAN02", camera({"kind": "rtsp", "url": self.qr_stream.url(),
                                             "transport": "tcp"}, 640, 480)),
                workstation("BAN03", camera({"kind": "usb", "deviceName": "Cam A"}, 320, 240)),
            ],
            "storage": {"tempRoot": os.path.join(root, "temp"),
                        "videoRoot": os.path.join(root, "videos"),
                        "minFreeSpaceGb": 1, "retentionDays": 60},
            "processing": {"layout": "pip", "concurrency": 1, "crf": 27, "preset": "veryfast",
                           "enhance": "off", "upscaleToHeight": None},
        }
        config = os.path.join(root, "config")
        os.makedirs(config, mode=0o700)
        with open(os.path.join(config, "settings.json"), "w", encoding="utf-8") as file:
            json.dump(settings, file, indent=2)

    def call(self, cmd, args=None):
        return self.session.invoke(cmd, args)

    def sign_in_admin(self):
        self.wait_for_page()
        self.ok("create_first_admin",
                {"request": {"employeeCode": "AD01", "fullName": "Quản trị", "pin": "246810"}})

    def sign_in_packer(self):
        self.ok("save_employee", {"request": {"employeeCode": "NV01", "fullName": "Nhân viên",
                                              "role": "packer", "isActive": True, "pin": "1357"},
                                  "creating": True})
        self.ok("logout_employee")
        self.ok("login_employee", {"request": {"employeeCode": "NV01", "pin": "1357"}})

    def database(self):
        return sqlite3.connect(os.path.join(self.data.root, "data", "app.db"), timeout=10)

    def start_session_elsewhere(self):
        with self.database() as db:
            db.execute("INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
                       "workstation_code, status, started_at, created_at, updated_at) VALUES "
                       "('s1', 'r1', 'SPX1', 'AD01', 'BAN09', 'Recording', '1', '1', '1')")

    def camera_test_files(self):
        return os.listdir(os.path.join(self.data.root, "temp", "camera-tests"))

    def test_camera_and_source_tests(self):
        self.sign_in_admin()
        rtsp = {"kind": "rtsp", "url": self.locked.url("admin:p%40ss%20word@"), "transport": "tcp"}
        result = self.ok("test_camera_source", {"source": rtsp, "width": 0, "height": 0, "fps": 0})
        self.assertTrue(result["frameDataUrl"].startswith(JPEG_URL))
        self.assertEqual((result["width"], result["height"], result["codec"]), (352, 288, "mjpeg"))
        for url in [self.locked.url("admin:wrong@"), "rtsp://127.0.0.1:1/stream",
                    "file:" + self.qr_picture]:
            self.refused("test_camera_source", {"source": dict(rtsp, url=url), "width": 0,
                                                "height": 0, "fps": 0}, OPEN_FAILED)

        picture = self.ok("test_camera", {"deviceName": "Cam A", "width": 320, "height": 240,
                                          "fps": 10})
        self.assertTrue(picture["frameDataUrl"].startswith(JPEG_URL))
        with self.database() as db:
            self.assertEqual(db.execute(
                "SELECT actor_employee_code, entity_type, entity_id FROM audit_events "
                "WHERE action = 'CAMERA_TEST_PASSED'").fetchall(), [("AD01", "camera", "Cam A")])
        self.assertEqual(self.camera_test_files(), [])

        self.start_session_elsewhere()
        self.refused("test_camera", {"deviceName": "Cam A", "width": 320, "height": 240, "fps": 10},
                     TEST_WHILE_RECORDING)
        self.assertEqual(self.camera_test_files(), [])

    def test_rtsp_addresses_and_qr_scans(self):
        self.sign_in_admin()
        request = {"brand": " HikVision ", "host": " 10.0.0.5 ", "port": 554, "username": "admin",
                   "password": "mật@khẩu/1", "subStream": True}
        self.assertEqual(self.ok("build_rtsp_url", {"request": request}),
                         "rtsp://admin:m%E1%BA%ADt%40kh%E1%BA%A9u%2F1@10.0.0.5:554"
                         "/Streaming/Channels/102")
        self.assertEqual(self.ok("build_rtsp_url", {"request": dict(
            request, brand="nobody", host="", username="", password="", subStream=False)}),
            "rtsp://:@:554/")

        self.sign_in_packer()
        self.refused("build_rtsp_url", {"request": request}, "UNAUTHORIZED")
        # A test camera and a network camera showing the code, a picture without one.
        for code, expected in [(" ban01 ", "SPX123"), ("BAN02", "SPX123"), ("BAN03", None)]:
            with self.subTest(code):
                self.assertEqual(self.ok("scan_tracking_qr", {"workstationCode": code}),
                                 {"trackingCode": expected})
        self.start_session_elsewhere()
        self.refused("scan_tracking_qr", {"workstationCode": "BAN01"}, SCAN_WHILE_RECORDING)


if __name__ == "__main__":
    unittest.main()
