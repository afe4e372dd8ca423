"""The settings page in the real window, driven through its inputs, selects,
buttons and the native file chooser: a workstation with a network camera from
the address builder, tested, saved and applied after the restart from the save
bar; order import, recovery, backup and the retention clean-up; the layout at
three widths. Screenshots go to $LUMETRA_SCREENSHOTS when set."""

import ctypes
import fcntl
import json
import os
import signal
import sqlite3
import tempfile
import time
import unittest

import harness
import x11

SHOTS = os.environ.get("LUMETRA_SCREENSHOTS") or tempfile.mkdtemp(prefix="lumetra-shots-")
DAY = 86400


def camera(source, enabled=True, width=1280, height=720, fps=30):
    return {"enabled": enabled, "source": source, "width": width, "height": height, "fps": fps}


def seeded_settings(root, retention):
    return {
        "workstations": [{
            "code": "BAN01",
            "camera1": camera({"kind": "usb", "deviceName": "Cam A"}),
            "camera2": camera({"kind": "usb", "deviceName": ""}, enabled=False),
        }],
        "storage": {"tempRoot": os.path.join(root, "temp"), "videoRoot": os.path.join(root, "videos"),
                    "minFreeSpaceGb": 1, "retentionDays": retention},
        "processing": {"layout": "pip", "concurrency": 1, "crf": 27, "preset": "veryfast",
                       "enhance": "off", "upscaleToHeight": None},
    }


class Keyboard:
    """Types into whatever X window has the focus, through the XTEST extension."""

    NAMES = {"/": "slash", ".": "period", "-": "minus", "_": "underscore", "~": "asciitilde",
             " ": "space", ":": "colon", "\n": "Return"}

    def __init__(self, display_name):
        self.display = x11.Display(display_name)
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        lib = x11._x11
        lib.XStringToKeysym.restype = ctypes.c_ulong
        lib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        lib.XKeysymToKeycode.restype = ctypes.c_ubyte
        lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XKeycodeToKeysym.restype = ctypes.c_ulong
        lib.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
        lib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        lib.XRaiseWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib = lib

    def close(self):
        self.display.close()

    def window(self, title):
        found = [w for w in self.display.top_level_windows() if self.display.title(w) == title]
        return found[0] if found else None

    def focus(self, window):
        self.lib.XRaiseWindow(self.display.handle, window)
        self.lib.XSetInputFocus(self.display.handle, window, 2, 0)  # RevertToParent, CurrentTime
        self.lib.XFlush(self.display.handle)

    def _key(self, code, down):
        self.xtst.XTestFakeKeyEvent(self.display.handle, code, 1 if down else 0, 0)

    def chord(self, modifier, key):
        """Presses key while modifier (a keysym name such as Control_L) is held."""
        mod = self.lib.XKeysymToKeycode(self.display.handle, self.lib.XStringToKeysym(modifier.encode()))
        code = self.lib.XKeysymToKeycode(self.display.handle, self.lib.XStringToKeysym(key.encode()))
        for keycode, down in ((mod, True), (code, True), (code, False), (mod, False)):
            self._key(keycode, down)
        self.lib.XFlush(self.display.handle)
        time.sleep(0.05)

    def press_until_closed(self, chooser, title, attempts, press):
        """Calls press() on the focused chooser until it closes. A chooser that
        has not taken the keyboard yet loses keys, so one try is not enough."""
        for _ in range(attempts):
            time.sleep(0.5)
            self.focus(chooser)
            press()
            try:
                harness.wait_until(lambda: self.window(title) is None, timeout=4,
                                   what=f"the closed chooser {title}")
                return
            except AssertionError:
                continue
        raise AssertionError(f"the chooser {title} did not close")

    def choose_file(self, chooser, title, path):
        """Types the path into an open file chooser and waits until it closes."""
        def type_location():
            self.chord("Control_L", "l")
            self.chord("Control_L", "a")
            self.type(path)
            time.sleep(0.3)
            self.type("\n")
        self.press_until_closed(chooser, title, 4, type_location)

    def cancel(self, chooser, title):
        """Presses Escape on an open file chooser until it closes."""
        escape = self.lib.XKeysymToKeycode(self.display.handle, self.lib.XStringToKeysym(b"Escape"))
        def press_escape():
            self._key(escape, True)
            self._key(escape, False)
            self.lib.XFlush(self.display.handle)
        self.press_until_closed(chooser, title, 8, press_escape)

    def type(self, text):
        shift = self.lib.XKeysymToKeycode(self.display.handle, self.lib.XStringToKeysym(b"Shift_L"))
        for char in text:
            keysym = self.lib.XStringToKeysym(self.NAMES.get(char, char).encode())
            code = self.lib.XKeysymToKeycode(self.display.handle, keysym)
            shifted = self.lib.XKeycodeToKeysym(self.display.handle, code, 0) != keysym
            if shifted:
                self._key(shift, True)
            self._key(code, True)
            self._key(code, False)
            if shifted:
                self._key(shift, False)
            self.lib.XFlush(self.display.handle)
            time.sleep(0.02)


class SettingsScreenTest(harness.ProgramTestCase):
    test_cameras = [{"name": "Cam A", "modes": [
        {"format": "mjpeg", "width": 1280, "height": 720, "fps": 30}]}]
    running_retention = 30

    def prepare_data_root(self):
        config = os.path.join(self.data.root, "config")
        os.makedirs(config, mode=0o700)
        with open(os.path.join(config, "settings.json"), "w", encoding="utf-8") as file:
            json.dump(seeded_settings(self.data.root, self.running_retention), file, indent=2)
        if self.test_cameras is not None:
            cameras = os.path.join(self.data.program_data, "cameras.json")
            with open(cameras, "w", encoding="utf-8") as file:
                json.dump({"cameras": self.test_cameras}, file)
            self.env["LUMETRA_TEST_CAMERAS"] = cameras

    # Driving the page

    def xpath(self, path, timeout=20.0):
        return self.session.wait_for(path, timeout=timeout, using="xpath")

    def button(self, label, within=""):
        return self.xpath(f"{within}//button[normalize-space()='{label}']")

    def press(self, label, within=""):
        button = self.button(label, within)
        harness.wait_until(lambda: self.session.property(button, "disabled") is False,
                           what=f"an enabled {label}")
        self.click(button)

    def click(self, element):
        # Centred first, so that the sticky save bar does not cover it.
        self.session.execute("arguments[0].scrollIntoView({block: 'center'});",
                             {harness.ELEMENT: element})
        self.session.click(element)

    def field(self, label, within=""):
        """The input of a labelled field (the label's for names it)."""
        label_element = self.xpath(f"{within}//label[normalize-space()='{label}']")
        return self.session.find("#" + self.session.property(label_element, "htmlFor"))

    def choose(self, label, option, within=""):
        """Opens a select by its label and clicks the option (the open list is
        drawn in a layer of its own, outside the select's card)."""
        self.click(self.field(label, within))
        self.click(self.xpath(f"//ul[@role='listbox']/li[span[normalize-space()='{option}']]"))

    def toasts(self):
        return self.session.execute(
            "return [...document.querySelectorAll('.toast')].map((t) =>"
            " [t.classList.contains('toast-error') ? 'error' : 'success',"
            "  t.querySelector('p').textContent]);")

    def wait_for_toast(self, text):
        harness.wait_until(lambda: any(entry[1] == text for entry in self.toasts()),
                           timeout=40, what=f"the toast {text}; shown: {self.toasts()}")

    def close_toasts(self):
        for close in self.session.find_all(".toast-close"):
            try:
                self.session.click(close)
            except harness.WebDriverError:
                pass  # gone by itself meanwhile
        harness.wait_until(lambda: not self.session.find_all(".toast"), what="no toasts")

    def sign_in(self, first=False):
        self.wait_for_page()
        self.session.type(self.session.labelled_input("Mã nhân viên"), "AD01")
        if first:
            self.session.type(self.session.labelled_input("Họ tên"), "Quản trị")
        self.session.type(self.session.labelled_input("PIN"), "246810")
        self.press("Tạo quản trị viên" if first else "Vào bàn làm việc", "//form")

    def open_settings(self):
        self.press("Cài đặt", "//nav")
        self.session.wait_for(".settings-save-bar")

    def save_bar_title(self):
        return self.session.execute(
            "return document.querySelector('.settings-save-bar strong').textContent;")

    def shot(self, name):
        time.sleep(0.4)  # let the buttons' colour transitions end
        os.makedirs(SHOTS, exist_ok=True)
        with open(os.path.join(SHOTS, name + ".png"), "wb") as out:
            out.write(self.session.screenshot_png())

    def database(self):
        return sqlite3.connect(os.path.join(self.data.root, "data", "app.db"), timeout=10)


def start_rtsp_camera(test, path, user, password):
    return harness.rtsp_camera(test, "--path", path, "--user", user, "--password", password).port


def program_pid(driver_pid):
    """The program: the driver's child that is neither a web process nor a helper."""
    for entry in os.listdir(f"/proc/{driver_pid}/task"):
        with open(f"/proc/{driver_pid}/task/{entry}/children") as children:
            for pid in children.read().split():
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    if b"--automation" in cmdline.read():
                        return int(pid)
    return None


class CameraWorkstationTest(SettingsScreenTest):
    def test_network_camera_built_tested_saved_and_applied_after_restart(self):
        port = start_rtsp_camera(self, "/Streaming/Channels/102", "admin", "s3 cret")
        self.sign_in(first=True)
        self.open_settings()
        # The saved USB camera was probed at load: its mode is shown and it can be tested.
        harness.wait_until(lambda: self.session.execute(
            "return document.querySelector('.workstation-card .camera-settings-block "
            ".control-mono .select-value').textContent;") == "1280 × 720 @ 30 FPS",
            what="the probed mode of the saved camera")

        self.press("Thêm bàn")
        card = "(//article[contains(@class,'workstation-card')])[2]"
        block = f"{card}//section[@aria-label='Camera 1']"
        self.assertEqual(self.session.property(self.session.find("#workstation-1"), "value"), "BAN02")
        self.choose("Loại camera", "Camera IP (RTSP)", block)
        self.assertIn("Nhập đường dẫn RTSP hợp lệ (bắt đầu bằng rtsp://) trước khi lưu.",
                      self.session.text(self.xpath(block)))
        self.assertTrue(self.session.property(self.button("Lưu cấu hình"), "disabled"))

        # The builder is open while the address is empty.
        self.session.type(self.field("Địa chỉ IP camera", block), " 127.0.0.1 ")
        port_field = self.field("Cổng", block)
        self.session.clear(port_field)
        self.session.type(port_field, str(port))
        self.session.type(self.field("Mật khẩu", block), "s3 cret")
        self.press("Tạo đường dẫn", block)
        url = f"rtsp://admin:s3%20cret@127.0.0.1:{port}/Streaming/Channels/102"
        address = self.field("Đường dẫn RTSP", block)
        harness.wait_until(lambda: self.session.property(address, "value") == url,
                           what="the built address")
        harness.wait_until(lambda: not self.session.property(
            self.xpath(f"{block}//details"), "open"), what="the folded builder")

        self.press("Thử kết nối camera IP", block)
        status = self.xpath(f"{block}//p[contains(@class,'camera-test-status')]")
        harness.wait_until(lambda: self.session.text(status).startswith("Kết nối được"),
                           what="the test result")
        self.assertEqual(self.session.text(status), "Kết nối được — 640 × 480, mã hóa mjpeg.")
        frame = self.xpath(f"{block}//img[@alt='Ảnh kiểm tra camera']")
        self.assertTrue(self.session.property(frame, "src").startswith("data:image/"))
        self.assertTrue(self.session.execute("return arguments[0].naturalWidth > 0;",
                                             {harness.ELEMENT: frame}))
        self.assertIn("Độ phân giải hiện lưu: 640 × 480.", self.session.text(self.xpath(block)))
        self.shot("settings-camera-tested")

        self.press("Lưu cấu hình")
        harness.wait_until(self.toasts, what="the save's toast")
        [(tone, text)] = self.toasts()
        self.assertEqual(tone, "success", text)
        self.assertRegex(text, r"^Đã lưu 2 bàn\. Còn trống: temp \d+\.\d GB, video \d+\.\d GB\. "
                               r"Hãy khởi động lại ứng dụng\.$")
        self.assertEqual(self.save_bar_title(), "Cần khởi động lại ứng dụng")
        with open(os.path.join(self.data.root, "config", "settings.json"), encoding="utf-8") as f:
            saved = json.load(f)
        self.assertEqual(saved["workstations"][1], {
            "code": "BAN02",
            "camera1": camera({"kind": "rtsp", "url": url, "transport": "tcp"}, width=640, height=480,
                              fps=15),
            "camera2": camera({"kind": "usb", "deviceName": ""}, enabled=False, fps=15)})

        # The restart from the save bar brings the program back on the saved settings.
        self.close_toasts()
        pid = program_pid(self.session.driver.pid)
        with open(f"/proc/{pid}/stat") as stat:
            started = stat.read().split()[21]
        try:
            self.press("Khởi động lại ngay")
        except harness.WebDriverError:
            pass  # the page may go before the click's answer does
        # The automation session ends with the old run; its process lives on.
        harness.wait_until(lambda: any(f["title"] == "Quản lý đóng gói" for f in
                                       x11.window_facts(self.xvfb.display))
                           and self.holds_lock(pid), what="the restarted run")
        with open(f"/proc/{pid}/stat") as stat:
            self.assertEqual(stat.read().split()[21], started)  # the same process, exec'd anew
        os.kill(pid, signal.SIGTERM)
        # A process whose first thread shows as ended may still hold its files
        # while its other threads end; the next program needs the lock itself.
        harness.wait_until(self.lock_is_free, what="the restarted run to let go of its data root")
        self.session.close()
        self.session = harness.Session(self.env, self.binary)
        self.addCleanup(self.session.close)
        self.sign_in()
        self.open_settings()
        self.assertEqual(self.save_bar_title(), "Sẵn sàng lưu cấu hình?")
        self.assertEqual(self.session.find_all("//button[normalize-space()='Khởi động lại ngay']",
                                               using="xpath"), [])
        self.assertEqual(self.session.property(self.session.find("#workstation-1"), "value"), "BAN02")
        self.assertEqual(self.session.property(self.field(
            "Đường dẫn RTSP", "(//article[contains(@class,'workstation-card')])[2]"), "value"), url)

    def lock_is_free(self):
        with open(os.path.join(self.data.root, "lumetra.lock"), "a") as lock:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                return False
            fcntl.flock(lock, fcntl.LOCK_UN)
            return True

    def holds_lock(self, pid):
        lock = os.path.realpath(os.path.join(self.data.root, "lumetra.lock"))
        try:
            return any(os.path.realpath(os.path.join(f"/proc/{pid}/fd", fd)) == lock
                       for fd in os.listdir(f"/proc/{pid}/fd"))
        except OSError:
            return False


class MaintenanceWithoutUsbCameraTest(SettingsScreenTest):
    # No test cameras: the machine's own listing, which finds no USB camera here.
    test_cameras = None

    def add_completed(self, session_id, ended_days_ago, video):
        ended = str(int(time.time()) - ended_days_ago * DAY)
        with self.database() as db:
            db.execute(
                "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
                "workstation_code, status, started_at, ended_at, final_video_path, storage_status, "
                "is_protected, created_at, updated_at) VALUES (?, ?, ?, 'AD01', 'BAN01', "
                "'Completed', ?, ?, ?, 'Local', 0, ?, ?)",
                (session_id, "req-" + session_id, "SPX" + session_id, ended, ended, video, ended,
                 ended))

    def test_import_recovery_backup_and_cleanup_with_the_running_retention(self):
        self.sign_in(first=True)
        self.open_settings()
        # The saved USB camera cannot be probed here; the page says so and stays usable.
        block = "(//article[contains(@class,'workstation-card')])[1]//section[@aria-label='Camera 1']"
        harness.wait_until(lambda: "Chọn thiết bị và mode được phát hiện trước khi lưu."
                           in self.session.text(self.xpath(block)), what="the camera's error line")
        self.assertEqual(self.session.execute(
            "return document.querySelector('.settings-page > .notice');"), None)
        self.close_toasts()

        # Orders through the native file chooser, the path typed into it.
        orders = os.path.join(self.data.program_data, "don-hang.csv")
        with open(orders, "w", encoding="utf-8") as file:
            file.write("Mã vận đơn,Mã đơn hàng,Tên sản phẩm,Số lượng\n"
                       "SPX001,DH1,Áo thun,2\nSPX001,DH1,Quần jean,1\n,DH2,Mũ,1\nSPX002,DH3,Tất,3\n")
        self.press("Chọn file Excel / CSV")
        keyboard = Keyboard(self.xvfb.display)
        self.addCleanup(keyboard.close)
        chooser = harness.wait_until(lambda: keyboard.window("Chọn file đơn hàng"),
                                     what="the file chooser")
        self.assertEqual(self.session.text(self.button("Đang nạp đơn…")), "Đang nạp đơn…")
        keyboard.choose_file(chooser, "Chọn file đơn hàng", orders)
        self.wait_for_toast("Đã nạp 2 đơn và 3 dòng sản phẩm từ don-hang.csv. "
                            "Bỏ qua 1 dòng thiếu mã vận đơn.")
        with self.database() as db:
            self.assertEqual(db.execute(
                "SELECT tracking_code FROM marketplace_orders ORDER BY 1").fetchall(),
                [("SPX001",), ("SPX002",)])
        self.close_toasts()

        self.press("Chạy phục hồi")
        self.wait_for_toast("Đã phục hồi 0 job và 0 phiên.")
        self.close_toasts()

        self.press("Backup database")
        harness.wait_until(lambda: self.toasts(), what="the backup's toast")
        [(tone, text)] = self.toasts()
        self.assertEqual(tone, "success", text)
        self.assertTrue(text.startswith("Backup database: "), text)
        self.assertTrue(os.path.isfile(text[len("Backup database: "):]), text)
        self.close_toasts()

        # Clean-up: the draft says 90 days, the running program keeps 30.
        videos = os.path.join(self.data.root, "videos")
        os.makedirs(videos, exist_ok=True)
        old = os.path.join(videos, "old.mp4")
        with open(old, "wb") as file:
            file.write(b"\0" * 64)
        self.add_completed("s60", 60, old)
        self.add_completed("s45", 45, os.path.join(videos, "gone.mp4"))
        self.add_completed("s10", 10, os.path.join(videos, "new.mp4"))
        retention = self.session.find("#retention-days")
        self.session.clear(retention)
        self.session.type(retention, "90")
        self.press("Dọn video hết hạn")
        message = self.session.wait_for("dialog[open] .modal-message")
        # Read once the dialog has faded in (hidden text reads as empty).
        harness.wait_until(lambda: self.session.text(message), what="the shown dialog")
        self.assertEqual(self.session.text(message), "Xóa các video cũ hơn 30 ngày khỏi ổ đĩa.")
        self.shot("settings-cleanup-confirmation")
        self.press("Dọn ngay", "//dialog")
        self.wait_for_toast("Đã dọn 1 video, thiếu 1 file.")
        self.assertFalse(os.path.exists(old))
        with self.database() as db:
            self.assertEqual(db.execute(
                "SELECT id, storage_status FROM packing_sessions ORDER BY id").fetchall(),
                [("s10", "Local"), ("s45", "Missing"), ("s60", "Deleted")])


class LayoutTest(SettingsScreenTest):
    def box(self, css, index=0):
        return self.session.execute(
            "const r = document.querySelectorAll(arguments[0])[arguments[1]].getBoundingClientRect();"
            "return [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)];",
            css, index)

    def resize(self, width):
        self.session.set_window_rect(width=width, height=780)
        harness.wait_until(lambda: self.session.execute("return innerWidth;") == width,
                           what=f"a {width} pixel wide view")

    def scroll_to_middle(self):
        self.session.execute("const main = document.scrollingElement;"
                             "main.scrollTop = (main.scrollHeight - innerHeight) / 2;")
        time.sleep(0.2)

    def assert_save_bar_sticks(self):
        self.scroll_to_middle()
        bar = self.box(".settings-save-bar")
        height = self.session.execute("return innerHeight;")
        self.assertEqual(bar[1] + bar[3], height - 16)

    def test_settings_at_1180_900_and_760_wide(self):
        self.sign_in(first=True)
        self.open_settings()
        self.press("Thêm bàn")

        self.resize(1180)
        nav = self.box(".app-nav")
        self.assertEqual(nav[2], 232)  # still the side column
        storage, processing = self.box(".lower-settings-grid > *", 0), self.box(
            ".lower-settings-grid > *", 1)
        self.assertEqual(storage[2], processing[2])  # the wide card spans one column now
        cams = [self.box(".camera-settings-block", n) for n in (0, 1)]
        self.assertEqual(cams[0][1], cams[1][1])  # camera blocks side by side
        self.session.execute("document.scrollingElement.scrollTop = 0;")
        self.shot("settings-1180")
        self.assert_save_bar_sticks()

        self.resize(900)
        self.session.execute("document.scrollingElement.scrollTop = 0;")
        nav = self.box(".app-nav")
        self.assertEqual([nav[0], nav[1], nav[2]], [0, 0, 900])  # navigation as a top row
        self.assertLess(nav[3], 140)
        self.assertEqual(self.session.execute(
            "return getComputedStyle(document.querySelector('.app-user')).display;"), "none")
        self.shot("settings-900")
        self.assert_save_bar_sticks()

        # The window cannot be narrower than 900 pixels; the same page in a
        # 760 pixel frame of the window shows the narrowest rules.
        self.session.execute(
            "for (const child of document.body.children) child.style.display = 'none';"
            "const frame = document.createElement('iframe'); frame.id = 'narrow';"
            "frame.src = location.href;"
            "frame.style.cssText = 'display:block;width:760px;height:100vh;border:0;';"
            "document.body.append(frame);")
        self.session.command("POST", "/frame", {"id": {harness.ELEMENT: self.session.find("#narrow")}})
        self.sign_in()
        self.open_settings()
        self.assertEqual(self.session.execute("return innerWidth;"), 760)
        cams = [self.box(".camera-settings-block", n) for n in (0, 1)]
        self.assertEqual(cams[0][0], cams[1][0])
        self.assertGreater(cams[1][1], cams[0][1])  # camera blocks stacked
        fields = [self.box(".storage-fields > .field", n) for n in (0, 1)]
        self.assertEqual(fields[0][0], fields[1][0])
        self.assertGreater(fields[1][1], fields[0][1])  # storage fields stacked
        bar = self.box(".settings-save-bar")
        save = self.box(".settings-save-bar button.primary")
        self.assertEqual(save[2], bar[2] - 2 - 32)  # full width inside border and padding
        self.session.command("POST", "/frame/parent", {})
        self.shot("settings-760")
        self.session.command("POST", "/frame", {"id": {harness.ELEMENT: self.session.find("#narrow")}})
        self.assert_save_bar_sticks()


if __name__ == "__main__":
    unittest.main()
