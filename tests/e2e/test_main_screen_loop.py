"""The real program on the sample restaurant under an X display (Xvfb), driven by xdotool as a waiter
would: from the home screen Carmen opens the cashier operations, identifies herself, opens the till,
clocks in and reaches the table map. The program's log tells each step; the screen is saved."""
import os
import shutil
import subprocess
import unittest

from screen_driver import ScreenDriver

TOOLS = ("Xvfb", "xdotool", "xwd")

# Places on the 800 x 600 screen: the toolbar's buttons, and the buttons of the windows this walk
# opens where the toolkit puts them.
TABLES_BUTTON = (690, 40)
CASHIER_BUTTON = (690, 310)
CARMEN = (434, 89)                    # the third name button of the chooser
OPENING_BUTTON = (268, 144)           # "Cashier" of the openings
CLOCK_IN_BUTTON = (139, 144)          # "Clock-in" of the openings
OPENING_OK = (185, 314)
CLOCK_IN_OK = (165, 294)
FIRST_TABLE = (70, 60)


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and xwd are needed")
class MainScreenLoop(ScreenDriver, unittest.TestCase):
    def setUp(self):
        self.make_sample_site("orvanto_main_loop_")
        self.start_screen()
        self.shots = os.environ.get("ORVANTO_SHOTS", self.parent)

    def start(self):
        return self.launch(os.path.join(self.site, "orvanto"))

    def screenshot(self, name):
        return self.save_screen(self.shots, name)

    def record(self, table, employee):
        """The line of the employee in a table file of files/data, or None."""
        with open(os.path.join(self.site, "files", "data", table), encoding="latin-1") as f:
            for line in f:
                if int(line[:6]) == employee:
                    return line
        return None

    def test_a_waiter_opens_the_till_clocks_in_and_reaches_the_table_map(self):
        program = self.start()
        self.wait_for("Startup complete")
        self.wait_for("home screen")
        self.screenshot("home")

        # Without anybody identified the cashier button asks who is working.
        self.press(CASHIER_BUTTON, 'window show "Employees"')
        self.press(CARMEN, "main mode 5 for employee 3")
        self.wait_for('window show "Cashier operations"')
        self.screenshot("cashier_operations")

        self.press(OPENING_BUTTON, 'window show "Cashier Opening"')
        self.press(OPENING_OK, 'window close "Cashier Opening"')
        # The list of who may clock in starts at the first name, hers.
        self.press(CLOCK_IN_BUTTON, 'window show "Clock-in"')
        self.press(CLOCK_IN_OK, 'window close "Clock-in"')
        session = self.record("orvtses.000", 3)
        self.assertIsNotNone(session, "no clock-in record of Carmen")
        self.assertEqual(int(session[27:29]), 1, session)  # her first clock-in of the day

        # The tables button switches modes without a new identification.
        self.press(TABLES_BUTTON, "main mode 1 for employee 3")
        self.wait_for('window show "Tables"')
        self.screenshot("table_map")
        self.press(FIRST_TABLE, 'window show "Table 1"')
        subprocess.run(["xdotool", "key", "Escape"], env=self.env, check=True, timeout=30)
        self.wait_for('window close "Table 1"')

        # Escape on the map logs out: the home screen again, and nobody at work.
        subprocess.run(["xdotool", "key", "Escape"], env=self.env, check=True, timeout=30)
        self.wait_for('window close "Tables"')
        self.wait_for("home screen")

        # Holding Ctrl, Alt and Escape ends the program in order.
        subprocess.run(["xdotool", "keydown", "ctrl", "keydown", "alt", "keydown", "Escape"], env=self.env,
                       check=True, timeout=30)
        try:
            self.wait_for("Program end")
        finally:
            subprocess.run(["xdotool", "keyup", "Escape", "keyup", "alt", "keyup", "ctrl"], env=self.env,
                           timeout=30)
        self.assertEqual(program.wait(timeout=30), 1)


if __name__ == "__main__":
    unittest.main()
