"""The open-tables list through the real program on the sample restaurant, under Xvfb and xdotool:
with a beer ordered and sent at table 2, the open-tables screen of the table map prints the waiter's
tables onto the system printer of the till: the table, its time open and its total, then the
total of all. With ORVANTO_SHOTS set, the screens are saved there."""
import os
import re
import shutil
import unittest

import test_sales_screen as sales

TABLES_TOOL = (690, 40)
OPEN_TABLES = (569, 549)
PRINT_BUTTON = (329, 129)


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS), "Xvfb, xdotool and xwd are needed")
class OpenTablesList(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def test_the_open_tables_screen_prints_the_waiters_tables(self):
        # The lists of terminal 1 go to its receipt printer.
        with open(os.path.join(self.site, "config", "orvtsc01.000"), "a", newline="") as f:
            f.write("%6d%-6s%-20s%2d\r\n" % (1, "IMPSIS", "", 1))
        self.start()
        self.open_the_day()
        self.take_order(2, [("Drinks", "Beer", [])])
        bar = self.size("bar.prn")
        self.press(sales.REQUEST_BUTTON, "code 8, state 0")
        self.printed("bar.prn", bar, [r"Table 2\n[^\f]*\f"])
        self.press(sales.ESCAPE_BAR, "escape bar pressed")

        self.press(TABLES_TOOL, "main mode 1 for employee 1")
        self.press(OPEN_TABLES, 'button "Open\\Tables" pressed')
        self.wait_for('window show "Tables"')
        self.screenshot("open_tables")
        start = self.size("receipt.prn")
        self.press(PRINT_BUTTON, 'button "Print" pressed')
        text = self.printed("receipt.prn", start, [r"TOTAL\s+\S*\s*2\.00\n"])
        if self.shots:
            with open(os.path.join(self.shots, "open_tables.txt"), "w") as f:
                f.write(text)
        self.assertIn("Tables of Lucia", text)
        self.assertIn("Tbl  Employee      Time            Value\n", text)
        rows = [line for line in text.splitlines() if re.match(r"Table 2 ", line)]
        self.assertEqual(len(rows), 1, text)
        self.assertRegex(rows[0], r"^Table 2 {17}00:0\d\s+\S*\s*2\.00$")


if __name__ == "__main__":
    unittest.main()
