"""The real program's window and the page it serves from its embedded files."""

import http.server
import os
import threading
import unittest

import harness
import x11

EXPECTED_POLICY = ("default-src 'self'; img-src 'self' lumetra-file://localhost data:; "
                   "style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src 'self';")


class WindowTest(harness.ProgramTestCase):
    def test_window_has_the_configured_title_size_and_icon(self):
        self.wait_for_page()
        rect = self.session.window_rect()
        self.assertEqual((rect["width"], rect["height"]), (1200, 780))
        facts = harness.wait_until(
            lambda: [f for f in x11.window_facts(self.xvfb.display)
                     if f["title"] == "Quản lý đóng gói"], what="the titled window")
        self.assertEqual(len(facts), 1)
        self.assertEqual(facts[0]["min_size"], (900, 640))
        # The brand's app icon at every size the desktop asks for.
        self.assertEqual(sorted(facts[0]["icon_sizes"]),
                         [(n, n) for n in (16, 24, 32, 48, 64, 128, 256)])

    def test_window_can_grow_but_not_shrink_below_its_minimum(self):
        self.wait_for_page()
        self.session.set_window_rect(width=1500, height=880)
        rect = self.session.window_rect()
        self.assertEqual((rect["width"], rect["height"]), (1500, 880))
        self.session.set_window_rect(width=500, height=300)
        rect = self.session.window_rect()
        self.assertGreaterEqual(rect["width"], 900)
        self.assertGreaterEqual(rect["height"], 640)


class PageTest(harness.ProgramTestCase):
    def fetch(self, path):
        return self.session.execute_async(
            "const done = arguments[1];"
            "fetch(arguments[0]).then(async (r) => done({status: r.status,"
            "  type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy'),"
            "  body: await r.text()}), (e) => done({error: String(e)}));", path)

    def test_page_comes_from_the_app_origin_with_its_policy(self):
        self.wait_for_page()
        self.assertEqual(self.session.url(), "lumetra://localhost/index.html")
        self.assertEqual(self.session.title(), "Lumetra")
        page = self.fetch("/index.html")
        self.assertEqual(page["status"], 200)
        self.assertEqual(page["type"], "text/html")
        self.assertEqual(page["csp"], EXPECTED_POLICY)
        self.assertIn("Đang khởi động bàn đóng gói…", page["body"])
        # The style nonce is filled per response and differs between responses.
        self.assertNotIn("__LUMETRA_STYLE_NONCE__", page["body"])
        self.assertNotEqual(page["body"], self.fetch("/index.html")["body"])

    def test_script_and_stylesheet_are_served_with_their_types(self):
        self.wait_for_page()
        assets = self.session.execute(
            "return [document.querySelector('script[type=module]').getAttribute('src'),"
            "        document.querySelector('link[rel=stylesheet]').getAttribute('href')];")
        script, stylesheet = (self.fetch(path) for path in assets)
        self.assertEqual((script["status"], script["type"]), (200, "text/javascript"))
        self.assertEqual((stylesheet["status"], stylesheet["type"]), (200, "text/css"))
        # The stylesheet applies: it gives the page its own background.
        self.assertEqual(self.session.execute(
            "return getComputedStyle(document.body).backgroundColor;"), "rgb(246, 247, 249)")

    def test_unknown_paths_are_not_found(self):
        self.wait_for_page()
        for path in ("/nope.js", "/assets/", "/index.html/x", "/INDEX.HTML", "/%ZZ"):
            with self.subTest(path=path):
                self.assertEqual(self.fetch(path)["status"], 404)

    def test_policy_blocks_inline_scripts_and_foreign_images(self):
        self.wait_for_page()
        requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "image/gif")
                self.end_headers()
                self.wfile.write(b"GIF89a\x01\x00\x01\x00\x00\x00\x00;")

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        port = server.server_address[1]

        ran = self.session.execute(
            "const s = document.createElement('script');"
            "s.textContent = 'window.__injected = true;';"
            "document.body.appendChild(s);"
            "return window.__injected === true;")
        self.assertFalse(ran)

        outcome = self.session.execute_async(
            "const done = arguments[1]; const img = new Image();"
            "img.onload = () => done('loaded'); img.onerror = () => done('refused');"
            "img.src = arguments[0];", f"http://127.0.0.1:{port}/pixel.gif")
        self.assertEqual(outcome, "refused")
        self.assertEqual(requests, [])

        # Inline styles still apply: the splash depends on them.
        self.assertEqual(self.session.execute(
            "const d = document.createElement('div'); d.style.color = 'rgb(1, 2, 3)';"
            "document.body.appendChild(d); return getComputedStyle(d).color;"), "rgb(1, 2, 3)")

    def test_view_stays_on_the_app_origin(self):
        self.wait_for_page()
        self.session.execute("window.location.href = 'file:///etc/hostname';")
        self.session.execute("window.open('lumetra://localhost/index.html');")
        self.session.execute_async("setTimeout(arguments[0], 500);")
        self.assertEqual(self.session.url(), "lumetra://localhost/index.html")
        self.assertEqual(len(self.session.command("GET", "/window/handles")), 1)
        # Script dialogs are suppressed instead of blocking the page.
        self.assertIsNone(self.session.execute("return window.alert('x');"))


class CommandsTest(harness.ProgramTestCase):
    def test_the_page_reaches_the_started_core(self):
        # The sign-in screen asked the core during its first render.
        heading = harness.wait_until(lambda: self.session.execute(
            "const h = document.querySelector('.auth-shell h1');"
            "return h && h.textContent;"), what="the bootstrap status")
        self.assertEqual(heading, "Thiết lập quản trị viên")
        self.assertEqual(self.session.invoke("get_bootstrap_status"),
                         {"ok": True, "value": {"adminReady": False}})
        self.assertEqual(self.session.invoke("Get_bootstrap_status"),
                         {"ok": False, "error": "Command Get_bootstrap_status not found"})
        self.assertEqual(self.session.invoke("login_employee", {"requests": {}}), {
            "ok": False, "error": "invalid args `request` for command `login_employee`: "
                                  "command login_employee missing required key request"})


if __name__ == "__main__":
    unittest.main()
