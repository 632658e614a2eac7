"""A hand-held's card payment of 12.50 through a scripted Petrotec terminal on a Socket Port, with the
program killed at once after the terminal has written its approval and before the till has read it.
After the restart the table refuses every payment, naming the one that is not settled, and the
hand-held's repeat under the same transaction identifier never reaches the terminal; the operator is
asked on the till whether the payment was approved, and once "Yes" is answered the sale is booked with
that approval by itself, as it is when the terminal's approval still waits on the line. A repeat
afterwards is told it was paid and books nothing more. The terminal's ledger holds one approval, and
the files one sale."""

import shutil
import subprocess
import time
import unittest
import xmlrpc.client

from m000_terminal import ACK, M000Terminal, echo_control, m000_frame
from test_api_request_server import dump
from test_payments_card_terminals import PETROTEC_READY, TABLE, CardTerminalSale, petrotec_purchase


class LedgerTerminal(M000Terminal):
    """The scripted terminal, keeping a ledger of the purchases it approved; after_approval runs once the
    approval is on the line."""

    def __init__(self):
        self.approved = []
        self.after_approval = None
        self.repeats_unread = False  # sends an approval that got no ACK again at the next connection
        self.unread = None
        super().__init__({b"M000": lambda m: [PETROTEC_READY]})

    def talk(self, read, write):
        def answer_purchase(message):
            self.approved.append(message)
            approval = m000_frame(echo_control(message, petrotec_purchase(b"000", "PAGAM. EFECTUADO")))
            if self.repeats_unread:
                self.unread = approval
            write(approval)
            hook, self.after_approval = self.after_approval, None
            if hook:
                hook()
            return []

        def read_acks():
            chunk = read()
            if chunk and self.unread and ACK in chunk:
                self.unread = None
            return chunk

        self.answers[b"P051"] = answer_purchase
        if self.unread:
            write(self.unread)
        super().talk(read_acks, write)


@unittest.skipUnless(shutil.which("openssl") and shutil.which("xdotool"), "openssl and xdotool are needed")
class CardPaymentKilledAfterApproval(CardTerminalSale, unittest.TestCase):
    def setUp(self):
        self.terminal = LedgerTerminal()
        self.addCleanup(self.terminal.close)
        self.start_site(
            f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card terminal link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
            f"PORT={self.terminal.port}\r\n"
            f"[0B100001]\r\nDEV_ID=0x0B100001\r\nNAME=Petrotec\r\nPOSTO=1\r\nTIME_OUT=4\r\nPRINT_RECEIPT=0\r\n",
            "0106060001=010B100001\r\n")

    def relaunch(self):
        self.site.program.wait(timeout=30)
        command = [part for part in self.site.program.args]
        self.site.launch(command, self.env)

    def repeat(self, transaction):
        return self.hand("ProcessPayment", TABLE, 1, [{"paymethod_code": 2, "amount": 12.5}], transaction)

    def wait_booked(self, what):
        """The table is paid without a repeat: the approved payment books itself."""
        deadline = time.monotonic() + 30
        while self.hand("GetTableState", TABLE, 1) != 0:
            self.assertLess(time.monotonic(), deadline, what)
            time.sleep(0.1)
        self.assertIn("booked to table", self.site.log_since_start())

    def answer_question(self, key):
        deadline = time.monotonic() + 60
        while "the operator is asked: Was this card payment approved on the terminal?" not in self.site.log_since_start() or \
                'window show "Confirmation"' not in self.site.log_since_start():
            self.assertLess(time.monotonic(), deadline, "the operator is not asked")
            time.sleep(0.1)
        subprocess.run(["xdotool", "key", key], env=self.env, check=True, timeout=30)

    def test_a_repeat_after_a_kill_never_charges_the_card_again(self):
        self.terminal.after_approval = self.site.program.kill
        with self.assertRaises((OSError, xmlrpc.client.ProtocolError, xmlrpc.client.Fault)):
            self.sell("TX-KILL-1")
        self.relaunch()
        self.hand = type(self.hand)(self.site)

        # Unsettled: the repeat is told which payment waits, and the terminal hears nothing of it.
        code, text = self.hand.fault("ProcessPayment", TABLE, 1, [{"paymethod_code": 2, "amount": 12.5}],
                                     "TX-KILL-1")
        self.assertEqual(code, 101)
        self.assertIn("not settled", text)
        self.assertIn("12.50", text)
        self.assertIn(f"table {TABLE}", text)
        code, _ = self.hand.fault("ProcessPayment", TABLE, 1, [{"paymethod_code": 2, "amount": 12.5}], "TX-OTHER")
        self.assertEqual(code, 101)
        self.assertEqual(len(self.terminal.approved), 1)

        self.answer_question("Return")
        deadline = time.monotonic() + 30
        while ": state 1, taken 12.50" not in self.site.log_since_start():
            self.assertLess(time.monotonic(), deadline, "the answer is not recorded")
            time.sleep(0.1)
        self.wait_booked("the approved payment is not booked")
        self.assertEqual(len(self.terminal.approved), 1, "the card was charged twice")
        # The repeat is told it was paid, and the terminal still hears nothing.
        self.assertEqual(self.repeat("TX-KILL-1"), 1)
        self.assertEqual(len(self.terminal.approved), 1)
        self.site.program.kill()
        self.site.program.wait(timeout=30)
        self.assertEqual(len(dump(self.site.folder, "fdocheader")), 1)

    def test_an_approval_left_on_the_line_settles_the_payment_without_asking(self):
        self.terminal.repeats_unread = True
        self.terminal.after_approval = self.site.program.kill
        with self.assertRaises((OSError, xmlrpc.client.ProtocolError, xmlrpc.client.Fault)):
            self.sell("TX-KILL-2")
        self.relaunch()
        self.hand = type(self.hand)(self.site)

        # The terminal sends its unread approval again once the till is back: the till takes it.
        deadline = time.monotonic() + 60
        while ": state 1, taken 12.50" not in self.site.log_since_start():
            self.assertLess(time.monotonic(), deadline, "the approval on the line is not recorded")
            time.sleep(0.1)
        # Recorded first, then acknowledged.
        while self.terminal.unread is not None:
            self.assertLess(time.monotonic(), deadline, "the approval is not acknowledged")
            time.sleep(0.1)
        self.wait_booked("the approval on the line is not booked")
        self.assertEqual(self.repeat("TX-KILL-2"), 1)
        self.assertEqual(self.hand("GetTableState", TABLE, 1), 0)
        self.assertEqual(len(self.terminal.approved), 1, "the card was charged twice")
        self.assertNotIn("the operator is asked", self.site.log_since_start())
        self.site.program.kill()
        self.site.program.wait(timeout=30)
        self.assertEqual(len(dump(self.site.folder, "fdocheader")), 1)


if __name__ == "__main__":
    unittest.main()
