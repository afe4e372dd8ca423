"""The road of one packing through the real window's bridge, with two network
cameras on loopback: record, stop, and the merge after the stop; and a program
killed while recording, whose files a retry merges after the next start."""

import json
import os
import signal
import sqlite3
import time
import unittest
import uuid

import harness

CAMERA_ARGS = ("--port", "0", "--width", "1280", "--height", "720", "--fps", "15")
MERGED = "Video đã ghép xong và lưu vào Tra cứu."
ADMIN = {"employeeCode": "AD01", "fullName": "Quản trị viên", "pin": "246810"}


def camera(url):
    return {"enabled": True, "source": {"kind": "rtsp", "url": url, "transport": "tcp"},
            "width": 1280, "height": 720, "fps": 15}


def running(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class MergeFlowTest(harness.ProgramTestCase):
    def prepare_data_root(self):
        # Moving 720p test patterns.
        self.cameras = [harness.rtsp_camera(self, *CAMERA_ARGS) for _ in range(2)]
        settings = {
            "workstations": [{"code": "BAN01", "camera1": camera(self.cameras[0].url()),
                              "camera2": camera(self.cameras[1].url())}],
            "storage": {"tempRoot": os.path.join(self.data.root, "temp"),
                        "videoRoot": os.path.join(self.data.root, "videos"),
                        "minFreeSpaceGb": 0, "retentionDays": 60},
            "processing": {"layout": "side_by_side", "concurrency": 1, "crf": 27,
                           "preset": "ultrafast", "enhance": "off", "upscaleToHeight": None},
        }
        config = os.path.join(self.data.root, "config")
        os.makedirs(config, mode=0o700)
        with open(os.path.join(config, "settings.json"), "w", encoding="utf-8") as file:
            json.dump(settings, file, indent=2)
        self.env["TZ"] = "UTC"

    def db_row(self, sql, *args):
        with sqlite3.connect(os.path.join(self.data.root, "data", "app.db")) as db:
            return db.execute(sql, args).fetchone()

    def sign_in(self):
        self.wait_for_page()
        if not self.session.invoke("get_bootstrap_status")["value"]["adminReady"]:
            created = self.session.invoke("create_first_admin", {"request": ADMIN})
            self.assertTrue(created["ok"], created)
        else:
            signed = self.session.invoke("login_employee", {"request": {
                "employeeCode": ADMIN["employeeCode"], "pin": ADMIN["pin"]}})
            self.assertTrue(signed["ok"], signed)

    def capture_status_events(self):
        self.session.execute(
            "window.__seen = []; const previous = window.__lumetraEvent;"
            "window.__lumetraEvent = (name, payload) => { window.__seen.push([name, payload]);"
            "  if (previous) previous(name, payload); };")
        self.assertTrue(self.session.post({"kind": "listen", "event": "recording://status"})["ok"])

    def start_recording(self, tracking):
        started = self.session.invoke("start_recording", {"request": {
            "requestId": str(uuid.uuid4()), "trackingCode": tracking,
            "employeeCode": ADMIN["employeeCode"], "workstationCode": "BAN01"}})
        self.assertTrue(started["ok"], started)
        self.assertEqual(started["value"]["status"], "Recording")
        return started["value"]["id"]

    def wait_for_recordings(self, session_id, seconds=3.0):
        """Waits until both camera files hold a few seconds of video."""
        folder = os.path.join(self.data.root, "temp", session_id)
        for name in ("cam1.mkv", "cam2.mkv"):
            path = os.path.join(folder, name)
            harness.wait_until(
                lambda: os.path.exists(path) and harness.recorded_seconds(path) >= seconds,
                timeout=120, interval=0.5, what=f"{seconds} s of video in {name}")

    def check_merged(self, session_id, tracking):
        status, final_path, duration_ms, size, cam1 = self.db_row(
            "SELECT status, final_video_path, duration_ms, file_size_bytes, camera1_source_path "
            "FROM packing_sessions WHERE id = ?", session_id)
        self.assertEqual(status, "Completed")
        self.assertEqual(self.db_row("SELECT status FROM processing_jobs WHERE session_id = ?",
                                     session_id), ("SUCCEEDED",))
        started_at = int(self.db_row("SELECT started_at FROM packing_sessions WHERE id = ?",
                                     session_id)[0])
        day = time.strftime("%Y/%m/%d", time.gmtime(started_at)).split("/")
        stamp = time.strftime("%Y%m%d_%H%M%S", time.gmtime(started_at))
        self.assertEqual(final_path, os.path.join(
            self.data.root, "videos", *day, "BAN01",
            f"{tracking}_{ADMIN['employeeCode']}_{stamp}_{session_id}.mp4"))
        self.assertEqual(size, os.path.getsize(final_path))
        merged = harness.probe_duration(final_path)
        self.assertIsNotNone(merged)
        self.assertAlmostEqual(duration_ms / 1000.0, merged, delta=0.05)
        # Side by side, the merged video runs as long as the longer camera file;
        # on a busy machine the two cameras' lengths can differ by more than a
        # second.
        cam2 = self.db_row("SELECT camera2_source_path FROM packing_sessions WHERE id = ?",
                           session_id)[0]
        longer = max(harness.probe_duration(path) or 0.0 for path in (cam1, cam2) if path)
        self.assertAlmostEqual(merged, longer, delta=1.0)
        self.assertFalse(os.path.exists(final_path + ".processing"))

    def test_record_stop_and_the_merge_after_the_stop(self):
        self.sign_in()
        self.capture_status_events()
        session_id = self.start_recording("SPX123456")
        self.wait_for_recordings(session_id)
        stopped = self.session.invoke("stop_recording", {"request": {"sessionId": session_id}})
        self.assertTrue(stopped["ok"], stopped)
        self.assertEqual(stopped["value"]["status"], "Processing")

        seen = harness.wait_until(
            lambda: [p for n, p in self.session.execute("return window.__seen;")
                     if p.get("message") == MERGED], timeout=90, what="the merge event")
        self.assertEqual(seen, [{"sessionId": session_id, "status": "Completed",
                                 "message": MERGED}])
        self.check_merged(session_id, "SPX123456")

    def test_killed_while_recording_then_recovered_and_retried(self):
        self.sign_in()
        session_id = self.start_recording("SPX777")
        self.wait_for_recordings(session_id)
        program = self.program_pid()
        os.kill(program, signal.SIGKILL)
        harness.wait_until(lambda: not running(program), timeout=10, what="the program to die")
        self.session.close()

        # The next start marks the session Interrupted; its camera files remain.
        self.session = harness.Session(self.env, self.binary)
        self.addCleanup(self.session.close)
        self.sign_in()
        self.assertEqual(self.db_row("SELECT status, error_code FROM packing_sessions WHERE id = ?",
                                     session_id), ("Interrupted", "FFMPEG_STOP_TIMEOUT"))
        cam1 = self.db_row("SELECT camera1_source_path FROM packing_sessions WHERE id = ?",
                           session_id)[0]
        self.assertGreater(harness.probe_duration(cam1), 2.0)

        retried = self.session.invoke("retry_processing", {"sessionId": session_id})
        self.assertEqual(retried, {"ok": True, "value": None})
        harness.wait_until(lambda: self.db_row(
            "SELECT status FROM packing_sessions WHERE id = ?", session_id) != ("Processing",),
            timeout=90, what="the merge after the retry")
        self.check_merged(session_id, "SPX777")

    def program_pid(self):
        """The program the driver started on this test's data root."""
        binary = os.path.realpath(self.binary)
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.path.realpath(f"/proc/{pid}/exe") != binary:
                    continue
                with open(f"/proc/{pid}/environ", "rb") as f:
                    environ = f.read().split(b"\0")
            except OSError:
                continue
            if f"PROGRAMDATA={self.data.program_data}".encode() in environ:
                return int(pid)
        raise AssertionError("the program is not running")


if __name__ == "__main__":
    unittest.main()
