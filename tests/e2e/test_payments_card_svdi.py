"""Sales of 12.50 paid by an autopay card method on the real program through a scripted card payment
service on the fixed record link (a loopback listener under a Socket Port): an approved reply that arrives
in 7-byte pieces closes the table as paid and prints the service's two receipts, each as its own document;
a rejection leaves the table open with the service's text; a reply whose receipt length is 0x7FFFFFFF is
never read and asks the operator, as silence does; and with the DEVICE and DEBUG categories at level 5 the
test card number is in no log, spool file or printout but as its last four digits."""

import shutil
import unittest

from svdi_service import SvdiService, reply_record
from test_payments_card_terminals import CARD_NUMBER, TABLE, WAITER, CardTerminalSale

RECEIPTS = (b"MERCHANT COPY\nVISA " + CARD_NUMBER + b"\nTOTAL 12,50 EUR\n" + b"\x1bt\x03" +
            b"CUSTOMER COPY\nVISA " + CARD_NUMBER + b"\nTOTAL 12,50 EUR\n")


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class SvdiSale(CardTerminalSale, unittest.TestCase):
    def setUp(self):
        self.mode = "approve"
        self.service = SvdiService(self.answer)
        self.addCleanup(self.service.close)
        self.start_site(
            f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card service link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
            f"PORT={self.service.port}\r\n"
            f"[0B080001]\r\nDEV_ID=0x0B080001\r\nNAME=Ingelink SVDI\r\nPOSTO=1\r\nTIME_OUT=4\r\n",
            "0106060001=010B080001\r\n")

    def answer(self, request):
        if self.mode == "approve":
            return [reply_record(0, RECEIPTS, [(b"A030", b"P151")])]
        if self.mode == "reject":
            return [reply_record(16, b"REJECTED\n")]
        if self.mode == "bad length":
            return [reply_record(0, b"", [(b"A030", b"P151")], receipt_length=0x7FFFFFFF)]
        return []

    def test_a_sale_of_12_50_is_paid_from_a_reply_in_pieces_and_prints_two_documents(self):
        self.assertEqual(self.sell("TX-SVDI-1"), 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual(len(self.service.requests), 1)
        self.assertEqual(self.service.requests[0][:11], b"S000001250\0")
        self.wait_printed(b"CUSTOMER COPY")
        printed = self.printed()
        self.assertEqual(printed.count(b"************0119"), 2)
        self.assertLess(printed.index(b"MERCHANT COPY"), printed.index(b"CUSTOMER COPY"))
        self.assertEqual(self.site.log_text().count("SVDI receipt printed"), 2)
        self.assertIn("ReplyAnswer |1|Successful payment|", self.site.log_text())
        self.assert_card_number_only_as_last_four()

    def test_refusals_lengths_beyond_the_record_and_silence_leave_the_table_open(self):
        self.mode = "reject"
        self.assert_not_paid("TX-SVDI-2", "The transaction was rejected by host")
        self.mode = "bad length"
        self.assert_silence_asks("TX-SVDI-3", "Transaction was not confirmed by operator")
        self.assertIn("reply refused: lengths beyond the record", self.site.log_text())
        self.mode = "silent"
        self.assert_silence_asks("TX-SVDI-4")
        self.mode = "approve"
        self.assertEqual(self.sell("TX-SVDI-5"), 1)


if __name__ == "__main__":
    unittest.main()
