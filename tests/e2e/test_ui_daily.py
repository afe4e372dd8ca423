"""The screens in daily use, in the real window through real clicks and keys:
lists reachable inside dialogs, the settings' save bar covering nothing, the
page after a sign-in, the focus after choosing a workstation, the recording
status and the stop button in view; element boxes at 1200×780, 900×640 and
760 wide. Screenshots of every screen at those sizes go to
$LUMETRA_SCREENSHOTS (a temporary folder when unset)."""

import json
import os
import tempfile
import time
import unittest
import uuid

import harness

SHOTS = os.environ.get("LUMETRA_SCREENSHOTS") or tempfile.mkdtemp(prefix="lumetra-shots-")

ADMIN = {"employeeCode": "AD01", "fullName": "Trần Quản Trị", "pin": "246810"}
PACKER = {"employeeCode": "NV01", "fullName": "Phạm Đóng Gói", "role": "packer",
          "isActive": True, "pin": "1357"}
INIT_MESSAGE = "Đang khởi tạo luồng quay và preview."
SIZES = ((1200, 780), (900, 640))

# WebDriver key codes.
TAB, ENTER, ESCAPE, UP, DOWN = "\ue004", "\ue007", "\ue00c", "\ue013", "\ue015"
CLEAR = "\ue009a\ue009\ue017"  # Ctrl+A, Delete: a field emptied by keys

# The box of an element (or of the first that matches a selector), in view
# coordinates.
BOX = """
const e = arguments[1] ? arguments[0] : document.querySelector(arguments[0]);
if (!e) return null;
const r = e.getBoundingClientRect();
return {top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width,
        height: r.height, view: innerHeight, viewWidth: innerWidth};
"""


def settings_file(root, workstations):
    return {
        "workstations": workstations,
        "storage": {"tempRoot": os.path.join(root, "temp"),
                    "videoRoot": os.path.join(root, "videos"),
                    "minFreeSpaceGb": 1, "retentionDays": 30},
        "processing": {"layout": "side_by_side", "concurrency": 1, "crf": 35,
                       "preset": "ultrafast", "enhance": "off", "upscaleToHeight": None},
    }


def rtsp(url, enabled=True):
    return {"enabled": enabled, "source": {"kind": "rtsp", "url": url, "transport": "tcp"},
            "width": 640, "height": 480, "fps": 15}


class DailyCase(harness.ProgramTestCase):
    workstations = None

    def prepare_data_root(self):
        config = os.path.join(self.data.root, "config")
        os.makedirs(config, mode=0o700)
        with open(os.path.join(config, "settings.json"), "w", encoding="utf-8") as f:
            json.dump(settings_file(self.data.root, self.workstations()), f, indent=2)

    # Driving the page ------------------------------------------------------

    def js(self, script, *args):
        return self.session.execute(script, *args)

    def xpath(self, path, timeout=20.0):
        return self.session.wait_for(path, timeout=timeout, using="xpath")

    def keys(self, *presses):
        """Real key presses sent to whatever has the focus."""
        actions, held = [], False
        for text in presses:
            for char in text:
                if char == "\ue009":  # Control: held until its next mention
                    actions.append({"type": "keyUp" if held else "keyDown", "value": char})
                    held = not held
                    continue
                actions += [{"type": "keyDown", "value": char}, {"type": "keyUp", "value": char}]
        self.session.command("POST", "/actions", {"actions": [
            {"type": "key", "id": "keyboard", "actions": actions}]})

    def box(self, css):
        return self.js(BOX, css, False)

    def box_of(self, element):
        return self.js(BOX, {harness.ELEMENT: element}, True)

    def on_top(self, element):
        """True when a click at the element's centre would reach it."""
        return self.js("""
            const e = arguments[0], r = e.getBoundingClientRect();
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return r.width > 0 && hit !== null && e.contains(hit);""", {harness.ELEMENT: element})

    def click(self, element):
        """A real click, once nothing (a fading overlay, a list) covers the element."""
        self.js("arguments[0].scrollIntoView({block: 'nearest'});", {harness.ELEMENT: element})
        harness.wait_until(lambda: self.on_top(element), what="the element uncovered")
        self.session.click(element)

    def resize(self, width, height):
        self.session.set_window_rect(width=width, height=height)
        harness.wait_until(lambda: self.js("return [innerWidth, innerHeight];") == [width, height],
                           what=f"a {width}×{height} view")
        self.frames()

    def enter_narrow_frame(self):
        """The window cannot be narrower than 900 pixels: the same page in a
        760 pixel frame of the window shows the narrowest rules. The frame is
        a page of its own, signed out at first."""
        self.resize(900, 640)
        self.js("for (const child of document.body.children) child.style.display = 'none';"
                "const frame = document.createElement('iframe'); frame.id = 'narrow';"
                "frame.src = location.href;"
                "frame.style.cssText = 'display:block;width:760px;height:100vh;border:0;';"
                "document.body.append(frame);")
        self.session.command("POST", "/frame",
                             {"id": {harness.ELEMENT: self.session.find("#narrow")}})
        harness.wait_until(lambda: self.js(harness.UI_READY), what="the page in the frame")
        self.assertEqual(self.js("return [innerWidth, innerHeight];"), [760, 640])

    def narrow_shot(self, name):
        """A picture of the 760 pixel frame alone."""
        self.frames()
        time.sleep(0.3)
        self.session.command("POST", "/frame/parent", {})
        frame = self.session.find("#narrow")
        png = self.session.command("GET", f"/element/{frame}/screenshot")
        self.session.command("POST", "/frame", {"id": {harness.ELEMENT: frame}})
        import base64
        os.makedirs(SHOTS, exist_ok=True)
        with open(os.path.join(SHOTS, name + ".png"), "wb") as out:
            out.write(base64.b64decode(png))

    def frames(self):
        """Returns once the page has drawn twice since the call."""
        self.session.execute_async(
            "requestAnimationFrame(() => requestAnimationFrame(arguments[0]));")

    def shot(self, name):
        self.frames()
        time.sleep(0.3)  # colour transitions of the buttons
        os.makedirs(SHOTS, exist_ok=True)
        with open(os.path.join(SHOTS, name + ".png"), "wb") as out:
            out.write(self.session.screenshot_png())

    def press(self, label, within=""):
        button = self.xpath(f"{within}//button[normalize-space()='{label}']")
        harness.wait_until(lambda: self.session.property(button, "disabled") is False,
                           what=f"an enabled {label}")
        self.click(button)

    def combobox(self, label, within=""):
        element = self.xpath(f"{within}//label[normalize-space(text())='{label}']")
        return self.session.find("#" + self.session.property(element, "htmlFor"))

    def option(self, label):
        return self.xpath(f"//ul[@role='listbox']/li[span[normalize-space()='{label}']]")

    def focused(self, css):
        return self.js("return document.activeElement === document.querySelector(arguments[0]);",
                       css)

    def sign_in(self, person):
        harness.wait_until(lambda: self.session.find_all(".auth-form-panel"), what="sign-in")
        self.session.type(self.session.labelled_input("Mã nhân viên"), person["employeeCode"])
        self.session.type(self.session.labelled_input("PIN"), person["pin"])
        self.press("Vào bàn làm việc", "//form")
        self.session.wait_for(".app-nav")

    def sign_out(self):
        self.press("Đăng xuất", "//nav")

    def nav(self, label):
        self.press(label, "//nav")

    def marked_page(self):
        return self.js("return [...document.querySelectorAll('.app-nav .nav-active')]"
                       ".map((b) => b.textContent);")

    def seed_people(self):
        """The first administrator and a packer, through the bridge; then signed out."""
        self.wait_for_page()
        self.assertTrue(self.session.invoke("create_first_admin", {"request": {
            k: ADMIN[k] for k in ("employeeCode", "fullName", "pin")}})["ok"])
        self.ok("save_employee", {"request": PACKER, "creating": True})
        self.session.invoke("logout_employee")
        self.reload_page()

    def assert_inside_view(self, box, what):
        self.assertIsNotNone(box, what)
        self.assertGreaterEqual(box["top"], 0, what)
        self.assertLessEqual(box["bottom"], box["view"], what)


class RecordingDailyTest(DailyCase):
    """BAN01 records from two loopback cameras; BAN02 is there to be chosen."""

    def workstations(self):
        live1 = harness.rtsp_camera(self).url()
        live2 = harness.rtsp_camera(self).url()
        # BAN02's camera takes the connection and never answers, so a session
        # started there records nothing however fast FFmpeg would give up.
        self.silent = harness.silent_camera(self)
        hung = self.silent.url()
        return [{"code": "BAN01", "camera1": rtsp(live1), "camera2": rtsp(live2)},
                {"code": "BAN02", "camera1": rtsp(hung), "camera2": rtsp(hung, enabled=False)}]

    def status(self):
        return self.js("const s = document.querySelector('.recording-state');"
                       "return [s.querySelector('strong').textContent,"
                       "        s.querySelector('small').textContent];")

    def test_a_packer_after_an_administrator_scans_and_records_in_view(self):
        self.seed_people()
        self.resize(1200, 780)
        # An administrator leaves the settings open and signs out.
        self.sign_in(ADMIN)
        self.nav("Cài đặt")
        self.session.wait_for(".settings-save-bar")
        self.sign_out()

        # The packer lands on the recording page; a scan goes into the field.
        self.sign_in(PACKER)
        self.session.wait_for(".recording-page .tracking-card")
        self.assertEqual(self.marked_page(), ["Quay đóng gói"])
        harness.wait_until(lambda: self.focused(".tracking-card input"),
                           what="the focus in the tracking-code field")
        self.keys("spx-first")
        self.assertEqual(self.field_text(), "SPX-FIRST")
        self.shot("recording-ready-1200x780")

        # Choosing a workstation by pointer, then by keys, hands the focus to
        # the field: the next scan fills it.
        self.choose_by_pointer("BAN02")
        self.keys(CLEAR, "spx-second")
        self.assertEqual(self.field_text(), "SPX-SECOND")
        self.choose_by_keys(UP, "BAN01")
        long_code = "SPXVN0123456789ABCDEFGHIJKLMNOPQRSTUV"
        self.keys(CLEAR, long_code, ENTER)

        # The status line is the session's own from the moment it shows.
        seen = self.wait_status("Đang quay")
        self.assertNotEqual(seen[1], INIT_MESSAGE)

        # The stamp labels stay inside their tracks, cut with an ellipsis.
        harness.wait_until(lambda: len(self.session.find_all(".preview-stamp")) == 2,
                           timeout=60, what="both live pictures")
        for index in range(2):
            self.assert_stamps_apart(index)
        self.shot("recording-live-1200x780")

        # At the smallest window the stop button and the status are in view,
        # wherever the page is scrolled.
        self.resize(900, 640)
        for scroll in ("document.scrollingElement.scrollHeight", "0"):
            self.js(f"window.scrollTo(0, {scroll});")
            self.frames()
            self.assert_stop_and_status_in_view("900×640")
        self.shot("recording-live-900x640")
        self.press_stop()

        # 760 wide: a start failure's error line, and then the stop button of
        # a recording, are brought into view when they appear.
        self.enter_narrow_frame()
        self.sign_in(PACKER)
        self.session.wait_for(".recording-page .tracking-card")
        # A session this page does not know of holds BAN02, so its start fails.
        other = self.ok("start_recording", {"request": {
            "requestId": str(uuid.uuid4()), "trackingCode": "SPX-OTHER",
            "employeeCode": PACKER["employeeCode"], "workstationCode": "BAN02"}})
        self.choose_by_pointer("BAN02")
        self.keys(CLEAR, "spx-refused", ENTER)
        error = self.session.wait_for(".inline-error", timeout=60)
        self.frames()
        self.assert_inside_view(self.box_of(error), "the start failure's error line at 760")
        self.assertEqual(self.status()[0], "Sẵn sàng")
        self.narrow_shot("recording-start-failed-760x640")
        # Its FFmpeg waits on the camera; once the camera hangs up, the stop
        # ends the session and reports that nothing was recorded (the FFmpeg
        # may or may not have ended by then: both are refusals).
        harness.wait_until(lambda: self.silent.connections() > 0,
                           what="BAN02's FFmpeg to reach its camera")
        self.silent.hang_up()
        stopped = self.session.invoke("stop_recording", {"request": {"sessionId": other["id"]}})
        self.assertFalse(stopped["ok"], stopped)
        self.assertIn(stopped["error"]["code"], ("FFMPEG_STOP_TIMEOUT", "FFPROBE_FAILED"))
        self.assertNotIn(other["id"], [s["id"] for s in self.ok("get_active_sessions")])
        self.choose_by_keys(UP, "BAN01")
        self.keys(CLEAR, "spx-narrow", ENTER)
        self.wait_status("Đang quay")
        self.frames()
        self.assert_stop_and_status_in_view("760×640")
        # Stopped once the cameras deliver: a stop before their first frames
        # has nothing to keep.
        harness.wait_until(lambda: len(self.session.find_all(".preview-stamp")) == 2,
                           timeout=60, what="both live pictures at 760")
        self.narrow_shot("recording-live-760x640")
        self.press_stop()

    def field_text(self):
        return self.js("return document.querySelector('.tracking-card input').value;")

    def choose_by_pointer(self, code):
        self.click(self.combobox("Bàn đang quay"))
        option = self.option(code)
        self.assertTrue(self.on_top(option), f"the option {code} is covered")
        self.session.click(option)
        self.assert_focus_in_field(code)

    def choose_by_keys(self, key, code):
        self.js("document.querySelector('[role=combobox]').focus();")
        self.keys(ENTER, key, ENTER)
        self.assert_focus_in_field(code)

    def assert_focus_in_field(self, code):
        harness.wait_until(lambda: self.js(
            "return document.querySelector('.workstation-chip strong').textContent;") == code,
            what=f"the workstation {code}")
        harness.wait_until(lambda: self.focused(".tracking-card input"),
                           what=f"the focus in the tracking-code field after choosing {code}")

    def wait_status(self, label):
        return harness.wait_until(
            lambda: (lambda s: s if s[0] == label else None)(self.status()),
            timeout=60, what=f"the status {label} (now {self.status()})")

    def assert_stop_and_status_in_view(self, size):
        self.assert_inside_view(self.box(".recording-control-bar .controls button"),
                                f"the stop button at {size}")
        self.assert_inside_view(self.box(".recording-state strong"), f"the status at {size}")

    def press_stop(self):
        stop = self.session.find(".recording-control-bar .controls button")
        self.assertTrue(self.on_top(stop), "the stop button is covered")
        self.session.click(stop)
        harness.wait_until(lambda: self.status()[0] not in ("Đang quay", "Đang dừng"),
                           timeout=60, what=f"the stop (status {self.status()}, error "
                           f"{self.error_text()})")

    def error_text(self):
        return self.js("const e = document.querySelector('.inline-error');"
                       "return e && e.textContent;")

    def assert_stamps_apart(self, index):
        boxes = self.js("""
            const panel = document.querySelectorAll('.camera-preview')[arguments[0]];
            const box = (e) => { const r = e.getBoundingClientRect();
                                 return [r.left, r.right, r.top, r.bottom]; };
            const right = panel.querySelector('.stamp-top-right');
            return {preview: box(panel), clock: box(panel.querySelector('.stamp-top-left')),
                    code: box(right), bottom: box(panel.querySelector('.stamp-bottom')),
                    cut: right.scrollWidth > right.clientWidth};""", index)
        preview, clock, code, bottom = (boxes[k] for k in ("preview", "clock", "code", "bottom"))
        self.assertLessEqual(clock[1], code[0], f"camera {index + 1}: clock and code overlap")
        for name, label in (("clock", clock), ("code", code), ("bottom", bottom)):
            self.assertGreaterEqual(label[0], preview[0], f"camera {index + 1} {name}")
            self.assertLessEqual(label[1], preview[1], f"camera {index + 1} {name}")
        self.assertTrue(boxes["cut"], "the long tracking code is cut, not spilled")


PAGES = (("Quay đóng gói", "recording", ".recording-page"),
         ("Tra cứu video", "history", ".filter-grid"),
         ("Tổng quan", "dashboard", ".stat-row"),
         ("Nhân viên", "employees", "tbody tr"),
         ("Cài đặt", "settings", ".settings-save-bar"),
         ("Tài nguyên", "resources", ".resources-page"))


class AdminDailyTest(DailyCase):
    """A USB camera the machine does not have: the settings page reports it
    in an error toast that stays until closed."""

    def workstations(self):
        usb = {"enabled": True, "source": {"kind": "usb", "deviceName": "Cam A"},
               "width": 1280, "height": 720, "fps": 30}
        off = dict(usb, enabled=False, source={"kind": "usb", "deviceName": ""})
        return [{"code": "BAN01", "camera1": usb, "camera2": off}]

    def test_lists_save_bar_and_layout_of_the_admin_screens(self):
        self.seed_people()
        self.resize(1200, 780)
        self.sign_in(ADMIN)
        self.session.wait_for(".recording-page")

        self.check_employee_lock_through_the_list()
        self.check_settings_keep_clear_of_the_bar()
        self.check_history_filter_tracks()
        self.check_dashboard()
        self.shoot_every_screen()
        self.check_narrow()

    # 1: a list inside a dialog -----------------------------------------------

    def check_employee_lock_through_the_list(self):
        self.nav("Nhân viên")
        harness.wait_until(lambda: len(self.session.find_all("tbody tr")) == 2,
                           what="the employee list")
        row = "//tbody/tr[.//strong[text()='NV01']]"
        self.press("Sửa", row)
        dialog = "//dialog[@open]"
        self.click(self.combobox("Trạng thái", dialog))
        # A real click on the option, where the list opened, with nothing over it.
        locked = self.option("Đã khóa")
        self.assertTrue(self.on_top(locked), "the option Đã khóa is covered")
        self.session.click(locked)
        self.shot("employees-dialog-1200x780")
        self.press("Lưu thay đổi", dialog)
        harness.wait_until(lambda: "Đã khóa" in self.session.text(self.xpath(row)),
                           what="the locked account")

        # At the smallest window every option of every list in the dialog
        # is in view and on top, and Escape closes a list but not the dialog.
        self.resize(900, 640)
        self.press("Sửa", row)
        triggers = self.session.find_all("dialog[open] [role=combobox]")
        self.assertGreaterEqual(len(triggers), 2)
        for trigger in triggers:
            self.js("arguments[0].scrollIntoView({block: 'end'});", {harness.ELEMENT: trigger})
            self.click(trigger)
            self.session.wait_for("dialog[open] [role=listbox]")
            self.frames()
            covered = self.js("""
                return [...document.querySelectorAll('[role=listbox] [role=option]')]
                  .filter((o) => { const r = o.getBoundingClientRect();
                    const x = r.left + r.width / 2, y = r.top + r.height / 2;
                    const hit = document.elementFromPoint(x, y);
                    return r.top < 0 || r.bottom > innerHeight || !hit || !o.contains(hit); })
                  .map((o) => o.textContent);""")
            self.assertEqual(covered, [], "options not reachable at 900×640")
            self.keys(ESCAPE)
            harness.wait_until(lambda: not self.session.find_all("[role=listbox]"),
                               what="the list closed by Escape")
            self.assertTrue(self.session.find_all("dialog[open]"), "Escape closed the dialog")
        # The keyboard reaches the other option too: unlock and save.
        self.js("arguments[0].focus();", {harness.ELEMENT: self.combobox("Trạng thái", dialog)})
        self.keys(ENTER, UP, ENTER)
        self.shot("employees-dialog-900x640")
        self.press("Lưu thay đổi", dialog)
        harness.wait_until(lambda: "Đã khóa" not in self.session.text(self.xpath(row)),
                           what="the unlocked account")

    # 2 and 3: the save bar ---------------------------------------------------

    def check_settings_keep_clear_of_the_bar(self):
        self.nav("Cài đặt")
        bar = self.session.wait_for(".settings-save-bar")
        # The probe of the missing camera fails: an error toast that stays.
        harness.wait_until(lambda: self.session.find_all(".toast-error"), what="the error toast")
        self.frames()
        toasts, bar_box = self.box(".toast-stack"), self.box_of(bar)
        self.assertLessEqual(toasts["bottom"], bar_box["top"], "the toasts cover the save bar")
        self.shot("settings-toast-1200x780")
        self.close_toasts()

        # Tab through the whole page: no stop lands under the bar.
        self.js("window.scrollTo(0, 0); document.activeElement.blur();"
                "document.querySelector('.settings-page h1').setAttribute('tabindex', '-1');"
                "document.querySelector('.settings-page h1').focus();")
        under = []
        for _ in range(120):
            self.keys(TAB)
            self.frames()
            where = self.js("""
                const f = document.activeElement, bar = document.querySelector('.settings-save-bar');
                if (!f || !f.closest('.settings-page')) return 'out';
                if (bar.contains(f)) return 'bar';
                const a = f.getBoundingClientRect(), b = bar.getBoundingClientRect();
                const hidden = a.bottom > b.top && a.top < b.bottom && a.width > 0;
                return hidden ? (f.textContent || f.name || f.id || f.tagName) : 'clear';""")
            if where == "out":
                break
            if where not in ("clear", "bar"):
                under.append(where)
        self.assertEqual(under, [], "controls the Tab order left under the save bar")

    # 5: the history filter ---------------------------------------------------

    def check_history_filter_tracks(self):
        self.nav("Tra cứu video")
        self.session.wait_for(".filter-grid")
        for width, height in SIZES:
            self.resize(width, height)
            self.assert_filter_in_tracks(width)

    def assert_filter_in_tracks(self, width):
        fields = self.js("""
            return [...document.querySelectorAll('.filter-grid > .field')].map((f) => {
              const r = f.getBoundingClientRect();
              const c = f.querySelector('.control').getBoundingClientRect();
              const caret = f.querySelector('.select-caret');
              const k = caret && caret.getBoundingClientRect();
              return {left: r.left, right: r.right, top: r.top, cl: c.left, cr: c.right,
                      caret: k ? k.right : null};
            });""")
        self.assertEqual(len(fields), 6)
        for index, field in enumerate(fields):
            self.assertGreaterEqual(field["cl"], field["left"] - 0.5, f"{width}: field {index}")
            self.assertLessEqual(field["cr"], field["right"] + 0.5, f"{width}: field {index}")
            if field["caret"] is not None:
                self.assertLessEqual(field["caret"], field["cr"], f"{width}: the caret")
            later = [f for f in fields[index + 1:] if abs(f["top"] - field["top"]) < 1]
            if later:
                self.assertLessEqual(field["cr"], later[0]["left"], f"{width}: field {index}")

    # 10: the dashboard -------------------------------------------------------

    def check_dashboard(self):
        self.nav("Tổng quan")
        self.wait_dashboard()
        for width, height in SIZES:
            self.resize(width, height)
            self.assert_dashboard_layout(width)

    def wait_dashboard(self):
        harness.wait_until(lambda: self.js(
            "const b = document.querySelector('.chart-body');"
            "return b !== null && !b.textContent.startsWith('Đang tải');"),
            what="the dashboard's figures")

    def assert_dashboard_layout(self, width):
        facts = self.js("""
            const lines = (e) => { const r = document.createRange(); r.selectNodeContents(e);
              return new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size; };
            const top = (e) => Math.round(e.getBoundingClientRect().top);
            return {
              wrapped: [...document.querySelectorAll('.range-segmented button')]
                .filter((b) => lines(b) > 1 || b.scrollWidth > b.clientWidth)
                .map((b) => b.textContent),
              tables: document.querySelectorAll('.history-page table').length,
              empty: [...document.querySelectorAll('.chart-empty')].map((e) => e.textContent),
              cards: [...document.querySelectorAll('.stat-card')].map(top),
              figures: [...document.querySelectorAll('.stat-card strong')].map(top),
            };""")
        self.assertEqual(facts["wrapped"], [], f"wrapped or cut range buttons at {width}")
        self.assertEqual(facts["tables"], 0, f"an empty table at {width}")
        self.assertIn("Chưa có phiên nào.", facts["empty"])
        # Figures of cards side by side share one line (cards may stack).
        for card_top in set(facts["cards"]):
            row = {f for c, f in zip(facts["cards"], facts["figures"]) if c == card_top}
            self.assertEqual(len(row), 1, f"figures out of line at {width}")

    # 760 wide ----------------------------------------------------------------

    def check_narrow(self):
        self.enter_narrow_frame()
        self.narrow_shot("sign-in-760x640")
        self.sign_in(ADMIN)
        self.session.wait_for(".recording-page")
        self.nav("Tra cứu video")
        self.session.wait_for(".filter-grid")
        self.assert_filter_in_tracks(760)
        self.nav("Tổng quan")
        self.wait_dashboard()
        self.assert_dashboard_layout(760)
        for label, name, ready in PAGES:
            self.nav(label)
            self.session.wait_for(ready)
            self.close_toasts()
            self.narrow_shot(f"{name}-760x640")

    def close_toasts(self):
        for close in self.session.find_all(".toast-close"):
            try:
                self.session.click(close)
            except harness.WebDriverError:
                pass  # gone by itself meanwhile

    # Screenshots ---------------------------------------------------------------

    def shoot_every_screen(self):
        for width, height in SIZES:
            self.resize(width, height)
            for label, name, ready in PAGES:
                self.nav(label)
                self.session.wait_for(ready)
                self.close_toasts()
                self.shot(f"{name}-{width}x{height}")
        self.sign_out()
        harness.wait_until(lambda: self.session.find_all(".auth-form-panel"), what="sign-in")
        for width, height in SIZES:
            self.resize(width, height)
            self.shot(f"sign-in-{width}x{height}")


if __name__ == "__main__":
    unittest.main()
