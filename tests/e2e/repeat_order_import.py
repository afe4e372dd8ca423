"""Imports an order file through the settings page's native file chooser many
times in a row in the real window under Xvfb, and checks after each import,
and for a while after the last, that the program is still running. Used to
hunt lifetime faults of the window that show only now and then; not run by
the tests. Under gdb with a checked heap (under_gdb.sh) such faults come
within a few dozen imports:

    /usr/bin/python3 tests/e2e/repeat_order_import.py build/src/shell/lumetra [times]
    LUMETRA_UNDER_GDB=build/src/shell/lumetra \
      /usr/bin/python3 tests/e2e/repeat_order_import.py tests/e2e/under_gdb.sh [times]

Prints one line per import and, when the program ends, how it ended.
"""

import os
import sys
import time
import unittest

import harness
from test_settings_screen import Keyboard, SettingsScreenTest, process_state, program_pid

TIMES = 30
# How long the program is watched after the last import.
QUIET_SECONDS = 30


class RepeatedImport(SettingsScreenTest):

    def runTest(self):
        try:
            self.run_imports()
        except Exception:
            print("last lines of the driver's log:\n" +
                  "\n".join(self.session.driver_log().splitlines()[-60:]), flush=True)
            raise

    def run_imports(self):
        self.sign_in(first=True)
        self.open_settings()
        self.close_toasts()
        pid = program_pid(self.session.driver.pid)
        self.assertIsNotNone(pid, "the program's process")
        orders = os.path.join(self.data.program_data, "don-hang.csv")
        with open(orders, "w", encoding="utf-8") as file:
            file.write("Mã vận đơn,Mã đơn hàng,Tên sản phẩm,Số lượng\n"
                       "SPX001,DH1,Áo thun,2\nSPX001,DH1,Quần jean,1\nSPX002,DH3,Tất,3\n")
        keyboard = Keyboard(self.xvfb.display)
        self.addCleanup(keyboard.close)
        for run in range(1, TIMES + 1):
            started = time.monotonic()
            self.press("Chọn file Excel / CSV")
            chooser = harness.wait_until(lambda: keyboard.window("Chọn file đơn hàng"),
                                         what="the file chooser")
            keyboard.choose_file(chooser, "Chọn file đơn hàng", orders)
            self.wait_for_toast("Đã nạp 2 đơn và 3 dòng sản phẩm từ don-hang.csv.")
            self.close_toasts()
            print(f"import {run}: {time.monotonic() - started:.1f} s, "
                  f"program state {process_state(pid)}", flush=True)
            self.assertIsNotNone(process_state(pid), f"the program ended after import {run}")
        deadline = time.monotonic() + QUIET_SECONDS
        while time.monotonic() < deadline:
            self.assertIsNotNone(process_state(pid), "the program ended after the imports")
            time.sleep(1)
        # Still answering its page.
        self.assertEqual(self.session.execute("return 1 + 1;"), 2)
        print(f"program still running {QUIET_SECONDS} s after import {TIMES}", flush=True)


if __name__ == "__main__":
    RepeatedImport.binary = sys.argv[1]
    if len(sys.argv) > 2:
        TIMES = int(sys.argv[2])
    result = unittest.TextTestRunner(verbosity=2).run(RepeatedImport())
    sys.exit(0 if result.wasSuccessful() else 1)
