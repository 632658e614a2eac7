"""Orders taken by keyboard alone on the real program, under an X display (Xvfb) and driven by xdotool
keys: the sample restaurant's terminal gets a programmable keyboard (the function keys below and
order codes for its products). A waiter keys a table, quantities and products, sends the order (the
bar's printer gets its ticket), prints the bill and pays; leaving with keyed lines is refused; part
of a table is paid and the rest stays open; and a partial payment that the till refuses leaves the
whole table as it was. The printers write into files and the registered documents are read from the
site's day tables. With ORVANTO_SHOTS set, the screens are saved there."""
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
DEMO = os.path.join(ROOT, "demo")
TOOLS = ("Xvfb", "xdotool", "xwd")
LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\n"
TIMEOUT = 20

# The keys of terminal 1 (key code, as the program numbers the keys of the main block) and their
# functions: table, employee, product, quantity, delete, send, bill, pay, cancel, partial payment,
# guests, discount, registers.
KEYS = {"t": (20, 1), "e": (18, 2), "p": (25, 3), "q": (16, 5), "k": (37, 6), "s": (31, 8), "b": (48, 9),
        "a": (30, 10), "x": (45, 12), "r": (19, 20), "g": (34, 22), "d": (32, 21), "v": (47, 17)}
ESPRESSO, WATER = "10101", "10201"

# Places on the 800 x 600 screen, for opening the day only.
CASHIER_TOOL = (690, 310)
SALES_TOOL = (690, 175)
FIRST_EMPLOYEE = (114, 89)
OPENING_BUTTON = (268, 144)
OPENING_OK = (185, 314)
CLOCK_IN_BUTTON = (139, 144)
CLOCK_IN_OK = (165, 294)
DISCOUNT_CANCEL = (635, 479)


def keyboard_source(folder):
    """The sample restaurant with a programmable keyboard on terminal 1: products keyed by their codes,
    the keyboard requests as its sales mode, employees chosen without a password, a till kept for
    the employee who opened it (which the supervisor may not use), and rooms whose payments take the
    amount due, since no key here types the amount paid."""
    shutil.copytree(DEMO, folder)
    os.remove(os.path.join(folder, "localsetting.table"))
    path = os.path.join(folder, "products.table")
    lines = []
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("fields "):
                line += " | order_code:I"
            elif line and not line.startswith(("#", "table", "action")):
                line += " | " + line.split("|")[0].strip()
            lines.append(line)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, "settings.table"), "a", encoding="utf-8") as f:
        f.write("1 | PEDTEC |  | 1\n1 | OPC3   |  | 3\n")
    with open(os.path.join(folder, "keys.table"), "w", encoding="utf-8") as f:
        f.write("table orvtttec\nfields mtec_post:I | mtec_codg:I | mtec_func:I | mtec_valo:I\n")
        for code, function in KEYS.values():
            f.write("1 | %d | %d | 0\n" % (code, function))
    with open(os.path.join(folder, "cashiers.table"), "w", encoding="utf-8") as f:
        f.write("table cashierdef\nfields codigo:I | dscr:S19 | impr:I | gaveta:I | single_user:I\n"
                "1 | Main till | 1 | 1 | 1\n")
    with open(os.path.join(folder, "access.table"), "a", encoding="utf-8") as f:
        f.write("2 | 527 | 0\n")


class ProgramScreen(ScreenDriver, unittest.TestCase):
    """The real program on a site made from the sample restaurant, on an X display of its own."""

    def make_source(self, folder):
        """The data the site is made from: the sample restaurant."""
        shutil.copytree(DEMO, folder)

    def setUp(self):
        if not all(shutil.which(t) for t in TOOLS):
            self.skipTest("Xvfb, xdotool and xwd are needed")
        self.parent = tempfile.mkdtemp(prefix="orvanto_keyboard_")
        self.addCleanup(shutil.rmtree, self.parent, True)
        self.site = os.path.join(self.parent, "site")
        source = os.path.join(self.parent, "source")
        self.make_source(source)
        environment = dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD))
        made = subprocess.run([sys.executable, MAKE_SITE, "--file-printers", self.site, source], env=environment,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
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

    def start(self):
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [os.path.join(self.site, "orvanto")]
        program = subprocess.Popen(command, cwd="/", env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        # A queue of this program's own: what an ended one still had in its pipe is not taken for its lines.
        lines = self.lines = queue.Queue()

        def read():
            for raw in program.stdout:
                lines.put(raw.decode(errors="replace").strip())

        threading.Thread(target=read, daemon=True).start()
        self.addCleanup(program.wait)
        self.addCleanup(program.stdout.close)
        self.addCleanup(lambda: program.poll() is None and program.kill())

    def wait_for(self, text):
        deadline = time.monotonic() + TIMEOUT
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                self.screenshot("failed")
                self.fail("timed out after %d s waiting for log line %r; last log lines: %r" %
                          (TIMEOUT, text, self.seen[-12:]))
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            self.seen.append(line)
            if text in line:
                return line

    def seen_within(self, text, seconds):
        """Whether a log line holding text comes within the seconds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                return False
            self.seen.append(line)
            if text in line:
                return True
        return False

    def dismiss_error(self, shot=None):
        """Continue on the error box; it takes no key that comes with it, so Enter is pressed until it
        closes. The box is saved as shot while it is shown."""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            subprocess.run(["xdotool", "key", "Return"], env=self.env, check=True, timeout=30)
            if self.seen_within('window close "Error Message"', 1):
                return
            if shot:
                self.screenshot(shot)
                shot = None
        self.screenshot("failed")
        self.fail("the error box did not close; last log lines: %r" % self.seen[-12:])

    def press(self, place, then):
        subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", "1"], env=self.env,
                       check=True, timeout=30)
        return self.wait_for(then)

    def key(self, name, then=None):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=30)
        if then:
            return self.wait_for(then)
        return None

    def typed(self, text, function_key):
        """Types the digits into the entry, then presses the function key."""
        if text:
            subprocess.run(["xdotool", "type", "--delay", "60", text], env=self.env, check=True, timeout=30)
        function = KEYS[function_key][1]
        return self.key(function_key, 'keyboard function %d, value 0, typed "%s"' % (function, text))

    def screenshot(self, name):
        if not self.shots:
            return
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, timeout=30)
        with open(os.path.join(self.shots, "keyboard_" + name + ".xwd"), "wb") as f:
            f.write(xwd.stdout)

    def size(self, name):
        path = os.path.join(self.site, name)
        return os.path.getsize(path) if os.path.exists(path) else 0

    def printed(self, name, start, wanted):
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
                self.fail("timed out waiting for %s to print %r; it holds %r" % (name, missing, text))
            time.sleep(0.1)

    def documents(self, count):
        """(table, total) of the registered documents, once there are count of them."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            dumped = subprocess.run([os.path.join(os.path.abspath(BUILD), "tools", "site_data"), self.site, "dump",
                                     "fdocheader"], capture_output=True, text=True, timeout=30)
            rows = [line.split("|") for line in dumped.stdout.splitlines() if line]
            found = [(int(row[6]), row[12]) for row in rows]
            if len(found) >= count:
                return found
            if time.monotonic() > deadline:
                self.fail("timed out waiting for %d documents; there are %r" % (count, found))
            time.sleep(0.2)

    def open_the_day(self):
        self.wait_for("home screen")
        self.press(CASHIER_TOOL, 'window show "Employees"')
        self.press(FIRST_EMPLOYEE, "main mode 5 for employee 1")
        self.wait_for('window show "Cashier operations"')
        self.press(OPENING_BUTTON, 'window show "Cashier Opening"')
        self.press(OPENING_OK, 'window close "Cashier Opening"')
        for _ in range(3):
            self.press(CLOCK_IN_BUTTON, 'window show "Clock-in"')
            self.press(CLOCK_IN_OK, 'window close "Clock-in"')
        self.press(SALES_TOOL, "main mode 3 for employee 1")


class KeyboardRequests(ProgramScreen):
    def make_source(self, folder):
        keyboard_source(folder)

    def bill(self, table, total):
        """Prints the table's bill and returns it once it shows that total."""
        start = self.size("receipt.prn")
        self.typed(str(table), "t")
        self.typed("", "b")
        return self.printed("receipt.prn", start, [r"Bill\s+001/\d+\n(?:.*\n)?Table %d(?:  Persons \d+)?\n" % table, r"TOTAL\s+\S+ %s\n" % re.escape(total),
                                                   r"not an invoice"])

    def partial_payment(self, table, then, shot):
        """Moves one of the table's first line to the part and confirms it and its payment."""
        self.typed(str(table), "t")
        self.key("r", 'window show "Partial Payment"')
        self.key("p", 'button ">" pressed')
        self.screenshot(shot)
        self.key("Return", 'window show "Payment"')
        self.key("Return", then)

    def test_a_sale_a_partial_payment_and_a_refused_one_by_keyboard_alone(self):
        self.start()
        self.open_the_day()
        self.wait_for('window show "Requests by Keyboard"')

        # Two espressos and a water for table 2, sent to the bar, billed and paid.
        bar = self.size("bar.prn")
        self.typed("2", "t")
        self.typed("2", "q")
        self.typed(ESPRESSO, "p")
        self.typed(WATER, "p")
        self.screenshot("keyed")
        self.typed("", "s")
        ticket = self.printed("bar.prn", bar, [r"Table 2\n", r"2 Espresso", r"1 Still water"])
        self.assertNotRegex(ticket, r"Table 3")
        receipt = self.bill(2, "4.40")
        self.assertRegex(receipt, r"2 Espresso\s+\S+ 1\.30\s+\S+ 2\.60\n")
        self.typed("2", "t")
        self.key("a", 'window show "Payment"')
        self.key("Return", 'window close "Payment"')
        self.assertEqual(self.documents(1), [(2, "4.40")])

        # Leaving with a keyed line that was not sent is refused, and the line stays to be sent.
        self.typed("3", "t")
        self.typed(ESPRESSO, "p")
        self.key("Escape", 'window show "Error Message"')
        self.screenshot("products_left")
        self.dismiss_error()
        # One keyed line may go to another table; with two the table stays. Guests typed for the new
        # table are its persons.
        self.typed("4", "t")
        self.typed("3", "t")
        bar = self.size("bar.prn")
        self.typed("2", "q")
        self.typed(WATER, "p")
        self.typed("4", "t")
        self.dismiss_error("table_kept")
        self.typed("4", "g")
        self.typed("", "s")
        self.printed("bar.prn", bar, [r"Table 3\n", r"1 Espresso", r"2 Still water"])
        self.assertNotIn('window close "Requests by Keyboard"', self.seen)

        # The espresso is paid on its own; the waters stay on the table.
        self.partial_payment(3, 'window close "Payment"', "partial")
        self.assertEqual(self.documents(2)[1], (3, "1.30"))
        receipt = self.bill(3, "3.60")
        self.assertNotRegex(receipt, r"Espresso")
        self.assertRegex(receipt, r"Table 3  Persons 3\n", "four guests, one of whom paid")
        self.screenshot("rest_open")

        # The supervisor may not book to the till that Lucia opened for herself: his payment of one of
        # the waters is refused after the payment was chosen, and the whole table stays as it was.
        self.typed("2", "e")
        self.partial_payment(3, 'window close "Payment"', "partial_refused")
        self.wait_for('window show "Error Message"')
        self.dismiss_error("refused")
        receipt = self.bill(3, "3.60")
        self.assertRegex(receipt, r"2 Water\s+\S+ 1\.80\s+\S+ 3\.60\n")
        self.assertEqual(len(self.documents(2)), 2, "the refused part was not registered")
        self.screenshot("refused_table")

        # The discount and registers keys open their windows.
        self.typed("3", "t")
        self.key("d", 'window show "Discount"')
        self.screenshot("discount")
        self.press(DISCOUNT_CANCEL, 'window close "Discount"')
        self.key("v", 'window show "Consult Registers"')
        self.screenshot("registers")
        self.key("Escape", 'window close "Consult Registers"')


if __name__ == "__main__":
    unittest.main()
