"""A bill paid from the phone, on the real program's screen (Xvfb, xdotool): the waiter bills a beer,
the wallet service reports the payment of the bill's reference, and the payment dialog then offers
that amount in the wallet's payment method; the receipt books it there. With ORVANTO_SHOTS set, the
screens are saved there."""

import json
import os
import re
import unittest
import urllib.request

import test_sales_screen as screen
from http_site import free_port
from payment_services import WalletService
from test_api_request_server import dump
from test_payments_epay import CREDENTIALS, PLUGIN, wait_until


class WalletPaymentScreen(screen.SalesScreen):
    # The waiter's whole way is tested on its own.
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        super().setUp()
        self.wallet = WalletService()
        self.addCleanup(self.wallet.stop)
        self.port = free_port()
        settings = os.path.join(self.site, "orvanto.ini")
        with open(settings, newline="") as f:
            text = f.read()
        with open(settings, "w", newline="") as f:
            f.write(f"HTTP_port={self.port}\r\nHTTPS_port={free_port()}\r\n" + text)
        os.makedirs(os.path.join(self.site, "plugins"), exist_ok=True)
        os.symlink(PLUGIN, os.path.join(self.site, "plugins", "obrowser"))
        os.makedirs(os.path.join(self.site, "files", "epay"), exist_ok=True)
        with open(os.path.join(self.site, "files", "epay", "walletpt.ini"), "w") as f:
            f.write("print_name=Wallet\nmerchant_id=123456789012\nauth_key=screen-key\npayment_method=2\n"
                    f"verification_server={self.wallet.url('/verify')}\n")

    def test_a_wallet_payment_is_offered_by_the_payment_dialog(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Drinks", "Beer", [])])
        self.press(screen.REQUEST_BUTTON, "code 8, state 0")
        till = self.size("receipt.prn")
        self.press(screen.BILL, "code 9, state 0")
        bill = self.printed("receipt.prn", till, [r"Pagamento Wallet", r"123456789012\d{7}00200"])
        reference = re.search(r"123456789012(\d{7})00200", bill).group(1)

        body = json.dumps({"operation_id": "screen-1", "event": "COMPLETED", "operation_status": "COMPLETED",
                           "amount": 2.0, "ext_invoiceid": reference}).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/walletpt/callback", data=body,
                                         headers={"Authorization": CREDENTIALS, "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as reply:
            self.assertEqual(reply.status, 200)
        wait_until(lambda: [row for row in dump(self.site, "celupaytrans")
                            if row[4].strip() == "screen-1" and row[12].strip() == "1"], what="the verified payment")

        till = self.size("receipt.prn")
        self.press(screen.PAY, 'window show "Payment"')
        self.screenshot("wallet_payment")
        self.press(screen.PRINT_BUTTON, 'window show "Fiscal Data"')
        self.press(screen.FISCAL_OK, 'window close "Payment"')
        receipt = self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        self.assertRegex(receipt, r"Card\s+%s\n" % screen.money("2.00"))
        self.assertNotRegex(receipt, r"Cash\s+\S*\s*\d")


if __name__ == "__main__":
    unittest.main()
