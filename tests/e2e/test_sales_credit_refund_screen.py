"""A refund at the till through the real program, under Xvfb and xdotool, on the sample restaurant with one
more area, "Refunds", whose table 3 takes returns and always asks for the purchase document: a table of the
dining room is sold and paid, then a returned beer entered at the refund table is credited from the
"Select Purchase Document" choice, where the day's document offers its lines and the credit note window
opens with the beer on it. The credit note is stored negated for the beer alone, and the refund's lines
are not ordered again. With ORVANTO_SHOTS set, the screens are saved there."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import test_closing_cashier_close as closing
import test_sales_screen as sales
from program_site import BUILD
from test_registers_screen import SITE_DATA, dump

LOCAL_LIST_DOWN = (120, 330)
FIRST_TABLE = (280, 85)
PURCHASE_OK = (449, 404)
CREDIT_OK = (399, 374)

HEADER = {"process": 0, "doc_type": 10, "total": 12}
DETAIL = {"process": 0, "description": 6, "qnt": 7}
CREDIT_NOTE = 17


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS) and os.path.exists(SITE_DATA),
                     "Xvfb, xdotool, xwd and the site data tool are needed")
class RefundScreen(closing.CashierClose):
    test_close_the_cashier_from_the_cashier_menu = None

    def setUp(self):
        super().setUp()
        # The sample restaurant again, with table 3 moved to a refund area that always asks.
        source = tempfile.mkdtemp(prefix="orvanto_refund_source_")
        self.addCleanup(shutil.rmtree, source, True)
        shutil.rmtree(source)
        shutil.copytree(os.path.join(sales.ROOT, "demo"), source)
        locals_file = os.path.join(source, "locals.table")
        with open(locals_file) as f:
            text = f.read()
        dining = "1 | Dining room | 1:24   | 1 | 1 | 0"
        self.assertIn(dining, text)
        with open(locals_file, "w") as f:
            f.write(text.replace(dining, "1 | Dining room | 1:2,4:24 | 1 | 1 | 0\n4 | Refunds | 3:3 | 1 | 1 | 8"))
        with open(os.path.join(source, "localsetting.table"), "w") as f:
            f.write("table localsetting\nfields local_code:I | conf_id:I | value:I\n4 | 47 | 1\n")
        shutil.rmtree(self.site)
        environment = dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD))
        made = subprocess.run([sys.executable, sales.MAKE_SITE, "--file-printers", self.site, source],
                              env=environment, capture_output=True, text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        # The settings the sales screen's site takes.
        settings = os.path.join(self.site, "orvanto.ini")
        with open(settings, newline="") as f:
            text = f.read()
        with open(settings, "w", newline="") as f:
            f.write("DisableNet=1\r\n" + text)
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write(sales.LOG_INI)

    def test_a_returned_beer_is_credited_from_its_purchase_document(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.send_bill_and_pay(2, "7.50", "10")
        self.press(sales.ESCAPE_BAR, 'window show "Table selection"')
        # The area list moves down a row at each press in its lower half: to "Refunds", the last.
        for _ in range(3):
            self.press(LOCAL_LIST_DOWN, "component pressed")
        self.press(FIRST_TABLE, 'window show "3 - Lucia - (Refund)"')
        self.press(sales.FAMILY["Drinks"], 'button "Drinks" pressed')
        self.press(sales.SUB_FAMILY["Beer"], 'button "Beer" pressed')
        self.press(sales.FIRST_PRODUCT, "pressed: code 11,")
        bar = self.size("bar.prn")

        self.press(sales.REQUEST_BUTTON, 'window show "Select Purchase Document"')
        self.screenshot("purchase_document")
        self.press(PURCHASE_OK, 'window show "Credit Note"')
        self.screenshot("refund_credit_note")
        self.press(CREDIT_OK, 'window show "Confirmation"')
        self.key("Escape", 'window close "Confirmation"')
        seen = len(self.seen)
        # The screen is free at once: no box tells that the refund table cannot be closed.
        self.press(sales.FAMILY["Drinks"], 'button "Drinks" pressed')
        self.assertFalse([line for line in self.seen[seen:] if 'window show' in line], self.seen[seen:])
        self.screenshot("refunded")

        sale = dump(self.site, "fdocheader")[0]
        note = self.stored(lambda: next((row for row in dump(self.site, "fdocheader")
                                         if row[HEADER["process"]] != sale[HEADER["process"]]), None))
        self.assertEqual(int(note[HEADER["doc_type"]]), CREDIT_NOTE)
        self.assertAlmostEqual(float(note[HEADER["total"]]), -2.00, places=2)
        lines = [row for row in dump(self.site, "fdocdetail") if row[DETAIL["process"]] == note[HEADER["process"]]]
        self.assertEqual([(row[DETAIL["description"]], float(row[DETAIL["qnt"]])) for row in lines], [("Draught small", -1.0)])
        self.assertEqual(self.size("bar.prn"), bar, "the returned beer is not ordered again")

    def stored(self, read):
        deadline = time.monotonic() + sales.TIMEOUT
        while not (found := read()):
            if time.monotonic() > deadline:
                self.fail("timed out after %d s waiting for the stored credit note" % sales.TIMEOUT)
            time.sleep(0.1)
        return found


if __name__ == "__main__":
    unittest.main()
