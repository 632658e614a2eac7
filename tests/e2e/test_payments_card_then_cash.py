"""A hand-held's payment of 12.50, 7.50 by card through a scripted Ingenico terminal and 5.00 in cash
through a serial CashGuard on a pty, on the real program: when the cash machine fails after the card
was approved, the card payment is undone or named (the Ingenico's refund needs the refunded payment's
pinpad id, which nobody at a hand-held can give, so the terminal is sent nothing and the till's error
list names method and amount), the hand-held hears it at once and the table stays open; the retry
charges the card once more and books each payment once."""

import collections
import shutil
import subprocess
import threading
import time
import unittest
import xmlrpc.client

from card_terminal import StxTerminal
from cashguard_machine import PtyCashGuard
from test_api_request_server import BEER, CASH, CARD, WAITER, dump
from test_payments_card_sale_ingenico import purchase_answer, status_answer
from test_payments_card_terminals import TABLE, CardTerminalSale

PAYMENTS = [{"paymethod_code": CARD, "amount": 7.5}, {"paymethod_code": CASH, "amount": 5.0}]


@unittest.skipUnless(shutil.which("openssl") and shutil.which("xdotool"), "openssl and xdotool are needed")
class CardThenCash(CardTerminalSale, unittest.TestCase):
    def setUp(self):
        self.terminal = StxTerminal({
            b"M000": lambda message: [status_answer()],
            b"P051": lambda message: [purchase_answer(b"000", b"PAGAM. EFECTUADO")],
        })
        self.addCleanup(self.terminal.close)
        self.machine = PtyCashGuard()
        self.addCleanup(self.machine.close)
        self.start_site(
            f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card terminal link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
            f"PORT={self.terminal.port}\r\n"
            f"[0B030001]\r\nDEV_ID=0x0B030001\r\nNAME=Card terminal\r\nPOSTO=1\r\nTIME_OUT=30\r\n"
            f"PRINT_RECEIPT=1\r\nAUTO_REFUND=1\r\n"
            f"[06020001]\r\nDEV_ID=0x06020004\r\nNAME=CashGuard line\r\nPOSTO=1\r\nPORT={self.machine.slave}\r\n"
            f"TIMEOUT=5\r\nBAUDRATE=9600\r\nPARITY=0\r\nHANDSHAKE=0\r\nDATABITS=8\r\nSTOPBITS=1\r\n"
            f"[0C020001]\r\nDEV_ID=0x0C020001\r\nNAME=CashGuard\r\nPOSTO=1\r\nTIME_OUT=3\r\n"
            f"ALWAYS_LOGGED_IN=1\r\nAUTO_REFUND=1\r\n",
            "0106060001=010B030001\r\n0106020001=010C020001\r\n")

    def payments(self, process):
        paid = collections.Counter()
        for row in dump(self.site.folder, "fdocfooter"):
            if int(row[0]) == process:
                paid[int(row[4])] += float(row[3])
        return dict(paid)

    def sell(self, transaction):
        return self.hand("ProcessPayment", TABLE, WAITER, PAYMENTS, transaction)

    def purchases(self):
        return [m for m in self.terminal.messages if m.startswith(b"P051")]

    def until(self, test, what, timeout=60):
        deadline = time.monotonic() + timeout
        while not test():
            self.assertLess(time.monotonic(), deadline, what)
            time.sleep(0.1)

    def pay_while(self, transaction, at_cash_window):
        """The hand-held's payment; at_cash_window runs once the cash machine's window is up. Returns
        the call's answer, or its fault text."""
        outcome = {}

        def pay():
            try:
                outcome["answer"] = self.sell(transaction)
            except xmlrpc.client.Fault as fault:
                outcome["answer"] = fault.faultString

        windows = self.site.log_text().count('window show "CashGuard"')
        seller = threading.Thread(target=pay, daemon=True)
        seller.start()
        self.until(lambda: self.site.log_text().count('window show "CashGuard"') > windows, "no cash machine window")
        at_cash_window()
        seller.join(60)
        self.assertFalse(seller.is_alive(), "the hand-held's call waits")
        return outcome.get("answer")

    def test_a_cash_machine_failing_after_the_card_names_the_card_payment_and_the_retry_charges_once(self):
        row, lines = self.hand("InsertRequest", TABLE, WAITER, 0, BEER, 1.0, [])
        process = self.hand("Order", TABLE, WAITER, lines)
        errors = self.site.log_text().count('window show "Error Message"')

        # The card is approved, then the cashier gives up the cash payment on the machine's window.
        def give_up():
            subprocess.run(["xdotool", "mousemove", "765", "300", "click", "1"], env=self.env, check=True,
                           timeout=30)
            self.site.wait_for_log('window close "CashGuard"')

        answer = self.pay_while("TX-MIX-1", give_up)
        self.assertIsInstance(answer, str)
        named = "The card payment of € 7.50 by Card was charged but the sale was not closed"
        self.assertIn(named, answer)
        self.assertEqual(len(self.purchases()), 1)
        # The refund was refused at once, with no form on the till, and nothing went to the terminal.
        self.assertIn("Electronic refund needs the operator at the till", answer)
        self.assertFalse([m for m in self.terminal.messages if m.startswith(b"P061")])
        self.assertNotIn('window show "Electronic Refund (TPA)"', self.site.log_text())
        # The till's operator is told which payment to give back.
        self.until(lambda: self.site.log_text().count('window show "Error Message"') > errors,
                   "the card payment is not in the till's error list")
        self.close_error_boxes()
        self.assertNotEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual(self.payments(process), {})
        self.assertEqual(self.machine.taken_in, 0)

        # The retry: the card is charged once more, the guest puts 5.00 in, and each payment is booked once.
        self.assertEqual(self.pay_while("TX-MIX-2", lambda: self.machine.insert(500)), 1)
        self.assertEqual(len(self.purchases()), 2)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual(self.payments(process), {CARD: 7.5, CASH: 5.0})
        self.assertEqual(self.machine.taken_in, 500)


if __name__ == "__main__":
    unittest.main()
