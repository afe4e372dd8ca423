"""A program killed while FFmpeg merges: no FFmpeg stays behind, the partial
output is not a video, and the next start finishes the merge by itself."""

import json
import os
import signal
import sqlite3
import subprocess
import unittest

import harness

DRIVER = os.environ.get("LUMETRA_TEST_DRIVER", "")
SESSION = "0b7d2c9e-5a41-4e8f-9c1d-3f2a6b8e7d10"
# 1734567890 = 2024-12-19 00:24:50 UTC
FINAL_NAME = f"SPX123_NV01_20241219_002450_{SESSION}.mp4"


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", *args], check=True, timeout=120)


def merges_running(output):
    """Processes whose command line names the merge output."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if output.encode() in args and state != "Z":
            found.append(int(pid))
    return found


@unittest.skipUnless(DRIVER, "no test driver")
class MergeCrashTest(unittest.TestCase):
    def setUp(self):
        self.data = harness.DataRoot()
        self.addCleanup(self.data.remove)
        self.env = dict(os.environ, PROGRAMDATA=self.data.program_data, TZ="UTC")
        # A first start makes the data root, the database and the settings.
        subprocess.run([DRIVER], input="", text=True, env=self.env, check=True, timeout=60)
        self.db = os.path.join(self.data.root, "data", "app.db")
        self.settings_file = os.path.join(self.data.root, "config", "settings.json")
        self.final = os.path.join(self.data.root, "videos", "2024", "12", "19", "BAN01",
                                  FINAL_NAME)
        self.partial = self.final + ".processing"

    def set_preset(self, preset):
        with open(self.settings_file, encoding="utf-8") as f:
            settings = json.load(f)
        settings["processing"]["preset"] = preset
        with open(self.settings_file, "w", encoding="utf-8") as f:
            json.dump(settings, f)

    def seed_session(self, seconds):
        folder = os.path.join(self.data.root, "temp", SESSION)
        os.makedirs(folder)
        cams = []
        for name, source in (("cam1.mkv", "testsrc2"), ("cam2.mkv", "smptebars")):
            path = os.path.join(folder, name)
            ffmpeg("-f", "lavfi", "-i", f"{source}=size=1280x720:rate=25", "-t", str(seconds),
                   "-c:v", "libx264", "-preset", "ultrafast", "-f", "matroska", path)
            cams.append(path)
        with sqlite3.connect(self.db) as db:
            db.execute("INSERT INTO employees (id, employee_code, full_name, pin_hash, role, "
                       "created_at) VALUES ('e1', 'NV01', 'A', 'x', 'packer', '1700000000')")
            db.execute("INSERT INTO packing_sessions (id, request_id, tracking_code, "
                       "employee_code, workstation_code, status, started_at, ended_at, "
                       "camera1_source_path, camera2_source_path, created_at, updated_at) VALUES "
                       "(?, 'r1', 'SPX123', 'NV01', 'BAN01', 'Processing', '1734567890', "
                       "'1734567900', ?, ?, '1734567900', '1734567900')", (SESSION, *cams))
            db.execute("INSERT INTO processing_jobs (id, session_id, job_type, status, attempts, "
                       "created_at, updated_at) VALUES ('j1', ?, 'merge', 'PENDING', 0, "
                       "'1734567900', '1734567900')", (SESSION,))

    def start_program(self):
        """The core started, waiting for commands on an open standard input."""
        program = subprocess.Popen([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=self.env)

        def stop():
            if program.poll() is None:
                program.kill()
            program.wait()
            program.stdin.close()

        self.addCleanup(stop)
        return program

    def row(self, sql):
        with sqlite3.connect(self.db) as db:
            return db.execute(sql).fetchone()

    def test_kill_during_a_merge_then_the_next_start_completes_it(self):
        # Slow enough that the kill surely lands while FFmpeg works.
        self.set_preset("veryslow")
        self.seed_session(seconds=10)

        program = self.start_program()
        harness.wait_until(lambda: merges_running(self.partial) and os.path.exists(self.partial),
                           timeout=60, what="the start-up merge run")
        self.assertEqual(self.row("SELECT status FROM processing_jobs WHERE id = 'j1'"),
                         ("RUNNING",))
        os.kill(program.pid, signal.SIGKILL)
        program.wait(timeout=30)

        harness.wait_until(lambda: not merges_running(self.partial), timeout=10,
                           what="FFmpeg to die with the program")
        self.assertFalse(os.path.exists(self.final))
        if os.path.exists(self.partial):
            self.assertIsNone(harness.probe_duration(self.partial), "a half merge must not pass for a video")

        # The next start puts the job back to PENDING and merges it without any command.
        self.set_preset("ultrafast")
        program = self.start_program()
        harness.wait_until(
            lambda: self.row(f"SELECT status FROM packing_sessions WHERE id = '{SESSION}'")
            != ("Processing",), timeout=120, what="the merge after the restart")
        program.stdin.close()
        self.assertEqual(program.wait(timeout=60), 0)

        status, final_path, duration_ms, size = self.row(
            "SELECT status, final_video_path, duration_ms, file_size_bytes FROM "
            f"packing_sessions WHERE id = '{SESSION}'")
        self.assertEqual(status, "Completed")
        self.assertEqual(final_path, self.final)
        self.assertEqual(size, os.path.getsize(self.final))
        self.assertAlmostEqual(duration_ms / 1000.0, 10.0, delta=0.5)
        self.assertAlmostEqual(harness.probe_duration(self.final), 10.0, delta=0.5)
        self.assertFalse(os.path.exists(self.partial))
        self.assertEqual(self.row("SELECT status, attempts FROM processing_jobs WHERE id = 'j1'"),
                         ("SUCCEEDED", 0))


if __name__ == "__main__":
    unittest.main()
