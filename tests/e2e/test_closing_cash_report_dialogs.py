"""The cash report dialogs through the real program on the sample restaurant, under Xvfb and xdotool:
with a cashier opened, the cashier report of today's first shift is printed from the cashier
operations menu onto the till's receipt printer, and the dialog is left by escape without leaving
the menu. With ORVANTO_SHOTS set, the screens are saved there."""
import shutil
import subprocess
import unittest

import test_closing_cashier_close as closing
import test_sales_screen as sales

CASHIER_TOOL = (690, 310)
FIRST_EMPLOYEE = (114, 89)
OPENING_BUTTON = (268, 144)
OPENING_OK = (185, 314)
CASHIER_REPORT_BUTTON = (268, 384)
REPORT_PRINT = (318, 309)


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS), "Xvfb, xdotool and xwd are needed")
class CashReportDialogs(closing.CashierClose):
    test_close_the_cashier_from_the_cashier_menu = None

    def test_cashier_report_printed_from_its_dialog(self):
        self.start()
        self.wait_for("home screen")
        self.press(CASHIER_TOOL, 'window show "Employees"')
        self.press(FIRST_EMPLOYEE, "main mode 5 for employee 1")
        self.wait_for('window show "Cashier operations"')
        self.press(OPENING_BUTTON, 'window show "Cashier Opening"')
        self.press(OPENING_OK, 'window close "Cashier Opening"')

        start = self.size("receipt.prn")
        # The report goes to the terminal's system printer, the till's.
        self.press(CASHIER_REPORT_BUTTON, 'window show "Cashier Report"')
        self.screenshot("cashier_report")
        subprocess.run(["xdotool", "mousemove", str(REPORT_PRINT[0]), str(REPORT_PRINT[1]), "click", "1"],
                       env=self.env, check=True, timeout=30)
        text = self.printed("receipt.prn", start, [r"CASHIER", r"Shift\s*:?\s*1"])
        if self.shots:
            with open(self.shots + "/cashier_report.txt", "w") as f:
                f.write(text)
        subprocess.run(["xdotool", "key", "Escape"], env=self.env, check=True, timeout=30)
        self.wait_for('window close "Cashier Report"')
        self.press(CASHIER_REPORT_BUTTON, 'window show "Cashier Report"')


if __name__ == "__main__":
    unittest.main()
