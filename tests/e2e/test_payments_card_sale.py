"""A sale of 12.50 paid by an autopay method through a scripted ParaRede card terminal on a Socket Port
closes as paid on the real program: the terminal is asked for its status, then for 1250 cents, and the
payment lands on file under the card method once."""

import collections
import os
import shutil
import unittest

from card_terminal import DleTerminal
from http_site import HttpSite
from test_api_request_server import BEER, CARD, SITE_DATA, WAITER, HandHeld, dump, sale_terminal
import subprocess

TABLE = 12


def para_rede_answers():
    ready = b"M00101000" + "EM SERVIÇO     ".encode("utf-8")[:16] + b"1"
    return {
        b"M001": lambda message: [ready],
        b"C000": lambda message: [b"C00001000PAGAM. EFECTUADO"],
    }


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class CardSale(unittest.TestCase):
    def setUp(self):
        self.terminal = DleTerminal(para_rede_answers())
        self.addCleanup(self.terminal.close)
        self.site = HttpSite(make_site_options=["--file-printers"])
        self.addCleanup(self.site.stop)
        folder = self.site.folder
        # The first start loads the sample restaurant's tables; then the beer costs 12.50 and the card
        # method is charged through the card terminal.
        self.site.start(ready="Orvanto integrated HTTP server started")
        self.site.program.kill()
        self.site.program.wait(timeout=10)
        subprocess.run([SITE_DATA, folder, "set-price", str(BEER), "12.5"], check=True, timeout=30)
        subprocess.run([SITE_DATA, folder, "set-autopay", str(CARD), "1"], check=True, timeout=30)
        drivers = self.site.path("files/data/orvtdrvs.orv")
        with open(drivers, encoding="latin-1", newline="") as f:
            text = f.read()
        sections = (f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card terminal link\r\nPOSTO=1\r\n"
                    f"ADDRESS=127.0.0.1\r\nPORT={self.terminal.port}\r\n"
                    f"[0B020001]\r\nDEV_ID=0x0B020001\r\nNAME=ParaRede\r\nPOSTO=1\r\nTIME_OUT=30\r\n")
        link = "0106060001=010B020001\r\n"
        if "[CONNECTIONS]\r\n" in text:
            text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + link, 1) + sections
        else:
            text = "[CONNECTIONS]\r\n" + link + text + sections
        with open(drivers, "w", encoding="latin-1", newline="") as f:
            f.write(text)
        setup = sale_terminal(folder, "1", "0")
        setup.send(f"setup {WAITER} 1")
        setup.wait_for("setup done")
        setup.stop()
        self.site.start(ready="Orvanto integrated HTTP server started")
        self.hand = HandHeld(self.site)

    def test_a_sale_of_12_50_closes_as_paid_by_the_card_terminal(self):
        row, lines = self.hand("InsertRequest", TABLE, WAITER, 0, BEER, 1.0, [])
        process = self.hand("Order", TABLE, WAITER, lines)
        paid = self.hand("ProcessPayment", TABLE, WAITER, [{"paymethod_code": CARD, "amount": 12.5}], "TX-CARD-1")
        self.assertEqual(paid, 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        asked = [m for m in self.terminal.messages if m.startswith(b"C000")]
        self.assertEqual(asked, [b"C0000100001250" + b"01"])
        self.assertEqual(self.terminal.messages[0], b"M00101P7")
        payments = collections.Counter()
        for row in dump(self.site.folder, "fdocfooter"):
            if int(row[0]) == process:
                payments[int(row[4])] += float(row[3])
        self.assertEqual(dict(payments), {CARD: 12.5})


if __name__ == "__main__":
    unittest.main()
