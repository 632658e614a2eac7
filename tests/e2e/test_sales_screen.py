"""The whole way of a waiter through the real program on the sample restaurant, under an X display
(Xvfb) and driven by xdotool: she opens the till, clocks everybody in, picks a table, orders, sends
the order to the kitchen, prints the bill and takes the payment; twice, once with the set menu and a
burger with add-ons. The printers of the kitchen, the bar and the till write into files, which are
read here: each order ticket holds only its zone's lines, and the receipt its lines, total, tax,
payment, change and number. Every step waits for the program's log and fails with a time-out
naming what it waited for. With ORVANTO_SHOTS set, the screens are saved there."""
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from program_site import BUILD, SETPRIV
from screen_driver import ScreenDriver

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MAKE_SITE = os.path.join(ROOT, "scripts", "make-site")
TOOLS = ("Xvfb", "xdotool", "xwd")
LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\n"
# How long one step may take on a loaded machine; a step that goes well ends the wait at once.
TIMEOUT = 60
# The program's start, which a loaded machine slows most; a start that goes well ends the wait at once.
START_TIMEOUT = 120

# Places on the 800 x 600 screen.
CASHIER_TOOL = (690, 310)
SALES_TOOL = (690, 175)
ESCAPE_BAR = (765, 300)
FIRST_EMPLOYEE = (114, 89)
OPENING_BUTTON = (268, 144)
OPENING_OK = (185, 314)
CLOCK_IN_BUTTON = (139, 144)
CLOCK_IN_OK = (165, 294)
TABLES = {2: (380, 85), 3: (480, 85)}
# The sales screen: families, sub-families, products, the extras and the set menu's choices.
FAMILY = {"Drinks": (95, 59), "Food": (269, 59), "Menus": (629, 59)}
SUB_FAMILY = {"Beer": (449, 119), "Tapas": (95, 119), "Burgers": (449, 119)}
FIRST_PRODUCT = (100, 199)
EXTRAS = (603, 374)
EXTRA = {"Extra cheese": (75, 139), "Bacon": (173, 139)}
MENU_CHOICE = {1: (180, 200), 2: (450, 200)}
# The request button sends the order; the table stays open for the bill and the payment.
REQUEST_BUTTON = (289, 449)
BILL = (614, 549)
PAY = (614, 449)
# The payment dialog, its amount paid with the keyboard that opens beside it, and the fiscal data.
PAID_FIELD = (190, 247)
KEYS = {"0": (90, 510), "1": (60, 450), "2": (120, 450), "5": (120, 390), "\r": (300, 480)}
KEYBOARD_ESCAPE = (300, 330)
PRINT_BUTTON = (459, 169)
FISCAL_OK = (219, 379)


def money(amount):
    return r"\S*\s*%s" % re.escape(amount)


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and xwd are needed")
class SalesScreen(ScreenDriver, unittest.TestCase):
    # The restaurant the site gets (make-site's default, the sample, when None).
    source = None

    def setUp(self):
        self.parent = tempfile.mkdtemp(prefix="orvanto_sales_screen_")
        self.addCleanup(shutil.rmtree, self.parent, True)
        self.site = os.path.join(self.parent, "site")
        environment = dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD))
        # Printers on file ports: receipt.prn at the till, kitchen.prn and bar.prn for the orders.
        made = subprocess.run([sys.executable, MAKE_SITE, "--file-printers", self.site] +
                              ([self.source] if self.source else []), env=environment,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        # Settings go before the first section; sites of parallel tests must not meet.
        settings = os.path.join(self.site, "orvanto.ini")
        with open(settings, newline="") as f:
            text = f.read()
        with open(settings, "w", newline="") as f:
            f.write("DisableNet=1\r\n" + text)
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write(LOG_INI)
        self.start_screen()
        self.shots = os.environ.get("ORVANTO_SHOTS")
        self.seen = []
        if self.shots:
            for name in ("kitchen.prn", "bar.prn", "receipt.prn"):
                self.addCleanup(lambda n=name: os.path.exists(os.path.join(self.site, n)) and
                                shutil.copy(os.path.join(self.site, n), self.shots))

    def start(self):
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [os.path.join(self.site, "orvanto")]
        program = subprocess.Popen(command, cwd="/", env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        # A queue of this program's own: what an ended one still had in its pipe is not taken for its lines.
        lines = self.lines = queue.Queue()
        self.program = program

        def read():
            for raw in program.stdout:
                lines.put(raw.decode(errors="replace").strip())

        threading.Thread(target=read, daemon=True).start()
        # Cleanups run last first: the program is killed, then waited for.
        self.addCleanup(program.wait)
        self.addCleanup(program.stdout.close)
        self.addCleanup(lambda: program.poll() is None and program.kill())

    def fail_waiting(self, what, timeout=TIMEOUT):
        self.screenshot("failed")
        self.fail("timed out after %d s waiting for %s; last log lines: %r" % (timeout, what, self.seen[-12:]))

    def wait_for(self, text, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                self.fail_waiting("log line %r" % text, timeout)
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            self.seen.append(line)
            if text in line:
                return line

    def printed(self, name, start, wanted):
        """The text printed into name after offset start, once it holds every wanted pattern."""
        path = os.path.join(self.site, name)
        deadline = time.monotonic() + TIMEOUT
        while True:
            text = ""
            if os.path.exists(path):
                with open(path, "rb") as f:
                    f.seek(start)
                    text = f.read().decode("latin-1").replace("\r", "")
            if all(re.search(pattern, text) for pattern in wanted):
                return text
            if time.monotonic() > deadline:
                missing = [p for p in wanted if not re.search(p, text)]
                self.fail("timed out after %d s waiting for %s to print %r; it holds %r" %
                          (TIMEOUT, name, missing, text))
            time.sleep(0.1)

    def size(self, name):
        path = os.path.join(self.site, name)
        return os.path.getsize(path) if os.path.exists(path) else 0

    def press(self, place, then):
        subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", "1"], env=self.env,
                       check=True, timeout=30)
        return self.wait_for(then)

    def screenshot(self, name):
        if not self.shots:
            return
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, timeout=30)
        with open(os.path.join(self.shots, name + ".xwd"), "wb") as f:
            f.write(xwd.stdout)

    def open_the_day(self):
        self.wait_for("home screen", START_TIMEOUT)
        self.open_the_till()

    def open_the_till(self):
        """From the home screen: the cashier opens the till and everybody clocks in."""
        self.press(CASHIER_TOOL, 'window show "Employees"')
        self.press(FIRST_EMPLOYEE, "main mode 5 for employee 1")
        self.wait_for('window show "Cashier operations"')
        self.press(OPENING_BUTTON, 'window show "Cashier Opening"')
        self.press(OPENING_OK, 'window close "Cashier Opening"')
        # Everybody clocks in, the first of the list each time.
        for _ in range(3):
            self.press(CLOCK_IN_BUTTON, 'window show "Clock-in"')
            self.press(CLOCK_IN_OK, 'window close "Clock-in"')
        self.press(SALES_TOOL, "main mode 3 for employee 1")

    def take_order(self, table, order):
        self.wait_for('window show "Table selection"')
        self.press(TABLES[table], 'window show "Table %d - Lucia"' % table)
        for family, sub_family, extras in order:
            self.press(FAMILY[family], 'button "%s" pressed' % family)
            if sub_family:
                self.press(SUB_FAMILY[sub_family], 'button "%s" pressed' % sub_family)
                self.press(FIRST_PRODUCT, "pressed: code 11,")
            else:
                # The set menu: one choice at each of its four courses.
                self.press(FIRST_PRODUCT, 'window show "Menu of the day"')
                for choice in extras:
                    self.press(MENU_CHOICE[choice], "pressed")
                self.wait_for('window close "Menu of the day"')
                continue
            for extra in extras:
                self.press(EXTRAS, 'window show "Extras"')
                self.press(EXTRA[extra], 'window close "Extras"')
        self.screenshot("table_%d_order" % table)

    def send_bill_and_pay(self, table, total, paid, change_mind=False):
        """Sends the order, prints the bill of that total and pays the amount paid in cash with a
        printed receipt. Returns the order tickets of the kitchen and the bar, and the receipt."""
        kitchen, bar, till = self.size("kitchen.prn"), self.size("bar.prn"), self.size("receipt.prn")
        self.press(REQUEST_BUTTON, "code 8, state 0")
        ticket = self.printed("kitchen.prn", kitchen, [r"Table %d\n[^\f]*\f" % table])
        drinks = self.printed("bar.prn", bar, [r"Table %d\n[^\f]*\f" % table])
        self.screenshot("table_%d_sent" % table)
        self.press(BILL, "code 9, state 0")
        self.printed("receipt.prn", till, [r"Bill\s+001/\d+\n(?:.*\n)?Table %d(?:  Persons \d+)?\n" % table, r"TOTAL\s+%s\n" % money(total),
                                           r"not an invoice[^\f]*\f"])
        till = self.size("receipt.prn")
        self.press(PAY, 'window show "Payment"')
        if change_mind:
            # Escape on the keyboard leaves the field as it was, and the payment dialog open.
            self.press(PAID_FIELD, 'window show "Keyboard"')
            self.press(KEYBOARD_ESCAPE, 'window close "Keyboard"')
        self.press(PAID_FIELD, 'window show "Keyboard"')
        for key in paid + "\r":
            self.press(KEYS[key], "pressed")
        self.wait_for('textbox "Paid" edited')
        self.screenshot("table_%d_payment" % table)
        self.press(PRINT_BUTTON, 'window show "Fiscal Data"')
        self.press(FISCAL_OK, 'window close "Payment"')
        receipt = self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        self.screenshot("table_%d_paid" % table)
        return ticket, drinks, receipt

    def assert_receipt(self, receipt, table, number, lines, total, base, tax, change):
        """The receipt's number, lines, total, tax, the cash taken for the total and the change."""
        for pattern in [r"Simple Invoice 001/%d\n" % number, r"TOTAL\s+%s\n" % money(total),
                        r"10\.00\s+%s\s+%s\s+%s\n" % (money(base), money(tax), money(total)),
                        r"Cash\s+%s\n" % money(total), r"Change\s+%s\n" % money(change),
                        r"Served by Lucia Ferrer Soler  Table %d\n" % table] + lines:
            self.assertRegex(receipt, pattern)
        # A site whose documents are not certified does not say that they are, and a sale that took
        # no earlier orders names none.
        self.assertNotRegex(receipt, r"certified|Certificate|Orders:")

    def test_two_tables_ordered_sent_billed_and_paid(self):
        self.start()
        self.open_the_day()

        # Patatas bravas for the kitchen and a beer from the bar; 10.00 paid for 7.50.
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        ticket, drinks, receipt = self.send_bill_and_pay(2, "7.50", "10", change_mind=True)
        self.assertRegex(ticket, r"1 Patatas bravas *\n")
        self.assertNotRegex(ticket, r"Draught")
        self.assertRegex(drinks, r"1 Draught beer, small *\n")
        self.assertNotRegex(drinks, r"Patatas")
        lines = [r"1 Bravas\s+%s\s+%s\n" % (money("5.50"), money("5.50")),
                 r"1 Draught small\s+%s\s+%s\n" % (money("2.00"), money("2.00"))]
        self.assert_receipt(receipt, 2, 1, lines, "7.50", "6.82", "0.68", "2.50")

        # Leaving the paid table goes back to the home screen; the next table is chosen from there.
        self.press(ESCAPE_BAR, "escape bar pressed")
        self.press(SALES_TOOL, "main mode 3 for employee 1")
        # The set menu (bravas, sea bass for 2.50 more, crema catalana, water) and a burger with bacon and
        # cheese: 30.50.
        self.take_order(3, [("Menus", None, [1, 2, 2, 1]), ("Food", "Burgers", ["Bacon", "Extra cheese"])])
        ticket, drinks, receipt = self.send_bill_and_pay(3, "30.50", "50")
        for pattern in [r"1 Classic burger *\n", r"1 Bacon *\n", r"1 Extra cheese *\n", r"Patatas bravas",
                        r"Grilled sea bass", r"Crema catalana"]:
            self.assertRegex(ticket, pattern)
        self.assertNotRegex(ticket, r"(?i)water|menu")
        self.assertRegex(drinks, r"1 Still water 50 cl *\n")
        self.assertNotRegex(drinks, r"(?i)burger|bacon|cheese|bravas|sea bass|crema|menu")
        # Each line carries its courses and add-ons, which print as texts under it, so that the lines
        # add up to the total: the menu at its 17.00, the burger at 11.00 with 2.50 of add-ons.
        lines = [r"1 Menu of day\s+%s\s+%s\n" % (money("17.00"), money("17.00")),
                 r"\n +Bravas +\n +Sea bass +\n +Crema catalan +\n +Water +\n",
                 r"1 Classic\s+%s\s+%s\n" % (money("13.50"), money("13.50")),
                 r"\n +\+ bacon +\n +\+ cheese +\n"]
        self.assert_receipt(receipt, 3, 2, lines, "30.50", "27.73", "2.77", "19.50")


if __name__ == "__main__":
    unittest.main()
