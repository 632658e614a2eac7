"""The daily report's dialog through the real program on the sample restaurant, under Xvfb and
xdotool: a day with one sale (made by build/tools/sale_terminal on the site's files: two beers, one of
them 10% off, and a burger given away) is reported from the cashier operations menu with every
family, the area totals, the discounts and the sales per hour onto the till's receipt printer; the
dialog, opened again, remembers those choices and prints the same blocks. With ORVANTO_SHOTS set, the
screens and the printed reports are saved there."""
import os
import shutil
import subprocess
import unittest

import test_closing_cashier_close as closing
import test_sales_screen as sales
from net_site import free_network
from test_sales_registration_terminals import SaleTerminal

DAY_REPORT_BUTTON = (529, 384)
DIFFERENTIATE = (380, 107)
AREAS = (380, 167)
DISCOUNTS = (294, 215)
SALES_PER_HOUR = (294, 275)
REPORT_PRINT = (320, 339)

# Draught small 2.00 x 2, a Pint 3.80 less 10%, the Classic burger 11.00 given away.
SALE = "sale 5 1 1 10301x2 10302/d10 20301/o"
WANTED = [r"PRE-REPORT", r"OF DAY", r"Draught small\s+\S*\s*4\.00", r"TOTAL NET TOTALS\s+\S*\s*7\.42",
          r"RESULTS BY AREA", r"TOTAL DISCOUNT TOTALS\s+\S*\s*0\.38", r"TOTAL OFFER TOTALS\s+\S*\s*11\.00",
          r"SALES PER HOUR\n\d\d\s+\S*\s*7\.42 #{24}\n"]


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS), "Xvfb, xdotool and xwd are needed")
class DailyReportDialog(closing.CashierClose):
    test_close_the_cashier_from_the_cashier_menu = None

    def sell_one_table(self):
        terminal = SaleTerminal(1, free_network(), self.site)
        try:
            for line, answer in (("open 1 1", "opened"), ("clockin 1 1", "clocked in")):
                self.assertEqual(terminal.ask(line, answer), answer)
            terminal.send(SALE)
            terminal.wait_for("sold", 20, start=True)
        finally:
            terminal.stop()

    def click(self, place):
        subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", "1"], env=self.env,
                       check=True, timeout=30)

    def open_dialog(self):
        self.press(DAY_REPORT_BUTTON, 'window show "Daily Report"')

    def print_report(self, name):
        start = self.size("receipt.prn")
        self.click(REPORT_PRINT)
        self.wait_for('button "Print" pressed')
        text = self.printed("receipt.prn", start, WANTED)
        if self.shots:
            with open(os.path.join(self.shots, name + ".txt"), "w") as f:
                f.write(text)
        return text

    def test_daily_report_printed_from_its_dialog_with_the_choices_remembered(self):
        self.sell_one_table()
        self.start()
        self.wait_for("home screen")
        self.press(sales.CASHIER_TOOL, 'window show "Employees"')
        self.press(sales.FIRST_EMPLOYEE, "main mode 5 for employee 1")
        self.wait_for('window show "Cashier operations"')

        self.open_dialog()
        # "All" is the fourth family choice, "Totals Only" the second area choice.
        self.press(DIFFERENTIATE, "component pressed")
        for _ in range(3):
            self.key("Down", "component pressed")
        self.press(AREAS, "component pressed")
        self.key("Down", "component pressed")
        self.press(DISCOUNTS, "component pressed")
        self.press(SALES_PER_HOUR, "component pressed")
        self.screenshot("daily_report")
        first = self.print_report("daily_report")
        self.assertRegex(first, r"\n  2 Draught small ")  # the articles under their families

        self.key("Escape", 'window close "Daily Report"')
        self.open_dialog()
        self.screenshot("daily_report_again")
        again = self.print_report("daily_report_again")
        self.assertRegex(again, r"\n  2 Draught small ")


if __name__ == "__main__":
    unittest.main()
