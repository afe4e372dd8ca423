"""The employees and resources pages in the real window, driven through their
inputs and buttons; screenshots go to $LUMETRA_SCREENSHOTS when set."""

import os
import tempfile
import unittest

import harness

SHOTS = os.environ.get("LUMETRA_SCREENSHOTS") or tempfile.mkdtemp(prefix="lumetra-shots-")

CATALOGUE = [
    ["lumetra-minibanner.png", 1717, 916],
    ["lumetra-banner-ngang.png", 1983, 793],
    ["lumetra-banner-vuông.png", 1254, 1254],
    ["lumetra-poster-ngang.png", 1536, 1024],
    ["lumetra-poster-dọc.png", 1024, 1536],
    ["lumetra-app-icon-square.png", 1024, 1024],
]


class ScreensTest(harness.ProgramTestCase):
    def shot(self, name):
        os.makedirs(SHOTS, exist_ok=True)
        # Two frames, so the picture shows what the page last rendered.
        self.session.execute_async(
            "requestAnimationFrame(() => requestAnimationFrame(arguments[0]));")
        with open(os.path.join(SHOTS, name + ".png"), "wb") as out:
            out.write(self.session.screenshot_png())

    def resize(self, width):
        self.session.set_window_rect(width=width, height=780)
        harness.wait_until(lambda: self.session.execute("return innerWidth;") == width,
                           what=f"a {width} pixel wide view")

    def heading(self):
        return self.session.execute(
            "const h = document.querySelector('#root h1'); return h && h.textContent;")

    def nav(self, label):
        self.session.click(self.session.find(f"//nav//button[text()='{label}']", using="xpath"))

    def nav_labels(self):
        return self.session.execute(
            "return [...document.querySelectorAll('.app-nav > button')].map((b) => b.textContent);")

    def submit_sign_in(self, fields):
        for label, text in fields:
            self.session.type(self.session.labelled_input(label), text)
        button = self.session.find(".auth-form-panel button[type=submit]")
        harness.wait_until(lambda: self.session.property(button, "disabled") is False,
                           what="an enabled submit button")
        self.session.click(button)
        self.session.wait_for(".app-nav")

    def test_administrator_creates_a_packer_who_signs_in(self):
        harness.wait_until(lambda: self.heading() == "Thiết lập quản trị viên", what="the form")
        self.submit_sign_in([("Mã nhân viên", "ad01"), ("Họ tên", "Trần Quản Trị"),
                             ("PIN", "246810")])
        self.nav("Nhân viên")
        harness.wait_until(lambda: self.session.find_all("tbody tr"), what="the employee list")
        self.assertEqual(self.session.execute(
            "return [...document.querySelectorAll('.stat-card strong')].map((e) => e.textContent);"),
            ["1", "0", "0"])

        self.session.click(self.session.find("//button[text()='Thêm nhân viên']", using="xpath"))
        dialog = "//dialog[@open]"
        self.session.type(self.session.find(f"{dialog}//label[text()='Mã nhân viên']/..//input",
                                            using="xpath"), "nv01")
        self.session.type(self.session.find(f"{dialog}//label[text()='Họ tên']/..//input",
                                            using="xpath"), "Nguyễn Văn Ân")
        self.session.type(self.session.find(f"{dialog}//label[text()='PIN đăng nhập']/..//input",
                                            using="xpath"), " 1357 ")
        self.shot("employees-form-1200")
        self.session.click(self.session.find(f"{dialog}//button[text()='Tạo tài khoản']",
                                             using="xpath"))
        harness.wait_until(lambda: self.session.execute(
            "return [...document.querySelectorAll('.toast-success p')].map((p) => p.textContent);"
        ) == ["Đã tạo nhân viên NV01."], what="the success toast")
        harness.wait_until(lambda: len(self.session.find_all("tbody tr")) == 2, what="two rows")
        self.assertEqual(self.session.execute(
            "return [...document.querySelectorAll('tbody tr td:first-child strong')]"
            ".map((e) => e.textContent);"), ["AD01", "NV01"])
        self.shot("employees-1200")
        self.resize(900)
        self.shot("employees-900")

        self.session.click(self.session.find("//nav//button[text()='Đăng xuất']", using="xpath"))
        harness.wait_until(lambda: self.heading() == "Đăng nhập bàn đóng gói", what="sign-in")
        self.submit_sign_in([("Mã nhân viên", "nv01"), ("PIN", "1357")])
        self.assertEqual(self.nav_labels(),
                         ["Quay đóng gói", "Tra cứu video", "Tài nguyên", "Đăng xuất"])

    def test_resources_show_the_version_and_every_image_at_its_size(self):
        self.wait_for_page()
        reply = self.session.invoke("create_first_admin", {"request": {
            "employeeCode": "AD01", "fullName": "Quản trị", "pin": "246810"}})
        self.assertTrue(reply["ok"], reply)
        self.session.invoke("logout_employee")
        self.reload_page()
        harness.wait_until(lambda: self.heading() == "Đăng nhập bàn đóng gói", what="sign-in")
        self.submit_sign_in([("Mã nhân viên", "AD01"), ("PIN", "246810")])
        self.nav("Tài nguyên")
        chip = harness.wait_until(lambda: self.session.execute(
            "const c = document.querySelectorAll('.resource-chip-row li')[2];"
            "return c && c.textContent.startsWith('Phiên bản') && c.textContent;"),
            what="the version chip")
        self.assertEqual(chip, "Phiên bản 0.4.0")
        drawn = self.session.execute_async(
            "const done = arguments[0];"
            "const imgs = [...document.querySelectorAll('.resource-carousel-slide img')];"
            "Promise.all(imgs.map((i) => i.decode().then(() => true, () => false)))"
            ".then(() => done(imgs.map((i) => [decodeURIComponent(i.src.split('/').pop())"
            "  .replace(/-[A-Za-z0-9_-]{8}\\./, '.'), i.naturalWidth, i.naturalHeight])));")
        self.assertEqual(drawn, CATALOGUE)
        self.shot("resources-1200")
        self.session.click(self.session.find("//button[@aria-label='Mẫu tiếp theo']",
                                             using="xpath"))
        self.assertEqual(self.session.text(self.session.find(".resource-stage-header h2")),
                         "Banner ngang")
        self.resize(900)
        self.shot("resources-900")
        self.session.click(self.session.find("//button[@role='tab'][text()='Hướng dẫn']",
                                             using="xpath"))
        self.session.execute("document.querySelector('.resource-guide-grid').scrollIntoView();")
        self.shot("resources-guide-900")


if __name__ == "__main__":
    unittest.main()
