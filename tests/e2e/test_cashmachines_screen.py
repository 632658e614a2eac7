"""A sale paid through a cash machine on the real program's screen (Xvfb, xdotool): the till's
CashDro takes the cash of the close through its request and answer files, answered by a simulated
machine that keeps a ledger. 7.50 paid with 10.00 closes with the cash lines 10.00 and -2.50, the
receipt shows them, and the document archive holds one cash-machine record. With ORVANTO_SHOTS set,
the screens are saved there."""

import os
import re
import threading
import time
import unittest

import test_sales_screen as screen
from test_api_request_server import dump


class SimulatedCashDro:
    """Watches the request folder; a sale request is answered once the guest's money is "in" (the
    test says when), with the change it gives. It counts every cent in and out."""

    def __init__(self, folder, insert, until_cancel=False, taken_text=None):
        self.folder = folder
        self.insert = insert
        self.taken_text = taken_text  # what the answer says was taken, when not the amount itself
        self.until_cancel = until_cancel
        self.taken_in = self.given_out = 0
        self.requests = []
        self.may_answer = threading.Event()
        self.seen = threading.Event()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.is_set():
            for name in sorted(os.listdir(self.folder)):
                if not (name.startswith("V") and name.endswith(".txt")):
                    continue
                path = os.path.join(self.folder, name)
                with open(path) as f:
                    amount = int(f.read().split("\n")[0])
                os.remove(path)
                self.requests.append((name, amount))
                self.seen.set()
                self.taken_in += self.insert
                if self.until_cancel:
                    # The guest's money is in; the machine waits for the rest until the cancel file.
                    cancel = os.path.join(self.folder, "CANCEL.txt")
                    while not os.path.exists(cancel) and not self.stop.is_set():
                        time.sleep(0.05)
                    os.remove(cancel)
                    self.given_out += self.insert
                    self.write(name, ".KO", "<MensajeError>Cancelada</MensajeError>")
                    continue
                self.may_answer.wait(60)
                change = self.insert - amount
                self.given_out += change
                taken = self.taken_text if self.taken_text is not None else str(self.insert)
                self.write(name, ".OK", "<ImporteCobrado>%s</ImporteCobrado><ImporteCambio>%d</ImporteCambio>" %
                           (taken, change))
            time.sleep(0.05)

    def write(self, name, extension, fields):
        answer = os.path.join(self.folder, name[:-4] + extension)
        with open(answer + ".part", "w") as f:
            f.write('<?xml version="1.0"?><Respuesta>%s</Respuesta>' % fields)
        os.replace(answer + ".part", answer)


class CashMachineScreen(screen.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        super().setUp()
        self.requests = os.path.join(self.parent, "cashdro")
        os.makedirs(self.requests)
        with open(os.path.join(self.site, "files", "data", "orvtdrvs.orv"), "a", newline="") as f:
            f.write("[0C010001]\r\nDEV_ID=0x0C010001\r\nNAME=CashDro\r\nPOSTO=1\r\nAUTO_REFUND=1\r\n"
                    "CASHDRO_REQUEST_PATH=%s\r\n" % self.requests.replace("/", "\\"))

    def connect(self, insert, until_cancel=False, taken_text=None):
        self.machine = SimulatedCashDro(self.requests, insert, until_cancel, taken_text)
        self.addCleanup(self.machine.stop.set)

    def bill_and_pay(self):
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.press(screen.REQUEST_BUTTON, "code 8, state 0")
        self.press(screen.BILL, "code 9, state 0")
        self.printed("receipt.prn", 0, [r"TOTAL\s+%s\n" % screen.money("7.50"), r"not an invoice[^\f]*\f"])
        self.press(screen.PAY, 'window show "Payment"')
        # The sample's rooms want the amount typed: the guest hands 10.00 to the machine.
        self.press(screen.PAID_FIELD, 'window show "Keyboard"')
        for key in "10\r":
            self.press(screen.KEYS[key], "pressed")
        self.wait_for('textbox "Paid" edited')
        self.press(screen.PRINT_BUTTON, 'window show "Fiscal Data"')
        self.press(screen.FISCAL_OK, 'window show "Message"')
        # The machine has the request for the cash due and works on it under the wait window.
        self.assertTrue(self.machine.seen.wait(screen.TIMEOUT))
        self.assertEqual(self.machine.requests[0][1], 750)

    def test_a_cash_sale_closes_with_what_the_machine_took_and_gave_back(self):
        self.connect(1000)
        self.start()
        self.open_the_day()
        till = self.size("receipt.prn")
        self.bill_and_pay()
        self.screenshot("cash_machine_wait")
        self.machine.may_answer.set()
        self.wait_for('window close "Message"')
        receipt = self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        self.screenshot("cash_machine_paid")
        self.assertEqual((self.machine.taken_in, self.machine.given_out), (1000, 250))
        # The lines are the machine's ledger: 10.00 in, 2.50 back.
        self.assertRegex(receipt, r"Cash\s+%s\n" % screen.money("10.00"))
        self.assertRegex(receipt, r"%s\n" % screen.money("2.50"))
        records = [row for row in dump(self.site, "docarchiveheader") if len(row) > 5]
        self.assertEqual([row[5].strip() for row in records], ["5"], records)

    def test_escape_with_money_in_gives_it_back_and_the_table_stays_open(self):
        self.connect(500, until_cancel=True)
        self.start()
        self.open_the_day()
        self.bill_and_pay()
        till = self.size("receipt.prn")
        self.press(screen.ESCAPE_BAR, 'window close "Message"')
        self.assertEqual((self.machine.taken_in, self.machine.given_out), (500, 500))
        self.screenshot("cash_machine_cancelled")
        # The operator is told the payment failed; no receipt, no archive record: the table is still
        # to be paid.
        self.wait_for('window show "Error Message"')
        self.assertEqual(self.size("receipt.prn"), till)
        self.assertEqual([row for row in dump(self.site, "docarchiveheader") if len(row) > 5], [])

    def test_an_amount_taken_that_does_not_fit_books_nothing_and_names_the_amount_asked(self):
        self.connect(1000, taken_text="9" * 100000)
        # What the operator is told also goes to the device log, here the program's output.
        with open(os.path.join(self.site, "log.ini"), "a") as f:
            f.write("ClassDEVICE=1\n")
        self.start()
        self.open_the_day()
        self.bill_and_pay()
        till = self.size("receipt.prn")
        self.machine.may_answer.set()
        self.wait_for('window show "Warning"')
        self.screenshot("cash_machine_unreadable")
        log = "\n".join(self.seen)
        self.assertRegex(log, screen.money("7.50") + " asked for")
        self.assertNotRegex(log, screen.money("21474836.47"))
        self.assertEqual(self.size("receipt.prn"), till)
        self.assertEqual([row for row in dump(self.site, "docarchiveheader") if len(row) > 5], [])


if __name__ == "__main__":
    unittest.main()
