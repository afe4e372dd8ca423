"""End-to-end harness: the real program under Xvfb, driven through
WebKitWebDriver with a small W3C WebDriver client (standard library only).

Every test gets a fresh PROGRAMDATA, its own X display and its own driver.
"""

import base64
import json
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

PROGRAM = os.environ.get("LUMETRA_BINARY", "")
TEST_PROGRAM = os.environ.get("LUMETRA_TEST_BINARY", "")
WEBDRIVER = os.environ.get("LUMETRA_WEBDRIVER", "/usr/bin/WebKitWebDriver")


# True once the UI's first render has replaced the start-up splash.
UI_RENDERED = "return document.querySelector('.app-boot, .auth-shell, .app-shell') !== null;"
# True once the core has started and answered the UI (the boot screen is gone).
UI_READY = "return document.querySelector('.auth-shell, .app-shell') !== null;"

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

# A page-side function that posts one message to the shell's bridge and
# resolves with the reply's JSON text as the shell sent it.
BRIDGE_POST = ("((message) => fetch('lumetra://localhost/bridge',"
               " {method: 'POST', body: JSON.stringify(message)}).then((r) => r.text()))")


class WebDriverError(Exception):
    def __init__(self, status, value):
        super().__init__(f"{status}: {value}")
        self.status = status
        self.value = value


RTSP_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                           "rtsp_server.py")


class RtspCamera:
    """The loopback RTSP fixture on a free port; it ends when its input closes."""

    def __init__(self, *args):
        self.process = subprocess.Popen(["/usr/bin/python3", RTSP_SERVER, *args],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().split()
        if len(ready) != 2 or ready[0] != "READY":
            self.close()
            raise RuntimeError(f"the RTSP test camera did not start: {ready}")
        self.port = int(ready[1])

    def url(self, account=""):
        """The stream's address; `account` is "user:password@" or empty."""
        return f"rtsp://{account}127.0.0.1:{self.port}/stream"

    def command(self, name):
        """Sends a server command ("drop", "stop", "start") and waits until it is done."""
        self.process.stdin.write(name + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if answer != f"OK {name}":
            raise RuntimeError(f"the RTSP test camera answered {answer!r} to {name}")

    def close(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


def rtsp_camera(test, *args):
    """An RtspCamera that ends with the test."""
    camera = RtspCamera(*args)
    test.addCleanup(camera.close)
    return camera


class SilentCamera:
    """A network camera on 127.0.0.1 that takes every connection and never
    answers, like one that hangs. FFmpeg waits on it until it is killed or the
    camera hangs up, so a recording's start on it outlasts any start watch on
    any machine; a port where nothing listens is no stand-in, because FFmpeg
    gives up on a refused port within a tenth of a second on a fast machine."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.held = []
        self.thread = threading.Thread(target=self._take, daemon=True)
        self.thread.start()

    def _take(self):
        # Ends when hang_up shuts the listener down, which wakes the accept.
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(connection)

    def url(self):
        return f"rtsp://127.0.0.1:{self.port}/stream"

    def connections(self):
        """How many connections it has taken."""
        return len(self.held)

    def hang_up(self):
        """Closes every connection and stops listening: an FFmpeg that waits on
        the camera ends at once, and later connections are refused."""
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass  # hung up already
        self.thread.join()
        self.listener.close()
        for connection in self.held:
            connection.close()


def silent_camera(test):
    """A SilentCamera that hangs up when the test ends."""
    camera = SilentCamera()
    test.addCleanup(camera.hang_up)
    return camera


def fake_opener(program_data, env):
    """Puts an xdg-open first on env's PATH that writes each argument on a line
    of its own log instead of opening anything; returns the log's path."""
    bin_dir = os.path.join(program_data, "bin")
    os.makedirs(bin_dir)
    log = os.path.join(program_data, "opened.log")
    opener = os.path.join(bin_dir, "xdg-open")
    with open(opener, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n")
    os.chmod(opener, stat.S_IRWXU)
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    return log


def opened_arguments(log):
    """Waits until the stand-in opener of fake_opener has written a whole line,
    then returns the arguments it logged and clears the log for the next open."""
    def whole_line():
        # The program passes one argument: the opener has run once its line is whole.
        if not os.path.exists(log):
            return None
        with open(log, encoding="utf-8") as f:
            text = f.read()
        return text if text.endswith("\n") else None

    lines = wait_until(whole_line, what="the stand-in opener").splitlines()
    os.remove(log)
    return lines


def probe_duration(path):
    """The duration ffprobe reads from a video file in seconds; None when it refuses it."""
    done = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                           "json", path], capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        return None
    duration = json.loads(done.stdout).get("format", {}).get("duration")
    return float(duration) if duration else None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Long enough for a machine whose every core is busy: a deadline only ends a
# test that would otherwise hang.
LOADED_MACHINE_LIMIT = 60.0


def wait_until(predicate, timeout=LOADED_MACHINE_LIMIT, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


class Xvfb:
    """An X server on a display number it picks itself."""

    def __init__(self, width=1400, height=900):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class DataRoot:
    """A fresh PROGRAMDATA; the program's data root is its Corvantis folder."""

    def __init__(self):
        self.program_data = tempfile.mkdtemp(prefix="lumetra-e2e-")
        self.root = os.path.join(self.program_data, "Corvantis")

    def environment(self, display):
        env = dict(os.environ)
        env["PROGRAMDATA"] = self.program_data
        env["DISPLAY"] = display
        env.pop("WAYLAND_DISPLAY", None)
        env["GDK_BACKEND"] = "x11"
        # No accessibility bus under Xvfb.
        env["NO_AT_BRIDGE"] = "1"
        # The page's tiles are painted on the processor, not through OpenGL.
        # Under Xvfb OpenGL is Mesa's software driver, in which the web
        # process's GPU painting threads now and then crash on a busy machine;
        # WebKit then ends the driver's session ("page crash or hang") although
        # the program lives on and reloads its page.
        env["WEBKIT_SKIA_ENABLE_CPU_RENDERING"] = "1"
        return env

    def remove(self):
        shutil.rmtree(self.program_data, ignore_errors=True)


def hold_startup(test):
    """Holds the program's start-up from before it starts until the returned
    routine is called (or the test ends): every command behind it waits
    meanwhile, and the page shows its boot screen. The first FFmpeg run of
    start-up, the listing of its encoders, waits for the release behind a
    stand-in first on the program's PATH. The program gives that listing 30 s
    before it kills it and starts without encoders; a database held as long
    would end start-up after the 5 s that a statement waits for a lock."""
    gate = os.path.join(test.data.program_data, "gate")
    os.makedirs(gate)
    released = os.path.join(gate, "released")
    ffmpeg = shutil.which("ffmpeg", path=test.env.get("PATH"))
    stand_in = os.path.join(gate, "ffmpeg")
    with open(stand_in, "w", encoding="utf-8") as f:
        f.write(f"#!/bin/sh\nwhile [ ! -e '{released}' ]; do sleep 0.05; done\n"
                f"exec '{ffmpeg}' \"$@\"\n")
    os.chmod(stand_in, stat.S_IRWXU)
    test.env["PATH"] = gate + os.pathsep + test.env.get("PATH", "")

    def release():
        open(released, "a").close()

    test.addCleanup(release)
    return release


def recorded_seconds(path):
    """How many seconds of video a camera file holds so far, read from the
    timestamps of its packets (a file still being written has no duration);
    0 while it holds none."""
    done = subprocess.run(["ffprobe", "-v", "quiet", "-select_streams", "v", "-show_entries",
                           "packet=pts_time", "-of", "csv=p=0", path], capture_output=True,
                          text=True, timeout=60)
    times = [float(t) for t in done.stdout.split() if t.replace(".", "", 1).isdigit()]
    return max(times) - min(times) if times else 0.0


class Session:
    """One W3C WebDriver session against WebKitWebDriver."""

    def __init__(self, env, binary, args=("--automation",)):
        self.port = free_port()
        self.log = tempfile.TemporaryFile()
        self.driver = subprocess.Popen([WEBDRIVER, f"--port={self.port}"], env=env,
                                       stdout=self.log, stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_until(self._ready, what="WebKitWebDriver")
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": list(args)}}}}
        try:
            self.id = self._request("POST", "/session", caps)["sessionId"]
        except TimeoutError as error:
            # The driver never says why a program did not come up; its log
            # (which holds the program's own output) is the only clue.
            error.add_note("last lines of the driver's log:\n" +
                           "\n".join(self.driver_log().splitlines()[-60:]))
            raise

    def _ready(self):
        try:
            return self._request("GET", "/status", timeout=1).get("ready")
        except (OSError, WebDriverError):
            return False

    def _request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                payload = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as error:
            payload = json.loads(error.read() or b"{}")
            failure = WebDriverError(error.code, payload.get("value"))
            if (payload.get("value") or {}).get("error") == "unknown error":
                # The driver says no more than that; what it and the program
                # wrote last is often the only clue.
                failure.add_note("last lines of the driver's log:\n" +
                                 "\n".join(self.driver_log().splitlines()[-40:]))
            raise failure from None
        return payload.get("value")

    def command(self, method, path, body=None):
        return self._request(method, f"/session/{self.id}{path}", body)

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)})

    def title(self):
        return self.command("GET", "/title")

    def url(self):
        return self.command("GET", "/url")

    def window_rect(self):
        return self.command("GET", "/window/rect")

    def set_window_rect(self, **rect):
        return self.command("POST", "/window/rect", rect)

    def screenshot_png(self):
        return base64.b64decode(self.command("GET", "/screenshot"))

    def invoke(self, cmd, args=None):
        """Posts one command through the page's bridge; returns the reply."""
        return self.post({"kind": "invoke", "cmd": cmd, "args": {} if args is None else args})

    def post(self, message):
        """Posts one message to the bridge; returns the reply, parsed from the
        JSON text the shell answers with."""
        return json.loads(self.post_raw(message))

    def post_raw(self, message):
        return self.execute_async(
            "const done = arguments[arguments.length - 1];"
            f"{BRIDGE_POST}(arguments[0])"
            ".then((r) => done(typeof r === 'string' ? r : JSON.stringify({notText: r})),"
            "      (e) => done(JSON.stringify({bridgeError: String(e)})));", message)

    def find(self, css, using="css selector"):
        """The first element matching the selector (an error when none)."""
        return self.command("POST", "/element", {"using": using, "value": css})[ELEMENT]

    def find_all(self, css, using="css selector"):
        return [e[ELEMENT] for e in
                self.command("POST", "/elements", {"using": using, "value": css})]

    def wait_for(self, css, timeout=LOADED_MACHINE_LIMIT, using="css selector"):
        """Waits until an element matches, and returns it."""
        return wait_until(lambda: (self.find_all(css, using) or [None])[0], timeout=timeout,
                          what=css)

    def labelled_input(self, label):
        """The input inside the label element whose own text is the label."""
        return self.wait_for(f"//label[normalize-space(text())='{label}']//input", using="xpath")

    def click(self, element):
        self.command("POST", f"/element/{element}/click", {})

    def type(self, element, text):
        self.command("POST", f"/element/{element}/value", {"text": text})

    def clear(self, element):
        self.command("POST", f"/element/{element}/clear", {})

    def text(self, element):
        return self.command("GET", f"/element/{element}/text")

    def property(self, element, name):
        return self.command("GET", f"/element/{element}/property/{name}")

    def css(self, element, name):
        return self.command("GET", f"/element/{element}/css/{name}")

    def rect(self, element):
        return self.command("GET", f"/element/{element}/rect")

    def driver_log(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def close(self):
        try:
            self._request("DELETE", f"/session/{self.id}", timeout=20)
        except (OSError, WebDriverError):
            pass
        self.driver.terminate()
        try:
            self.driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
            self.driver.wait()
        self.log.close()


class ProgramTestCase(unittest.TestCase):
    """A fresh display, data root and driver session per test."""

    binary = PROGRAM

    def setUp(self):
        if not self.binary:
            self.skipTest("no program to drive")
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.data = DataRoot()
        self.addCleanup(self.data.remove)
        self.env = self.data.environment(self.xvfb.display)
        self.prepare_data_root()
        self.session = Session(self.env, self.binary)
        self.addCleanup(self.session.close)

    def reload_page(self):
        """Reloads the page and waits until the new page shows its first screen."""
        self.session.execute("window.__beforeReload = true; location.reload();")

        def reloaded():
            try:
                return self.session.execute("if (window.__beforeReload) return false; " + UI_READY)
            except WebDriverError as error:
                # A script that meets the old page's unload has no frame to answer from.
                if isinstance(error.value, dict) and error.value.get("error") == "no such frame":
                    return False
                raise

        wait_until(reloaded, what="the reloaded page")

    def prepare_data_root(self):
        """Runs before the program starts; tests override it to seed the data root."""

    def wait_for_page(self):
        """Waits until the core has started and the UI shows its first screen."""
        return wait_until(lambda: self.session.execute(UI_READY), what="the UI's first screen")

    def ok(self, cmd, args=None):
        """Invokes a command through the page's bridge that must succeed; its value."""
        reply = self.session.invoke(cmd, args)
        self.assertTrue(reply.get("ok"), (cmd, reply))
        return reply["value"]

    def refused(self, cmd, args, text):
        """Invokes a command that must be refused with exactly `text`."""
        self.assertEqual(self.session.invoke(cmd, args), {"ok": False, "error": text},
                         (cmd, args))
