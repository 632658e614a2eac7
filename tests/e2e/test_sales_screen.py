"""The sales screen of the real program on the sample restaurant under an X display (Xvfb), driven
by xdotool as a waiter would: she opens the till, clocks in, picks a table, orders a burger with
an add-on and the set menu, sends the order to the kitchen, prints the bill and pays. The program's
log tells each step; the screens are saved."""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from program_site import BUILD, SETPRIV
from xvfb_server import start_xvfb

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MAKE_SITE = os.path.join(ROOT, "scripts", "make-site")
TOOLS = ("Xvfb", "xdotool", "xwd")
LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\n"

# Places on the 800 x 600 screen.
CASHIER_BUTTON = (690, 310)
SALES_BUTTON = (690, 175)
FIRST_EMPLOYEE = (114, 89)
OPENING_BUTTON = (268, 144)
OPENING_OK = (185, 314)
CLOCK_IN_BUTTON = (139, 144)
CLOCK_IN_FIRST = (130, 157)
CLOCK_IN_OK = (165, 294)
ERROR_CONTINUE = (475, 369)
TABLE_2 = (380, 85)
# The sales screen (71 by 56 cells on this screen).
FOOD = (269, 59)
MENUS = (629, 59)
BURGERS = (449, 119)
FIRST_PRODUCT = (100, 199)
EXTRAS = (603, 374)
EXTRA_BACON = (173, 139)
MENU_CHOICE = (180, 200)
MENU_OK = (505, 489)
LAYER_BUTTON = (369, 429)
SUBTOTAL = (614, 549)
PAY = (614, 449)
PAYMENT_PRINT = (459, 169)
FISCAL_OK = (219, 379)


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and xwd are needed")
class SalesScreen(unittest.TestCase):
    def setUp(self):
        self.parent = tempfile.mkdtemp(prefix="orvanto_sales_screen_")
        self.addCleanup(shutil.rmtree, self.parent, True)
        self.site = os.path.join(self.parent, "site")
        environment = dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD))
        made = subprocess.run([sys.executable, MAKE_SITE, self.site], env=environment, capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(os.path.join(self.site, "orvanto.ini"), "a") as f:
            f.write("DisableNet=1\r\n")
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write(LOG_INI)
        self.xvfb, number = start_xvfb("800x600x24")
        self.addCleanup(self.xvfb.wait)
        self.addCleanup(self.xvfb.terminate)
        self.env = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "VNCEXCLUSIVE")}
        self.env.update(DISPLAY=":%d" % number, GEOMETRY="800x600+0+0", MOUSEPORT="-1")
        self.shots = os.environ.get("ORVANTO_SHOTS", self.parent)

    def start(self):
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [os.path.join(self.site, "orvanto")]
        program = subprocess.Popen(command, cwd="/", env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.lines = queue.Queue()

        def read():
            for raw in program.stdout:
                self.lines.put(raw.decode(errors="replace").strip())

        threading.Thread(target=read, daemon=True).start()
        self.addCleanup(lambda: program.poll() is None and program.kill())
        self.addCleanup(program.stdout.close)
        self.addCleanup(program.wait)
        return program

    def next_line(self, timeout):
        try:
            return self.lines.get(timeout=max(timeout, 0.01))
        except queue.Empty:
            return None

    def wait_for(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            line = self.next_line(deadline - time.monotonic())
            if line is None:
                break
            seen.append(line)
            if text in line:
                return line
        raise AssertionError("no %r line; saw %r" % (text, seen[-12:]))

    def click(self, place):
        subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", "1"], env=self.env,
                       check=True, timeout=30)

    def press(self, place, then):
        self.click(place)
        return self.wait_for(then)

    def screenshot(self, name):
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, check=True, timeout=30)
        with open(os.path.join(self.shots, name + ".xwd"), "wb") as f:
            f.write(xwd.stdout)

    def test_a_waiter_orders_sends_to_the_kitchen_prints_the_bill_and_pays(self):
        self.start()
        self.wait_for("home screen")
        # A terminal without its network says so once.
        line = self.next_line(5)
        if line is not None and 'window show "Error Message"' in line:
            self.press(ERROR_CONTINUE, 'window close "Error Message"')

        self.press(CASHIER_BUTTON, 'window show "Employees"')
        self.press(FIRST_EMPLOYEE, "main mode 5 for employee 1")
        self.wait_for('window show "Cashier operations"')
        self.press(OPENING_BUTTON, 'window show "Cashier Openning"')
        self.press(OPENING_OK, 'window close "Cashier Openning"')
        # Everybody clocks in, the first of the list each time.
        for _ in range(3):
            self.press(CLOCK_IN_BUTTON, 'window show "Clock-in"')
            self.press(CLOCK_IN_FIRST, "component pressed")
            self.press(CLOCK_IN_OK, 'window close "Clock-in"')

        self.press(SALES_BUTTON, "main mode 3 for employee 1")
        self.wait_for('window show "Table selection"')
        self.press(TABLE_2, 'window show "Table 2 - Lucia"')
        self.screenshot("sales_screen")

        # A burger with bacon from the extras.
        self.press(FOOD, 'button "Food" pressed')
        self.press(BURGERS, 'button "Burgers" pressed')
        self.press(FIRST_PRODUCT, 'button "Classic\\burger" pressed')
        self.press(EXTRAS, 'window show "Extras"')
        self.press(EXTRA_BACON, 'window close "Extras"')
        # The set menu: one choice at each course.
        self.press(MENUS, 'button "Menus" pressed')
        self.press(FIRST_PRODUCT, 'window show "Menu of the day"')
        for _ in range(4):
            self.press(MENU_CHOICE, "pressed")
        self.wait_for('window close "Menu of the day"')
        self.screenshot("sales_screen_order")

        # The layer button sends the order and keeps the table open for the bill.
        self.press(LAYER_BUTTON, "code 174, state 1")
        table_file = os.path.join(self.site, "temp", "orvt0002.000")
        deadline = time.monotonic() + 30
        while not os.path.exists(table_file) and time.monotonic() < deadline:
            self.next_line(0.2)
        self.assertTrue(os.path.exists(table_file), "the table was not saved after the request")
        self.screenshot("sales_screen_requested")

        self.press(SUBTOTAL, "code 9, state 0")
        self.press(PAY, 'window show "Payment"')
        self.screenshot("sales_screen_payment")
        self.press(PAYMENT_PRINT, 'window show "Fiscal Data"')
        self.press(FISCAL_OK, 'window close "Payment"')


if __name__ == "__main__":
    unittest.main()
