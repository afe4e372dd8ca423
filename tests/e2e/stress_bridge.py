"""A long mixed stream of commands posted from the page of the real window to
the shell's bridge, as the UI's own traffic would be: short commands, camera
tests that run FFmpeg, refusals, batches of 20 posted at once, pauses longer
than WebKit keeps its shared JavaScript context for (10 s), and a native file
chooser left open that long before it is answered. The program must live
through it all and answer every call exactly once, with the answer of that
call. Run under WebKit's own allocator and under glibc's checked heap, which
turns a bad free on the answer path into an abort at the culprit.

test_bridge_stress.py runs a short stream as part of the tests; this script
runs a long one:

    /usr/bin/python3 tests/e2e/stress_bridge.py build/src/shell/lumetra \
        [--calls 1000] [--allocator checked|webkit] [--runs 1] [--seed N]

It prints one line per part of the stream and, when the program ends early,
how it ended.
"""

import argparse
import base64
import json
import os
import random
import signal
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse

import harness
from test_settings_screen import Keyboard

CAMERA = "Stress Cam"
CAMERA_MODES = [(160, 120), (320, 240)]
OPEN_FAILED = "Không mở được camera. Kiểm tra địa chỉ, tài khoản và mạng."
MODE_NOT_OFFERED = "Độ phân giải/FPS đã chọn không được camera hỗ trợ."
BATCH = 20
# A stretch of the stream the page runs in one script; long steps run alone.
SEGMENT_CALLS = 40
# How long the page waits for the answers of one stretch beyond its own
# pauses: generous for FFmpeg runs on a machine whose every core is busy, and
# short enough that the driver's request (60 s) outlives it.
ANSWER_LIMIT = 40.0


def checked_heap_library():
    """The path of glibc's malloc debugging library, from the loader's cache."""
    listing = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True).stdout
    for line in listing.splitlines():
        name, _, path = line.strip().partition(" => ")
        if name.startswith("libc_malloc_debug.so.0") and "x86-64" in name:
            return path.strip()
    return None


def allocator_environment(allocator):
    """Environment that selects the program's allocator: WebKit's own, or
    glibc's checked heap under every allocation of the process."""
    if allocator == "webkit":
        return {}
    library = checked_heap_library()
    if library is None:
        raise unittest.SkipTest("glibc's libc_malloc_debug.so.0 is not installed")
    return {"Malloc": "1", "MALLOC_CHECK_": "3", "LD_PRELOAD": library}


def jpeg_size(data_url):
    """(width, height) from the frame header of a JPEG data URL, or None."""
    prefix = "data:image/jpeg;base64,"
    if not isinstance(data_url, str) or not data_url.startswith(prefix):
        return None
    data = base64.b64decode(data_url[len(prefix):])
    at = 2
    while at + 9 < len(data):
        if data[at] != 0xFF:
            return None
        marker = data[at + 1]
        length = int.from_bytes(data[at + 2:at + 4], "big")
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            return (int.from_bytes(data[at + 7:at + 9], "big"),
                    int.from_bytes(data[at + 5:at + 7], "big"))
        at += 2 + length
    return None


# Calls: each maker returns the message and a check of the parsed reply that
# answers None when the reply is that call's own, else what is wrong. Every
# call carries something of its own where the command allows it (an address,
# a page number, a name), so an answer that went to the wrong call shows.

def equal(expected):
    return lambda reply: None if reply == expected else f"expected {expected!r}"


def ok_where(predicate, what):
    def check(reply):
        if reply.get("ok") is not True:
            return "expected a success"
        return None if predicate(reply.get("value")) else f"expected {what}"
    return check


def invoke(cmd, args):
    return {"kind": "invoke", "cmd": cmd, "args": args}


def rtsp_request(index, port):
    return {"brand": "HikVision", "host": f"10.{index // 65536}.{index // 256 % 256}.{index % 256}",
            "port": port, "username": f"u{index}", "password": f"p{index}", "subStream": True}


def get_settings(index, stream):
    return invoke("get_settings", {}), ok_where(
        lambda v: isinstance(v, dict) and [w["code"] for w in v.get("workstations", [])] ==
        ["BAN01"], "the saved settings")


def get_runtime_settings(index, stream):
    return invoke("get_runtime_settings", {}), ok_where(
        lambda v: isinstance(v, dict) and "BAN01" in json.dumps(v), "the runtime settings")


def list_cameras(index, stream):
    return invoke("list_cameras", {}), equal({"ok": True, "value": [{"name": CAMERA}]})


def get_active_sessions(index, stream):
    return invoke("get_active_sessions", {}), equal({"ok": True, "value": []})


def build_rtsp_url(index, stream):
    port = 1024 + index % 60000
    return invoke("build_rtsp_url", {"request": rtsp_request(index, port)}), equal({
        "ok": True, "value": f"rtsp://u{index}:p{index}@10.{index // 65536}."
                             f"{index // 256 % 256}.{index % 256}:{port}/Streaming/Channels/102"})


def search_sessions(index, stream):
    size = 1 + index % 100
    request = {"trackingCode": f"STRESS-{index}", "page": 1000 + index, "pageSize": size}
    return invoke("search_sessions", {"request": request}), equal({"ok": True, "value": {
        "items": [], "page": 1000 + index, "pageSize": size, "total": 0}})


def test_camera_source(index, stream):
    source = {"kind": "rtsp", "url": f"rtsp://127.0.0.1:{stream.closed_port}/call{index}",
              "transport": "tcp"}
    return (invoke("test_camera_source", {"source": source, "width": 0, "height": 0, "fps": 0}),
            equal({"ok": False, "error": OPEN_FAILED}))


def test_camera(index, stream):
    width, height = CAMERA_MODES[index % len(CAMERA_MODES)]
    return (invoke("test_camera", {"deviceName": CAMERA, "width": width, "height": height,
                                   "fps": 10}),
            ok_where(lambda v: isinstance(v, dict) and jpeg_size(v.get("frameDataUrl")),
                     "a picture"))


def test_camera_mode_not_offered(index, stream):
    return (invoke("test_camera", {"deviceName": CAMERA, "width": 200 + index % 50, "height": 150,
                                   "fps": 10}),
            equal({"ok": False, "error": MODE_NOT_OFFERED}))


def unknown_command(index, stream):
    name = f"stress_unknown_{index}"
    return invoke(name, {}), equal({"ok": False, "error": f"Command {name} not found"})


def bad_port(index, stream):
    request = dict(rtsp_request(index, 0), port=f"p{index}")
    prefix = "invalid args `request` for command `build_rtsp_url`"

    def check(reply):
        error = reply.get("error")
        if reply.get("ok") is False and isinstance(error, str) and error.startswith(prefix) \
                and f'"p{index}"' in error:
            return None
        return f"expected a refusal of build_rtsp_url's port \"p{index}\""
    return invoke("build_rtsp_url", {"request": request}), check


def bad_page_size(index, stream):
    request = {"trackingCode": "", "page": 1, "pageSize": -1 - index}
    prefix = "invalid args `request` for command `search_sessions`"

    def check(reply):
        error = reply.get("error")
        if reply.get("ok") is False and isinstance(error, str) and error.startswith(prefix) \
                and f"`{-1 - index}`" in error:
            return None
        return f"expected a refusal of search_sessions's page size {-1 - index}"
    return invoke("search_sessions", {"request": request}), check


# How often each kind comes up in the stream. test_camera records a 3 s clip:
# it runs only inside batches, at most one per batch, so it costs little time.
SEQUENTIAL_KINDS = [
    (get_settings, 12), (get_runtime_settings, 10), (list_cameras, 10),
    (get_active_sessions, 10), (build_rtsp_url, 14), (search_sessions, 14),
    (test_camera_source, 6), (test_camera_mode_not_offered, 3), (unknown_command, 6),
    (bad_port, 5), (bad_page_size, 4),
]


def spread(calls, pauses, choosers):
    """Long steps spread evenly over a stream of `calls` calls, choosers and
    pauses taking turns: [(after how many calls, "pause" or "chooser")]."""
    kinds = []
    for n in range(max(pauses, choosers)):
        kinds += ["chooser"] * (n < choosers) + ["pause"] * (n < pauses)
    return [(calls * (n + 1) // (len(kinds) + 1), kind) for n, kind in enumerate(kinds)]


class Stream:
    """The planned stream: numbered calls with their checks, in segments that
    the page runs one script at a time. A segment is a list of steps, each
    step either calls posted together (one call: one after another) or a
    pause; a pause and a chooser each make a segment of their own.
    `long_steps` says after how many calls each comes: [(calls, kind)]."""

    def __init__(self, calls, seed, long_steps, hold, pause_seconds, camera_share, closed_port,
                 chosen_file):
        self.rng = random.Random(seed)
        self.closed_port = closed_port
        self.chosen_file = chosen_file
        self.calls = []      # (message, check, label) by index
        self.choosers = {}   # index -> (title, hold seconds, expected answer)
        self.segments = []
        self._plan(calls, sorted(long_steps), hold, pause_seconds, camera_share)

    def _add(self, maker):
        index = len(self.calls)
        message, check = maker(index, self)
        self.calls.append((message, check, message.get("cmd", message["kind"])))
        return {"index": index, "message": message}

    def _chooser(self, hold):
        index = len(self.calls)
        title = f"Stress chooser {index}"
        # Every other chooser is cancelled: null; the others take a file.
        answer = self.chosen_file if len(self.choosers) % 2 == 0 else None
        message = {"kind": "dialog", "options": {"title": title,
                                                 "defaultPath": self.chosen_file}}
        self.choosers[index] = (title, hold, answer)
        self.calls.append((message, equal({"ok": True, "value": answer}), "dialog"))
        return {"index": index, "message": message}

    def _plan(self, total, long_steps, hold, pause_seconds, camera_share):
        segment, in_segment = [], 0
        makers, weights = zip(*SEQUENTIAL_KINDS)

        def close():
            nonlocal segment, in_segment
            if segment:
                self.segments.append(segment)
            segment, in_segment = [], 0

        while len(self.calls) < total or long_steps:
            if long_steps and len(self.calls) >= long_steps[0][0]:
                close()
                if long_steps.pop(0)[1] == "chooser":
                    self.segments.append([{"calls": [self._chooser(hold)]}])
                else:
                    self.segments.append([{"pause": pause_seconds}])
                continue
            if self.rng.random() < 0.15:
                camera = self.rng.random() < camera_share
                batch = [self._add(self.rng.choices(makers, weights)[0])
                         for _ in range(BATCH - camera)]
                if camera:
                    batch.insert(self.rng.randrange(BATCH), self._add(test_camera))
                segment.append({"calls": batch})
                in_segment += len(batch)
            else:
                for _ in range(self.rng.randint(1, 12)):
                    segment.append({"calls": [self._add(self.rng.choices(makers, weights)[0])]})
                    in_segment += 1
            if in_segment >= SEGMENT_CALLS:
                close()
        close()

    def label(self, index):
        return f"#{index} {self.calls[index][2]}"


# Runs one segment inside the page; its answers are counted per call in the
# page across segments (window.__stress), so a second answer to an earlier
# call shows at the end.
SEGMENT_SCRIPT = """
const done = arguments[arguments.length - 1];
const [steps, limitMs] = arguments;
const post = %s;
const state = window.__stress || (window.__stress = {answers: {}});
const pending = new Set();
const record = (index, text) => {
  (state.answers[index] = state.answers[index] || []).push(text);
  pending.delete(index);
};
const send = (call) => {
  pending.add(call.index);
  let answer;
  try { answer = Promise.resolve(post(call.message)); } catch (e) { answer = Promise.reject(e); }
  return answer.then(
    (r) => record(call.index, typeof r === 'string' ? r : JSON.stringify({notText: r})),
    (e) => record(call.index, JSON.stringify({bridgeError: String(e)})));
};
const started = performance.now();
let timedOut = false;
const limit = new Promise((r) => setTimeout(() => { timedOut = true; r(); }, limitMs));
(async () => {
  for (const step of steps) {
    if (step.pause) await new Promise((r) => setTimeout(r, step.pause * 1000));
    else await Promise.race([Promise.all(step.calls.map(send)), limit]);
    if (timedOut) break;
  }
  const answers = {};
  for (const step of steps) for (const call of step.calls || []) {
    answers[call.index] = state.answers[call.index] || [];
  }
  done(encodeURIComponent(JSON.stringify(
    {answers, pending: [...pending], seconds: (performance.now() - started) / 1000})));
})();
""" % harness.BRIDGE_POST

COUNTS_SCRIPT = """
const answers = (window.__stress || {answers: {}}).answers;
const counts = {};
for (const index of Object.keys(answers)) counts[index] = answers[index].length;
return counts;
"""


def descendants(pid):
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as children:
                for child in children.read().split():
                    found.append(int(child))
                    found += descendants(int(child))
    except OSError:
        pass
    return found


def is_program(pid, binary):
    """True while the process runs the executable (a zombie has none)."""
    try:
        return os.readlink(f"/proc/{pid}/exe") == os.path.realpath(binary)
    except OSError:
        return False


def web_processes(pid):
    """The web content processes the program runs, by pid."""
    found = []
    for child in descendants(pid):
        try:
            if os.path.basename(os.readlink(f"/proc/{child}/exe")) == "WebKitWebProcess":
                found.append(child)
        except OSError:
            pass
    return found


def program_under(driver_pid, binary):
    """The program's process among the driver's descendants, by its executable."""
    return next((pid for pid in descendants(driver_pid) if is_program(pid, binary)), None)


def status_wrapper(folder, binary):
    """A launcher that runs the program and writes how it ended into a file
    beside itself (exit status, 128 + signal number when a signal ended it);
    returns (launcher, status file)."""
    launcher = os.path.join(folder, "lumetra-status.sh")
    status = os.path.join(folder, "lumetra-status.txt")
    with open(launcher, "w", encoding="utf-8") as f:
        # Written whole, then renamed: a reader never sees it half written.
        f.write("#!/bin/sh\n"
                f"'{binary}' \"$@\"\n"
                f"echo $? > '{status}.part' && mv '{status}.part' '{status}'\n")
    os.chmod(launcher, 0o755)
    return launcher, status


class BridgeStress(harness.ProgramTestCase):
    """One program under one allocator taking one stream from its page."""

    allocator = "checked"
    calls = 300
    seed = 1
    # After how many calls the idle pauses and the held choosers come.
    long_steps = [(150, "chooser")]
    hold = 15.0
    pause_seconds = 11.0
    # The share of batches with a camera test (a 3 s clip through FFmpeg).
    camera_share = 0.5
    verbose = False

    def prepare_data_root(self):
        self.env.update(allocator_environment(self.allocator))
        # Registered before the session, so it runs after the session's close.
        self.pid = None
        self.web_pids = []
        self.addCleanup(self.end_program)
        self.program = self.binary
        self.binary, self.status_file = status_wrapper(self.data.program_data, self.program)
        cameras = os.path.join(self.data.program_data, "cameras.json")
        with open(cameras, "w", encoding="utf-8") as f:
            json.dump({"cameras": [{"name": CAMERA, "modes": [
                {"format": "mjpeg", "width": w, "height": h, "fps": 10} for w, h in CAMERA_MODES],
                "image": None, "failOpen": False}]}, f)
        self.env["LUMETRA_TEST_CAMERAS"] = cameras
        root = self.data.root
        off = {"enabled": False, "source": {"kind": "usb", "deviceName": ""}, "width": 640,
               "height": 480, "fps": 10}
        settings = {
            "workstations": [{"code": "BAN01", "camera1": dict(
                off, enabled=True, source={"kind": "usb", "deviceName": CAMERA}, width=320,
                height=240), "camera2": off}],
            "storage": {"tempRoot": os.path.join(root, "temp"),
                        "videoRoot": os.path.join(root, "videos"),
                        "minFreeSpaceGb": 0, "retentionDays": 60},
            "processing": {"layout": "pip", "concurrency": 1, "crf": 27, "preset": "veryfast",
                           "enhance": "off", "upscaleToHeight": None},
        }
        os.makedirs(os.path.join(root, "config"), mode=0o700)
        with open(os.path.join(root, "config", "settings.json"), "w", encoding="utf-8") as f:
            json.dump(settings, f)
        self.chosen_file = os.path.join(self.data.program_data, "chosen.csv")
        with open(self.chosen_file, "w", encoding="utf-8") as f:
            f.write("Mã vận đơn\nSPX1\n")

    def end_program(self):
        """Ends the program if it outlived its session: behind the launcher,
        the driver's end of the session reaches the launcher only."""
        if self.pid is None:
            return
        for signal_number in (signal.SIGTERM, signal.SIGKILL):
            try:
                harness.wait_until(lambda: not is_program(self.pid, self.program), timeout=10,
                                   what="the program's end")
                return
            except AssertionError:
                os.kill(self.pid, signal_number)

    def say(self, text):
        if self.verbose:
            print(text, flush=True)

    def how_it_ended(self):
        """How the program ended, from its launcher and the driver's log."""
        what = []
        try:
            harness.wait_until(lambda: os.path.exists(self.status_file), timeout=10,
                               what="the program's exit status")
            with open(self.status_file, encoding="utf-8") as f:
                status = int(f.read().strip() or "0")
            what.append(f"signal {status - 128}" if status > 128 else f"exit status {status}")
        except AssertionError:
            what.append("still running" if is_program(self.pid, self.program)
                        else "no exit status")
        # WebKit ends the driver's session when the page's process dies, even
        # though the program lives on and reloads the page in a new one.
        running = web_processes(self.pid)
        gone = [pid for pid in self.web_pids if pid not in running]
        if gone:
            what.append(f"its web process {', '.join(map(str, gone))} ended (see the "
                        "kernel's log for a crash)")
        log = self.session.driver_log().splitlines()
        return ", ".join(what) + "; last lines of the driver's log:\n" + "\n".join(log[-15:])

    def answer_chooser(self, title, hold, answer, failures):
        """Waits for the chooser, leaves it open `hold` seconds, then takes the
        file or cancels."""
        keyboard = Keyboard(self.xvfb.display)
        try:
            chooser = harness.wait_until(lambda: keyboard.window(title), timeout=60,
                                         what=f"the chooser {title}")
            # Holding the chooser open is the point: the page stays idle past
            # WebKit's 10 s while this call waits for its answer.
            time.sleep(hold)
            if answer is not None:
                keyboard.choose_file(chooser, title, answer)
                return
            keyboard.cancel(chooser, title)
        except Exception as error:  # reported by the stream, which waits for the answer
            failures.append(f"{title}: {error}")
        finally:
            keyboard.close()

    def run_stream(self):
        stream = Stream(self.calls, self.seed, self.long_steps, self.hold, self.pause_seconds,
                        self.camera_share, harness.free_port(), self.chosen_file)
        self.wait_for_page()
        self.pid = program_under(self.session.driver.pid, self.program)
        self.assertIsNotNone(self.pid, "the program's process")
        self.web_pids = web_processes(self.pid)
        self.ok("create_first_admin",
                {"request": {"employeeCode": "AD01", "fullName": "Quản trị", "pin": "246810"}})
        # The page's own limits (ANSWER_LIMIT) decide; the driver's must not cut in first.
        self.session.command("POST", "/timeouts", {"script": 120000})

        answered, problems, started = 0, [], time.monotonic()
        script = SEGMENT_SCRIPT
        for number, segment in enumerate(stream.segments, 1):
            indices = [c["index"] for step in segment for c in step.get("calls", [])]
            extra = sum(step.get("pause", 0) for step in segment)
            chooser_failures, helper = [], None
            for index in indices:
                if index in stream.choosers:
                    title, hold, answer = stream.choosers[index]
                    extra += hold
                    helper = threading.Thread(target=self.answer_chooser,
                                              args=(title, hold, answer, chooser_failures))
                    helper.start()
            segment_started = time.monotonic()
            try:
                result = json.loads(urllib.parse.unquote(self.session.execute_async(
                    script, segment, int((ANSWER_LIMIT + extra) * 1000))))
            except (harness.WebDriverError, OSError) as error:
                elapsed = time.monotonic() - started
                in_flight = ", ".join(stream.label(i) for i in indices)
                self.fail(f"the page's script failed after {answered} of "
                          f"{len(stream.calls)} calls had their answer, "
                          f"{elapsed:.0f} s into the stream, in segment {number} of "
                          f"{len(stream.segments)} (calls in flight: {in_flight}); the "
                          f"driver said {str(error).splitlines()[0][:200]}; the program: "
                          f"{self.how_it_ended()}")
            finally:
                if helper is not None:
                    helper.join()
            problems += chooser_failures
            for index in indices:
                texts = result["answers"].get(str(index), [])
                if len(texts) != 1:
                    problems.append(f"{stream.label(index)} got {len(texts)} answers "
                                    f"(pending at the segment's end: "
                                    f"{index in result['pending']})")
                    continue
                answered += 1
                try:
                    reply = json.loads(texts[0])
                except ValueError:
                    problems.append(f"{stream.label(index)} answered {texts[0][:200]!r}")
                    continue
                wrong = stream.calls[index][1](reply) if isinstance(reply, dict) else "an object"
                if wrong:
                    problems.append(f"{stream.label(index)}: {wrong}, answered "
                                    f"{texts[0][:300]}")
            self.say(f"segment {number}/{len(stream.segments)}: {len(indices)} calls, "
                     f"{answered} answered, {result['seconds']:.1f} s in the page, "
                     f"{time.monotonic() - segment_started:.1f} s for the script, "
                     f"{time.monotonic() - started:.0f} s in all")
            self.assertEqual(problems, [], f"after {answered} answered calls")
            if not is_program(self.pid, self.program):
                self.fail(f"the program ended after {answered} answered calls: "
                          f"{self.how_it_ended()}")

        counts = self.session.execute(COUNTS_SCRIPT)
        wrong_counts = [f"{stream.label(index)} got {counts.get(str(index), 0)} answers"
                        for index in range(len(stream.calls))
                        if counts.get(str(index), 0) != 1]
        self.assertEqual(wrong_counts, [])
        self.assertEqual(program_under(self.session.driver.pid, self.program), self.pid,
                         "the program that took the stream is the one still running")
        return answered, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary", help="the lumetra executable")
    parser.add_argument("--calls", type=int, default=1000)
    parser.add_argument("--allocator", choices=("checked", "webkit"), default="checked")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--seed", type=int, default=None,
                        help="the stream's seed (default: a new one per run)")
    parser.add_argument("--pauses", type=int, default=None,
                        help="idle pauses of 11 s (default: one per 250 calls)")
    parser.add_argument("--choosers", type=int, default=None,
                        help="file choosers held 15 s (default: one per 400 calls, at least 1)")
    options = parser.parse_args()
    failed = 0
    for run in range(1, options.runs + 1):
        seed = options.seed if options.seed is not None else random.randrange(1 << 30)

        class Run(BridgeStress):
            binary = options.binary
            allocator = options.allocator
            calls = options.calls
            long_steps = spread(
                options.calls,
                options.pauses if options.pauses is not None else options.calls // 250,
                options.choosers if options.choosers is not None else max(1, options.calls // 400))
            verbose = True

            def runTest(self):
                answered, seconds = self.run_stream()
                print(f"all {answered} calls answered once in {seconds:.0f} s", flush=True)

        Run.seed = seed
        print(f"run {run}: {options.calls} calls, allocator {options.allocator}, seed {seed}",
              flush=True)
        started = time.monotonic()
        result = unittest.TextTestRunner(verbosity=1, stream=sys.stdout).run(Run())
        print(f"run {run}: {'passed' if result.wasSuccessful() else 'FAILED'} after "
              f"{time.monotonic() - started:.0f} s", flush=True)
        failed += not result.wasSuccessful()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
