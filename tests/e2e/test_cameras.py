"""Camera discovery through the real window's bridge, with the test cameras
(LUMETRA_TEST_CAMERAS) standing in for USB cameras."""

import glob
import os
import shutil
import tempfile
import unittest

import harness

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
TWO_CAMERAS = os.path.join(FIXTURES, "cameras_two.json")

NAME_INVALID = "Tên camera không hợp lệ."
NO_CAMERAS = "Không tìm thấy camera khả dụng hoặc FFmpeg không thể truy cập camera."
PROBE_FAILED = "Không đọc được độ phân giải/FPS mà camera hỗ trợ."
LISTING_FAILED = "Không đọc được chế độ camera."
NOT_OFFERED = "Độ phân giải/FPS đã chọn không được camera hỗ trợ."
FFPROBE_MISSING = "Không tìm thấy FFprobe đi kèm ứng dụng."


class CameraCase(harness.ProgramTestCase):
    camera_file = TWO_CAMERAS  # None: the machine's own devices

    def prepare_data_root(self):
        if self.camera_file is not None:
            self.env["LUMETRA_TEST_CAMERAS"] = self.camera_file

    def call(self, cmd, args=None):
        return self.session.invoke(cmd, args)

    def sign_in_admin(self):
        self.wait_for_page()
        self.ok("create_first_admin",
                {"request": {"employeeCode": "AD01", "fullName": "Quản trị", "pin": "246810"}})

    def add_and_sign_in(self, code, role):
        self.ok("save_employee", {"request": {"employeeCode": code, "fullName": code, "role": role,
                                              "isActive": True, "pin": "1357"}, "creating": True})
        self.ok("logout_employee")
        self.ok("login_employee", {"request": {"employeeCode": code, "pin": "1357"}})


class TestCamerasTest(CameraCase):
    def test_discovery_for_an_administrator(self):
        self.sign_in_admin()
        self.assertEqual(self.ok("list_cameras"), [{"name": "Test Cam A"}, {"name": "Test Cam Busy"}])

        self.assertEqual(self.ok("probe_camera", {"deviceName": "  Test Cam A\t"}), {
            "deviceName": "Test Cam A",
            "modes": [{"width": 1280, "height": 720, "fps": 30, "format": "mjpeg"},
                      {"width": 640, "height": 480, "fps": 15, "format": "yuyv422"}]})
        # A listed camera that cannot be opened still shows its modes.
        self.assertEqual(len(self.ok("probe_camera", {"deviceName": "Test Cam Busy"})["modes"]), 1)
        for name in ["   ", "x" * 257]:
            self.refused("probe_camera", {"deviceName": name}, NAME_INVALID)
        self.refused("probe_camera", {"deviceName": "Unplugged"}, PROBE_FAILED)

        mode = {"width": 1280, "height": 720, "fps": 30, "format": "yuyv422"}
        self.assertIsNone(self.ok("validate_camera_mode", {"deviceName": " Test Cam A ", "mode": mode}))
        self.refused("validate_camera_mode",
                     {"deviceName": "Test Cam A", "mode": dict(mode, fps=15)}, NOT_OFFERED)
        self.refused("validate_camera_mode", {"deviceName": "", "mode": mode}, LISTING_FAILED)

    def test_packers_and_managers_are_refused(self):
        self.sign_in_admin()
        mode = {"width": 1280, "height": 720, "fps": 30, "format": "mjpeg"}
        for role, code in [("packer", "NV01"), ("manager", "QL01")]:
            self.ok("logout_employee")
            self.ok("login_employee", {"request": {"employeeCode": "AD01", "pin": "246810"}})
            self.add_and_sign_in(code, role)
            with self.subTest(role):
                self.refused("list_cameras", None, "UNAUTHORIZED")
                self.refused("probe_camera", {"deviceName": "Test Cam A"}, "UNAUTHORIZED")
                self.refused("validate_camera_mode", {"deviceName": "Test Cam A", "mode": mode},
                             "UNAUTHORIZED")
        self.ok("logout_employee")
        self.refused("list_cameras", None, "UNAUTHORIZED")


class UnreadableCameraFileTest(CameraCase):
    camera_file = "/nonexistent/lumetra-cameras.json"

    def test_listing_failures(self):
        self.sign_in_admin()
        self.refused("list_cameras", None, NO_CAMERAS)
        self.refused("probe_camera", {"deviceName": "Test Cam A"}, PROBE_FAILED)
        self.refused("validate_camera_mode", {"deviceName": "Test Cam A", "mode": {
            "width": 1280, "height": 720, "fps": 30, "format": "mjpeg"}}, LISTING_FAILED)


class NoCaptureDeviceTest(CameraCase):
    """The machine's own devices, on a machine without any."""

    camera_file = None

    def test_an_empty_list(self):
        if glob.glob("/dev/video*"):
            self.skipTest("this machine has capture devices")
        self.sign_in_admin()
        self.assertEqual(self.ok("list_cameras"), [])


class FfprobeMissingTest(CameraCase):
    """FFmpeg is found, ffprobe is not: the commands that need both say so."""

    def prepare_data_root(self):
        super().prepare_data_root()
        tools = tempfile.mkdtemp(prefix="lumetra-tools-")
        self.addCleanup(shutil.rmtree, tools, ignore_errors=True)
        os.symlink(shutil.which("ffmpeg"), os.path.join(tools, "ffmpeg"))
        self.env["PATH"] = tools

    def test_ffprobe_missing(self):
        self.sign_in_admin()
        self.refused("list_cameras", None, FFPROBE_MISSING)
        self.refused("probe_camera", {"deviceName": "Test Cam A"}, FFPROBE_MISSING)
        # The name is checked before the tools.
        self.refused("probe_camera", {"deviceName": " "}, NAME_INVALID)


if __name__ == "__main__":
    unittest.main()
