"""A sale of 12.50 paid by an autopay method through a scripted GFI card terminal on a Socket Port, on the
real program, with the point of sale printing receipts: the terminal is asked for 1250 cents, its accepted
answer closes the sale as paid and its receipt text is printed twice. With every log category at level 5
the card number that the terminal's receipt holds appears nowhere but as its last four digits. A terminal
that takes the request and then stays silent gives the time-out question: "No" leaves the table open,
the retry reaches the terminal once, and "Yes" books the sale."""

import collections
import os
import shutil
import subprocess
import threading
import time
import unittest
import xmlrpc.client

import test_payments_netpay_sale as netpay_sale
from card_terminal import DleTerminal
from http_site import HttpSite
from test_api_request_server import BEER, CARD, SITE_DATA, WAITER, HandHeld, dump, sale_terminal

TABLE = 12
CARD_NUMBER = b"4761739001010010"
CATEGORIES = ["", "FILE", "FLOW", "DATA", "RADIO", "NET", "DELIV", "ORVNET", "OSERVER", "DEBUG", "GUI", "VNC",
              "HTTP", "DEVICE", "CONTROL", "CTRLEMPLOYEE", "TUNNELCLIENT", "DATAINTEGRATION"]


def gfi_answer(request):
    """The accepted answer to a purchase: result "00", "GS06", filler, then the receipt text at offset 65."""
    receipt = b"COMPRA\r\nCARTAO " + CARD_NUMBER + b"\nAUT 123456\nTOTAL " + request[6:14] + b"\n"
    return b"00GS06" + b" " * 59 + receipt


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class GfiSale(unittest.TestCase):
    # The program on a display of the test's own, whose message boxes the test answers.
    start_on_display = netpay_sale.NetpaySale.start_on_display

    def start(self, answer=lambda message: [gfi_answer(message)], time_out=30, display=False):
        self.terminal = DleTerminal({b"GS06": answer})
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
            text = f.read()
        sections = (f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card terminal link\r\nPOSTO=1\r\n"
                    f"ADDRESS=127.0.0.1\r\nPORT={self.terminal.port}\r\n"
                    f"[0B040001]\r\nDEV_ID=0x0B040001\r\nNAME=GFI\r\nPOSTO=1\r\nTIME_OUT={time_out}\r\nPRINT_RECEIPT=1\r\n")
        link = "0106060001=010B040001\r\n"
        if "[CONNECTIONS]\r\n" in text:
            text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + link, 1) + sections
        else:
            text = "[CONNECTIONS]\r\n" + link + text + sections
        with open(drivers, "w", encoding="latin-1", newline="") as f:
            f.write(text)
        with open(self.site.path("log.ini"), "w") as f:
            f.write("".join(f"Class{name}=5\n" for name in CATEGORIES) + "[1]\nFileName=orvanto.log\n")
        setup = sale_terminal(folder, "1", "0")
        setup.send(f"setup {WAITER} 1")
        setup.wait_for("setup done")
        setup.stop()
        if display:
            self.start_on_display()
        else:
            self.site.start(ready="Orvanto integrated HTTP server started")
        self.hand = HandHeld(self.site)

    def sell(self, reference):
        row, lines = self.hand("InsertRequest", TABLE, WAITER, 0, BEER, 1.0, [])
        process = self.hand("Order", TABLE, WAITER, lines)
        paid = self.hand("ProcessPayment", TABLE, WAITER, [{"paymethod_code": CARD, "amount": 12.5}], reference)
        return process, paid

    def payments(self, process):
        payments = collections.Counter()
        for row in dump(self.site.folder, "fdocfooter"):
            if int(row[0]) == process:
                payments[int(row[4])] += float(row[3])
        return dict(payments)

    def every_file_text(self):
        """Everything the program wrote in the site folder (logs, spool files, printer files)."""
        contents = {}
        for root, _, names in os.walk(self.site.folder):
            for name in names:
                path = os.path.join(root, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                with open(path, "rb") as f:
                    contents[os.path.relpath(path, self.site.folder)] = f.read()
        return contents

    def test_an_accepted_answer_closes_the_sale_and_prints_the_receipt_twice(self):
        self.start()
        process, paid = self.sell("TX-GFI-1")
        self.assertEqual(paid, 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual([m for m in self.terminal.messages if m.startswith(b"GS06")],
                         [b"GS06\x02\x01" + b"00001250"])
        self.assertEqual(self.payments(process), {CARD: 12.5})
        self.site.wait_for_log("AUT 123456")
        # The printer takes the second copy once the first has left its port.
        deadline = time.monotonic() + 20
        while True:
            files = self.every_file_text()
            slips = files.get("receipt.prn", b"")
            if slips.count(b"AUT 123456") >= 2 or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(slips.count(b"AUT 123456"), 2, slips)
        self.assertEqual(slips.count(b"CARTAO ************0010"), 2)
        self.assertTrue([name for name in files if name.endswith(".log")])
        self.assertTrue([name for name in files if name.startswith("temp/i")])  # the spooled slips
        for name, content in files.items():
            self.assertNotIn(CARD_NUMBER, content, name)
            self.assertNotIn(CARD_NUMBER[:12], content, name)

    @unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "Xvfb and xdotool are needed")
    def test_a_terminal_silent_after_taking_the_request_asks_the_operator(self):
        self.start(answer=lambda message: [], time_out=2, display=True)
        row, lines = self.hand("InsertRequest", TABLE, WAITER, 0, BEER, 1.0, [])
        process = self.hand("Order", TABLE, WAITER, lines)
        questions = 0
        for press, reference in (((355, 359), "TX-GFI-2"), ((475, 359), "TX-GFI-3")):  # "No", then "Yes"
            outcome = {}

            def pay():
                try:
                    outcome["paid"] = self.hand("ProcessPayment", TABLE, WAITER,
                                                [{"paymethod_code": CARD, "amount": 12.5}], reference)
                except xmlrpc.client.Fault as fault:
                    outcome["fault"] = fault.faultString

            payment = threading.Thread(target=pay)
            payment.start()
            # "Communication Timeout. Do you want to close table?"
            questions += 1
            deadline = time.monotonic() + 30
            while self.site.log_text().count('window show "Confirmation"') < questions:
                self.assertLess(time.monotonic(), deadline, "no time-out question")
                time.sleep(0.05)
            subprocess.run(["xdotool", "mousemove", str(press[0]), str(press[1]), "click", "1"],
                           env=self.display, check=True, timeout=30)
            payment.join(60)
            self.assertFalse(payment.is_alive())
            if reference == "TX-GFI-2":
                # The sale is not closed: the hand-held hears "Communication Timeout" and the till
                # keeps it in its error list, where the operator takes note of it.
                self.assertNotIn("paid", outcome)
                self.assertEqual(outcome.get("fault"), "Communication Timeout")
                self.site.wait_for_log('window show "Error Message"')
                while self.site.log_text().count('window close "Error Message"') < 1:
                    self.assertLess(time.monotonic(), deadline + 30, "the error box stays open")
                    subprocess.run(["xdotool", "key", "Return"], env=self.display, check=True, timeout=30)
                    time.sleep(0.3)
                self.assertNotEqual(self.hand("GetTableState", TABLE, WAITER), 0)
                self.assertEqual(self.payments(process), {})
        self.assertEqual(outcome.get("paid"), 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual(self.payments(process), {CARD: 12.5})
        # Each attempt reached the terminal once.
        self.assertEqual(len([m for m in self.terminal.messages if m.startswith(b"GS06")]), 2)


if __name__ == "__main__":
    unittest.main()
