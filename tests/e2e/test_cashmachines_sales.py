"""A sale paid through a cash machine on the real program's screen (Xvfb, xdotool), for the serial
CashGuard (a simulated machine on a pty behind a Serial Port) and for the CashGuard Web Service and
CashDro 3/5 drivers, which reach the simulated web services of the cash machines' tests on loopback,
over HTTPS with a certificate of a CA made for the run that the site trusts, through the shipped
web-request plug-in. On each, 12.30 paid with 20.00 closes with the cash lines 20.00 and -7.70,
equal to the machine's ledger, and the document archive holds one cash-machine record; Escape while
the machine holds 5.00 gives the 5.00 back and the table stays open. On each, a credit note of the
sale (the machine pays refunds out) meets a machine gone quiet: after its time-out the operator is
told to pay the refund by hand, and the credit note is stored all the same. With
ORVANTO_SHOTS set, the screens are saved there."""

import json
import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import test_sales_screen as screen
from program_site import BUILD
from cashguard_machine import PtyCashGuard
from safepay_machine import SafePayMachine
import test_registers_screen as registers
import test_sales_credit_screen as credit
from test_api_request_server import dump

SIMULATORS = os.path.join(screen.ROOT, "tests", "cashmachines", "sim")
PLUGIN = os.path.join(os.path.abspath(BUILD), "plugins", "http_client")
DUE, PAID = 1230, 2000


class CashMachineSale(screen.SalesScreen):
    """One machine; a subclass attaches it to the site, tells it what the guest puts in and reads
    its ledger."""

    test_two_tables_ordered_sent_billed_and_paid = None
    name = None
    working = 'window show "Message"'
    cancelled = 'window close "Message"'

    def setUp(self):
        # The sample restaurant with patatas bravas at 10.30: with a small beer the bill is 12.30.
        source = tempfile.mkdtemp(prefix="orvanto_cash_source_")
        self.addCleanup(shutil.rmtree, source, True)
        shutil.rmtree(source)
        shutil.copytree(os.path.join(screen.ROOT, "demo"), source)
        products = os.path.join(source, "products.table")
        with open(products) as f:
            text = f.read()
        bravas = re.compile(r"^(20101 \|[^\n]*?\| )5\.50 ", re.M)
        self.assertRegex(text, bravas)
        with open(products, "w") as f:
            f.write(bravas.sub(r"\g<1>10.30 ", text))
        self.source = source
        super().setUp()
        self.attach()

    def drivers(self, sections, link=None):
        path = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(path, encoding="latin-1", newline="") as f:
            text = f.read()
        if link and "[CONNECTIONS]\r\n" in text:
            text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + link, 1)
        elif link:
            text = "[CONNECTIONS]\r\n" + link + text
        with open(path, "w", encoding="latin-1", newline="") as f:
            f.write(text + sections)

    def will_pay(self, cents, waits=False):
        """What the guest puts in for the next sale; with waits, the sale runs until cancelled."""

    def machine_works(self):
        """The machine has the sale: the guest's money goes in now, where it goes in by hand."""
        self.wait_for(self.working)

    def bill_and_pay(self):
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.press(screen.REQUEST_BUTTON, "code 8, state 0")
        self.press(screen.BILL, "code 9, state 0")
        self.printed("receipt.prn", 0, [r"TOTAL\s+%s\n" % screen.money("12.30"), r"not an invoice[^\f]*\f"])
        self.press(screen.PAY, 'window show "Payment"')
        self.press(screen.PAID_FIELD, 'window show "Keyboard"')
        for key in "20\r":
            self.press(screen.KEYS[key], "pressed")
        self.wait_for('textbox "Paid" edited')
        self.press(screen.PRINT_BUTTON, 'window show "Fiscal Data"')
        self.press(screen.FISCAL_OK, 'window close "Fiscal Data"')
        self.machine_works()

    def key(self, name, then):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=30)
        return self.wait_for(then)

    def until(self, test, what):
        deadline = time.monotonic() + screen.TIMEOUT
        while not test():
            if time.monotonic() > deadline:
                self.fail_waiting(what)
            time.sleep(0.05)

    def archive_classes(self):
        return [row[5].strip() for row in dump(self.site, "docarchiveheader") if len(row) > 5]

    def test_a_cash_sale_closes_with_what_the_machine_took_and_gave_back(self):
        self.will_pay(PAID)
        self.start()
        self.open_the_day()
        till = self.size("receipt.prn")
        self.bill_and_pay()
        receipt = self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        self.screenshot("cash_paid_" + self.name)
        self.assertEqual(self.ledger(), (PAID, PAID - DUE))
        self.assertRegex(receipt, r"Cash\s+%s\n" % screen.money("20.00"))
        self.assertRegex(receipt, r"%s\n" % screen.money("7.70"))
        self.assertEqual(self.archive_classes(), ["5"])

    def test_escape_with_money_in_gives_it_back_and_the_table_stays_open(self):
        self.will_pay(500, waits=True)
        self.start()
        self.open_the_day()
        self.bill_and_pay()
        till = self.size("receipt.prn")
        self.until(lambda: self.ledger()[0] == 500, "the machine holds 5.00")
        self.screenshot("cash_waiting_" + self.name)
        self.press(screen.ESCAPE_BAR, self.cancelled)
        self.wait_for('window show "Error Message"')
        self.until(lambda: self.ledger() == (500, 500), "the 5.00 given back")
        self.screenshot("cash_cancelled_" + self.name)
        # No receipt, no archive record: the payment is still open on the table.
        self.assertEqual(self.size("receipt.prn"), till)
        self.assertEqual(self.archive_classes(), [])

    def test_a_credit_note_goes_on_when_the_machine_gives_no_answer(self):
        self.will_pay(PAID)
        self.start()
        self.open_the_day()
        till = self.size("receipt.prn")
        self.bill_and_pay()
        self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        self.silence()
        # The whole document credited from the registers; the machine is asked to pay the 12.30 out.
        self.press(screen.ESCAPE_BAR, "escape bar pressed")
        self.press(registers.CASHIER_TOOL, 'window show "Cashier operations"')
        self.press(registers.REGISTERS_BUTTON, 'window show "Consult Registers"')
        self.press(credit.CREDIT_BUTTON, 'window show "Credit Note"')
        self.press(credit.MOVE_ALL_RIGHT, "pressed")
        self.press(credit.CREDIT_OK, 'window close "Credit Note"')
        self.screenshot("cash_refund_waiting_" + self.name)
        # The machine's time-out, then the operator is told to check it (a machine may also say
        # it went offline) and to pay the refund by hand.
        self.wait_for('window show "Warning"', timeout=90)
        self.screenshot("cash_refund_failed_" + self.name)
        self.close_with("Return", 'window close "Warning"')
        self.dismiss_warnings_until('window show "Error Message"')
        self.screenshot("cash_refund_by_hand_" + self.name)
        self.close_with("Return", 'window close "Error Message"')
        # The credit note goes on: it is stored, and the till asks whether to register its lines
        # again, which Escape answers with no once the error box is gone.

        def notes():
            return [float(row[credit.HEADER["total"]]) for row in dump(self.site, "fdocheader")
                    if int(row[credit.HEADER["doc_type"]]) == credit.CREDIT_NOTE]

        self.until(lambda: notes() == [-12.30], "the stored credit note")
        if not [line for line in self.seen if 'window show "Confirmation"' in line]:
            self.dismiss_warnings_until('window show "Confirmation"')
        self.close_with("Escape", 'window close "Confirmation"')
        self.assertEqual(self.ledger(), (PAID, PAID - DUE))

    def close_with(self, key, closed, timeout=60):
        """Presses key until the line closed comes: a box takes no key in its first half second,
        and a warning that comes up meanwhile is answered first."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            subprocess.run(["xdotool", "key", key], env=self.env, check=True, timeout=30)
            settle = time.monotonic() + 1.5
            while time.monotonic() < settle:
                try:
                    line = self.lines.get(timeout=0.1)
                except queue.Empty:
                    continue
                self.seen.append(line)
                if closed in line:
                    return
                if 'window show "Warning"' in line:
                    self.close_with("Return", 'window close "Warning"', timeout)
        self.fail_waiting(closed)

    def dismiss_warnings_until(self, text, timeout=60):
        """Answers each warning box until the line holding text (close_with also answers a box
        that comes up while an earlier one is being answered)."""
        deadline = time.monotonic() + timeout
        while True:
            line = self.wait_for("", timeout=max(deadline - time.monotonic(), 0.1))
            if text in line:
                return line
            if 'window show "Warning"' in line:
                self.close_with("Return", 'window close "Warning"', max(deadline - time.monotonic(), 0.1))


class SerialCashGuardSale(CashMachineSale):
    name = "cashguard"
    working = 'window show "CashGuard"'
    cancelled = 'window close "CashGuard"'

    def attach(self):
        self.machine = PtyCashGuard()
        self.addCleanup(self.machine.close)
        self.paying = 0
        self.drivers("[06020001]\r\nDEV_ID=0x06020004\r\nNAME=CashGuard line\r\nPOSTO=1\r\nPORT=%s\r\n"
                     "TIMEOUT=5\r\nBAUDRATE=9600\r\nPARITY=0\r\nHANDSHAKE=0\r\nDATABITS=8\r\nSTOPBITS=1\r\n"
                     "[0C020001]\r\nDEV_ID=0x0C020001\r\nNAME=CashGuard\r\nPOSTO=1\r\nTIME_OUT=10\r\n"
                     "ALWAYS_LOGGED_IN=1\r\nAUTO_REFUND=1\r\n" % self.machine.slave, "0106020001=010C020001\r\n")

    def will_pay(self, cents, waits=False):
        self.paying = cents

    def machine_works(self):
        super().machine_works()
        self.machine.insert(self.paying)

    def ledger(self):
        return self.machine.taken_in, self.machine.given_out

    def silence(self):
        with self.machine.changed:
            self.machine.silent = True

    def test_a_till_killed_in_the_machines_turn_takes_the_next_sale(self):
        self.will_pay(PAID)
        self.start()
        self.wait_for("home screen", screen.START_TIMEOUT)
        # The till grants the machine the line and dies before it reads the frame that follows.
        stopped = threading.Event()

        def stop():
            os.kill(self.program.pid, signal.SIGSTOP)
            stopped.set()

        with self.machine.changed:
            self.machine.on_grant = stop
        self.assertTrue(stopped.wait(screen.TIMEOUT))
        self.program.kill()
        self.program.wait(timeout=30)
        self.start()
        self.open_the_day()
        till = self.size("receipt.prn")
        self.bill_and_pay()
        self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        self.assertEqual(self.ledger(), (PAID, PAID - DUE))
        self.assertEqual(self.archive_classes(), ["5"])


class SerialSafePaySale(CashMachineSale):
    name = "safepay"
    working = 'window show "SafePay Payment"'
    cancelled = 'window close "SafePay Payment"'

    def attach(self):
        self.machine = SafePayMachine()
        self.addCleanup(self.machine.close)
        self.paying = 0
        self.drivers("[06020001]\r\nDEV_ID=0x06020004\r\nNAME=SafePay line\r\nPOSTO=1\r\nPORT=%s\r\n"
                     "BAUDRATE=9600\r\nPARITY=0\r\nHANDSHAKE=0\r\nDATABITS=8\r\nSTOPBITS=1\r\n"
                     "[0C030001]\r\nDEV_ID=0x0C030001\r\nNAME=SafePay\r\nPOSTO=1\r\nAUTO_REFUND=1\r\n"
                     % self.machine.slave, "0106020001=010C030001\r\n")

    def open_the_day(self):
        # The machine's first answer shows "SafePay Online", before or after the home screen.
        waiting = {"home screen", 'window show "Warning"'}
        deadline = time.monotonic() + screen.TIMEOUT
        while waiting:
            if time.monotonic() > deadline:
                self.fail_waiting(" and ".join(sorted(waiting)))
            line = self.wait_for("", timeout=max(deadline - time.monotonic(), 0.1))
            waiting = {text for text in waiting if text not in line}
        self.key("Return", 'window close "Warning"')
        self.open_the_till()

    def will_pay(self, cents, waits=False):
        self.paying = cents

    def machine_works(self):
        super().machine_works()
        # Only an open deposit takes the guest's money.
        self.until(lambda: self.machine.insert(self.paying), "an open deposit")

    def ledger(self):
        return self.machine.taken_in, self.machine.given_out

    def silence(self):
        self.machine.silent = True

    def test_killed_with_money_inside_it_is_given_back_after_the_restart(self):
        self.will_pay(500)
        self.start()
        self.open_the_day()
        self.bill_and_pay()
        self.until(lambda: self.ledger() == (500, 0), "the machine holds 5.00")
        self.program.kill()
        self.program.wait(timeout=30)
        # The unfinished sale's deposit is read and ended at the start, before any new sale.
        self.start()
        self.until(lambda: self.ledger() == (500, 500), "the 5.00 given back after the restart")
        self.assertEqual(self.archive_classes(), [])

    def credit_the_sale(self):
        self.press(screen.ESCAPE_BAR, "escape bar pressed")
        self.press(registers.CASHIER_TOOL, 'window show "Cashier operations"')
        self.press(registers.REGISTERS_BUTTON, 'window show "Consult Registers"')
        self.press(credit.CREDIT_BUTTON, 'window show "Credit Note"')
        self.press(credit.MOVE_ALL_RIGHT, "pressed")
        self.press(credit.CREDIT_OK, 'window close "Credit Note"')

    def test_a_credit_note_pays_its_refund_out_once(self):
        self.will_pay(PAID)
        self.start()
        self.open_the_day()
        till = self.size("receipt.prn")
        self.bill_and_pay()
        self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        dispenses = self.machine.count("C2")
        # The whole document credited: the machine pays the 12.30 out, then the till asks whether to
        # register the lines again.
        self.credit_the_sale()
        self.wait_for('window show "Confirmation"', timeout=60)
        self.screenshot("cash_refund_paid_" + self.name)
        self.assertEqual(self.machine.count("C2"), dispenses + 1)
        self.assertEqual(self.ledger(), (PAID, PAID - DUE + DUE))
        self.assertEqual(self.archive_classes(), ["5", "5"])
        self.key("Escape", 'window close "Confirmation"')

        def notes():
            return [float(row[credit.HEADER["total"]]) for row in dump(self.site, "fdocheader")
                    if int(row[credit.HEADER["doc_type"]]) == credit.CREDIT_NOTE]

        self.until(lambda: notes() == [-12.30], "the stored credit note")
        self.assertEqual(self.ledger(), (PAID, PAID))


class WebCashMachine(CashMachineSale):
    """A web-service machine: its simulator of the drivers' tests, and its drivers-file section."""

    script = None

    def attach(self):
        self.service = os.path.join(self.parent, "service")
        os.makedirs(self.service)
        self.scenario({})
        simulator = subprocess.Popen(["python3", os.path.join(SIMULATORS, self.script), self.service],
                                     stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.addCleanup(simulator.wait)
        self.addCleanup(simulator.stdout.close)
        self.addCleanup(lambda: simulator.poll() is None and simulator.terminate())
        # A stopped service is a machine that went quiet: it is woken before it is ended.
        self.addCleanup(lambda: simulator.poll() is None and simulator.send_signal(signal.SIGCONT))
        self.simulator = simulator
        port = int(simulator.stdout.readline() or 0)
        self.assertGreater(port, 0, "the simulated service did not start")
        plugins = os.path.join(self.site, "plugins")
        os.makedirs(plugins, exist_ok=True)
        for name in ("obrowser", "http_client"):
            os.symlink(PLUGIN, os.path.join(plugins, name))
        authorities = os.path.join(self.site, "files", "ssl", "client", "ca")
        os.makedirs(authorities, exist_ok=True)
        shutil.copy(os.path.join(self.service, "ca.pem"), os.path.join(authorities, "cash-test-ca.pem"))
        self.drivers(self.section(port))

    def scenario(self, values):
        with open(os.path.join(self.service, "scenario.json"), "w") as f:
            json.dump(values, f)

    def silence(self):
        self.simulator.send_signal(signal.SIGSTOP)

    def ledger(self):
        with open(os.path.join(self.service, "ledger.json")) as f:
            ledger = json.load(f)
        return ledger["in"], ledger["out"]


class CashGuardWebSale(WebCashMachine):
    name = "cashguard_web"
    script = "cashguard_web_service.py"
    working = 'window show "CashGuard Sale"'
    cancelled = 'window close "CashGuard Sale"'

    def open_the_day(self):
        # The service's log-in ends with "CashGuard Online".
        self.wait_for("home screen")
        self.wait_for('window show "Warning"')
        self.key("Return", 'window close "Warning"')
        self.open_the_till()

    def section(self, port):
        return ("[0C020002]\r\nDEV_ID=0x0C020002\r\nNAME=CashGuard\r\nPOSTO=1\r\nIP=https://localhost:%d\r\n"
                "USER=ann & co\r\nPIN=12=34&x\r\nID_CASHGUARD=7\r\nTIMEOUT=20\r\nCANCEL=1\r\nAUTO_REFUND=1\r\n" % port)

    def will_pay(self, cents, waits=False):
        # Money short of the sale keeps it running.
        self.scenario({"insert": cents})


class CashDroWebSale(WebCashMachine):
    name = "cashdro_web"
    script = "cashdro_web_service.py"

    def section(self, port):
        return ("[0C010002]\r\nDEV_ID=0x0C010002\r\nNAME=CashDro\r\nPOSTO=1\r\nIP=localhost:%d\r\n"
                "USER=ann & co\r\nPASSWORD=p=1&x\r\nTIMEOUT=20\r\nAUTO_REFUND=1\r\n" % port)

    def will_pay(self, cents, waits=False):
        self.scenario({"insert": cents, "wait_for_cancel": waits})

    def unknown_outcome(self, final, running_once=False):
        """The machine takes the 20.00 and pays 7.70, but its finished answer holds final: nothing
        is booked, nothing is called cancelled, the operator is told the 12.30 asked for, and the
        operation is neither finished nor imported on the machine."""
        self.scenario({"insert": PAID, "final": final, "running_once": running_once})
        # What the operator is told also goes to the device log, here the program's output.
        with open(os.path.join(self.site, "log.ini"), "a") as f:
            f.write("ClassDEVICE=1\n")
        self.start()
        self.open_the_day()
        self.bill_and_pay()
        till = self.size("receipt.prn")
        line = self.wait_for('window show "Warning"', timeout=60)
        self.screenshot("cash_unknown_" + self.name)
        self.key("Return", 'window close "Warning"')
        self.assertEqual(self.size("receipt.prn"), till)
        self.assertEqual(self.archive_classes(), [])
        self.assertEqual(self.ledger(), (PAID, PAID - DUE))
        with open(os.path.join(self.service, "queries.log")) as f:
            queries = f.read()
        self.assertNotIn("setOperationImported", queries)
        self.assertNotIn("finishOperation", queries)
        log = "\n".join(self.seen)
        self.assertIn("gave an answer that cannot be trusted", log)
        self.assertRegex(log, screen.money("12.30") + " asked for")
        self.assertNotIn("Operation cancelled", log)
        self.assertNotRegex(log, screen.money("33.20"))
        return line

    def test_a_finished_answer_with_another_operations_amounts_books_nothing(self):
        self.unknown_outcome({"total": "4550", "totalin": "5000", "totalout": "-450"})

    def test_a_total_in_that_is_not_a_number_books_nothing_and_calls_nothing_cancelled(self):
        self.unknown_outcome({"totalin": "20x00"}, running_once=True)


del CashMachineSale, WebCashMachine

if __name__ == "__main__":
    unittest.main()
