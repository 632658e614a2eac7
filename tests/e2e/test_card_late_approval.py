"""A hand-held's card payment of 12.50 through a scripted Petrotec terminal on a Socket Port that takes the
purchase and stays silent past the till's time-out; the operator answers "No" to "Communication Timeout.
Do you want to close table?", and the terminal's approval comes after that. The approval is recorded on
the payment the till gave up by the control number it echoes: on a table that is as it was the sale is
booked with it, by itself; on a table paid again meanwhile (the approval arriving amid the next purchase)
the operator is told of it, naming the device, the method, the amount, the table and the time. Either
way the terminal's approvals equal the booked card lines plus the amounts told."""

import shutil
import time
import unittest

import rush_audit
from m000_terminal import M000Terminal, echo_control, m000_frame
from test_api_request_server import CARD, WAITER, dump
from test_payments_card_terminals import PETROTEC_READY, TABLE, CardTerminalSale, petrotec_purchase

APPROVAL = petrotec_purchase(b"000", "PAGAM. EFECTUADO")


class LateTerminal(M000Terminal):
    """Holds back the approval of the first purchase until the test releases it: alone (release), or
    just before its answer to the next purchase (late_before_next)."""

    def __init__(self):
        self.approved = []  # the purchases it approved
        self.held = None
        self.late_before_next = False
        self.write = None
        super().__init__({b"M000": lambda m: [PETROTEC_READY], b"P051": self.purchase})

    def talk(self, read, write):
        self.write = write
        super().talk(read, write)

    def purchase(self, message):
        if not self.approved and self.held is None:
            self.held = message
            return []
        if self.late_before_next and self.held is not None:
            self.release()
        self.approved.append(message)
        return [APPROVAL]

    def late_answer(self):
        held, self.held = self.held, None
        self.approved.append(held)
        return echo_control(held, APPROVAL)

    def release(self):
        self.write(m000_frame(self.late_answer()))


@unittest.skipUnless(shutil.which("openssl") and shutil.which("xdotool"), "openssl and xdotool are needed")
class LateCardApproval(CardTerminalSale, unittest.TestCase):
    def setUp(self):
        self.terminal = LateTerminal()
        self.addCleanup(self.terminal.close)
        self.start_site(
            f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card terminal link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
            f"PORT={self.terminal.port}\r\n"
            f"[0B100001]\r\nDEV_ID=0x0B100001\r\nNAME=Petrotec\r\nPOSTO=1\r\nTIME_OUT=2\r\nPRINT_RECEIPT=0\r\n",
            "0106060001=010B100001\r\n")

    def give_up(self, transaction):
        """The first payment times out and the operator answers "No": the hand-held hears of it."""
        self.assert_refused(transaction, "Communication Timeout", ("Confirmation", "Escape"))
        self.assertIsNotNone(self.terminal.held)
        self.assertEqual(self.terminal.approved, [])

    def record(self, transaction):
        found = [r for r in rush_audit.device_money(self.site.folder) if r["transaction"] == transaction]
        self.assertEqual(len(found), 1, found)
        return found[0]

    def wait_for(self, what, condition, timeout=30):
        deadline = time.monotonic() + timeout
        while not condition():
            self.assertLess(time.monotonic(), deadline, what)
            time.sleep(0.1)

    def card_lines(self):
        return [float(row[3]) for row in dump(self.site.folder, "fdocfooter") if int(row[4]) == CARD]

    def test_a_late_approval_on_an_unchanged_table_books_the_sale(self):
        self.give_up("TX-LATE-1")
        self.terminal.release()
        self.wait_for("the late approval does not book the sale",
                      lambda: self.hand("GetTableState", TABLE, WAITER) == 0)
        self.assertEqual(self.record("TX-LATE-1")["state"], rush_audit.BOOKED)
        self.assertEqual(self.card_lines(), [12.5])
        self.assertEqual(len(self.terminal.approved), 1)
        # The hand-held's repeat is told it was paid, and the terminal hears nothing of it.
        self.assertEqual(self.hand("ProcessPayment", TABLE, WAITER, [{"paymethod_code": CARD, "amount": 12.5}],
                                   "TX-LATE-1"), 1)
        self.assertEqual(len([m for m in self.terminal.messages if m.startswith(b"P051")]), 1)
        self.assertEqual(self.card_lines(), [12.5])

    def test_a_late_approval_for_a_table_paid_again_is_told(self):
        self.give_up("TX-LATE-2")
        # "No" lets the table be paid again at once; the first approval comes amid that purchase.
        self.terminal.late_before_next = True
        self.assertEqual(self.sell("TX-LATE-3"), 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.wait_for("the late approval is not told",
                      lambda: self.record("TX-LATE-2")["state"] == rush_audit.TOLD)
        self.assertIn("Refund it on the card terminal", self.record("TX-LATE-2")["note"])
        told = [line for line in self.site.log_text().splitlines()
                if "device money: " in line and "Refund it on the card terminal" in line]
        self.assertEqual(len(told), 1, told)
        for words in ("12.50 by Card on Petrotec", f"table {TABLE}"):
            self.assertIn(words, told[0])
        self.assertEqual(self.record("TX-LATE-3")["state"], rush_audit.BOOKED)
        # Two approvals: one booked line and one amount told.
        self.assertEqual(len(self.terminal.approved), 2)
        self.assertEqual(self.card_lines(), [12.5])
        self.assertNotIn("sent a reply to another request", self.site.log_text())


if __name__ == "__main__":
    unittest.main()
