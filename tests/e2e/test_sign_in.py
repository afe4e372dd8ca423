"""Sign-in and the employee commands through the real window's bridge."""

import unittest

import harness


class SignInTest(harness.ProgramTestCase):
    def test_first_administrator_sign_in_and_employee_list(self):
        self.wait_for_page()
        invoke = self.session.invoke

        self.assertEqual(invoke("get_bootstrap_status"), {"ok": True, "value": {"adminReady": False}})

        admin = {"employeeCode": " ad01 ", "fullName": "Quản trị viên", "pin": "246810"}
        self.assertEqual(invoke("create_first_admin", {"request": admin}), {"ok": True, "value": {
            "employeeCode": "AD01", "fullName": "Quản trị viên", "role": "admin"}})
        self.assertEqual(invoke("get_bootstrap_status"), {"ok": True, "value": {"adminReady": True}})

        # The administrator is signed in: the employee list answers and a packer can be added.
        listed = invoke("list_employees")
        self.assertTrue(listed["ok"], listed)
        self.assertEqual([e["employeeCode"] for e in listed["value"]], ["AD01"])
        packer = {"employeeCode": "nv01", "fullName": "Nhân viên", "role": "packer",
                  "isActive": True, "pin": "1357"}
        saved = invoke("save_employee", {"request": packer, "creating": True})
        self.assertTrue(saved["ok"], saved)
        self.assertEqual(saved["value"]["employeeCode"], "NV01")

        wrong = invoke("login_employee", {"request": {"employeeCode": "NV01", "pin": "0000"}})
        self.assertEqual(wrong, {"ok": False, "error": {
            "code": "PIN_INVALID", "message": "PIN invalid", "recoverable": True}})

        # Signed in as the packer, the employee list is refused.
        signed_in = invoke("login_employee", {"request": {"employeeCode": "nv01", "pin": "1357"}})
        self.assertEqual(signed_in, {"ok": True, "value": {
            "employeeCode": "NV01", "fullName": "Nhân viên", "role": "packer"}})
        self.assertEqual(invoke("list_employees"), {"ok": False, "error": "UNAUTHORIZED"})

        # Signed out, too.
        self.assertEqual(invoke("logout_employee"), {"ok": True, "value": None})
        self.assertEqual(invoke("list_employees"), {"ok": False, "error": "UNAUTHORIZED"})


if __name__ == "__main__":
    unittest.main()
