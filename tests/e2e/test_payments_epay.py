"""Phone payments on the real program, with the shipped web-request plug-in (build/plugins/http_client
installed as plugins/obrowser and plugins/qps) talking to stub services on loopback. A bill carries
the wallet's bar code, which zbarimg reads from the printer's raster, and the payment service's lines;
the validation call answers by the bill's total; a wallet callback sent twice is booked once and
verified with its body exactly as it came; a method that is no installed plug-in stores nothing;
polled payments are booked once each, printed and all confirmed; "/qps" is 404 while the service is
off; two on-demand payment lines, the second refused, charge the first once when the close is
repeated; and no key, token or credential reaches the log."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from http_site import HttpSite
from payment_services import PhonePaymentService, WalletService
from program_site import BUILD
from test_api_request_server import MAKE_SITE, HandHeld, dump, sale_terminal

PLUGIN = os.path.join(os.path.abspath(BUILD), "plugins", "http_client")
CREDENTIALS = "Basic dXNlcm5hbWU6a2Vsdmlub3I="
AUTH_KEY = "K3Y-wallet-0f9e8d"
WAITER = 1
BEER, BURGER = 10301, 20301  # 2.00 and 11.00; the burger is called "Fish & Chips" on this site
CARD = 2


def source_with_fish_and_chips(folder):
    demo = os.path.join(os.path.dirname(__file__), "..", "..", "demo")
    shutil.copytree(demo, folder)
    path = os.path.join(folder, "products.table")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace("| Classic      |", "| Fish & Chips |", 1))


def pgm(rows, scale=3, quiet=40):
    """A greyscale picture of the dots (each scale x scale pixels) inside a white quiet zone."""
    width = scale * len(rows[0]) + 2 * quiet
    white = bytes([255]) * width
    lines = [white] * quiet
    for row in rows:
        line = bytes([255]) * quiet + b"".join((b"\0" if dot else b"\xff") * scale for dot in row)
        line += bytes([255]) * quiet
        lines += [line] * (scale * 4)
    lines += [white] * quiet
    return b"P5 %d %d 255\n" % (width, len(lines)) + b"".join(lines)


def raster_after(data, at):
    """The rows of dots of the first GS v 0 raster picture after offset at."""
    at = data.find(b"\x1d\x76\x30\x00", at)
    assert at >= 0, "no raster picture"
    x = data[at + 4] | data[at + 5] << 8
    height = data[at + 6] | data[at + 7] << 8
    body = data[at + 8:at + 8 + x * height]
    return [[bool(body[r * x + i // 8] & (0x80 >> (i % 8))) for i in range(8 * x)] for r in range(height)]


def wait_until(check, timeout=30, what="the condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"{what} did not come within {timeout} s")


class PhonePayments(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = cls.wallet = cls.service = None
        cls.source = tempfile.mkdtemp(prefix="orvanto_epay_source_")
        shutil.rmtree(cls.source)
        try:
            cls.wallet = WalletService()
            cls.service = PhonePaymentService()
            source_with_fish_and_chips(cls.source)
            cls.site = HttpSite(settings=f"QPSAddress={cls.service.url('/qps')}\n", http_log_level=5,
                                make_site_options=["--file-printers"])
            subprocess.run([MAKE_SITE, cls.site.folder, cls.source], check=True, capture_output=True,
                           env=dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD)))
            with open(cls.site.path("log.ini"), "w") as f:
                f.write("ClassFLOW=5\nClassHTTP=5\nClassNET=5\n[1]\nFileName=orvanto.log\n")
            cls.install_services()
            cls.site.start(ready="Orvanto integrated HTTP server started")
            cls.site.program.kill()
            cls.site.program.wait(timeout=10)
            terminal = sale_terminal(cls.site.folder, "1", "0")
            terminal.send(f"setup {WAITER} 1")
            terminal.wait_for("setup done")
            terminal.stop()
            cls.site.start(ready="Orvanto integrated HTTP server started")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def install_services(cls):
        plugins = cls.site.path("plugins")
        os.makedirs(plugins, exist_ok=True)
        for name in ("obrowser", "qps"):
            os.symlink(PLUGIN, os.path.join(plugins, name))
        epay = cls.site.path("files/epay")
        os.makedirs(epay, exist_ok=True)
        with open(os.path.join(epay, "walletpt.ini"), "w") as f:
            f.write(f"print_name=Wallet\nmerchant_id=123456789012\nauth_key={AUTH_KEY}\npayment_method={CARD}\n"
                    f"verification_server={cls.wallet.url('/verify')}\n")
        with open(os.path.join(epay, "qps.ini"), "w") as f:
            f.write(f"QPSActive=1\non_demand= {CARD}\nQPSPollTimeout=10000\n")
        # The receipt printer draws bar codes as raster pictures, 512 dots wide.
        drivers = cls.site.path("files/data/orvtdrvs.orv")
        with open(drivers, encoding="latin-1", newline="") as f:
            text = f.read()
        text = text.replace("[01010001]\r\n", "[01010001]\r\nESCPOS_BARCODE=0\r\nBMP_DRIVER=EPSON-RASTERHI\r\n", 1)
        text = text.replace("[01010001]\n", "[01010001]\nESCPOS_BARCODE=0\nBMP_DRIVER=EPSON-RASTERHI\n", 1)
        with open(drivers, "w", encoding="latin-1", newline="") as f:
            f.write(text)

    @classmethod
    def tearDownClass(cls):
        if cls.site:
            cls.site.stop()
        for server in (cls.wallet, cls.service):
            if server:
                server.stop()
        shutil.rmtree(cls.source, ignore_errors=True)

    def setUp(self):
        self.hand = HandHeld(self.site)

    # ---- helpers ----

    def order(self, table, *articles):
        lines = []
        for article in articles:
            row, *rest = self.hand("InsertRequest", table, WAITER, len(lines) - 1, article, 1.0, lines)
            lines = rest[0]
        return self.hand("Order", table, WAITER, lines)

    def receipts(self):
        path = self.site.path("receipt.prn")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def post(self, path, body, credentials=True):
        headers = {"Content-Type": "application/json"}
        if credentials:
            headers["Authorization"] = CREDENTIALS
        request = urllib.request.Request(f"http://127.0.0.1:{self.site.port}{path}", data=body, headers=headers)
        try:
            with urllib.request.urlopen(request, timeout=60) as reply:
                return reply.status, reply.read()
        except urllib.error.HTTPError as refused:
            return refused.code, refused.read()

    def transactions(self):
        return dump(self.site.folder, "celupaytrans")

    def printed_bill(self, table, marker):
        """Bills the table and returns the bytes of the receipts from its bill on."""
        before = len(self.receipts())
        self.assertEqual(self.hand("RequestBill", table, WAITER), 1)
        data = wait_until(lambda: (lambda d: d if marker in d[before:] else None)(self.receipts()),
                          what=f"a bill with {marker!r}")
        return data[before:]

    # ---- tests ----

    def test_a_bill_carries_the_wallet_bar_code_and_the_service_lines(self):
        process = self.order(5, BEER, BURGER)
        bill = self.printed_bill(5, b"Document DOC-%d" % process)
        start = bill.find(b"Pagamento Wallet")
        self.assertGreaterEqual(start, 0)
        with tempfile.TemporaryDirectory() as folder:
            picture = os.path.join(folder, "barcode.pgm")
            with open(picture, "wb") as f:
                f.write(pgm(raster_after(bill, start)))
            read = subprocess.run(["zbarimg", "--raw", "-q", picture], capture_output=True, text=True, timeout=60)
        code = read.stdout.strip()
        self.assertRegex(code, r"^\d{24}$")
        self.assertIn(code.encode(), bill)  # the digits are printed beneath
        self.assertEqual(code[:12], "123456789012")
        self.assertEqual(code[19:], "01300")  # 13.00 in cents
        reference = int(code[12:19])

        # The reference leads back to the bill's table: the service is told its total.
        def validate(body, credentials=True):
            return self.post("/celupay/validate", json.dumps(body).encode(), credentials)

        ok = {"method": "walletpt", "ext_invoiceid": reference}
        self.assertEqual(json.loads(validate({**ok, "amount": 13.0})[1]), {"status": "OK", "total": 13.0})
        self.assertEqual(json.loads(validate({**ok, "amount": "5"})[1]), {"status": "OK_PARCIAL", "total": 13.0})
        self.assertEqual(json.loads(validate({**ok, "amount": 13.01})[1]), {"status": "FAILED"})
        self.assertEqual(json.loads(validate({**ok, "ext_invoiceid": (reference + 1) % 10000000,
                                              "amount": 1})[1]), {"status": "FAILED"})
        self.assertEqual(validate({**ok, "amount": 13.0}, credentials=False)[0], 401)

        # The service was told the bill, "Fish & Chips" as one item, and gave its document id.
        announced = [form for form in self.service.bills if form.get("localDocumentID") == str(process)]
        self.assertTrue(announced)
        self.assertEqual(announced[0]["lcount"], "2")
        self.assertTrue(announced[0]["l2"].startswith("1.000000,%d,Fish & Chips," % BURGER), announced[0])
        self.assertNotIn(b"Fish & Chips", self.service.raw_bills[0])
        self.assertIn(b"Pay by phone", bill)
        rows = [row for row in self.transactions() if row[13].strip() == str(process) and row[12].strip() == "4"]
        self.assertEqual([row[16].strip() for row in rows], [f"DOC-{process}"])

    def test_a_wallet_callback_sent_twice_is_booked_once_with_its_body_as_it_came(self):
        process = self.order(6, BEER)
        bill = self.printed_bill(6, b"Document DOC-%d" % process)
        reference = int(re.search(rb"123456789012(\d{7})00200", bill).group(1))
        body = json.dumps({"operation_id": "op-6", "event": "COMPLETED", "operation_status": "COMPLETED",
                           "amount": 2.0, "ext_invoiceid": str(reference), "user": "\\\" -f x $(id)"}).encode()
        for _ in range(2):
            self.assertEqual(self.post("/walletpt/callback", body)[0], 200)
        records = wait_until(lambda: [row for row in self.transactions()
                                      if row[4].strip() == "op-6" and row[12].strip() == "1"],
                             what="the verified record")
        self.assertEqual(len([row for row in self.transactions() if row[4].strip() == "op-6"]), 1)
        self.assertEqual(records[0][13].strip(), str(process))
        verifications = [r for r in self.wallet.requests if r[2] == body]
        self.assertEqual(len(verifications), 1)
        self.assertEqual(verifications[0][1].get("Authorization"), AUTH_KEY)

        # A method that is not exactly an installed plug-in's name stores nothing.
        for method in ("./walletpt", "walletpt/", "qps"):
            other = json.dumps({"method": method, "operation_id": "op-x", "event": "COMPLETED",
                                "operation_status": "COMPLETED", "amount": 2.0,
                                "ext_invoiceid": str(reference)}).encode()
            self.assertEqual(self.post("/celupay", other)[0], 200)
        self.assertFalse([row for row in self.transactions() if row[4].strip() == "op-x"])
        self.assertEqual(self.post("/walletpt/callback", body, credentials=False)[0], 401)

    def test_polled_payments_are_booked_once_receipted_and_all_confirmed(self):
        process = self.order(8, BEER, BEER)
        self.printed_bill(8, b"Document DOC-%d" % process)
        known = {"operation_id": 801, "documentID": f"DOC-{process}", "localDocumentID": process, "amount": 1.5,
                 "method": "Phone", "external_operation_id": "E801", "currency": "EUR"}
        self.service.queue_payments([known])
        wait_until(lambda: "801" in self.service.confirmations, what="the first confirmation")
        printed = self.receipts().count(b"processado por")
        confirmed = len(self.service.confirmations)
        others = [{**known, "operation_id": 802, "external_operation_id": "E802", "amount": 1.0},
                  {**known, "operation_id": 803, "external_operation_id": "E803", "amount": 0.5}]
        self.service.queue_payments([known, *others])
        wait_until(lambda: len(self.service.confirmations) >= confirmed + 3, what="three confirmations")
        self.assertEqual(sorted(self.service.confirmations[confirmed:]), ["801", "802", "803"])
        wait_until(lambda: self.receipts().count(b"processado por") >= printed + 2, what="two receipts")
        self.assertEqual(self.receipts().count(b"processado por"), printed + 2)
        booked = [row for row in self.transactions() if row[11].strip() == "__QPS__" and row[13].strip() == str(process)]
        self.assertEqual(sorted(row[4].strip() for row in booked), ["801", "802", "803"])
        self.assertEqual({row[12].strip() for row in booked}, {"1"})
        self.assertIn(b"127.0.0.1", self.receipts())

    def test_the_service_route_is_there_only_while_the_service_is_on(self):
        path = self.site.path("files/epay/qps.ini")
        with open(path) as f:
            settings = f.read()
        self.assertEqual(self.post("/qps", b'{"documents": []}', credentials=False)[0], 401)
        self.assertEqual(self.post("/qps", b'{"documents": []}')[0], 200)
        try:
            with open(path, "w") as f:
                f.write(settings.replace("QPSActive=1", "QPSActive=0"))
            self.assertEqual(self.post("/qps", b'{"documents": []}')[0], 404)
        finally:
            with open(path, "w") as f:
                f.write(settings)
        # A pushed payment naming no bill the till announced is kept aside, taken by no sale.
        pushed = {"documents": [{"operation_id": 901, "documentID": "DOC-nothing", "localDocumentID": 1,
                                 "amount": 3.0}]}
        self.assertEqual(self.post("/qps", json.dumps(pushed).encode())[0], 200)
        rows = [row for row in self.transactions() if row[4].strip() == "901"]
        self.assertEqual([row[12].strip() for row in rows], ["3"])
        self.assertNotIn("901", self.service.confirmations)

    def test_a_repeated_close_charges_the_paid_line_once(self):
        self.order(7, *[BEER] * 9)
        payments = [{"paymethod_code": CARD, "amount": 10.0}, {"paymethod_code": CARD, "amount": 8.0}]
        refusals = []

        def refuse_eight_once(form):
            if form.get("documentTotal", "").startswith("8.") and not refusals:
                refusals.append(form)
                return True
            return False

        self.service.refuse = refuse_eight_once
        asked_before = len(self.service.bills)
        with self.assertRaises(Exception):
            self.hand("ProcessPayment", 7, WAITER, payments, "TX-7-1")
        self.assertEqual(self.hand("ProcessPayment", 7, WAITER, payments, "TX-7-2"), 1)
        asked = [form["documentTotal"] for form in self.service.bills[asked_before:]
                 if form.get("payMethod_code") == str(CARD) and form.get("status") == "0"]
        self.assertEqual(sorted(asked), ["10.000000", "8.000000", "8.000000"])
        on_demand = [row for row in self.transactions() if row[11].strip() == "__QPSDND__"]
        self.assertEqual(sorted(float(row[8]) for row in on_demand), [8.0, 10.0])

    def test_zz_no_key_token_or_credential_is_logged(self):
        log = self.site.log_text()
        self.assertIn("Running verification plugin", log)
        self.assertIn("Running QPS plugin", log)
        for secret in (AUTH_KEY, "dXNlcm5hbWU6a2Vsdmlub3I", "kelvinor"):
            self.assertNotIn(secret, log)


if __name__ == "__main__":
    unittest.main()
