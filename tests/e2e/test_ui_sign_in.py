"""The sign-in screen and the signed-in frame in the real window, driven
through its inputs and buttons."""

import unittest

import harness

ADMIN_NAV = ["Tổng quan", "Quay đóng gói", "Tra cứu video", "Nhân viên", "Cài đặt", "Tài nguyên"]
PACKER_NAV = ["Quay đóng gói", "Tra cứu video", "Tài nguyên"]


class SignInScreenTest(harness.ProgramTestCase):
    def prepare_data_root(self):
        # The program's start-up is held, and with it the bootstrap check
        # waits: the boot screen shows meanwhile.
        self.release_startup = harness.hold_startup(self)

    def heading(self):
        return self.session.execute(
            "const h = document.querySelector('#root h1'); return h && h.textContent;")

    def nav_labels(self):
        return self.session.execute(
            "return [...document.querySelectorAll('.app-nav > button')].map((b) => b.textContent);")

    def active_nav(self):
        return self.session.execute(
            "return [...document.querySelectorAll('.app-nav .nav-active')]"
            ".map((b) => b.textContent);")

    def submit(self):
        button = self.session.find(".auth-form-panel button[type=submit]")
        harness.wait_until(lambda: self.session.property(button, "disabled") is False,
                           what="an enabled submit button")
        self.session.click(button)

    def sign_in(self, code, pin):
        self.session.type(self.session.labelled_input("Mã nhân viên"), code)
        self.session.type(self.session.labelled_input("PIN"), pin)
        self.submit()

    def wait_for_heading(self, text):
        harness.wait_until(lambda: self.heading() == text, what=text)

    def sign_out(self):
        buttons = self.session.find_all(".app-nav > button")
        self.assertEqual(self.session.text(buttons[-1]), "Đăng xuất")
        self.session.click(buttons[-1])
        self.wait_for_heading("Đăng nhập bàn đóng gói")

    def test_first_administrator_sign_out_refusal_and_sign_in_by_role(self):
        self.wait_for_heading("Đang chuẩn bị bàn làm việc")
        self.assertEqual(self.session.text(self.session.find(".app-boot-copy p")),
                         "Đang kiểm tra tài khoản quản trị trên máy này.")
        self.release_startup()

        # A fresh data root: the first administrator is asked for.
        self.wait_for_heading("Thiết lập quản trị viên")
        self.assertEqual(self.session.execute("return document.activeElement.closest('label')"
                                              ".firstChild.textContent;"), "Mã nhân viên")
        self.session.type(self.session.labelled_input("Mã nhân viên"), "ad01")
        self.assertEqual(self.session.property(self.session.labelled_input("Mã nhân viên"),
                                               "value"), "AD01")
        self.session.type(self.session.labelled_input("Họ tên"), "Trần Quản Trị")
        self.session.type(self.session.labelled_input("PIN"), "246810")
        self.submit()

        harness.wait_until(lambda: self.nav_labels(), what="the navigation")
        self.assertEqual(self.nav_labels(), ADMIN_NAV + ["Đăng xuất"])
        self.assertEqual(self.active_nav(), ["Quay đóng gói"])
        self.assertEqual(self.session.execute(
            "return [...document.querySelector('.app-user').children].map((e) => e.textContent);"),
            ["Trần Quản Trị", "AD01 · Quản trị"])

        # A packer is created through the core while the administrator is in.
        saved = self.session.invoke("save_employee", {"request": {
            "employeeCode": "NV01", "fullName": "Phạm Đóng Gói", "role": "packer",
            "isActive": True, "pin": "1357"}, "creating": True})
        self.assertTrue(saved["ok"], saved)
        self.session.click(self.session.find(
            "//nav//button[text()='Cài đặt']", using="xpath"))
        self.assertEqual(self.active_nav(), ["Cài đặt"])

        self.sign_out()
        self.assertEqual(self.session.find_all(".auth-form-panel input"),
                         [self.session.labelled_input("Mã nhân viên"),
                          self.session.labelled_input("PIN")])

        # A wrong PIN is refused in the form and the PIN stays typed.
        self.sign_in("nv01", "0000")
        error = self.session.wait_for(".auth-form-panel p.error")
        self.assertEqual(self.session.text(error), "PIN invalid")
        self.assertEqual(self.session.property(self.session.labelled_input("PIN"), "value"),
                         "0000")

        self.session.clear(self.session.labelled_input("PIN"))
        self.session.type(self.session.labelled_input("PIN"), "1357")
        self.submit()
        harness.wait_until(lambda: self.nav_labels(), what="the packer's navigation")
        self.assertEqual(self.nav_labels(), PACKER_NAV + ["Đăng xuất"])
        # The settings page chosen before is not the packer's: the first of
        # the packer's pages shows instead.
        self.assertEqual(self.active_nav(), ["Quay đóng gói"])
        self.session.wait_for(".app-main .recording-page")

        self.sign_out()
        self.sign_in("AD01", "246810")
        harness.wait_until(lambda: self.active_nav() == ["Cài đặt"], what="the page kept")


if __name__ == "__main__":
    unittest.main()
