"""A sale paid through the Glory cash machine on the real program's screen (Xvfb, xdotool): the till
reaches a simulated Glory server on loopback through a Socket Port, sends it the purchase of the cash
due, and the server answers once the guest's money is "in" (the test says when) with what it took
and gave back. 7.50 paid with 10.00 closes with the cash lines 10.00 and -2.50, and the server's
ledger equals them. Escape while the machine holds 5.00 sends the cancel, the machine gives the 5.00
back and the table stays open, told as a cancel whether the machine answers the cancel before or
after the purchase's cancelled reply. 12.30 paid with 20.00 closes with 20.00 and -7.70 and one class-5
archive record, also when every reply comes one byte at a time; an Escape that crosses the machine's
completion gets the purchase's reply and closes the sale, nothing paid twice; a machine that pays only
5.00 of the 7.70 warns of the 2.70 left and the lines still net 12.30; a link cut with 5.00 in ends
the sale once, naming the 5.00, and the restored link is not sent the purchase again; a credit note's
refund is paid out once. In each the server's ledger is the payment lines plus what the operator was
told. From the machine's operator menu (the plug-ins button), an employee
without the right of "Collect balance money" is refused that end-of-day mode and nothing is sent;
"Collect all money inside Glory" closes the machine's day, and the End Day report shows and prints
each count the machine reported on its own value's row (50.00 notes among them, no 0.01 coins).
With ORVANTO_SHOTS set, the screens are saved there."""

import os
import socket
import struct
import threading
import time
import unittest

import subprocess

import test_sales_credit_refund_screen as refund
import test_sales_screen as screen

from test_api_request_server import SITE_DATA, dump

REQUEST = 289
PORT_RANGE = range(24300, 24400)
PLUGINS_BUTTON = (690, 107)  # the toolbar's second button
END_DAY = (144, 429)  # on the Glory menu
BALANCE_MODE = (170, 300)  # the list's lower half: the selection moves down to "Collect balance money"
MODE_OK = (510, 359)
MESSAGE_OK = (525, 339)
REPORT_PRINT = (420, 559)
REPORT_OK = (570, 559)


DAY_ITEMS = [(b"B050", b"2"), (b"B020", b"1"), (b"B005", b"3"), (b"C200", b"4"), (b"C002", b"9"),
             (b"F002", b"15818"), (b"F003", b"0")]


def reply(code, items=(), text=b""):
    items_bytes = b"".join(tag + bytes([len(value)]) + value for tag, value in items)
    record = struct.pack("<iI", code, len(text)) + text + struct.pack(">H", len(items_bytes)) + items_bytes
    return record.ljust(5128, b"\0")


def deposit_event(face, pieces):
    xml = ('<?xml version="1.0"?><GlyCashierEvent><eventDepositCountMonitor><Denomination fv="%d"><Piece>%d'
           '</Piece></Denomination></eventDepositCountMonitor></GlyCashierEvent>' % (face, pieces)).encode()
    return (b"X" + b"\0" * 7 + xml).ljust(2048, b"\0")


class SimulatedGloryServer:
    """A Glory server and its machine: it answers the driver's records and keeps a ledger of every
    cent the machine takes in and gives out."""

    def __init__(self):
        self.taken_in = self.given_out = 0
        self.requests = []
        self.purchase = None  # the amount due of the running purchase
        self.inserted = 0
        self.pay_limit = None  # the most change the machine has to pay out
        self.hold_completion = False  # the completed purchase's reply waits for the next request
        # The cancel's own answer (0, no items) comes "before" or "after" the purchase's, or not at all.
        self.cancel_acknowledged = None
        self.held = None
        self.one_byte = False  # every reply goes out one byte at a time
        self.connections = 0
        self.lock = threading.Lock()
        self.seen_purchase = threading.Event()
        self.cancelled = threading.Event()
        self.listener = None
        for port in PORT_RANGE:
            candidate = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            candidate.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                candidate.bind(("127.0.0.1", port))
            except OSError:
                candidate.close()
                continue
            self.listener, self.port = candidate, port
            break
        assert self.listener, "no free port for the simulated server"
        self.listener.listen(1)
        self.connection = None
        self.stop = threading.Event()
        threading.Thread(target=self.run, daemon=True).start()

    def close(self):
        self.stop.set()
        for s in (self.connection, self.listener):
            if s:
                try:
                    s.close()
                except OSError:
                    pass

    def send(self, data):
        if not self.one_byte:
            self.connection.sendall(data)
            return
        for i in range(len(data)):
            self.connection.sendall(data[i:i + 1])
            time.sleep(0.0002)  # lets the till read each byte apart

    def cut(self):
        """The link is cut: the machine keeps what it took, and the running purchase is lost."""
        with self.lock:
            self.purchase, self.inserted = None, 0
            self.connection.shutdown(socket.SHUT_RDWR)

    def run(self):
        # One till at a time; a till that restarts, or whose link was cut, connects again.
        while not self.stop.is_set():
            try:
                self.connection, _ = self.listener.accept()
            except OSError:
                return
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.connections += 1
            pending = b""
            while not self.stop.is_set():
                try:
                    data = self.connection.recv(4096)
                except OSError:
                    break
                if not data:
                    break
                pending += data
                while len(pending) >= REQUEST:
                    self.handle(pending[:REQUEST])
                    pending = pending[REQUEST:]
            self.connection.close()

    def handle(self, request):
        kind = chr(request[0])
        cents = int(request[2:10])
        with self.lock:
            self.requests.append((kind, cents))
            if kind == "4":
                self.purchase, self.inserted = cents, 0
                self.seen_purchase.set()
            elif kind == "6":
                if self.held:
                    # The machine completed before it read the cancel: the purchase's reply comes.
                    self.send(self.held)
                    self.held = None
                elif self.purchase is not None:
                    self.given_out += self.inserted
                    self.inserted, self.purchase = 0, None
                    if self.cancel_acknowledged == "before":
                        self.send(reply(0))
                    self.send(reply(1, text=b"Cancel"))
                    if self.cancel_acknowledged == "after":
                        self.send(reply(0))
                    self.cancelled.set()
                else:
                    self.send(reply(5))
            elif kind == "8":
                # The machine collects what it holds: 50.00 notes among them, no 0.01 coins.
                self.send(reply(0, DAY_ITEMS))
            elif kind == "7":
                self.given_out += cents
                self.send(reply(0, [(b"I002", str(cents).encode())]))
            else:
                self.send(reply(0))

    def insert(self, cents):
        """The guest puts money in; once it covers the purchase the machine gives the change."""
        with self.lock:
            self.taken_in += cents
            self.inserted += cents
            self.send(deposit_event(cents, 1))
            if self.purchase is not None and self.inserted >= self.purchase:
                change = self.inserted - self.purchase
                if self.pay_limit is not None:
                    change = min(change, self.pay_limit)
                self.given_out += change
                completed = reply(0, [(b"A062", str(self.inserted).encode()), (b"A063", str(change).encode())])
                self.purchase, self.inserted = None, 0
                if self.hold_completion:
                    self.held = completed
                else:
                    self.send(completed)


class GlorySite:
    """The till's Glory on a Socket Port to the simulated server, and the steps of its tests."""

    def add_machine(self):
        # The machine's events and the texts of the errors shown are logged for the test to see.
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write(screen.LOG_INI + "ClassDEVICE=5\nClassCONTROL=2\n")
        self.server = SimulatedGloryServer()
        self.addCleanup(self.server.close)
        drivers = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(drivers, encoding="latin-1", newline="") as f:
            text = f.read()
        sections = ("[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Glory link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
                    "PORT=%d\r\n[0C040001]\r\nDEV_ID=0x0C040001\r\nNAME=Glory\r\nPOSTO=1\r\nAUTO_REFUND=1\r\n"
                    "TIMEOUT=60\r\nGLORY_CANCEL=1\r\nGLORY_IP=10.0.0.9\r\n" % self.server.port)
        link = "0106060001=010C040001\r\n"
        if "[CONNECTIONS]\r\n" in text:
            text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + link, 1) + sections
        else:
            text = "[CONNECTIONS]\r\n" + link + text + sections
        with open(drivers, "w", encoding="latin-1", newline="") as f:
            f.write(text)

    def started(self):
        self.start()
        screen.SalesScreen.open_the_day(self)
        # The driver's start-up: the time-out, then the machine's address.
        deadline = time.monotonic() + screen.TIMEOUT
        while [k for k, _ in self.server.requests][:2] != ["T", "E"]:
            self.assertLess(time.monotonic(), deadline, self.server.requests)
            time.sleep(0.05)

    def screenshot(self, name):
        if self.shots:
            self.settled_screen()
        super().screenshot(name)

    def cancel_allowed(self):
        """Waits out the seconds after the purchase is sent in which the driver refuses a cancel."""
        self.wait_for("Glory - cancel allowed")

    def pay(self, paid, due):
        """Pays the billed table with that amount given: the machine's sale window opens."""
        self.press(screen.PAY, 'window show "Payment"')
        self.press(screen.PAID_FIELD, 'window show "Keyboard"')
        for key in paid + "\r":
            self.press(screen.KEYS[key], "pressed")
        self.wait_for('textbox "Paid" edited')
        self.press(screen.PRINT_BUTTON, 'window show "Fiscal Data"')
        self.press(screen.FISCAL_OK, 'window show "Glory"')
        self.assertTrue(self.server.seen_purchase.wait(screen.TIMEOUT))
        self.assertEqual(self.server.requests[-1], ("4", due))


class GloryScreen(GlorySite, screen.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        super().setUp()
        self.add_machine()

    def bill_and_pay(self):
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.press(screen.REQUEST_BUTTON, "code 8, state 0")
        self.press(screen.BILL, "code 9, state 0")
        self.printed("receipt.prn", 0, [r"TOTAL\s+%s\n" % screen.money("7.50"), r"not an invoice[^\f]*\f"])
        # The machine's own sale window opens over the payment's wait.
        self.pay("10", 750)

    def bill_12_30_and_pay_20(self):
        """Two patatas bravas (5.50) and an espresso (1.30), paid with 20.00."""
        self.wait_for('window show "Table selection"')
        self.press(screen.TABLES[2], 'window show "Table 2 - Lucia"')
        for family in ("Food", "Food", "Drinks"):
            self.press(screen.FAMILY[family], 'button "%s" pressed' % family)
            self.press(screen.SUB_FAMILY["Tapas"], "pressed")
            self.press(screen.FIRST_PRODUCT, "pressed: code 11,")
        self.press(screen.REQUEST_BUTTON, "code 8, state 0")
        self.press(screen.BILL, "code 9, state 0")
        self.printed("receipt.prn", 0, [r"TOTAL\s+%s\n" % screen.money("12.30"), r"not an invoice[^\f]*\f"])
        till = self.size("receipt.prn")
        self.pay("20", 1230)
        return till

    def closed_with_20_and_minus_7_70(self, till):
        """The sale's receipt and archive record once the machine took 20.00 for 12.30."""
        self.wait_for('window close "Glory"')
        receipt = self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        self.assertRegex(receipt, r"Cash\s+%s\n" % screen.money("20.00"))
        self.assertRegex(receipt, r"Change\s+%s\n" % screen.money("7.70"))
        records = [row for row in dump(self.site, "docarchiveheader") if len(row) > 5]
        self.assertEqual([row[5].strip() for row in records], ["5"], records)
        self.assertEqual([k for k, _ in self.server.requests].count("4"), 1, self.server.requests)
        return receipt

    def test_a_cash_sale_closes_with_what_the_machine_took_and_gave_back(self):
        self.started()
        till = self.size("receipt.prn")
        self.bill_and_pay()
        self.assertEqual(self.server.requests[-1], ("4", 750))
        self.server.insert(500)
        self.wait_for("Event Received")
        self.screenshot("glory_sale_window")
        self.server.insert(500)
        self.wait_for('window close "Glory"')
        receipt = self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        self.screenshot("glory_paid")
        self.assertEqual((self.server.taken_in, self.server.given_out), (1000, 250))
        self.assertRegex(receipt, r"Cash\s+%s\n" % screen.money("10.00"))
        self.assertRegex(receipt, r"%s\n" % screen.money("2.50"))
        records = [row for row in dump(self.site, "docarchiveheader") if len(row) > 5]
        self.assertEqual([row[5].strip() for row in records], ["5"], records)
        # The completed sale is in the machine's history.
        self.assertEqual([(row[1].strip(), row[2].strip()) for row in dump(self.site, "glory")], [("0", "7.5000")])

    def test_escape_with_money_in_gives_it_back_and_the_table_stays_open(self):
        self.started()
        self.bill_and_pay()
        self.server.insert(500)
        till = self.size("receipt.prn")
        self.cancel_allowed()
        self.press(screen.ESCAPE_BAR, 'window close "Glory"')
        self.wait_for('window close "Message"')
        self.assertTrue(self.server.cancelled.wait(screen.TIMEOUT))
        self.assertEqual((self.server.taken_in, self.server.given_out), (500, 500))
        self.screenshot("glory_cancelled")
        # The operator is told the payment failed: nothing of the sale is printed or stored after it.
        self.wait_for('window show "Error Message"')
        self.assertEqual(self.size("receipt.prn"), till)
        self.assertEqual([row for row in dump(self.site, "docarchiveheader") if len(row) > 5], [])

    def test_a_cancel_answered_before_the_purchase_ends_the_sale_cancelled(self):
        self.cancel_answered("before")

    def test_a_cancel_answered_after_the_purchase_ends_the_sale_cancelled(self):
        self.cancel_answered("after")

    def cancel_answered(self, order):
        """The cancel's own answer and the purchase's cancelled one in that order: the money is given
        back, and the operator hears of a cancel, never of a sale complete with money kept."""
        self.server.cancel_acknowledged = order
        self.started()
        self.bill_and_pay()
        self.server.insert(500)
        till = self.size("receipt.prn")
        self.cancel_allowed()
        self.press(screen.ESCAPE_BAR, 'window close "Glory"')
        self.wait_for('window close "Message"')
        self.assertTrue(self.server.cancelled.wait(screen.TIMEOUT))
        self.assertEqual((self.server.taken_in, self.server.given_out), (500, 500))
        # Told as the cancel it was, not as a sale complete with money kept.
        self.wait_for('window show "Error Message"')
        told = "error:Operation cancelled|Operation canceled"
        if not [line for line in self.seen if told in line]:
            self.wait_for(told)
        self.screenshot("glory_cancel_acknowledged_" + order)
        self.assertFalse([line for line in self.seen if 'window show "Warning"' in line], self.seen)
        log = "\n".join(self.seen)
        self.assertNotIn("reported the sale complete", log)
        self.assertNotIn("not given back", log)
        self.assertEqual(self.size("receipt.prn"), till)
        self.assertEqual([row for row in dump(self.site, "docarchiveheader") if len(row) > 5], [])

    def sale_of_12_30_paid_with_20(self, one_byte):
        self.started()
        self.server.one_byte = one_byte
        till = self.bill_12_30_and_pay_20()
        self.server.insert(2000)
        self.closed_with_20_and_minus_7_70(till)
        self.screenshot("glory_paid_12_30" + ("_byte_by_byte" if one_byte else ""))
        self.assertEqual((self.server.taken_in, self.server.given_out), (2000, 770))

    def test_a_sale_of_12_30_paid_with_20_closes_with_20_and_minus_7_70(self):
        self.sale_of_12_30_paid_with_20(one_byte=False)

    def test_replies_one_byte_at_a_time_give_the_same_sale(self):
        self.sale_of_12_30_paid_with_20(one_byte=True)

    def test_escape_as_the_machine_completes_closes_the_sale_and_pays_nothing_twice(self):
        self.server.hold_completion = True
        self.started()
        till = self.bill_12_30_and_pay_20()
        self.cancel_allowed()
        self.server.insert(2000)
        # The cancel crosses the machine's completion: its reply is the purchase's.
        self.press(screen.ESCAPE_BAR, "pressed")
        self.closed_with_20_and_minus_7_70(till)
        self.screenshot("glory_escape_at_completion")
        self.assertEqual([k for k, _ in self.server.requests].count("6"), 1, self.server.requests)
        self.assertEqual((self.server.taken_in, self.server.given_out), (2000, 770))
        sent = len(self.server.requests)
        # The wait box closes once the operation is over and the driver is idle with nothing pending.
        self.wait_for('window close "Message"')
        self.assertEqual(self.server.requests[sent:], [])

    def test_short_change_names_what_is_left_to_pay_and_the_lines_still_net_the_sale(self):
        self.server.pay_limit = 500
        self.started()
        till = self.bill_12_30_and_pay_20()
        self.server.insert(2000)
        # The warning names the 2.70 the machine left to pay (it shows on the saved screen).
        self.wait_for('window show "Warning"')
        self.screenshot("glory_short_change")
        self.press(MESSAGE_OK, 'window close "Warning"')
        # 20.00 in and 5.00 out: the lines keep 12.30 and the operator pays the 2.70 left by hand.
        self.closed_with_20_and_minus_7_70(till)
        self.assertEqual((self.server.taken_in, self.server.given_out), (2000, 500))
        self.assertEqual(self.server.taken_in - self.server.given_out - 270, 1230)

    def test_a_link_cut_with_money_in_ends_once_naming_the_amount_and_sends_nothing_stale(self):
        self.started()
        till = self.bill_12_30_and_pay_20()
        self.server.insert(500)
        self.wait_for("Event Received")
        cut = len(self.seen)
        self.server.cut()
        # One result, at the cut and not at the reply's time-out, naming the 5.00 the machine holds.
        result = self.wait_for("cash machine: ")
        since = len(self.seen)
        self.assertIn("cash machine: Error! Verify if the Glory server is online|", result)
        self.assertRegex(result, r"Money inserted and not given back: %s\|" % screen.money("5.00"))
        self.wait_for('window show "Warning"')
        self.screenshot("glory_cut_link")
        # The link comes back; the failed purchase is not asked for again.
        deadline = time.monotonic() + screen.TIMEOUT
        while self.server.connections < 2:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.05)
        sent = len(self.server.requests)
        # The driver is back in idle on the restored link, with nothing pending.
        if not [line for line in self.seen[cut:] if "SVDI_PR_IDLE" in line]:
            self.wait_for("SVDI_PR_IDLE")
        self.assertNotIn("4", [k for k, _ in self.server.requests[sent:]], self.server.requests)
        later = self.seen[since:]
        while not self.lines.empty():
            later.append(self.lines.get())
        self.assertEqual([line for line in later if "cash machine: " in line], [])
        self.assertEqual([k for k, _ in self.server.requests].count("4"), 1, self.server.requests)
        self.assertEqual(self.size("receipt.prn"), till)
        self.assertEqual([row for row in dump(self.site, "docarchiveheader") if len(row) > 5], [])
        self.assertEqual((self.server.taken_in, self.server.given_out), (500, 0))


    def open_menu(self, denied=None):
        """The plug-ins button runs the site's one plug-in, the Glory menu. The site's data is read in at
        the first start; a denied operation is taken from the employee after it."""
        folder = os.path.join(self.site, "plugins", "glory")
        os.makedirs(folder)
        with open(os.path.join(folder, "plugin.ini"), "w") as f:
            f.write("Caption=Glory\nCommand=internal(Glory)\n")
        if denied:
            self.start()
            self.wait_for("home screen")
            self.program.kill()
            self.program.wait(timeout=10)
            self.server.requests.clear()
            subprocess.run([SITE_DATA, self.site, "deny"] + [str(n) for n in denied], check=True, timeout=30)
        self.start()
        self.wait_for("home screen")
        deadline = time.monotonic() + screen.TIMEOUT
        while [k for k, _ in self.server.requests][:2] != ["T", "E"]:
            self.assertLess(time.monotonic(), deadline, self.server.requests)
            time.sleep(0.05)
        self.press(PLUGINS_BUTTON, 'window show "Employees"')
        self.press(screen.FIRST_EMPLOYEE, "main mode 2 for employee 1")
        self.wait_for('window show "Glory"')

    def test_end_day_needs_its_mode_access_and_its_report_shows_the_machines_counts(self):
        # Employee 1 may close the day, but not in "Collect balance money".
        self.open_menu(denied=(1, 217))
        self.screenshot("glory_menu")
        self.press(END_DAY, 'window show "Choose End Day Mode"')
        self.press(BALANCE_MODE, "pressed")
        self.screenshot("glory_end_day_balance_mode")
        self.press(MODE_OK, 'window close "Choose End Day Mode"')
        self.wait_for('window show "Warning"')
        self.screenshot("glory_end_day_refused")
        self.assertNotIn("8", [k for k, _ in self.server.requests])
        self.press(MESSAGE_OK, 'window close "Warning"')

        till = self.size("receipt.prn")
        self.press(END_DAY, 'window show "Choose End Day Mode"')
        self.press(MODE_OK, 'window show "End Day Relatory"')
        self.assertEqual(self.server.requests[-1], ("8", 0))
        self.screenshot("glory_end_day_report")
        # The report goes to the terminal's system printer, the till's.
        self.press(REPORT_PRINT, "pressed")
        printed = self.printed("receipt.prn", till, [r"Total Bills Dispensed", r"Balance[^\n]*\n"])
        for value, count in (("50.00", 2), ("20.00", 1), ("5.00", 3), ("2.00", 4), ("0.02", 9)):
            self.assertRegex(printed, r"\n%s\s+%d\n" % (screen.money(value), count))
        self.assertNotRegex(printed, r"\n%s\s" % screen.money("0.01"))
        self.assertRegex(printed, r"Total Bills Dispensed\s+%s\n" % screen.money("135.00"))
        self.assertRegex(printed, r"Total Coins Dispensed\s+%s\n" % screen.money("8.18"))
        self.assertRegex(printed, r"Initial Fund\s+N/A\n")
        # After the report, the reminder to unlock the recyclers; the machine's history has the end of day.
        self.press(REPORT_OK, 'window show "Warning"')
        self.screenshot("glory_unlock_reminder")
        self.assertEqual([(row[1].strip(), row[2].strip()) for row in dump(self.site, "glory")], [("9", "0.0000")])


class GloryRefund(GlorySite, refund.RefundScreen):
    test_a_returned_beer_is_credited_from_its_purchase_document = None

    def setUp(self):
        super().setUp()
        self.add_machine()

    def test_a_credit_note_pays_its_refund_out_once(self):
        self.started()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.press(screen.REQUEST_BUTTON, "code 8, state 0")
        self.press(screen.BILL, "code 9, state 0")
        till = self.size("receipt.prn")
        self.pay("10", 750)
        self.server.insert(1000)
        self.wait_for('window close "Glory"')
        self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        self.assertEqual((self.server.taken_in, self.server.given_out), (1000, 250))
        # The returned beer at the refund table, credited from its purchase document.
        self.press(screen.ESCAPE_BAR, 'window show "Table selection"')
        for _ in range(3):
            self.press(refund.LOCAL_LIST_DOWN, "component pressed")
        self.press(refund.FIRST_TABLE, 'window show "3 - Lucia - (Refund)"')
        self.press(screen.FAMILY["Drinks"], 'button "Drinks" pressed')
        self.press(screen.SUB_FAMILY["Beer"], 'button "Beer" pressed')
        self.press(screen.FIRST_PRODUCT, "pressed: code 11,")
        self.press(screen.REQUEST_BUTTON, 'window show "Select Purchase Document"')
        self.press(refund.PURCHASE_OK, 'window show "Credit Note"')
        self.press(refund.CREDIT_OK, 'window show "Warning"')
        self.screenshot("glory_refund")
        self.press(MESSAGE_OK, 'window close "Warning"')
        sent = len(self.server.requests)
        # The wait box closes once the payout is over.
        self.wait_for('window close "Message"')
        self.assertEqual([r for r in self.server.requests if r[0] == "7"], [("7", 200)])
        self.assertEqual(self.server.requests[sent:], [])
        self.assertEqual((self.server.taken_in, self.server.given_out), (1000, 450))
        # The credit note is the 2.00 the machine paid out.
        sale = dump(self.site, "fdocheader")[0]
        note = self.stored(lambda: next((row for row in dump(self.site, "fdocheader")
                                         if row[refund.HEADER["process"]] != sale[refund.HEADER["process"]]), None))
        self.assertEqual(int(note[refund.HEADER["doc_type"]]), refund.CREDIT_NOTE)
        self.assertAlmostEqual(float(note[refund.HEADER["total"]]), -2.00, places=2)


if __name__ == "__main__":
    unittest.main()
