"""Cash sales on the real program through a simulated SafePay on a pty under a Serial Port, under
Xvfb: a beer of 12.30 paid with 20.00 closes with the cash lines 20.00 and -7.70; Escape with money
in gives it back and the table stays open; a machine short of change pays what it has and the
operator is told the rest; a cut link names the money in the machine; replies one byte at a time
and a dispense that stays busy for 6 s pay once. Each time the machine's ledger equals the lines plus
what the operator was told. The SafePay menu's exchange sends the mix text of the chosen coins and
notes, an exchange given up in its denomination window leaves the next sale an ordinary one, and the
sale right after a finished exchange completes. A replenish from the menu shows the coins and notes
that went in and prints them, and the money stays in the machine.
With ORVANTO_SHOTS set, the screens are saved there."""

import os
import queue
import shutil
import subprocess
import threading
import time
import unittest
import xmlrpc.client

from http_site import HttpSite
from safepay_machine import SafePayMachine
from screen_driver import ScreenDriver
from test_api_request_server import BEER, CASH, SITE_DATA, WAITER, HandHeld, dump, sale_terminal

TOOLS = ("Xvfb", "xdotool", "xwd")
TABLE = 12
LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\nClassDEVICE=1\nClassDEBUG=1\nClassHTTP=1\n"
PLUGINS_BUTTON = (690, 107)  # the toolbar's second button
CARMEN = (434, 89)           # the third name button of the employee chooser
ESCAPE_BAR = (765, 300)

# The SafePay menu and its exchange windows on the 800 x 600 screen.
EXCHANGE_BUTTON = (324, 429)
EXCHANGE_VALUE = (210, 317)
KEYBOARD_ENTER = (320, 210)
EXCHANGE_OK = (480, 309)
PLUS = {100: (379, 209), 200: (379, 269), 500: (379, 329)}  # the "+" of 1.00, 2.00 and 5.00
GRID_OK = (550, 469)
GRID_CANCEL = (430, 469)
GRID = 'window show "Specify which quantity from each denomination you want"'
# The replenish: its button in the menu, OK of its window, and the print and OK buttons of the
# report that follows.
REPLENISH_BUTTON = (144, 309)
REPLENISH_OK = (565, 369)
REPORT_PRINT = (415, 549)
REPORT_OK = (565, 549)


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS) and os.path.exists(SITE_DATA),
                     "Xvfb, xdotool, xwd and the site data tool are needed")
class SafePayScreen(ScreenDriver, unittest.TestCase):
    def setUp(self):
        self.machine = SafePayMachine()
        self.addCleanup(self.machine.close)
        self.site = HttpSite(make_site_options=["--file-printers"])
        self.addCleanup(self.site.stop)
        folder = self.site.folder
        self.site.start(ready="Orvanto integrated HTTP server started", timeout=90)
        self.site.program.kill()
        self.site.program.wait(timeout=10)
        subprocess.run([SITE_DATA, folder, "set-price", str(BEER), "12.3"], check=True, timeout=30)
        with open(self.site.path("files/data/orvtdrvs.orv"), encoding="latin-1", newline="") as f:
            text = f.read()
        link = "0106020001=010C030001\r\n"
        if "[CONNECTIONS]\r\n" in text:
            text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + link, 1)
        else:
            text = "[CONNECTIONS]\r\n" + link + text
        text += ("[06020001]\r\nDEV_ID=0x06020004\r\nNAME=SafePay line\r\nPOSTO=1\r\nPORT=%s\r\nBAUDRATE=9600\r\n"
                 "PARITY=0\r\nHANDSHAKE=0\r\nDATABITS=8\r\nSTOPBITS=1\r\n"
                 "[0C030001]\r\nDEV_ID=0x0C030001\r\nNAME=SafePay\r\nPOSTO=1\r\nAUTO_REFUND=1\r\n" % self.machine.slave)
        with open(self.site.path("files/data/orvtdrvs.orv"), "w", encoding="latin-1", newline="") as f:
            f.write(text)
        plugin = self.site.path("plugins/safepay")
        os.makedirs(plugin, exist_ok=True)
        with open(os.path.join(plugin, "plugin.ini"), "w") as f:
            f.write("Caption=SafePay\nCommand=internal(SafePay)\n")
        with open(self.site.path("log.ini"), "w") as f:
            f.write(LOG_INI)
        setup = sale_terminal(folder, "1", "0")
        setup.send(f"setup {WAITER} 1")
        setup.wait_for("setup done")
        setup.stop()
        self.start_screen()
        self.site.program = self.launch(self.site.path("orvanto"))
        self.wait_for("Orvanto integrated HTTP server started", 90)
        self.hand = HandHeld(self.site)
        # The machine answers: "SafePay Online" is shown once.
        self.answer_warning()

    def screenshot(self, name):
        folder = os.environ.get("ORVANTO_SHOTS")
        if folder:
            self.settled_screen()
            self.save_screen(folder, name)

    def key(self, name):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=30)

    def collect_until(self, text, timeout):
        """The log lines up to the one holding text, joined."""
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            try:
                seen.append(self.lines.get(timeout=max(deadline - time.monotonic(), 0.01)))
            except queue.Empty:
                break
            if text in seen[-1]:
                return "\n".join(seen)
        raise AssertionError("no %r line; saw %r" % (text, seen[-12:]))

    def answer_warning(self, timeout=30):
        """Waits for the next warning box and presses OK; the log lines up to it."""
        lines = self.collect_until('window show "Warning"', timeout)
        self.key("Return")
        self.wait_for('window close "Warning"', timeout)
        return lines

    def receipt(self):
        path = self.site.path("receipt.prn")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("latin-1")

    def payment_lines(self, count, timeout=20):
        """The payment lines of the documents closed so far, once there are count documents."""
        deadline = time.monotonic() + timeout
        while True:
            lines = {}
            for row in dump(self.site.folder, "fdocfooter"):
                if len(row) > 4 and row[0].strip().isdigit():
                    lines.setdefault(row[0].strip(), []).append((float(row[3]), int(row[4])))
            if len(lines) >= count or time.monotonic() > deadline:
                return [lines[key] for key in sorted(lines, key=int)]
            time.sleep(0.2)

    def sell(self, transaction, paid=12.3):
        """Orders a beer when the table is closed and pays it in cash in a thread of its own."""
        if self.hand("GetTableState", TABLE, WAITER) == 0:
            row, lines = self.hand("InsertRequest", TABLE, WAITER, 0, BEER, 1.0, [])
            self.hand("Order", TABLE, WAITER, lines)
        # The web server takes one client at a time: the test's own connection is let go first.
        self.hand.transport.close()
        result = {}

        def pay():
            # A client of its own: the test's calls go on while this one waits for the machine.
            for attempt in range(300):
                try:
                    result["paid"] = HandHeld(self.site)("ProcessPayment", TABLE, WAITER,
                                                         [{"paymethod_code": CASH, "amount": paid}], transaction)
                    return
                except xmlrpc.client.Fault as fault:
                    result["fault"] = fault.faultString
                    return
                except ConnectionRefusedError:
                    time.sleep(0.1)

        seller = threading.Thread(target=pay, daemon=True)
        seller.start()
        return seller, result

    def insert(self, cents, window='window show "SafePay Payment"'):
        self.wait_for(window)
        deadline = time.monotonic() + 30
        while not self.machine.insert(cents):
            self.assertLess(time.monotonic(), deadline, "the machine never opened a deposit")
            time.sleep(0.05)

    def insert_read(self, cents):
        """Puts money in and waits until the driver has read the deposit that holds it."""
        self.insert(cents)
        self.machine.wait_for("R16", count=self.machine.count("R16") + 1)

    def escape(self):
        subprocess.run(["xdotool", "mousemove", str(ESCAPE_BAR[0]), str(ESCAPE_BAR[1]), "click", "1"], env=self.env,
                       check=True, timeout=30)

    def ledger(self):
        return self.machine.taken_in, self.machine.given_out

    def test_the_scenario_table_on_the_till(self):
        # 12.30 paid with 20.00: the lines are 20.00 and -7.70.
        seller, result = self.sell("SP-1")
        self.insert(2000)
        self.screenshot("safepay_payment")
        seller.join(60)
        self.assertEqual(result.get("paid"), 1)
        self.assertEqual(self.ledger(), (2000, 770))
        self.assertEqual(self.payment_lines(1)[-1], [(20.0, CASH), (-7.7, CASH)])
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual(self.machine.count("C2"), 1)

        # Escape with 5.00 in: the money comes back and the table stays open.
        seller, result = self.sell("SP-2")
        self.insert_read(500)
        self.escape()
        self.wait_for('window close "SafePay Payment"')
        seller.join(60)
        self.assertNotEqual(result.get("paid"), 1)
        self.assertEqual(self.ledger(), (2500, 1270))
        self.assertNotEqual(self.hand("GetTableState", TABLE, WAITER), 0)

        # Escape as the machine fixes the deposit: the sale closes and the change is paid once.
        self.machine.pause = {5: 0.8}
        fixes = self.machine.count("C5")
        seller, result = self.sell("SP-3")
        self.insert(2000)
        self.machine.wait_for("C5", count=fixes + 1)
        self.escape()
        seller.join(60)
        self.machine.pause = {}
        self.assertEqual(result.get("paid"), 1)
        self.assertEqual(self.ledger(), (4500, 2040))
        self.assertEqual(self.machine.count("C2"), 2)
        self.assertEqual(self.payment_lines(2)[-1], [(20.0, CASH), (-7.7, CASH)])

        # Short of change: 5.00 paid out, the operator is told the 2.70 left; the lines net 12.30.
        self.machine.stock = 500
        seller, result = self.sell("SP-4")
        self.insert(2000)
        told = self.collect_until("cash machine:", 60)
        self.answer_warning(30)
        self.screenshot("safepay_short_change")
        seller.join(60)
        self.machine.stock = 1000000
        self.assertEqual(result.get("paid"), 1)
        self.assertEqual(self.ledger(), (6500, 2540))
        self.assertEqual(self.payment_lines(3)[-1], [(20.0, CASH), (-7.7, CASH)])
        self.assertRegex(told.splitlines()[-1], r"did not pay out \S*\s*2\.70 of the change")

        # Replies one byte at a time, and a dispense that stays busy for 6 s: each pays once.
        for name, setting in (("SP-6", "byte_at_a_time"), ("SP-7", "busy_dispense")):
            setattr(self.machine, setting, 6 if setting == "busy_dispense" else True)
            out = self.machine.given_out
            seller, result = self.sell(name)
            self.insert(1500)
            seller.join(90)
            setattr(self.machine, setting, 0 if setting == "busy_dispense" else False)
            self.assertEqual(result.get("paid"), 1, name)
            self.assertEqual(self.machine.given_out - out, 270, name)
        self.assertEqual([lines for lines in self.payment_lines(5)[-2:]], [[(15.0, CASH), (-2.7, CASH)]] * 2)
        before = self.ledger()

        # A cut link once the money is in: "SafePay Offline", then one failure naming the 5.00 in the
        # machine; once it answers again it is only asked for its status.
        seller, result = self.sell("SP-8")
        self.insert_read(500)
        self.machine.silent = True
        # The failure may be told before the warning shows or once it is answered.
        told = self.answer_warning(60)
        if "cash machine:" not in told:
            told = self.collect_until("cash machine:", 30)
        told = [line for line in told.splitlines() if "cash machine:" in line][-1]
        self.answer_warning(30)
        self.screenshot("safepay_cut_link")
        seller.join(60)
        self.assertNotEqual(result.get("paid"), 1)
        self.assertEqual(self.ledger(), (before[0] + 500, before[1]))
        self.assertRegex(told, r"not given back: \S*\s*5\.00")
        self.assertNotEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        sent = len(self.machine.log)
        self.machine.silent = False
        self.answer_warning(30)  # "SafePay Online"
        # The next periodic status read: the driver is back in its idle round.
        self.machine.wait_for("R12", count=self.machine.count("R12") + 1)
        self.assertEqual(set(self.machine.log[sent:]), {"R12"})

    def open_grid(self, value):
        """The exchange of value from the SafePay menu, up to its denomination window."""
        self.press(EXCHANGE_BUTTON, 'window show "Exchange Operation"')
        self.press(EXCHANGE_VALUE, 'window show "Keyboard"')
        subprocess.run(["xdotool", "type", "--delay", "100", value], env=self.env, check=True, timeout=30)
        self.press(KEYBOARD_ENTER, 'window close "Keyboard"')
        self.press(EXCHANGE_OK, GRID)

    def open_menu(self):
        self.press(PLUGINS_BUTTON, 'window show "Employees"')
        self.press(CARMEN, 'window show "SafePay"')

    def test_the_menu_exchange_sends_the_chosen_mix_and_one_given_up_leaves_an_ordinary_sale(self):
        self.wait_for("home screen", 60)
        # Given up in the denomination window: the next sale is an ordinary sale.
        self.open_menu()
        self.open_grid("3")
        self.press(GRID_CANCEL, 'window close "Specify which quantity')
        self.press(ESCAPE_BAR, 'window close "SafePay"')
        since = len(self.machine.log)
        seller, result = self.sell("SP-10")
        self.insert(2000)
        seller.join(60)
        self.assertEqual(result.get("paid"), 1)
        self.assertEqual(self.payment_lines(1)[-1], [(20.0, CASH), (-7.7, CASH)])
        sent = self.machine.log[since:]
        self.assertIn("W24:0", sent)
        self.assertNotIn("W24:4", sent)
        self.assertFalse([entry for entry in sent if entry.startswith("W8") or entry == "C1"], sent)

        # 8.00 changed into a 1.00 and a 2.00 coin and a 5.00 note: the machine is asked for that mix.
        self.open_menu()
        self.open_grid("8")
        for cents in (100, 200, 500):
            self.press(PLUS[cents], 'button "+" pressed')
        self.screenshot("safepay_exchange_mix")
        self.press(GRID_OK, 'window close "Specify which quantity')
        since = len(self.machine.log)
        self.insert(800, 'window show "Exchange Operation"')
        self.machine.wait_for("C1", count=1)
        self.assertIn("W8:100:1,200:1;500:1", self.machine.log[since:])
        self.assertIn("W24:4", self.machine.log[since:])
        told = self.collect_until('window show "Warning"', 30)
        self.screenshot("safepay_exchange_done")
        self.key("Return")
        self.wait_for('window close "Warning"')
        self.assertNotIn("window show \"Specify", told)
        self.press(ESCAPE_BAR, 'window close "SafePay"')

        # The sale right after the exchange takes its money and gives its change like any other.
        out = self.machine.given_out
        seller, result = self.sell("SP-11")
        self.insert(2000)
        seller.join(60)
        self.assertEqual(result.get("paid"), 1)
        self.assertEqual(self.machine.given_out - out, 770)
        self.assertEqual(self.payment_lines(2)[-1], [(20.0, CASH), (-7.7, CASH)])


    def test_a_replenish_shows_and_prints_what_went_in(self):
        self.wait_for("home screen", 60)
        self.open_menu()
        printed = self.receipt()
        self.press(REPLENISH_BUTTON, 'window show "Replenish"')
        # 2 x 0.50, 1 x 2.00 and 1 x 5.00 go in.
        deadline = time.monotonic() + 30
        while not self.machine.insert(800, "50:2,200:1;500:1"):
            self.assertLess(time.monotonic(), deadline, "the machine never opened a deposit")
            time.sleep(0.05)
        self.press(REPLENISH_OK, 'window show "End Replenish Relatory"')
        self.screenshot("safepay_replenish_end")
        # The report goes to the terminal's system printer, the till's.
        self.press(REPORT_PRINT, "pressed")
        self.screenshot("safepay_replenish_printed")
        deadline = time.monotonic() + 20
        while "Total Money Replenished:" not in self.receipt()[len(printed):]:
            self.assertLess(time.monotonic(), deadline, "no replenish report printed")
            time.sleep(0.1)
        report = self.receipt()[len(printed):]
        self.assertIn("SafePay Replenish Relatory", report)
        self.assertRegex(report, r"Total Money Replenished:\s+\S*\s*8\.00")
        self.press(REPORT_OK, 'window close "End Replenish Relatory"')
        self.press(ESCAPE_BAR, 'window close "SafePay"')
        # The money stays in the machine: nothing was given back.
        self.assertEqual(self.ledger(), (800, 0))


if __name__ == "__main__":
    unittest.main()
