"""A hand-held orders, bills and pays a table through the real program, with Python's own XML-RPC client on
"/RPC3" answering the service-key challenge of every call; the faults come back as listed. The sale is
read back from the master's files: registered once, its payments adding up to its total. A second
terminal holds a table's lock while a hand-held asks for it."""

import base64
import collections
import copy
import hashlib
import hmac
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import xmlrpc.client

import test_net_xml_rpc as keys
from http_site import HttpSite
from line_process import LineProcess
from net_site import free_network, own_network_namespace
from program_site import BUILD, SETPRIV

TOOL = os.path.join(os.path.abspath(BUILD), "tools", "sale_terminal")
SITE_DATA = os.path.join(os.path.abspath(BUILD), "tools", "site_data")
MAKE_SITE = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "make-site")

WAITER = 1
BEER, BURGER, CHEESE = 10301, 20301, 30101  # 2.00, 11.00 and an add-on of 1.00
CASH, CARD = 1, 2


def tool_environment():
    return {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "ORVNET")}


def sale_terminal(folder, *words):
    command = list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []
    terminal = LineProcess(command + [TOOL, *words], env=tool_environment(), cwd=folder)
    terminal.wait_for("ready", 60)
    return terminal


def dump(folder, table):
    result = subprocess.run([SITE_DATA, folder, "dump", table], capture_output=True, text=True, timeout=30)
    return [line.split("|") for line in result.stdout.splitlines() if line]


class HandHeld:
    """Python's own client on "/RPC3": every call carries the answer to the last nonce under the site's key."""

    def __init__(self, site):
        self.key = keys.site_service_key(site.settings())
        self.transport = keys.ServiceKeyTransport()
        self.proxy = xmlrpc.client.ServerProxy(f"http://username:kelvinor@127.0.0.1:{site.port}/RPC3",
                                               transport=self.transport)

    def __call__(self, method, *args):
        if not keys.nonce_of(self.transport.challenge):
            # The first call of a client has no answer yet: its 401 brings the first nonce.
            try:
                self.proxy.RequestServer.GetTableState(0, 0)
            except xmlrpc.client.ProtocolError as refused:
                self.transport.challenge = refused.headers.get("WWW-Authenticate")
        nonce = keys.nonce_of(self.transport.challenge)
        self.transport.answer = base64.b64encode(hmac.new(self.key, nonce, hashlib.sha1).digest()).decode()
        self.transport.challenge = None
        return getattr(self.proxy.RequestServer, method)(*args)

    def fault(self, method, *args):
        """The fault code and text of a call that must fail."""
        try:
            result = self(method, *args)
        except xmlrpc.client.Fault as fault:
            return fault.faultCode, fault.faultString
        raise AssertionError(f"{method}{args} answered {result!r}")


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class RequestServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = cls.client = cls.client_folder = None
        try:
            cls.start_site()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def start_site(cls):
        net = free_network()
        cls.site = HttpSite(settings=f"NET={net}\n", make_site_options=["--file-printers"])
        ini = cls.site.path("orvanto.ini")
        with open(ini, encoding="latin-1", newline="") as f:
            text = f.read()
        # The master keeps its terminal network, so that another terminal can hold a table's lock.
        with open(ini, "w", encoding="latin-1", newline="") as f:
            f.write(text.replace("DisableNet=1\r\n", "", 1))
        # The cashier is open and the waiter clocked in, on the site's own files.
        setup = sale_terminal(cls.site.folder, "1", str(net))
        setup.send(f"setup {WAITER} 1")
        setup.wait_for("setup done")
        setup.stop()
        cls.site.start(ready="Orvanto integrated HTTP server started")
        cls.client_folder = tempfile.mkdtemp(prefix="orvanto_handheld_client_")
        shutil.rmtree(cls.client_folder)
        subprocess.run([MAKE_SITE, cls.client_folder], check=True, capture_output=True,
                       env=dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD)))
        cls.client = sale_terminal(cls.client_folder, "2", str(net), "127.0.0.1", "ORVNET=1")

    @classmethod
    def tearDownClass(cls):
        if cls.client:
            cls.client.stop()
        if cls.client_folder:
            shutil.rmtree(cls.client_folder, ignore_errors=True)
        if cls.site:
            cls.site.stop()

    def setUp(self):
        self.hand = HandHeld(self.site)

    def order(self, table, *articles):
        """Composes the articles one by one as a hand-held does and orders them; the process number."""
        lines = []
        for article in articles:
            row, *rest = self.hand("InsertRequest", table, WAITER, len(lines) - 1, article, 1.0, lines)
            lines = rest[0]
        return self.hand("Order", table, WAITER, lines)

    def wait_for_receipt(self, text, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            path = self.site.path("receipt.prn")
            if os.path.exists(path):
                with open(path, encoding="latin-1") as f:
                    printed = f.read()
                if text in printed:
                    return printed
            time.sleep(0.05)
        raise AssertionError(f"no {text!r} printed within {timeout} s")

    def test_a_hand_held_orders_bills_and_pays_a_table(self):
        table = 5
        row, lines = self.hand("InsertRequest", table, WAITER, 0, BEER, 2.0, [])
        burger = {"product_code": BURGER, "qnt": 1.0, "addons": [{"product_code": CHEESE, "qnt": 1.0}]}
        row, lines = self.hand("InsertRequest", table, WAITER, row, burger, lines)
        self.assertEqual(row, 1)
        self.assertEqual(lines[1]["addons"][0]["product_code"], CHEESE)
        # One more beer on the first row; a change of nothing is refused, and the table is untouched.
        row, lines = self.hand("UpdateQuantity", table, WAITER, 0, 1.0, lines)
        self.assertEqual([(line["product_code"], line["qnt"]) for line in lines], [(BEER, 3.0), (BURGER, 1.0)])
        self.assertEqual(self.hand.fault("UpdateQuantity", table, WAITER, 0, 0.0, lines)[0], 108)
        self.assertEqual(self.hand("GetTableState", table, WAITER), 0)

        note = {"docextra_code": 250, "index": 0, "value": "Next to the window"}
        process = self.hand("Order", table, WAITER, lines, [note])
        level, ordered = self.hand("GetTableState", table, WAITER)
        self.assertEqual(sum(item["total_price"] for line in ordered for item in [line, *line.get("addons", [])]),
                         18.0)
        self.assertEqual(self.hand("RequestBill", table, WAITER), 1)
        self.assertEqual(self.hand("SetPaymentInfo", table, WAITER, "", "Marta Puig", "", "Thanks\nSee you soon", ""), 1)
        self.wait_for_receipt("See you soon")
        # The client's data is saved with the table, not only kept in this terminal's memory.
        with open(self.site.path("temp/orvt0005.000"), "rb") as f:
            self.assertIn(b"Marta Puig", f.read())
        # 10.00 by card, 10.00 in cash and 2.00 handed back.
        payments = [{"paymethod_code": CARD, "amount": 10.0}, {"paymethod_code": CASH, "amount": 10.0},
                    {"paymethod_code": CASH, "amount": -2.0}]
        self.assertEqual(self.hand("ProcessPayment", table, WAITER, payments, "TX-5-0001"), 1)
        self.assertEqual(self.hand("GetTableState", table, WAITER), 0)
        # Paid once: the same payment again is answered paid and books nothing more.
        self.assertEqual(self.hand("ProcessPayment", table, WAITER, payments, "TX-5-0001"), 1)

        # The answer came once the document was on the master's files.
        headers = [row for row in dump(self.site.folder, "fdocheader") if int(row[0]) == process]
        self.assertEqual(len(headers), 1)
        self.assertEqual(float(headers[0][12]), 18.0)
        paid = collections.Counter()
        for row in dump(self.site.folder, "fdocfooter"):
            if int(row[0]) == process:
                paid[int(row[4])] += float(row[3])
        self.assertEqual(dict(paid), {CARD: 10.0, CASH: 8.0})
        extras = {int(row[1]): row[3] for row in dump(self.site.folder, "docheaderextra") if int(row[0]) == process}
        self.assertEqual(extras[306], "TX-5-0001")
        self.assertEqual(extras[250], "Next to the window")
        voucher = self.wait_for_receipt("TX-5-0001")
        for text in ("Automatic Payment", "Name: Marta Puig", "Troco"):
            self.assertIn(text, voucher)

    def test_an_offer_is_recorded_as_a_session_operation_of_its_own(self):
        table = 8
        process = self.order(table, BEER)
        offered, lines = self.hand("SetOffer", table, WAITER, 50.0)
        self.assertEqual((offered, lines[0]["total_price"]), (1, 1.0))
        self.assertEqual(self.hand("ProcessPayment", table, WAITER, [{"paymethod_code": CASH, "amount": 1.0}],
                                   "TX-8"), 1)
        extras = {(int(row[2]), int(row[3])): row[4]
                  for row in dump(self.site.folder, "docdetailextra") if int(row[0]) == process}
        # Who gave the offer, and under which operation number: a number of its own, never 0.
        self.assertEqual(extras[(307, 0)], str(WAITER))
        self.assertGreater(int(extras[(308, 0)]), 0)

    def test_ordered_lines_are_annulled_and_unknown_ones_refused(self):
        table = 9
        products = [{"product_code": BEER, "qnt": 2.0}, {"product_code": BURGER, "qnt": 1.0}]
        row, lines = self.hand("BulkInsertRequest", table, WAITER, 0, products, [])
        self.assertEqual(row, 1)
        self.hand("Order", table, WAITER, lines)
        self.assertEqual(self.hand("AnnulOrder", table, WAITER, 0, [{"product_code": BEER, "qnt": 1.0}]), 1)
        # A line the table does not hold cancels nothing at all.
        refused = [{"product_code": BEER, "qnt": 1.0}, {"product_code": CHEESE, "qnt": 1.0}]
        self.assertEqual(self.hand.fault("AnnulOrder", table, WAITER, 0, refused),
                         (115, "There are invalid products/quantities to annul"))
        level, lines = self.hand("GetTableState", table, WAITER)
        left = collections.Counter()
        for line in lines:
            left[line["product_code"]] += line["qnt"]
        self.assertEqual(left[BEER], 1.0)
        self.assertEqual(left[BURGER], 1.0)

    def test_an_order_is_booked_at_the_tills_prices_and_quantities(self):
        table = 11
        row, lines = self.hand("InsertRequest", table, WAITER, 0, BEER, 2.0, [])
        burger = {"product_code": BURGER, "qnt": 1.0, "addons": [{"product_code": CHEESE, "qnt": 1.0}]}
        row, lines = self.hand("InsertRequest", table, WAITER, row, burger, lines)
        # No quantity passes the configured limit (999), whether inserted or raised.
        self.assertEqual(self.hand.fault("InsertRequest", table, WAITER, row, BEER, 1e300, lines),
                         (136, "The requested quantity exceeds the configured limit"))
        self.assertEqual(self.hand.fault("UpdateQuantity", table, WAITER, 0, 1e300, lines)[0], 136)
        # Order checks every line as the editing methods do.
        negative = copy.deepcopy(lines)
        negative[0]["qnt"] = -3.0
        huge = copy.deepcopy(lines)
        huge[1]["addons"][0]["qnt"] = 1e300
        self.assertEqual(self.hand.fault("Order", table, WAITER, negative), (104, "Quantities must be positive"))
        self.assertEqual(self.hand.fault("Order", table, WAITER, huge)[0], 136)
        self.assertEqual(self.hand("GetTableState", table, WAITER), 0, "nothing was ordered")

        # The client's prices, discounts and offers are not the table's: a beer of 2.00 sent at 0.01.
        cheap = copy.deepcopy(lines)
        cheap[0]["total_price"] = 0.01
        cheap[1]["offer"] = 11.0
        cheap[1]["addons"][0]["total_price"] = 0.0
        self.hand("Order", table, WAITER, cheap)
        level, ordered = self.hand("GetTableState", table, WAITER)
        self.assertEqual([(line["product_code"], line["qnt"], line["total_price"]) for line in ordered],
                         [(line["product_code"], line["qnt"], line["total_price"]) for line in lines])
        self.assertEqual(sum(item["total_price"] for line in ordered for item in [line, *line.get("addons", [])]),
                         2 * 2.0 + 11.0 + 1.0)

        # An offer takes at most the whole value, and never adds to it.
        for percentage, code in ((150.0, 120), (1e300, 120), (-10.0, 101)):
            with self.subTest(percentage=percentage):
                self.assertEqual(self.hand.fault("SetOffer", table, WAITER, percentage)[0], code)
        level, offered = self.hand("GetTableState", table, WAITER)
        self.assertEqual([line["total_price"] for line in offered], [line["total_price"] for line in ordered])
        offered, lines = self.hand("SetOffer", table, WAITER, 100.0)
        self.assertEqual([line["total_price"] for line in lines], [0.0, 0.0])

    def test_faults_come_back_as_listed(self):
        # Table 6 is held by the other terminal, which has its payment open.
        self.client.send(f"order 6 {WAITER} {BEER}")
        self.client.wait_for("table 6 ")
        self.client.send(f"pay 6 {WAITER} {CASH} hold")
        self.client.wait_for("paying 6")
        self.addCleanup(lambda: (self.client.send("go"), self.client.wait_for("6")))
        self.order(7, BEER)  # 2.00
        beer = [{"product_code": BEER, "qnt": 1.0}]
        cases = [
            (110, "Invalid table", "GetTableState", 777, WAITER),
            (111, "Invalid employee", "GetTableState", 7, 77),
            (116, "Table being used by another terminal", "Order", 6, WAITER, beer),
            (116, "Table being used by another terminal", "SetOffer", 6, WAITER, 10.0),
            (118, "Invalid payment amount", "ProcessPayment", 7, WAITER, [{"paymethod_code": CASH, "amount": 1.5}],
             "TX-7"),
            (119, "Invalid transaction identifier", "ProcessPayment", 7, WAITER,
             [{"paymethod_code": CASH, "amount": 2.0}], ""),
            (136, "The requested quantity exceeds the configured limit", "Order", 7, WAITER,
             [{"product_code": BEER, "qnt": 1000.0}]),
            (117, "Invalid pay method", "ProcessPayment", 7, WAITER, [{"paymethod_code": 150, "amount": 2.0}], "TX-7"),
        ]
        for code, text, method, *args in cases:
            with self.subTest(method=method, code=code):
                self.assertEqual(self.hand.fault(method, *args), (code, text))
        # None of them changed table 7.
        level, lines = self.hand("GetTableState", 7, WAITER)
        self.assertEqual([(line["product_code"], line["qnt"]) for line in lines], [(BEER, 1.0)])


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
