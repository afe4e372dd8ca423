"""Recording through the real window's bridge: two loopback RTSP cameras and
one test camera, real FFmpeg, the live preview loaded through the local-file
scheme, and the status events arriving in the page."""

import json
import os
import unittest

import harness

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")

STARTED = "Đang ghi hai luồng camera và preview."
STOPPED = "Đã dừng camera, đang ghép video ở nền."


def camera(source, width=640, height=480, fps=15):
    return {"enabled": True, "source": source, "width": width, "height": height, "fps": fps}


class RecordingTest(harness.ProgramTestCase):
    def prepare_data_root(self):
        self.cameras = [harness.rtsp_camera(self), harness.rtsp_camera(self)]
        root = self.data.root
        self.temp_root = os.path.join(root, "temp")
        os.makedirs(os.path.join(root, "config"), mode=0o700)
        usb = camera({"kind": "usb", "deviceName": "Test Cam A"})
        off = dict(camera({"kind": "usb", "deviceName": "Test Cam Busy"}), enabled=False)
        with open(os.path.join(root, "config", "settings.json"), "w", encoding="utf-8") as f:
            json.dump({
                "workstations": [
                    {"code": "BAN01",
                     "camera1": camera({"kind": "rtsp", "url": self.cameras[0].url(),
                                        "transport": "tcp"}),
                     "camera2": camera({"kind": "rtsp", "url": self.cameras[1].url(),
                                        "transport": "tcp"})},
                    {"code": "BAN02", "camera1": usb, "camera2": off}],
                "storage": {"tempRoot": self.temp_root,
                            "videoRoot": os.path.join(root, "videos"),
                            "minFreeSpaceGb": 0, "retentionDays": 30},
                "processing": {"layout": "pip", "concurrency": 1, "crf": 27,
                               "preset": "veryfast", "enhance": "off",
                               "upscaleToHeight": None}}, f, indent=2)
        self.env["LUMETRA_TEST_CAMERAS"] = os.path.join(FIXTURES, "cameras_two.json")

    def start(self, request_id, workstation, employee="NV01"):
        return self.session.invoke("start_recording", {"request": {
            "requestId": request_id, "trackingCode": "spx-001", "employeeCode": employee,
            "workstationCode": workstation}})

    def load_image(self, path):
        return self.session.execute_async(
            "const done = arguments[1]; const img = new Image();"
            "img.onload = () => done([img.naturalWidth, img.naturalHeight]);"
            "img.onerror = () => done('refused');"
            "img.src = 'lumetra-file://localhost/' + encodeURIComponent(arguments[0])"
            "  + '?t=' + Date.now();", path)

    def record_and_stop(self, workstation, cameras):
        started = self.start("req-" + workstation, workstation)
        self.assertTrue(started["ok"], started)
        session = started["value"]
        self.assertEqual(session["status"], "Recording")
        self.assertEqual(session["trackingCode"], "SPX-001")
        folder = os.path.join(self.temp_root, session["id"])
        for name in cameras:
            harness.wait_until(lambda name=name: os.path.exists(os.path.join(folder, name + ".mkv"))
                               and os.path.getsize(os.path.join(folder, name + ".mkv")) > 0,
                               timeout=30, what=name + " recording")
        self.assertEqual([s["id"] for s in self.ok("get_active_sessions")], [session["id"]])

        preview = self.ok("get_recording_preview", {"sessionId": session["id"],
                                                    "cameraId": cameras[-1]})
        self.assertEqual(os.path.basename(preview["path"]), cameras[-1] + "-preview.jpg")
        harness.wait_until(lambda: os.path.exists(preview["path"]), timeout=20, what="the preview")
        self.assertEqual(self.load_image(preview["path"]), [640, 480])

        stopped = self.ok("stop_recording", {"request": {"sessionId": session["id"]}})
        self.assertEqual(stopped["status"], "Processing")
        harness.wait_until(lambda: len([e for e in self.session.execute("return window.__seen;")
                                        if e[1]["sessionId"] == session["id"]]) >= 2,
                           what="both status events")
        seen = [e[1]["message"] for e in self.session.execute("return window.__seen;")
                if e[1]["sessionId"] == session["id"]]
        self.assertEqual(seen[:2], [STARTED, STOPPED])
        self.assertEqual(self.ok("get_active_sessions"), [])

    def test_record_two_network_cameras_and_one_test_camera(self):
        self.wait_for_page()
        self.ok("create_first_admin",
                {"request": {"employeeCode": "AD01", "fullName": "Quản trị", "pin": "246810"}})
        self.ok("save_employee", {"request": {"employeeCode": "NV01", "fullName": "Nhân viên",
                                              "role": "packer", "isActive": True, "pin": "1357"},
                                  "creating": True})
        self.ok("logout_employee")
        refused = self.start("req-x", "BAN01")
        self.assertEqual(refused, {"ok": False, "error": {
            "code": "UNAUTHORIZED", "message": "unauthorized recording request",
            "recoverable": True}})
        self.ok("login_employee", {"request": {"employeeCode": "NV01", "pin": "1357"}})
        self.assertEqual(self.start("req-x", "BAN01", employee="AD01")["error"]["code"],
                         "UNAUTHORIZED")

        self.session.execute(
            "window.__seen = []; const previous = window.__lumetraEvent;"
            "window.__lumetraEvent = (name, payload) => { window.__seen.push([name, payload]);"
            "  previous(name, payload); };")
        self.assertTrue(self.session.post({"kind": "listen", "event": "recording://status"})["ok"])

        self.record_and_stop("BAN01", ["cam1", "cam2"])
        self.record_and_stop("BAN02", ["cam1"])

        again = self.session.invoke("stop_recording", {"request": {"sessionId": "nope"}})
        self.assertEqual(again, {"ok": False, "error": {
            "code": "FFMPEG_STOP_TIMEOUT", "message": "session is not recording",
            "recoverable": True}})


if __name__ == "__main__":
    unittest.main()
