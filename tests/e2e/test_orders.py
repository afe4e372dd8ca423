"""Order files through the real window's bridge: import, replacement, lookup,
refusals, a rolled-back import, and bad files that leave the program running."""

import csv
import os
import sqlite3
import unittest
import zipfile

import harness

PREFIX = "Không đọc được file đơn hàng: "
HEADER = ["Mã vận đơn", "Mã đơn hàng", "Trạng thái đơn hàng", "Tên sản phẩm", "SKU", "Số lượng"]
TEN_ROWS = [
    ["SPX1", "A1", "Chờ lấy hàng", "Áo thun", "SKU-A", "2"],
    ["", "A9", "", "Quần", "", "1"],
    ["SPX2", "B1", "Đã giao", "Mũ", "", "1"],
    ["spx1", "A2", "", "Giày", "", ""],
    ["SPX3", "C1", "", "Tất", "", "3"],
    ["SPX2", "B2", "", "Khăn", "", "1.000"],
    ["   ", "X", "", "Bút", "", "1"],
    ["SPX3", "C2", "", "", "", "5"],
    ["SPX1", "A3", "", "Váy", "", "1"],
    ["SPX3", "C3", "", "Ví", "", "1"],
]

CONTENT_TYPES = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/'
                 '2006/content-types"/>')
ROOT_RELS = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/'
             'package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.'
             'openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
             'Target="xl/workbook.xml"/></Relationships>')
WORKBOOK = ('<?xml version="1.0"?><workbook xmlns:r="http://schemas.openxmlformats.org/'
            'officeDocument/2006/relationships"><sheets><sheet name="Orders" sheetId="1" '
            'r:id="rId1"/></sheets></workbook>')
WORKBOOK_RELS = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                 'package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.'
                 'openxmlformats.org/officeDocument/2006/relationships/worksheet" '
                 'Target="worksheets/sheet1.xml"/></Relationships>')


def inline(reference, text):
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (reference, text)


class OrdersTest(harness.ProgramTestCase):

    def setUp(self):
        super().setUp()
        self.wait_for_page()
        self.invoke = self.session.invoke
        admin = {"employeeCode": "AD01", "fullName": "Quản trị", "pin": "246810"}
        self.assertTrue(self.invoke("create_first_admin", {"request": admin})["ok"])
        for code, role in (("QL01", "manager"), ("NV01", "packer")):
            saved = self.invoke("save_employee", {"request": {
                "employeeCode": code, "fullName": code, "role": role, "isActive": True,
                "pin": "1357"}, "creating": True})
            self.assertTrue(saved["ok"], saved)
        self.files = os.path.join(self.data.program_data, "exports")
        os.makedirs(self.files)
        self.db = sqlite3.connect(os.path.join(self.data.root, "data", "app.db"), timeout=30,
                                  isolation_level=None)
        self.addCleanup(self.db.close)

    def sign_in(self, code):
        pin = "246810" if code == "AD01" else "1357"
        signed = self.invoke("login_employee", {"request": {"employeeCode": code, "pin": pin}})
        self.assertTrue(signed["ok"], signed)

    def write_csv(self, name, rows, header=HEADER):
        path = os.path.join(self.files, name)
        with open(path, "w", encoding="utf-8", newline="") as f:
            writer = csv.writer(f)
            if header:
                writer.writerow(header)
            writer.writerows(rows)
        return path

    def write_xlsx(self, name, sheet_xml):
        path = os.path.join(self.files, name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("[Content_Types].xml", CONTENT_TYPES)
            z.writestr("_rels/.rels", ROOT_RELS)
            z.writestr("xl/workbook.xml", WORKBOOK)
            z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
            if isinstance(sheet_xml, str):
                z.writestr("xl/worksheets/sheet1.xml", sheet_xml)
            else:
                with z.open("xl/worksheets/sheet1.xml", "w") as part:
                    for chunk in sheet_xml:
                        part.write(chunk)
        return path

    def import_file(self, path):
        return self.invoke("import_orders", {"path": path})

    def find(self, code):
        reply = self.invoke("find_order", {"trackingCode": code})
        self.assertTrue(reply["ok"], reply)
        return reply["value"]

    def one(self, sql, *args):
        row = self.db.execute(sql, args).fetchone()
        return None if row is None else row[0]

    def test_import_replacement_and_lookup(self):
        self.sign_in("QL01")
        path = self.write_csv("Đơn hàng 01.csv", TEN_ROWS)
        reply = self.import_file(path)
        self.assertEqual(reply, {"ok": True, "value": {
            "orders": 3, "items": 7, "skippedRows": 2, "sourceFile": "Đơn hàng 01.csv"}})
        self.assertEqual(self.one(
            "SELECT count(*) FROM audit_events WHERE action = 'ORDERS_IMPORTED' AND "
            "actor_employee_code = 'QL01' AND entity_type = 'orders' AND entity_id = ?",
            "Đơn hàng 01.csv"), 1)

        self.sign_in("NV01")
        order = self.find("  spx1 ")
        self.assertEqual(list(order), ["trackingCode", "orderCode", "orderStatus",
                                       "shippingStatus", "buyerName", "channel", "items"])
        self.assertEqual(order["trackingCode"], "SPX1")
        self.assertEqual(order["orderCode"], "A1")
        self.assertIsNone(order["shippingStatus"])
        self.assertEqual(order["items"], [
            {"productName": "Áo thun", "variation": None, "sku": "SKU-A", "quantity": 2},
            {"productName": "Giày", "variation": None, "sku": None, "quantity": 1},
            {"productName": "Váy", "variation": None, "sku": None, "quantity": 1}])
        self.assertEqual(self.find("SPX2")["items"][1]["quantity"], 1000)
        self.assertIsNone(self.find(""))
        self.assertIsNone(self.find("   "))
        self.assertIsNone(self.find("SPX404"))

        # A re-import replaces the items of its codes; a blank order code becomes NULL.
        self.sign_in("AD01")
        second = self.write_csv("second.csv", [["SPX1", "", "", "Áo thun", "", "1"],
                                               ["SPX4", "D1", "", "", "", ""]])
        reply = self.import_file(second)
        self.assertEqual(reply["value"], {"orders": 2, "items": 1, "skippedRows": 0,
                                          "sourceFile": "second.csv"})
        order = self.find("SPX1")
        self.assertIsNone(order["orderCode"])
        self.assertEqual([item["productName"] for item in order["items"]], ["Áo thun"])
        self.assertIsNone(self.one(
            "SELECT order_code FROM marketplace_orders WHERE tracking_code = 'SPX1'"))
        self.assertEqual(self.find("SPX4")["items"], [])
        self.assertEqual(len(self.find("SPX3")["items"]), 2)

    def test_refusals_prefix_and_rollback(self):
        self.sign_in("NV01")
        path = self.write_csv("orders.csv", TEN_ROWS)
        self.assertEqual(self.import_file(path), {"ok": False, "error": "UNAUTHORIZED"})

        self.sign_in("QL01")
        self.assertTrue(self.import_file(path)["ok"])
        no_column = self.write_csv("nocol.csv", [["A", "B"]], header=["Mã đơn hàng", "Tên"])
        self.assertEqual(self.import_file(no_column),
                         {"ok": False, "error": PREFIX + "file thiếu cột mã vận đơn"})
        pdf = os.path.join(self.files, "orders.pdf")
        with open(pdf, "wb") as f:
            f.write(b"%PDF-1.4")
        self.assertEqual(self.import_file(pdf),
                         {"ok": False, "error": PREFIX + "chỉ hỗ trợ file .csv, .xlsx hoặc .xls"})

        # The database refuses the last product line: nothing of the import stays.
        self.db.execute(
            "CREATE TRIGGER refuse_last BEFORE INSERT ON marketplace_order_items "
            "WHEN NEW.product_name = 'CUỐI' BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
        failing = self.write_csv("failing.csv", [["SPX1", "Z1", "", "Mới", "", "1"],
                                                 ["SPX9", "Z9", "", "Khác", "", "1"],
                                                 ["SPX9", "Z9", "", "CUỐI", "", "1"]])
        self.assertEqual(self.import_file(failing),
                         {"ok": False, "error": PREFIX + "injected failure"})
        order = self.find("SPX1")
        self.assertEqual(order["orderCode"], "A1")
        self.assertEqual([item["productName"] for item in order["items"]],
                         ["Áo thun", "Giày", "Váy"])
        self.assertIsNone(self.find("SPX9"))
        self.assertEqual(self.one(
            "SELECT count(*) FROM audit_events WHERE action = 'ORDERS_IMPORTED'"), 1)

    def test_bad_files_give_clear_errors_and_the_program_keeps_running(self):
        self.sign_in("QL01")
        not_a_workbook = os.path.join(self.files, "orders.xlsx")
        with open(not_a_workbook, "w", encoding="utf-8") as f:
            f.write("Mã vận đơn\nSPX1\n")
        head = ('<worksheet><sheetData><row r="1">' + inline("A1", "Mã vận đơn") + "</row>")
        sparse = self.write_xlsx(
            "sparse.xlsx", head + '<row r="2">' + inline("A2", "SPX1") + "</row>"
            '<row r="1048576"><c r="XFD1048576"><v>1</v></c></row></sheetData></worksheet>')

        def bomb_parts():
            yield head.encode()
            blanks = b" " * (1 << 20)
            for _ in range(600):
                yield blanks
            yield b"</sheetData></worksheet>"
        bomb = self.write_xlsx("bomb.xlsx", bomb_parts())
        self.assertLess(os.path.getsize(bomb), 4 << 20)

        reply = self.import_file(not_a_workbook)
        self.assertFalse(reply["ok"])
        self.assertTrue(reply["error"].startswith(PREFIX + "file không phải bảng tính"), reply)

        # The used range claims XFD1048576: read sparsely, its blank rows skipped.
        self.assertEqual(self.import_file(sparse)["value"], {
            "orders": 1, "items": 0, "skippedRows": 1048574, "sourceFile": "sparse.xlsx"})

        reply = self.import_file(bomb)
        self.assertFalse(reply["ok"])
        self.assertTrue(reply["error"].startswith(PREFIX), reply)
        self.assertIn("512 MiB", reply["error"])

        self.assertEqual(self.find("spx1")["trackingCode"], "SPX1")


if __name__ == "__main__":
    unittest.main()
