"""The kitchen's order monitor on the real program: an order sent from a table opens the monitor's
window with the order as a box, the request file is well-formed XML, Delete bumps the box (an
"END PRODUCTION" ticket prints on the printer the monitor notifies) and Insert brings it back."""
import os
import re
import subprocess
import time
import unittest

import test_sales_screen as sales
from program_site import FAKETIME_LIBRARY, faked_clock

MONITOR = """[01010002]
DEV_ID=0x01010004
NAME=Kitchen monitor
POSTO=1
ABREAUTO=0
NORMAL=150
MEDIO=240
GRAVE=300
COLS=3
FONTSIZE=1
MARKPROD=1
NOTIFYPRODPRINTER=3
NOTIFYDOCTYPE=1
UPDATEQT=1
"""


class OrderMonitor(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        super().setUp()
        # The kitchen printer becomes an order monitor with the same number.
        path = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(path, newline="") as f:
            text = f.read()
        text = re.sub(r"0106030002=0101010002\r?\n", "", text)
        text = re.sub(r"\[01010002\]\r?\n(?:[^\[].*\r?\n)*", MONITOR.replace("\n", "\r\n"), text)
        with open(path, "w", newline="") as f:
            f.write(text)

    def request_file(self, name="reqmonitor1.000"):
        return os.path.join(self.site, "temp", name)

    def wait_file(self, wanted, name="reqmonitor1.000"):
        deadline = time.monotonic() + sales.TIMEOUT
        while time.monotonic() < deadline:
            if os.path.exists(self.request_file(name)):
                with open(self.request_file(name), "rb") as f:
                    data = f.read()
                if wanted(data):
                    return data
            time.sleep(0.1)
        self.fail("the request file %s never held what was wanted" % name)

    def key(self, name):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=30)

    def test_order_reaches_the_monitor_and_is_bumped_and_restored(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", [])])
        bar = self.size("bar.prn")
        self.press(sales.REQUEST_BUTTON, "code 8, state 0")
        data = self.wait_file(lambda d: d.count(b"<reqdoc>") == 1)
        self.wait_for('window show ""')
        checked = subprocess.run(["xmllint", "--noout", self.request_file()], capture_output=True, timeout=30)
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assertIn(b"<accumulator>2</accumulator>", data)
        self.screenshot("monitor_order")
        self.key("Delete")
        self.wait_file(lambda d: b"<reqdoc>" not in d)
        # Laid out as the requests of document type NOTIFYDOCTYPE: their header, then the title and
        # the lines.
        ticket = self.printed("bar.prn", bar, [r"Table 2\n[^\f]*END PRODUCTION[^\f]*Patatas bravas"])
        self.assertRegex(ticket, r"Request \d+")
        self.screenshot("monitor_bumped")
        self.key("Insert")
        self.wait_file(lambda d: d.count(b"<reqdoc>") == 1)
        self.screenshot("monitor_restored")

    def test_two_monitors_of_one_terminal_keep_their_own_requests(self):
        # The bar printer becomes a second monitor of the same terminal.
        path = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(path, newline="") as f:
            text = f.read()
        text = re.sub(r"0106030003=0101010003\r?\n", "", text)
        bar = MONITOR.replace("[01010002]", "[01010003]").replace("Kitchen monitor", "Bar monitor")
        text = re.sub(r"\[01010003\]\r?\n(?:[^\[].*\r?\n)*", bar.replace("\n", "\r\n"), text)
        with open(path, "w", newline="") as f:
            f.write(text)
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.press(sales.REQUEST_BUTTON, "code 8, state 0")
        # The first monitor of the terminal keeps the terminal's file, the second one its own.
        kitchen = self.wait_file(lambda d: d.count(b"<reqdoc>") == 1)
        bar = self.wait_file(lambda d: d.count(b"<reqdoc>") == 1, name="reqmonitor1_3.000")
        tapas, beer = b"<product_code>20101</product_code>", b"<product_code>10301</product_code>"
        self.assertEqual((tapas in kitchen, beer in kitchen), (True, False))
        self.assertEqual((tapas in bar, beer in bar), (False, True))
        self.screenshot("two_monitors")

    @unittest.skipUnless(os.path.exists(FAKETIME_LIBRARY), "libfaketime is needed")
    def test_a_box_ages_through_its_states_and_survives_a_restart(self):
        # The clock runs 30 times as fast: 150, 240 and 300 s pass in seconds.
        self.env.update(faked_clock(FAKETIME="+0 x30"))
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", [])])
        self.press(sales.REQUEST_BUTTON, "code 8, state 0")
        for state in (0, 1, 2, 3):
            self.wait_file(lambda d, s=state: b"<state>%d</state>" % s in d)
        self.screenshot("monitor_serious")
        self.program.kill()
        self.program.wait()
        # Opened at start-up this time, so that the window shows what the monitor took back.
        path = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(path, newline="") as f:
            text = f.read()
        with open(path, "w", newline="") as f:
            f.write(text.replace("ABREAUTO=0", "ABREAUTO=1"))
        # The clock goes on from where the fast one had got to, not from the real time again.
        self.env.update(faked_clock(FAKETIME="+900"))
        self.start()
        self.wait_for("Startup complete")
        # The monitor takes its requests back from its file and shows them again.
        self.wait_for('window show ""')
        self.screenshot("monitor_after_restart")
        data = self.wait_file(lambda d: d.count(b"<reqdoc>") == 1)
        self.assertIn(b"<state>3</state>", data)
        self.assertIn(b"<accumulator>2</accumulator>", data)


if __name__ == "__main__":
    unittest.main()
