"""The cashier close through the real program on the sample restaurant, under Xvfb and xdotool: the
cashier is opened, then closed from the cashier operations menu after the confirmation; a second
close finds no open cashier; opened again, its shift is handed over to the next. With ORVANTO_SHOTS set, the
screens are saved there."""
import queue
import shutil
import subprocess
import time
import unittest

import test_sales_screen as sales

CASHIER_TOOL = (690, 310)
FIRST_EMPLOYEE = (114, 89)
OPENING_BUTTON = (268, 144)
OPENING_OK = (185, 314)
CLOSE_CASHIER_BUTTON = (268, 264)
CLOSE_OK = (185, 294)
SHIFT_BUTTON = (138, 489)
ERROR_CONTINUE = (474, 369)


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS), "Xvfb, xdotool and xwd are needed")
class CashierClose(sales.SalesScreen):
    # The site, the display and the steps are the sales screen's; its own walk is not run here.
    test_two_tables_ordered_sent_billed_and_paid = None

    def key(self, name, then):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=30)
        return self.wait_for(then)

    def press_until(self, place, then):
        """Presses again until then is logged: a box takes no Continue in its first moments."""
        deadline = time.monotonic() + sales.TIMEOUT
        while time.monotonic() < deadline:
            subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", "1"], env=self.env,
                           check=True, timeout=30)
            try:
                while True:
                    line = self.lines.get(timeout=0.5)
                    self.seen.append(line)
                    if then in line:
                        return line
            except queue.Empty:
                pass
        self.fail_waiting("log line %r" % then)

    def test_close_the_cashier_from_the_cashier_menu(self):
        self.start()
        self.wait_for("home screen")
        self.press(CASHIER_TOOL, 'window show "Employees"')
        self.press(FIRST_EMPLOYEE, "main mode 5 for employee 1")
        self.wait_for('window show "Cashier operations"')
        self.press(OPENING_BUTTON, 'window show "Cashier Opening"')
        self.press(OPENING_OK, 'window close "Cashier Opening"')
        self.screenshot("menu")

        self.press(CLOSE_CASHIER_BUTTON, 'window show "Closing of Cashier"')
        self.screenshot("closing")
        self.press(CLOSE_OK, 'window show "Confirmation"')
        self.screenshot("confirm")
        self.key("Return", 'window close "Closing of Cashier"')

        self.press(CLOSE_CASHIER_BUTTON, 'window show "Error Message"')
        self.screenshot("no_open_cashier")
        self.press_until(ERROR_CONTINUE, 'window close "Error Message"')
        self.press(OPENING_BUTTON, 'window show "Cashier Opening"')
        self.press(OPENING_OK, 'window close "Cashier Opening"')

        # The shift is handed over with no question; the next transfer offers the shift after it.
        self.press(SHIFT_BUTTON, 'window show "Transfer of Shift"')
        self.screenshot("transfer")
        self.press(CLOSE_OK, 'window close "Transfer of Shift"')
        self.press(SHIFT_BUTTON, 'window show "Transfer of Shift"')
        self.screenshot("transfer_again")


if __name__ == "__main__":
    unittest.main()
