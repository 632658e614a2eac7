"""A card terminal's answer counts only for the request it answers, on the real program with scripted
peers. Ingenico: a refund answer "P161...000" sent for a purchase books nothing (the purchase's own
refusal decides, and the operator is told of the refund answer), and a status answer "M000" sent for a
purchase does not send the purchase again (the purchase's answer that follows books it once). SVDI: a
purchase answered with return code 0 and A030 "P102" is not booked; the confirmation box opens and its
"Cancel" leaves the table open."""

import shutil
import subprocess
import threading
import time
import unittest
import xmlrpc.client

from card_terminal import StxTerminal
from svdi_service import SvdiService, reply_record
from test_payments_card_terminals import TABLE, WAITER, CardTerminalSale

CARD_NUMBER = b"4111111111111111"


def field(body, offset, text):
    body = body.ljust(offset, b" ")
    return body[:offset] + text + body[offset + len(text):]


def ingenico_status():
    return field(field(b"M000000", 39, b"CASA DO PORTO"), 148, b"000012345").ljust(168, b" ")


def ingenico_answer(kind, result, text):
    body = kind + b"00"
    for offset, value in [(6, b"1"), (10, result), (13, text.ljust(16)), (29, b"001002003"),
                          (38, b"20261229120500"), (60, CARD_NUMBER), (80, b"AUT 123456"), (120, b"0")]:
        body = field(body, offset, value)
    return body


@unittest.skipUnless(shutil.which("openssl") and shutil.which("xdotool"), "openssl and xdotool are needed")
class IngenicoAnswerKinds(CardTerminalSale, unittest.TestCase):
    def setUp(self):
        self.mode = "refund answer"
        self.terminal = StxTerminal({b"M000": lambda m: [ingenico_status()], b"P051": self.purchase})
        self.addCleanup(self.terminal.close)
        self.start_site(
            f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card terminal link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
            f"PORT={self.terminal.port}\r\n"
            f"[0B030001]\r\nDEV_ID=0x0B030001\r\nNAME=Card terminal\r\nPOSTO=1\r\nTIME_OUT=30\r\n"
            f"PRINT_RECEIPT=1\r\n",
            "0106060001=010B030001\r\n")

    def purchase(self, message):
        if self.mode == "refund answer":
            return [ingenico_answer(b"P161", b"000", b"DEVOLUCAO"), ingenico_answer(b"P151", b"009", b"RECUSADO")]
        return [ingenico_status(), ingenico_answer(b"P151", b"000", b"PAGAM. EFECTUADO")]

    def purchases(self):
        return [m for m in self.terminal.messages if m.startswith(b"P051")]

    def test_a_refund_answer_books_nothing_and_a_status_answer_does_not_resend_the_purchase(self):
        # The refund answer is told on the till; the purchase's own refusal answers the hand-held.
        self.assert_refused("TX-KIND-1", "Card error")
        self.assertIn("does not answer the request: ignored", self.site.log_text())
        self.assertEqual(len(self.purchases()), 1)
        # A status answer for the purchase: the purchase is not sent again, and its answer books it.
        self.mode = "status answer"
        self.assertEqual(self.sell("TX-KIND-2"), 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual(len(self.purchases()), 2)
        self.assert_card_number_only_as_last_four()

    def assert_card_number_only_as_last_four(self):
        log = self.site.log_text().encode("latin-1", "replace")
        self.assertNotIn(CARD_NUMBER[:12], log)


# The "Cancel" button of the confirmation box: window at cell (8, 16), the button at (26, 7) inside it,
# 11 x 6 cells of 10 pixels, below the window's frame.
CANCEL = ((8 + 1 + 26) * 10 + 11 * 5, (16 + 3 + 7) * 10 + 6 * 5)


@unittest.skipUnless(shutil.which("openssl") and shutil.which("xdotool"), "openssl and xdotool are needed")
class SvdiWithoutPurchaseAnswer(CardTerminalSale, unittest.TestCase):
    def setUp(self):
        self.service = SvdiService(lambda request: [reply_record(0, b"", [(b"A030", b"P102")])])
        self.addCleanup(self.service.close)
        self.start_site(
            f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card service link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
            f"PORT={self.service.port}\r\n"
            f"[0B080001]\r\nDEV_ID=0x0B080001\r\nNAME=Ingelink SVDI\r\nPOSTO=1\r\nTIME_OUT=10\r\n",
            "0106060001=010B080001\r\n")

    def test_a_success_without_a_purchase_answer_asks_and_cancel_leaves_the_table_open(self):
        shown = self.site.log_text().count('window show "Confirmation"')
        result = {}

        def sell():
            try:
                result["paid"] = self.sell("TX-SVDI-P102")
            except xmlrpc.client.Fault as fault:
                result["paid"] = fault.faultString

        seller = threading.Thread(target=sell, daemon=True)
        seller.start()
        deadline = time.monotonic() + 60
        while self.site.log_text().count('window show "Confirmation"') <= shown:
            self.assertLess(time.monotonic(), deadline, "no confirmation box")
            self.assertTrue(seller.is_alive(), "the sale ended without the confirmation box")
            time.sleep(0.1)
        while seller.is_alive() and time.monotonic() < deadline:
            subprocess.run(["xdotool", "mousemove", str(CANCEL[0]), str(CANCEL[1]), "click", "1"], env=self.env,
                           check=True, timeout=30)
            seller.join(1)
        self.assertFalse(seller.is_alive(), "the hand-held's call waits")
        self.assertIsInstance(result.get("paid"), str)
        self.assertIn("Transaction was not confirmed by operator", result["paid"])
        self.assertIn("ReplyAnswer |0|Transaction was not confirmed by operator|", self.site.log_text())
        self.assertNotEqual(self.hand("GetTableState", TABLE, WAITER), 0)


if __name__ == "__main__":
    unittest.main()
