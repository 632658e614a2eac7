"""Sales of 12.50 paid by an autopay method through a scripted Netpay card terminal on a Socket Port, on
the real program: the terminal takes the request, then its REPLY decides. An accepted REPLY closes the
sale as paid and prints the merchant and customer slips; a refused one (after the terminal had taken the
request) leaves the table open and nothing paid; so does an operator's Cancel while the terminal works, and
the terminal's later outcome is still shown. With every log category at level 5 the card number
appears nowhere but as its last four digits: not in the logs, the spool files or the slips."""

import collections
import os
import time
import shutil
import subprocess
import threading
import unittest
import xmlrpc.client

from card_terminal import DleTerminal
from http_site import HttpSite
from program_site import SETPRIV
from test_api_request_server import BEER, CARD, SITE_DATA, WAITER, HandHeld, dump, sale_terminal
from xvfb_server import start_xvfb

TABLE = 12
CARD_NUMBER = b"4761739001010010"
CATEGORIES = ["", "FILE", "FLOW", "DATA", "RADIO", "NET", "DELIV", "ORVNET", "OSERVER", "DEBUG", "GUI", "VNC",
              "HTTP", "DEVICE", "CONTROL", "CTRLEMPLOYEE", "TUNNELCLIENT", "DATAINTEGRATION"]


def netpay_reply(request, result):
    """The REPLY to a "PAY" request: its sequence, the terminal's fields, the result byte, a chip card."""
    reply = b"REPLY" + b"PAY" + request[3:5] + b"0000"
    reply += b"12345678" + b"000042" + b"000913" + b"   " + b"20261229" + b"1204" + b"  "
    reply += bytes([result, 1]) + b" " * 26
    reply += CARD_NUMBER.ljust(20) + b"1228" + b"A1B2C3" + b" " * 20 + b"\x00"
    reply += request[5:13] + b" " * 8
    for i in range(6):
        reply += f"CHIP LINE {i + 1}".encode().ljust(32)
    return reply


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class NetpaySale(unittest.TestCase):
    def start_on_display(self):
        """Starts the program on an X display of the test's own, so that its message boxes can be answered."""
        self.xvfb, number = start_xvfb("800x600x24")
        self.addCleanup(self.xvfb.wait)
        self.addCleanup(self.xvfb.terminate)
        self.display = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "VNCEXCLUSIVE")}
        self.display.update(DISPLAY=":%d" % number, GEOMETRY="800x600+0+0", MOUSEPORT="-1")
        command = (list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else [])
        command.append(self.site.path("orvanto"))
        self.site.launch(command, self.display)

    def start(self, result, display=False, hold=None):
        """hold: an event the terminal waits for between taking the request and sending its REPLY."""

        def answer(message):
            if hold is not None:
                hold.wait(60)
            return [netpay_reply(message, result)]

        self.terminal = DleTerminal({b"PAY": answer})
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
                    f"[0B010001]\r\nDEV_ID=0x0B010001\r\nNAME=Netpay\r\nPOSTO=1\r\nsequence=7\r\n")
        link = "0106060001=010B010001\r\n"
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

    def test_an_accepted_reply_closes_the_sale_and_prints_both_slips(self):
        self.start(result=0)
        process, paid = self.sell("TX-NETPAY-1")
        self.assertEqual(paid, 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual([m for m in self.terminal.messages if m.startswith(b"PAY")],
                         [b"PAY\x00\x07" + b"00001250"])
        self.assertEqual(self.payments(process), {CARD: 12.5})
        self.site.wait_for_log("Auth. Code: A1B2C3")
        # The printer takes the second copy once the first has left its port.
        deadline = time.monotonic() + 20
        while True:
            files = self.every_file_text()
            slips = files.get("receipt.prn", b"")
            if slips.count(b"Auth. Code: A1B2C3") >= 2 or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(slips.count(b"Auth. Code: A1B2C3"), 2, slips)
        self.assertEqual(slips.count(b"************0010 VAL: 12/28"), 2)
        self.assertTrue([name for name in files if name.endswith(".log")])
        self.assertTrue([name for name in files if name.startswith("temp/i")])  # the spooled slips
        for name, content in files.items():
            self.assertNotIn(CARD_NUMBER, content, name)
            self.assertNotIn(CARD_NUMBER[:12], content, name)

    @unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "Xvfb and xdotool are needed")
    def test_a_refusal_after_the_terminal_took_the_request_leaves_the_table_open(self):
        self.start(result=5, display=True)
        outcome = {}

        def sell():
            row, lines = self.hand("InsertRequest", TABLE, WAITER, 0, BEER, 1.0, [])
            outcome["process"] = self.hand("Order", TABLE, WAITER, lines)
            try:
                outcome["paid"] = self.hand("ProcessPayment", TABLE, WAITER,
                                            [{"paymethod_code": CARD, "amount": 12.5}], "TX-NETPAY-2")
            except xmlrpc.client.Fault as fault:
                outcome["fault"] = fault.faultString

        sale = threading.Thread(target=sell)
        sale.start()
        # The hand-held hears the terminal's reason at once; nothing waits on the till, which keeps
        # the reason in its error list.
        sale.join(60)
        self.assertFalse(sale.is_alive())
        self.assertNotIn("paid", outcome)
        self.assertNotEqual(outcome["fault"], "The request could not be processed")
        self.assertIn("not shown: " + outcome["fault"], self.site.log_text())
        self.site.wait_for_log('window show "Error Message"')
        self.assertNotIn('window show "Warning"', self.site.log_text())
        process = outcome["process"]
        self.assertNotEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual(len([m for m in self.terminal.messages if m.startswith(b"PAY")]), 1)
        self.assertEqual(self.payments(process), {})
        self.assertNotIn(b"Auth. Code", self.every_file_text().get("receipt.prn", b""))

    @unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "Xvfb and xdotool are needed")
    def test_an_operator_cancel_leaves_the_table_open_and_the_terminals_outcome_is_shown(self):
        hold = threading.Event()
        self.addCleanup(hold.set)
        self.start(result=5, display=True, hold=hold)
        outcome = {}

        def sell():
            row, lines = self.hand("InsertRequest", TABLE, WAITER, 0, BEER, 1.0, [])
            outcome["process"] = self.hand("Order", TABLE, WAITER, lines)
            try:
                outcome["paid"] = self.hand("ProcessPayment", TABLE, WAITER,
                                            [{"paymethod_code": CARD, "amount": 12.5}], "TX-NETPAY-3")
            except xmlrpc.client.Fault as fault:
                outcome["fault"] = fault.faultString

        sale = threading.Thread(target=sell)
        sale.start()
        self.site.wait_for_log('window show "Message"')
        self.site.wait_for_log("Netpay to Card terminal link (size 18)")
        # Cancel in "Processing electronic payment", then the operator takes note of "Operation cancelled".
        subprocess.run(["xdotool", "mousemove", "456", "291", "click", "1"], env=self.display, check=True, timeout=30)
        sale.join(60)
        self.assertFalse(sale.is_alive())
        self.assertIn('button "Cancel" pressed', self.site.log_text())
        self.assertEqual(outcome.get("fault"), "Operation cancelled")
        self.assertNotIn("paid", outcome)
        self.assertNotEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        # The terminal finishes the purchase it took: its refusal is shown although nobody waits for it.
        hold.set()
        self.site.wait_for_log("Payment not successful.")
        self.assertEqual(self.payments(outcome["process"]), {})


if __name__ == "__main__":
    unittest.main()
