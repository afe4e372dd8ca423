"""How the sign-in screen and the frame look in the real window, at the
window's start size and at its narrowest: element boxes, computed colours and
loaded images are asserted; screenshots are written for a person to look at
(into $LUMETRA_SCREENSHOTS when set)."""

import os
import tempfile
import unittest

import harness

SHOTS = os.environ.get("LUMETRA_SCREENSHOTS") or tempfile.mkdtemp(prefix="lumetra-shots-")


def rgb(hex_colour):
    value = hex_colour.lstrip("#")
    return "rgb({}, {}, {})".format(*(int(value[i:i + 2], 16) for i in (0, 2, 4)))


class Looks:
    """Reading boxes, colours and images of the page, and taking screenshots."""

    def shot(self, name):
        os.makedirs(SHOTS, exist_ok=True)
        # Two frames, so the picture shows what the page last rendered.
        self.session.execute_async(
            "requestAnimationFrame(() => requestAnimationFrame(arguments[0]));")
        with open(os.path.join(SHOTS, name + ".png"), "wb") as out:
            out.write(self.session.screenshot_png())

    def resize(self, width, height):
        self.session.set_window_rect(width=width, height=height)
        harness.wait_until(lambda: self.session.execute("return innerWidth;") == width,
                           what=f"a {width} pixel wide view")

    def box(self, css):
        return self.session.execute(
            "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
            "return [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)];",
            css)

    def style(self, css, prop):
        return self.session.execute(
            "return getComputedStyle(document.querySelector(arguments[0]))[arguments[1]];",
            css, prop)

    def images_drawn(self, css):
        return self.session.execute_async(
            "const done = arguments[arguments.length - 1];"
            "const imgs = [...document.querySelectorAll(arguments[0])];"
            "Promise.all(imgs.map((i) => i.decode().then(() => true, () => false)))"
            ".then((ok) => done(imgs.map((i, n) => [i.getAttribute('src').split('/').pop()"
            "  .replace(/-[A-Za-z0-9_-]{8}\\./, '.'), ok[n], i.naturalWidth, i.naturalHeight])));",
            css)



class LookTest(Looks, harness.ProgramTestCase):
    def sign_in_card(self):
        harness.wait_until(lambda: self.session.execute(
            "return !!document.querySelector('.auth-card h1');"), what="the sign-in card")

    def test_sign_in_screen_and_frame(self):
        self.sign_in_card()
        # The stylesheet's tokens are in force.
        self.assertEqual(self.style("body", "backgroundColor"), rgb("#f6f7f9"))
        self.assertEqual(self.style(".auth-form-panel .eyebrow", "color"), rgb("#ff6a00"))
        self.assertEqual(self.style(".auth-form-panel h1", "color"), rgb("#171b22"))
        self.assertEqual(self.style(".auth-form-panel .notice", "backgroundColor"),
                         rgb("#fff8e6"))
        self.assertEqual(self.images_drawn(".auth-card img"), [
            ["lumetra-logo.png", True, 768, 512],
            ["lumetra-hero-illustration-1.png", True, 1536, 1024]])

        # 1200 x 780: the card holds the form and the illustration side by side.
        self.assertEqual(self.session.execute("return [innerWidth, innerHeight];"), [1200, 780])
        card = self.box(".auth-card")
        self.assertEqual(card[2], 980)
        form, hero = self.box(".auth-form-panel"), self.box(".auth-hero-panel")
        self.assertEqual(form[1], hero[1])
        self.assertEqual(form[0] + form[2], hero[0])
        self.assertGreaterEqual(hero[3], 460)
        self.assertEqual(self.box(".auth-logo")[3], 104)
        self.shot("sign-in-first-admin-1200")

        # 900 wide: one column, the illustration below and without its caption.
        self.resize(900, 780)
        form, hero = self.box(".auth-form-panel"), self.box(".auth-hero-panel")
        self.assertEqual(form[0], hero[0])
        self.assertGreaterEqual(hero[1], form[1] + form[3])
        self.assertEqual(self.style(".auth-hero-panel > div", "display"), "none")
        self.assertEqual(self.box(".auth-card")[2], 900 - 32)
        self.session.execute("window.scrollTo(0, 0);")
        self.shot("sign-in-first-admin-900")

        # Signed in: the dark navigation column and the orange current page.
        self.resize(1200, 780)
        for label, text in (("Mã nhân viên", "ad01"), ("Họ tên", "Nguyễn Thị Hoà"),
                            ("PIN", "246810")):
            self.session.type(self.session.labelled_input(label), text)
        self.assertEqual(self.style(".auth-form-panel button.primary", "backgroundColor"),
                         rgb("#c94f00"))
        self.session.click(self.session.find(".auth-form-panel button[type=submit]"))
        self.session.wait_for(".app-nav")
        self.assertEqual(self.box(".app-nav"), [0, 0, 232, 780])
        self.assertEqual(self.style(".app-nav", "backgroundColor"), rgb("#171b22"))
        self.assertEqual(self.style(".app-nav .nav-active", "backgroundColor"), rgb("#ff6a00"))
        self.assertEqual(self.style(".app-brand-mark", "backgroundColor"), rgb("#ff6a00"))
        [mark] = self.images_drawn(".app-brand-mark")
        self.assertEqual(mark[:2], ["lumetra-flat-mark.svg", True])
        user = self.box(".app-user")
        self.assertGreater(user[1], 600)
        self.shot("frame-admin-1200")

        # 900 wide: the navigation is a row on top; the user box is hidden,
        # the sign-out button stays.
        self.resize(900, 780)
        self.shot("frame-admin-900")
        nav = self.box(".app-nav")
        self.assertEqual((nav[0], nav[1], nav[2]), (0, 0, 900))
        self.assertLess(nav[3], 200)
        self.assertEqual(self.style(".app-user", "display"), "none")
        self.assertTrue(self.session.execute(
            "const b = [...document.querySelectorAll('.app-nav button')].pop();"
            "const r = b.getBoundingClientRect();"
            "return b.textContent === 'Đăng xuất' && r.width > 0 && r.bottom <= innerHeight;"))

    def test_sign_in_card_of_an_existing_administrator(self):
        self.sign_in_card()
        reply = self.session.invoke("create_first_admin", {"request": {
            "employeeCode": "AD01", "fullName": "Quản trị", "pin": "246810"}})
        self.assertTrue(reply["ok"], reply)
        self.session.invoke("logout_employee")
        self.reload_page()
        harness.wait_until(lambda: self.session.execute(
            "const h = document.querySelector('.auth-card h1');"
            "return h && h.textContent === 'Đăng nhập bàn đóng gói';"), what="the sign-in mode")
        self.session.type(self.session.labelled_input("Mã nhân viên"), "ad01")
        self.session.type(self.session.labelled_input("PIN"), "1111")
        self.session.click(self.session.find(".auth-form-panel button[type=submit]"))
        error = self.session.wait_for(".auth-form-panel p.error")
        self.assertEqual(self.style(".auth-form-panel p.error", "color"), rgb("#a8221f"))
        self.assertEqual(self.session.text(error), "PIN invalid")
        self.shot("sign-in-refused-1200")
        self.resize(900, 780)
        self.shot("sign-in-refused-900")


class BootLookTest(Looks, harness.ProgramTestCase):
    def prepare_data_root(self):
        self.release_startup = harness.hold_startup(self)

    def test_boot_screen_while_the_core_starts(self):
        harness.wait_until(lambda: self.session.execute(
            "return !!document.querySelector('.app-boot h1');"), what="the boot screen")
        self.assertEqual(self.images_drawn(".app-boot img"), [
            ["lumetra-logo.png", True, 768, 512],
            ["lumetra-hero-illustration-1.png", True, 1536, 1024]])
        brand, hero, copy = self.box(".app-boot-brand"), self.box(".app-boot-hero"), \
            self.box(".app-boot-copy")
        self.assertLess(brand[1] + brand[3], hero[1] + 1)
        self.assertLess(hero[0] + hero[2], copy[0])
        self.assertEqual(self.style(".app-boot-progress", "backgroundColor"),
                         "rgba(255, 106, 0, 0.18)")
        self.shot("boot-1200")
        self.resize(900, 780)
        self.shot("boot-900")
        self.release_startup()
        harness.wait_until(lambda: self.session.execute(
            "return !!document.querySelector('.auth-card');"), what="the sign-in card")


if __name__ == "__main__":
    unittest.main()
