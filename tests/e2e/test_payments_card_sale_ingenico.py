"""A sale of 12.50 paid by an autopay method through a scripted Ingenico card terminal closes as paid on
the real program: the terminal is asked for its status, then for 1250 cents; the POS prints the
customer's and the merchant's slip; and with every log category at level 5 the card number appears in
no file of the site but as its last four digits."""

import collections
import os
import shutil
import subprocess
import time
import unittest

from card_terminal import StxTerminal
from http_site import HttpSite
from test_api_request_server import BEER, CARD, SITE_DATA, WAITER, HandHeld, dump, sale_terminal

TABLE = 12
CARD_NUMBER = b"4111111111111111"
LOG_CLASSES = ["FILE", "FLOW", "DATA", "RADIO", "NET", "DELIV", "ORVNET", "OSERVER", "DEBUG", "GUI", "VNC",
               "HTTP", "DEVICE", "CONTROL", "CTRLEMPLOYEE", "TUNNELCLIENT", "DATAINTEGRATION"]


def field(body, offset, text):
    body = body.ljust(offset, b" ")
    return body[:offset] + text + body[offset + len(text):]


def status_answer():
    body = b"M000000"
    for offset, text in [(39, b"CASA DO PORTO"), (59, b"RUA DO OURO 1"), (99, b"LISBOA"), (119, b"OBRIGADO"),
                         (139, b"500000000"), (148, b"000012345")]:
        body = field(body, offset, text)
    return body.ljust(168, b" ")


def purchase_answer(result, text):
    body = b"P15100"
    for offset, value in [(6, b"4"), (10, result), (13, text.ljust(16)), (29, b"001002003"),
                          (38, b"20261229120500"), (60, CARD_NUMBER), (80, b"AUT 123456"), (120, b"0"),
                          (130, b"CARTAO " + CARD_NUMBER)]:
        body = field(body, offset, value)
    return body


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class IngenicoCardSale(unittest.TestCase):
    DEVICE = "0B030001"
    SETTINGS = "PRINT_RECEIPT=4\r\nFULL_RECEIPT=1\r\n"

    def answers(self, result, text):
        return {
            b"M000": lambda message: [status_answer()],
            b"P051": lambda message: [purchase_answer(result, text)],
        }

    def start(self, result, text):
        """The site with the scripted terminal answering every purchase with result and text."""
        self.terminal = StxTerminal(self.answers(result, text))
        self.addCleanup(self.terminal.close)
        self.site = HttpSite(make_site_options=["--file-printers"])
        self.addCleanup(self.site.stop)
        folder = self.site.folder
        self.site.start(ready="Orvanto integrated HTTP server started")
        self.site.program.kill()
        self.site.program.wait(timeout=10)
        subprocess.run([SITE_DATA, folder, "set-price", str(BEER), "12.5"], check=True, timeout=30)
        subprocess.run([SITE_DATA, folder, "set-autopay", str(CARD), "1"], check=True, timeout=30)
        drivers = self.site.path("files/data/orvtdrvs.orv")
        with open(drivers, encoding="latin-1", newline="") as f:
            text_file = f.read()
        sections = (f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card terminal link\r\nPOSTO=1\r\n"
                    f"ADDRESS=127.0.0.1\r\nPORT={self.terminal.port}\r\n"
                    f"[{self.DEVICE}]\r\nDEV_ID=0x{self.DEVICE}\r\nNAME=Card terminal\r\nPOSTO=1\r\n"
                    f"TIME_OUT=30\r\n{self.SETTINGS}")
        # The site's printers keep their connections: the terminal's link joins the same section.
        newline = "\r\n" if "\r\n" in text_file else "\n"
        link = f"0106060001=01{self.DEVICE}" + newline
        if "[CONNECTIONS]" + newline in text_file:
            text_file = text_file.replace("[CONNECTIONS]" + newline, "[CONNECTIONS]" + newline + link, 1)
        else:
            text_file = "[CONNECTIONS]" + newline + link + text_file
        text_file += sections.replace("\r\n", newline)
        with open(drivers, "w", encoding="latin-1", newline="") as f:
            f.write(text_file)
        with open(self.site.path("log.ini"), "w") as f:
            f.write("".join(f"Class{name}=5\n" for name in LOG_CLASSES) + "[1]\nFileName=orvanto.log\n")
        # Terminal 1's slips go to its receipt printer.
        with open(os.path.join(folder, "config", "orvtsc01.000"), "a", newline="") as f:
            f.write("%6d%-6s%-20s%2d\r\n" % (1, "IMPSIS", "", 1))
        setup = sale_terminal(folder, "1", "0")
        setup.send(f"setup {WAITER} 1")
        setup.wait_for("setup done")
        setup.stop()
        self.site.start(ready="Orvanto integrated HTTP server started")
        self.hand = HandHeld(self.site)

    def site_files(self):
        for root, _, names in os.walk(self.site.folder):
            for name in names:
                path = os.path.join(root, name)
                if os.path.isfile(path):
                    with open(path, "rb") as f:
                        yield path, f.read()

    def test_a_sale_of_12_50_closes_as_paid_and_prints_both_slips_with_the_card_masked(self):
        self.start(b"000", b"PAGAM. EFECTUADO")
        row, lines = self.hand("InsertRequest", TABLE, WAITER, 0, BEER, 1.0, [])
        process = self.hand("Order", TABLE, WAITER, lines)
        paid = self.hand("ProcessPayment", TABLE, WAITER, [{"paymethod_code": CARD, "amount": 12.5}], "TX-ING-1")
        self.assertEqual(paid, 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual(self.terminal.messages[0], b"M00002G8")
        asked = [m for m in self.terminal.messages if m.startswith(b"P051")]
        self.assertEqual(len(asked), 1)
        self.assertEqual(asked[0][:7], b"P051004")
        self.assertEqual(asked[0][10:], b"029782" + b"00001250")
        payments = collections.Counter()
        for row in dump(self.site.folder, "fdocfooter"):
            if int(row[0]) == process:
                payments[int(row[4])] += float(row[3])
        self.assertEqual(dict(payments), {CARD: 12.5})
        # The slips reach the receipt file through the printer's driver: wait until both are there.
        printed = b""
        deadline = time.monotonic() + 30
        while printed.count(b"PURCHASE") < 2 and time.monotonic() < deadline:
            if os.path.exists(self.site.path("receipt.prn")):
                with open(self.site.path("receipt.prn"), "rb") as f:
                    printed = f.read()
            time.sleep(0.1)
        self.assertEqual(printed.count(b"PURCHASE"), 2)
        self.assertEqual(printed.count(b"************1111"), 4)  # the card line and the free text, twice
        logged = self.site.log_text()
        self.assertIn("DEVICE", logged)
        for path, content in self.site_files():
            self.assertNotIn(CARD_NUMBER, content, path)


class SelfServiceCardSale(IngenicoCardSale):
    """The self-service terminal: the slip texts come from the terminal, the payment is confirmed, and
    only the customer's copy is printed (the merchant's is archived)."""
    DEVICE = "0B030003"
    SETTINGS = "PRINT_RECEIPT=4\r\nPRINT_MERCHANT=0\r\n"

    def answers(self, result, text):
        status = b"M000000".ljust(43, b" ") + b"2"
        receipts = [b"M00401COPIA COMERCIANTE\rCARTAO " + CARD_NUMBER + b"\r",
                    b"M00402COPIA CLIENTE\r@@logo_CTLS@@\rCARTAO " + CARD_NUMBER + b"\r"]
        purchase = field(field(b"P151001123", 10, result), 13, text.ljust(16)).ljust(112, b" ")
        return {
            b"M000": lambda message: [status],
            b"P051": lambda message: receipts + [purchase],
            b"M020": lambda message: [b"M020000"],
        }

    def test_a_sale_of_12_50_closes_as_paid_and_prints_both_slips_with_the_card_masked(self):
        self.start(b"000", b"PAGAM. EFECTUADO")
        row, lines = self.hand("InsertRequest", TABLE, WAITER, 0, BEER, 1.0, [])
        self.hand("Order", TABLE, WAITER, lines)
        paid = self.hand("ProcessPayment", TABLE, WAITER, [{"paymethod_code": CARD, "amount": 12.5}], "TX-ISELF-1")
        self.assertEqual(paid, 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual(self.terminal.messages[0], b"M00005KB020010")
        self.assertEqual(self.terminal.messages[-1], b"M020010")
        printed = b""
        deadline = time.monotonic() + 30
        while b"COPIA CLIENTE" not in printed and time.monotonic() < deadline:
            if os.path.exists(self.site.path("receipt.prn")):
                with open(self.site.path("receipt.prn"), "rb") as f:
                    printed = f.read()
            time.sleep(0.1)
        self.assertIn(b"COPIA CLIENTE", printed)
        self.assertNotIn(b"COPIA COMERCIANTE", printed)
        self.assertIn(b"************1111", printed)
        for path, content in self.site_files():
            self.assertNotIn(CARD_NUMBER, content, path)


if __name__ == "__main__":
    unittest.main()
