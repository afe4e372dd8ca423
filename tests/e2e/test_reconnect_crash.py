"""A network camera that dropped and came back leaves its recording in parts.
When the program dies before the stop joins them, the final video must still
hold every recorded stretch: after a retry, and after the merge run of the
next start."""

import json
import os
import queue
import signal
import sqlite3
import subprocess
import threading
import time
import unittest
import uuid

import harness

DRIVER = os.environ.get("LUMETRA_TEST_DRIVER", "")
ADMIN = {"employeeCode": "AD01", "fullName": "Quản trị viên", "pin": "246810"}
SESSION = "5f0c2a7e-8d41-4b3a-9e6f-2c1d7b9a4e30"
# 1734567890 = 2024-12-19 00:24:50 UTC
FINAL_NAME = f"SPX123_NV01_20241219_002450_{SESSION}.mp4"


def part_files(folder, camera="cam1"):
    """The camera's part files in part order (the joined output excluded)."""
    numbered = []
    for name in os.listdir(folder):
        middle = name[len(camera) + len(".part"):-len(".mkv")]
        if name.startswith(camera + ".part") and name.endswith(".mkv") and middle.isdigit() \
                and int(middle) < 4294967295:
            numbered.append((int(middle), os.path.join(folder, name)))
    return [path for _, path in sorted(numbered)]


def mentioned_by_a_process(text):
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if text.encode() in f.read():
                    return True
        except OSError:
            continue
    return False


class Core:
    """The core without a window (the test driver): one JSON command per line
    in, replies and events out. Ends with the test, killed if need be."""

    def __init__(self, test, env):
        self.process = subprocess.Popen([DRIVER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        env=env, text=True)
        self.replies = queue.Queue()
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()
        test.addCleanup(self.kill)

    def _read(self):
        for line in self.process.stdout:
            message = json.loads(line)
            if "id" in message:
                self.replies.put(message)

    def call(self, cmd, args=None, timeout=120):
        self.next_id += 1
        self.process.stdin.write(json.dumps({"id": self.next_id, "cmd": cmd,
                                             "args": args or {}}) + "\n")
        self.process.stdin.flush()
        deadline = time.monotonic() + timeout
        while True:
            reply = self.replies.get(timeout=max(0.1, deadline - time.monotonic()))
            if reply["id"] == self.next_id:
                return reply

    def ok(self, cmd, args=None):
        reply = self.call(cmd, args)
        if not reply["ok"]:
            raise AssertionError(f"{cmd} failed: {reply}")
        return reply["value"]

    def kill(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)
        self.process.wait(timeout=30)
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except OSError:
                pass


@unittest.skipUnless(DRIVER, "no test driver")
class ReconnectCrashTest(unittest.TestCase):
    def setUp(self):
        self.data = harness.DataRoot()
        self.addCleanup(self.data.remove)
        self.env = dict(os.environ, PROGRAMDATA=self.data.program_data, TZ="UTC")
        self.db = os.path.join(self.data.root, "data", "app.db")

    def write_settings(self, camera1):
        off = {"enabled": False, "source": {"kind": "usb", "deviceName": ""}, "width": 640,
               "height": 480, "fps": 15}
        settings = {
            "workstations": [{"code": "BAN01", "camera1": camera1, "camera2": off}],
            "storage": {"tempRoot": os.path.join(self.data.root, "temp"),
                        "videoRoot": os.path.join(self.data.root, "videos"),
                        "minFreeSpaceGb": 0, "retentionDays": 60},
            "processing": {"layout": "pip", "concurrency": 1, "crf": 30,
                           "preset": "ultrafast", "enhance": "off", "upscaleToHeight": None},
        }
        config = os.path.join(self.data.root, "config")
        os.makedirs(config, mode=0o700, exist_ok=True)
        with open(os.path.join(config, "settings.json"), "w", encoding="utf-8") as f:
            json.dump(settings, f)

    def row(self, sql, *args):
        with sqlite3.connect(self.db) as db:
            return db.execute(sql, args).fetchone()

    def wait_for_status_other_than(self, session_id, status):
        """The session's status and final video path once it has left `status`."""
        def left():
            row = self.row("SELECT status, final_video_path FROM packing_sessions WHERE id = ?",
                           session_id)
            return row if row[0] != status else None
        return harness.wait_until(left, timeout=180, interval=0.2,
                                  what=f"the session to leave {status}")

    def check_final_holds(self, final_path, stretches):
        """The final video lasts the stretches together, within 1 s per part."""
        merged = harness.probe_duration(final_path)
        self.assertIsNotNone(merged, final_path)
        self.assertAlmostEqual(merged, sum(stretches), delta=1.0 * len(stretches),
                               msg=f"stretches {stretches}")

    def test_killed_after_the_camera_dropped_then_retried(self):
        camera = harness.rtsp_camera(self, "--port", "0", "--fps", "15")
        self.write_settings({"enabled": True, "source": {"kind": "rtsp", "url": camera.url(),
                                                         "transport": "tcp"},
                             "width": 640, "height": 480, "fps": 15})
        core = Core(self, self.env)
        core.ok("create_first_admin", {"request": ADMIN})
        started = core.ok("start_recording", {"request": {
            "requestId": str(uuid.uuid4()), "trackingCode": "SPX777",
            "employeeCode": ADMIN["employeeCode"], "workstationCode": "BAN01"}})
        session_id = started["id"]
        folder = os.path.join(self.data.root, "temp", session_id)
        cam1 = os.path.join(folder, "cam1.mkv")

        # Two drops: the recorder comes back into part 1, then part 2, and each
        # stretch records for a few seconds.
        harness.wait_until(lambda: os.path.exists(cam1) and os.path.getsize(cam1) > 0,
                           timeout=30, what="camera 1 to record")
        for part in (1, 2):
            time.sleep(4)
            camera.command("drop")
            harness.wait_until(lambda: len(part_files(folder)) >= part and
                               os.path.getsize(part_files(folder)[-1]) > 0,
                               timeout=60, what=f"the recorder to come back into part {part}")
        time.sleep(4)

        core.kill()
        harness.wait_until(lambda: not mentioned_by_a_process(folder), timeout=20,
                           what="the recorders to end with the program")
        parts = part_files(folder)
        stretches = [harness.probe_duration(path) for path in [cam1, *parts]]
        self.assertEqual(len(stretches), 3, os.listdir(folder))
        for stretch in stretches:
            self.assertIsNotNone(stretch, os.listdir(folder))
            self.assertGreater(stretch, 2.5)

        # The next start finds the session cut off; a retry merges all of it.
        core = Core(self, self.env)
        core.ok("login_employee", {"request": {"employeeCode": ADMIN["employeeCode"],
                                               "pin": ADMIN["pin"]}})
        self.assertEqual(self.row("SELECT status FROM packing_sessions WHERE id = ?",
                                  session_id), ("Interrupted",))
        self.assertIsNone(core.ok("retry_processing", {"sessionId": session_id}))
        status, final_path = self.wait_for_status_other_than(session_id, "Processing")
        self.assertEqual(status, "Completed")
        self.check_final_holds(final_path, stretches)
        self.assertEqual(part_files(folder), [], "the joined parts are deleted")
        self.assertAlmostEqual(harness.probe_duration(cam1), sum(stretches), delta=1.0 * len(stretches))

    def test_parts_left_unjoined_are_joined_by_the_merge_run_of_the_next_start(self):
        # A first start makes the data root, the database and the settings.
        subprocess.run([DRIVER], input="", text=True, env=self.env, check=True, timeout=60)
        folder = os.path.join(self.data.root, "temp", SESSION)
        os.makedirs(folder)
        cam1 = os.path.join(folder, "cam1.mkv")
        files = [cam1, os.path.join(folder, "cam1.part1.mkv"),
                 os.path.join(folder, "cam1.part3.mkv")]
        for path, seconds in zip(files, (3, 2, 4)):
            subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                            "testsrc2=size=640x480:rate=15", "-t", str(seconds), "-c:v",
                            "libx264", "-preset", "ultrafast", "-f", "matroska", path],
                           check=True, timeout=120)
        stretches = [harness.probe_duration(path) for path in files]
        # A join that was killed during its concat left an unchecked output.
        with open(files[0], "rb") as source, \
                open(os.path.join(folder, "cam1.part4294967295.mkv"), "wb") as partial:
            partial.write(source.read()[:20000])
        # The program died during the merge: the job is still RUNNING.
        with sqlite3.connect(self.db) as db:
            db.execute("INSERT INTO employees (id, employee_code, full_name, pin_hash, role, "
                       "created_at) VALUES ('e1', 'NV01', 'A', 'x', 'packer', '1700000000')")
            db.execute("INSERT INTO packing_sessions (id, request_id, tracking_code, "
                       "employee_code, workstation_code, status, started_at, ended_at, "
                       "camera1_source_path, created_at, updated_at) VALUES "
                       "(?, 'r1', 'SPX123', 'NV01', 'BAN01', 'Processing', '1734567890', "
                       "'1734567900', ?, '1734567900', '1734567900')", (SESSION, cam1))
            db.execute("INSERT INTO processing_jobs (id, session_id, job_type, status, attempts, "
                       "started_at, created_at, updated_at) VALUES ('j1', ?, 'merge', 'RUNNING', "
                       "0, '1734567900', '1734567900', '1734567900')", (SESSION,))

        Core(self, self.env)
        status, final_path = self.wait_for_status_other_than(SESSION, "Processing")
        self.assertEqual(status, "Completed")
        self.assertEqual(final_path, os.path.join(self.data.root, "videos", "2024", "12", "19",
                                                  "BAN01", FINAL_NAME))
        self.check_final_holds(final_path, stretches)
        self.assertEqual(sorted(os.listdir(folder)), ["cam1.mkv"])


if __name__ == "__main__":
    unittest.main()
