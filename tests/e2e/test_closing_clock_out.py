"""The clock-out through the real program on the sample restaurant, under Xvfb and xdotool: the
cashier is opened and the first employee clocked in; the clock-out dialog offers him, asks for the
confirmation, says he has clocked out and prints the slip on the till's printer. A second clock-out
finds nobody left to clock out. With ORVANTO_SHOTS set, the screens are saved there."""
import shutil
import subprocess
import unittest

import test_sales_screen as sales

CASHIER_TOOL = (690, 310)
FIRST_EMPLOYEE = (114, 89)
OPENING_BUTTON = (268, 144)
OPENING_OK = (185, 314)
CLOCK_IN_BUTTON = (139, 144)
CLOCK_IN_OK = (165, 294)
CLOCK_OUT_BUTTON = (138, 264)
CLOCK_OUT_OK = (158, 314)


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS), "Xvfb, xdotool and xwd are needed")
class ClockOut(sales.SalesScreen):
    # The site, the display and the steps are the sales screen's; its own walk is not run here.
    test_two_tables_ordered_sent_billed_and_paid = None

    def key(self, name, then):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=30)
        return self.wait_for(then)

    def test_clock_out_from_the_cashier_menu(self):
        self.start()
        self.wait_for("home screen")
        self.press(CASHIER_TOOL, 'window show "Employees"')
        self.press(FIRST_EMPLOYEE, "main mode 5 for employee 1")
        self.wait_for('window show "Cashier operations"')
        self.screenshot("menu")
        self.press(OPENING_BUTTON, 'window show "Cashier Opening"')
        self.press(OPENING_OK, 'window close "Cashier Opening"')
        self.press(CLOCK_IN_BUTTON, 'window show "Clock-in"')
        self.press(CLOCK_IN_OK, 'window close "Clock-in"')
        start = self.size("receipt.prn")

        self.press(CLOCK_OUT_BUTTON, 'window show "Clock-Out"')
        self.screenshot("clock_out")
        self.press(CLOCK_OUT_OK, 'window close "Clock-Out"')
        self.wait_for('window show "Confirmation"')
        self.screenshot("confirm")
        self.key("Return", 'window close "Confirmation"')
        self.wait_for('window show "Warning"')
        self.screenshot("clocked_out")
        self.key("Return", 'window close "Warning"')
        self.printed("receipt.prn", start, [r"CLOCK-OUT", r"Clock-in n\.1 cashier 1"])

        self.press(CLOCK_OUT_BUTTON, 'window show "Error Message"')
        self.screenshot("nobody")


if __name__ == "__main__":
    unittest.main()
