"""The recording screen in the real window with two loopback network cameras:
a packing recorded through the real inputs and buttons, the live pictures,
the clock, the stop and the merge reported by the status event; the order
panel of an imported order; a QR code read by camera 1 through the scan
button; screenshots while recording with the side column beside and below."""

import csv
import hashlib
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness

SHOTS = os.environ.get("LUMETRA_SCREENSHOTS", "")

ADMIN = {"code": "AD01", "name": "Nguyễn Quản Trị", "pin": "246810"}
MERGED = "Video đã ghép xong và lưu vào Tra cứu."


def rtsp_camera(url, enabled=True):
    return {"enabled": enabled, "source": {"kind": "rtsp", "url": url, "transport": "tcp"},
            "width": 640, "height": 480, "fps": 15}


class RecordingScreenCase(harness.ProgramTestCase):
    camera1_args = ()

    def prepare_data_root(self):
        camera1 = harness.rtsp_camera(self, *self.camera1_args).url()
        camera2 = harness.rtsp_camera(self).url()
        os.makedirs(os.path.join(self.data.root, "config"), exist_ok=True)
        settings = {
            "workstations": [{"code": "BAN01", "camera1": rtsp_camera(camera1),
                              "camera2": rtsp_camera(camera2)}],
            "storage": {"tempRoot": os.path.join(self.data.root, "temp"),
                        "videoRoot": os.path.join(self.data.root, "videos"),
                        "minFreeSpaceGb": 1, "retentionDays": 60},
            "processing": {"layout": "side_by_side", "concurrency": 1, "crf": 35,
                           "preset": "ultrafast", "enhance": "off", "upscaleToHeight": None},
        }
        with open(os.path.join(self.data.root, "config", "settings.json"), "w") as out:
            json.dump(settings, out)

    # Page helpers -------------------------------------------------------

    def js(self, script, *args):
        return self.session.execute(script, *args)

    def text_of(self, css):
        return self.js("const e = document.querySelector(arguments[0]);"
                       "return e && e.textContent;", css)

    def wait_text(self, css, expected, timeout=30):
        harness.wait_until(lambda: self.text_of(css) == expected, timeout=timeout,
                           what=f"{css} = {expected!r} (now {self.text_of(css)!r})")

    def tracking_field(self):
        return self.session.find(".tracking-card input")

    def button(self, css):
        element = self.session.find(css)
        harness.wait_until(lambda: self.session.property(element, "disabled") is False,
                           what=f"{css} enabled")
        return element

    def sign_in_first_admin(self):
        self.wait_for_page()
        self.session.type(self.session.labelled_input("Mã nhân viên"), ADMIN["code"])
        self.session.type(self.session.labelled_input("Họ tên"), ADMIN["name"])
        self.session.type(self.session.labelled_input("PIN"), ADMIN["pin"])
        self.session.click(self.button(".auth-form-panel button[type=submit]"))
        self.session.wait_for(".recording-page .workstation-chip")
        self.wait_text(".workstation-chip strong", "BAN01")
        # The focus waits in the tracking-code field for the scanner.
        harness.wait_until(lambda: self.js(
            "return document.activeElement === document.querySelector('.tracking-card input');"),
            what="focus in the tracking-code field")

    def frames(self):
        """Per camera: [naturalWidth, address] of its shown picture."""
        return self.js("""
            return [...document.querySelectorAll('.camera-panel')].map((panel) => {
              const img = panel.querySelector('img.preview-frame-live:not([data-back])');
              return img && img.complete ? [img.naturalWidth, img.src] : [0, ''];
            });""")

    def preview_digests(self):
        """Digests of the preview files the recorders write, by file name."""
        found = {}
        for folder, _dirs, files in os.walk(os.path.join(self.data.root, "temp")):
            for name in files:
                if name.endswith("-preview.jpg"):
                    with open(os.path.join(folder, name), "rb") as f:
                        found[name] = hashlib.sha1(f.read()).hexdigest()
        return found

    def screenshot(self, name):
        if not SHOTS:
            return
        # Two frames drawn after a resize, so the picture is the new layout's.
        self.session.execute_async(
            "const done = arguments[0];"
            "requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)));")
        os.makedirs(SHOTS, exist_ok=True)
        with open(os.path.join(SHOTS, name), "wb") as out:
            out.write(self.session.screenshot_png())


class RecordingFlowTest(RecordingScreenCase):
    def test_a_packing_from_code_to_merged_video(self):
        self.sign_in_first_admin()

        # An imported order shows beside its code, 250 ms after typing stops.
        exports = tempfile.mkdtemp(prefix="lumetra-orders-")
        self.addCleanup(shutil.rmtree, exports, ignore_errors=True)
        orders = os.path.join(exports, "orders.csv")
        with open(orders, "w", encoding="utf-8", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(["Mã vận đơn", "Mã đơn hàng", "Trạng thái đơn hàng", "Tên sản phẩm",
                             "SKU", "Số lượng"])
            writer.writerow(["SPX0042", "DH-77", "Chờ lấy hàng", "Áo thun", "AT-01", "2"])
            writer.writerow(["SPX0042", "DH-77", "", "Tất cổ ngắn", "", "3"])
        imported = self.session.invoke("import_orders", {"path": orders})
        self.assertTrue(imported["ok"], imported)

        field = self.tracking_field()
        self.session.type(field, "spx0042")
        self.assertEqual(self.session.property(field, "value"), "SPX0042")
        harness.wait_until(lambda: "5 món" in (self.text_of(".recording-side") or ""),
                           what="the order's items")
        self.assertEqual(self.js("return [...document.querySelectorAll('.order-items li')]"
                                 ".map((li) => li.querySelector('strong').textContent);"),
                         ["Áo thun", "Tất cổ ngắn"])

        self.session.click(self.button(".tracking-actions .primary"))
        self.wait_text(".session-status", "Đang quay", timeout=20)
        self.assertEqual(self.session.property(field, "value"), "")
        self.assertEqual(self.text_of(".fact-list dd"), "SPX0042")

        # Both cameras show live pictures that change over time: the images
        # keep loading new addresses, and the files behind them keep changing.
        first = harness.wait_until(lambda: (lambda f: f if all(w > 0 for w, _ in f) else None)(
            self.frames()), timeout=30, what="both live pictures")
        self.assertEqual([w for w, _ in first], [640, 640])
        # Counted in the page while the test waits here, and read back after:
        # no script stays pending in the driver meanwhile.
        self.js("""
            const panels = [...document.querySelectorAll('.camera-panel')];
            const counts = window.__previewLoads = panels.map(() => 0);
            panels.forEach((panel, i) => panel.querySelectorAll('img.preview-frame').forEach(
              (img) => img.addEventListener('load', () => { counts[i] += 1; })));""")
        harness.wait_until(lambda: all(n >= 4 for n in self.js("return window.__previewLoads;")),
                           what="four new pictures in each panel")
        loads = self.js("return window.__previewLoads;")
        self.assertEqual(len(loads), 2)
        self.assertTrue(all(n >= 4 for n in loads), loads)
        self.assertTrue(all(w == 640 and src != old for (w, src), (_, old) in
                            zip(self.frames(), first)))
        digests = self.preview_digests()
        self.assertEqual(sorted(digests), ["cam1-preview.jpg", "cam2-preview.jpg"])
        harness.wait_until(lambda: all(self.preview_digests()[k] != v for k, v in digests.items()),
                           what="both preview files changing")
        self.assertEqual(self.js("return [...document.querySelectorAll('.camera-state')]"
                                 ".map((b) => b.textContent);"), ["LIVE", "LIVE"])
        self.assertEqual(self.text_of(".stamp-top-right"), "SPX0042")
        self.assertEqual(self.text_of(".stamp-bottom"), "BAN01 · Nguyễn Quản Trị")

        # The clock runs, and the picture is never shown broken meanwhile.
        clock = self.text_of(".elapsed")
        self.js("""
            window.__brokenFrames = 0;
            window.__brokenWatch = setInterval(() => {
              for (const img of document.querySelectorAll('img.preview-frame-live:not([data-back])')) {
                if (img.naturalWidth === 0) window.__brokenFrames += 1;
              }
            }, 20);""")
        time.sleep(2.5)
        broken = self.js("clearInterval(window.__brokenWatch); return window.__brokenFrames;")
        self.assertEqual(broken, 0)
        harness.wait_until(lambda: self.text_of(".elapsed") != clock, what="the clock to run")
        # A slow machine can take several seconds to show both pictures.
        self.assertRegex(self.text_of(".elapsed"), r"^00:0[0-4]:\d\d$")

        for width in (1200, 1100):
            self.session.set_window_rect(width=width, height=780)
            harness.wait_until(lambda: self.js("return window.innerWidth") <= width,
                               what=f"window at {width}")
            side_beside = self.js(
                "const m = document.querySelector('.recording-main').getBoundingClientRect();"
                "const s = document.querySelector('.recording-side').getBoundingClientRect();"
                "return s.left >= m.right;")
            # The layout follows the page's width: beside above 1180, below from there on.
            self.assertEqual(side_beside, self.js("return window.innerWidth") > 1180, width)
            self.screenshot(f"recording-{width}.png")

        # Stop: the overlay, then the merge in the background, then the event.
        # The overlay is open only while the stop runs, which on a fast machine
        # can be over before a look from here: the page notes that it opened.
        self.js("""
            window.__stopOverlaySeen = false;
            const look = () => {
              if ([...document.querySelectorAll('dialog.modal')].some(
                    (d) => d.open && d.textContent.includes('Đang lưu video…'))) {
                window.__stopOverlaySeen = true;
              }
            };
            window.__stopOverlayWatch = new MutationObserver(look);
            window.__stopOverlayWatch.observe(document.body, {
              attributes: true, attributeFilter: ['open'], childList: true, subtree: true});""")
        self.session.click(self.button(".controls button"))
        harness.wait_until(lambda: self.js("return window.__stopOverlaySeen;"),
                           timeout=5, what="the stop overlay")
        self.js("window.__stopOverlayWatch.disconnect();")
        # The status event can show the merge before the stop's reply closes
        # the overlay; the overlay's closing is the reply.
        harness.wait_until(lambda: not self.js("return document.querySelector('dialog.modal').open;"),
                           timeout=30, what="the stop reply")
        self.assertIn(self.text_of(".session-status"), ("Đang ghép video", "Hoàn tất"))
        self.wait_text(".recording-state small", MERGED, timeout=120)
        self.assertEqual(self.text_of(".session-status"), "Hoàn tất")
        self.assertEqual(self.text_of(".side-card .status-pill"), "Hoàn tất")
        self.assertEqual(self.text_of(".controls button"), "Kết thúc quay")
        self.assertEqual(self.js("return document.querySelectorAll('img.preview-frame').length;"), 0)
        self.assertFalse(self.session.property(self.tracking_field(), "disabled"))


class ScanTest(RecordingScreenCase):
    """Camera 1 shows a label's QR code."""

    def prepare_data_root(self):
        folder = tempfile.mkdtemp(prefix="lumetra-qr-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        image = os.path.join(folder, "label.png")
        subprocess.run(["qrencode", "-o", image, "-s", "12", "-m", "4", "SPX-QR-7788"], check=True)
        self.camera1_args = ("--image", image, "--width", "640", "--height", "480")
        super().prepare_data_root()

    def test_scan_fills_the_code(self):
        self.sign_in_first_admin()
        self.session.type(self.tracking_field(), "typed")
        self.session.click(self.button(".tracking-actions .secondary"))
        self.wait_text(".tracking-actions .secondary", "Quét mã QR", timeout=40)
        self.assertIsNone(self.text_of(".inline-error"))
        self.assertEqual(self.session.property(self.tracking_field(), "value"), "SPX-QR-7788")
        self.assertIsNone(self.text_of(".session-status.tone-live"))


if __name__ == "__main__":
    unittest.main()
