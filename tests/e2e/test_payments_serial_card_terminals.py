"""Sales of 12.50 paid by an autopay card method through scripted CCV, OCIUS and Ingenico (HSBC)
terminals on a Serial Port over a pty, on the real program: an approved payment closes the table and
lands on file under the card method once; a declined card and an operator's cancel at the terminal
leave the table open with the terminal's own text, shown in a box that the test saves and closes. On
the IPP-350 the receipts arrive in three blocks, one of them spoilt once, and print whole; a refused
signature reverses the payment and prints the void slip. With the DEVICE and DEBUG log categories at
level 5, the test card number reaches no log, spool file or printout but as its last four digits."""

import collections
import os
import shutil
import subprocess
import threading
import time
import unittest

from http_site import HttpSite
from program_site import SETPRIV
from xvfb_server import start_xvfb
from serial_card_terminals import CcvTerminal, HsbcTerminal, OciusTerminal
from test_api_request_server import BEER, CARD, SITE_DATA, WAITER, HandHeld, dump, sale_terminal

CARD_NUMBER = "4761739001010010"


class SerialCardSale:
    TYPE = 0
    NAME = ""
    EXTRA = ""
    TIME_OUT = 30

    def make_terminal(self):
        raise NotImplementedError

    def setUp(self):
        self.terminal = self.make_terminal()
        self.addCleanup(self.terminal.close)
        self.site = HttpSite(make_site_options=["--file-printers"])
        self.addCleanup(self.site.stop)
        self.addCleanup(self.keep_log)
        folder = self.site.folder
        with open(self.site.path("log.ini"), "w") as f:
            f.write("ClassFLOW=1\nClassHTTP=1\nClassGUI=2\nClassDEVICE=5\nClassDEBUG=5\n[1]\nFileName=orvanto.log\n")
        self.site.start(ready="Orvanto integrated HTTP server started")
        self.site.program.kill()
        self.site.program.wait(timeout=10)
        subprocess.run([SITE_DATA, folder, "set-price", str(BEER), "12.5"], check=True, timeout=30)
        subprocess.run([SITE_DATA, folder, "set-autopay", str(CARD), "1"], check=True, timeout=30)
        drivers = self.site.path("files/data/orvtdrvs.orv")
        with open(drivers, encoding="latin-1", newline="") as f:
            text = f.read()
        code = "%08X" % self.TYPE
        sections = (f"[06020001]\r\nDEV_ID=0x06020004\r\nNAME=Card terminal line\r\nPOSTO=1\r\n"
                    f"PORT={self.terminal.slave}\r\nTIMEOUT=5\r\nBAUDRATE=9600\r\nPARITY=0\r\nHANDSHAKE=0\r\n"
                    f"DATABITS=8\r\nSTOPBITS=1\r\n"
                    f"[{code}]\r\nDEV_ID=0x{code}\r\nNAME={self.NAME}\r\nPOSTO=1\r\nTIME_OUT={self.time_out()}\r\n{self.EXTRA}")
        link = f"0106020001=01{code}\r\n"
        if "[CONNECTIONS]\r\n" in text:
            text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + link, 1) + sections
        else:
            text = "[CONNECTIONS]\r\n" + link + text + sections
        with open(drivers, "w", encoding="latin-1", newline="") as f:
            f.write(text)
        # Terminal 1's slips go to its receipt printer.
        with open(os.path.join(folder, "config", "orvtsc01.000"), "a", newline="") as f:
            f.write("%6d%-6s%-20s%2d\r\n" % (1, "IMPSIS", "", 1))
        setup = sale_terminal(folder, "1", "0")
        setup.send(f"setup {WAITER} 1")
        setup.wait_for("setup done")
        setup.stop()
        self.start_on_display()
        self.hand = HandHeld(self.site)

    def keep_log(self):
        """With CARD_SHOTS set, the run's log is kept there."""
        if os.environ.get("CARD_SHOTS"):
            with open(os.path.join(os.environ["CARD_SHOTS"], self.NAME + ".log"), "w", encoding="latin-1") as f:
                f.write(self.site.log_text())
            output = os.path.join(self.site.parent, "output.txt")
            if os.path.exists(output):
                shutil.copy(output, os.path.join(os.environ["CARD_SHOTS"], self.NAME + ".out"))

    def start_on_display(self):
        """The program on an X display of the test's own, so that the operator's boxes can be answered."""
        if os.environ.get("CARD_DISPLAY"):
            number = int(os.environ["CARD_DISPLAY"])
        else:
            self.xvfb, number = start_xvfb("800x600x24")
            self.addCleanup(self.xvfb.wait)
            self.addCleanup(self.xvfb.terminate)
        self.env = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "VNCEXCLUSIVE")}
        self.env.update(DISPLAY=":%d" % number, GEOMETRY="800x600+0+0", MOUSEPORT="-1")
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [self.site.path("orvanto")]
        output = open(os.path.join(self.site.parent, "output.txt"), "wb")
        self.addCleanup(output.close)
        self.site.launch(command, self.env, output=output)

    def boxes(self):
        """The titles of the boxes shown so far, in their order."""
        return [line.split('window show "', 1)[1].rstrip('"') for line in self.site.log_text().splitlines()
                if 'window show "' in line and 'window show "Message"' not in line]

    def boxes_shown(self):
        return len(self.boxes())

    def answer_box(self, shown, key, shot):
        """Waits for box number shown + 1 of the sale, saves the screen as shot.xwd and presses key,
        again each time the box says that it takes no press yet, until it closes."""
        deadline = time.monotonic() + 60
        while self.boxes_shown() <= shown:
            self.assertLess(time.monotonic(), deadline, "no box for " + shot)
            time.sleep(0.05)
        title = self.boxes()[shown]
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, check=True, timeout=30)
        with open(os.path.join(os.environ.get("CARD_SHOTS", self.site.parent), shot + ".xwd"), "wb") as f:
            f.write(xwd.stdout)
        closed = f'window close "{title}"'
        refused = f'window "{title}" takes no press yet'
        closes = self.site.log_text().count(closed)
        while True:
            refusals = self.site.log_text().count(refused)
            subprocess.run(["xdotool", "key", key], env=self.env, check=True, timeout=30)
            while True:
                log = self.site.log_text()
                if log.count(closed) > closes:
                    return
                if log.count(refused) > refusals:
                    break
                self.assertLess(time.monotonic(), deadline, f"the {title} box of {shot} stays open")
                time.sleep(0.05)

    def sell_answering_boxes(self, table, transaction, shot, keys=("Return",)):
        """A sale during which the till shows boxes (the terminal's text of a failed payment, questions);
        each is saved as shot-N.xwd in the site's parent folder (or CARD_SHOTS) and answered with the
        next key."""
        result = {}
        shown = self.boxes_shown()
        worker = threading.Thread(target=lambda: result.update(sale=self.sell(table, transaction)))
        worker.start()
        for number, key in enumerate(keys):
            self.answer_box(shown + number, key, f"{shot}-{number}")
        worker.join(timeout=60)
        return result["sale"]

    def time_out(self):
        return self.TIME_OUT

    def sell(self, table, transaction):
        _, lines = self.hand("InsertRequest", table, WAITER, 0, BEER, 1.0, [])
        process = self.hand("Order", table, WAITER, lines)
        try:
            paid = self.hand("ProcessPayment", table, WAITER, [{"paymethod_code": CARD, "amount": 12.5}], transaction)
        except Exception as refused:  # the request server's fault for a sale it could not close
            paid = refused
        return process, paid

    def card_payments(self, process):
        payments = collections.Counter()
        for row in dump(self.site.folder, "fdocfooter"):
            if int(row[0]) == process:
                payments[int(row[4])] += float(row[3])
        return dict(payments)

    def site_texts(self):
        """Every file of the site the program writes: logs, spool files and printouts."""
        texts = {}
        for root, _, names in os.walk(self.site.folder):
            for name in names:
                if name.endswith((".orv", ".idx", ".dat", ".dbf")):
                    continue
                path = os.path.join(root, name)
                try:
                    with open(path, "rb") as f:
                        texts[path] = f.read()
                except OSError:
                    pass
        return texts

    def test_approved_declined_and_cancelled_sales(self):
        process, paid = self.sell(12, "TX-CARD-1")
        self.assertEqual(paid, 1)
        self.assertEqual(self.hand("GetTableState", 12, WAITER), 0)
        self.assertEqual(self.card_payments(process), {CARD: 12.5})
        self.check_request(self.terminal.requests[0])
        for table, reason in ((13, self.DECLINED), (14, self.CANCELLED)):
            process, paid = self.sell_answering_boxes(table, f"TX-CARD-{table}", f"{self.TYPE:08X}-{table}")
            self.assertNotEqual(paid, 1)
            self.assertIn(reason, str(paid))  # the hand-held hears the terminal's reason
            self.assertNotEqual(self.hand("GetTableState", table, WAITER), 0)
            self.assertEqual(self.card_payments(process), {})
        self.check_after()


class CcvSale(SerialCardSale, unittest.TestCase):
    TYPE, NAME = 0x0B060001, "CCV"
    DECLINED, CANCELLED = "Trx still busy with (loyalty) transaction.", "Not OK"

    def make_terminal(self):
        if self._testMethodName == "test_silence_after_the_purchase_asks_whether_to_close_the_table":
            return CcvTerminal(["silent"])
        if self._testMethodName == "test_three_naks_fail_the_payment":
            return CcvTerminal([("naks", 3, "approved")])
        # The first payment is refused twice on the link before its record is taken.
        return CcvTerminal([("naks", 2, "approved"), "declined", "cancelled"])

    def time_out(self):
        return 2 if self._testMethodName == "test_silence_after_the_purchase_asks_whether_to_close_the_table" else 30

    def test_three_naks_fail_the_payment(self):
        process, paid = self.sell_answering_boxes(18, "TX-CARD-18", "0B060001-18")
        self.assertNotEqual(paid, 1)
        self.assertNotEqual(self.hand("GetTableState", 18, WAITER), 0)
        self.assertEqual(self.card_payments(process), {})
        self.assertEqual(len(self.terminal.requests), 3)

    def test_silence_after_the_purchase_asks_whether_to_close_the_table(self):
        # Answered No (Escape): the payment fails as "Communication Timeout" and the table stays open.
        process, paid = self.sell_answering_boxes(16, "TX-CARD-16", "0B060001-16", keys=("Escape", "Return"))
        self.assertNotEqual(paid, 1)
        self.assertNotEqual(self.hand("GetTableState", 16, WAITER), 0)
        self.assertEqual(self.card_payments(process), {})
        self.assertEqual(len(self.terminal.requests), 1)

    def check_request(self, record):
        self.assertEqual(record, b"00C1000000000" + b"00000001250" + b" " * 20 + b"00000400")
        self.assertEqual(self.terminal.requests[:3], [record] * 3)

    def check_after(self):
        pass


class OciusSale(SerialCardSale, unittest.TestCase):
    TYPE, NAME = 0x0B050001, "OCIUS"
    DECLINED, CANCELLED = "DECLINED BY BANK", "CANCELLED BY USER"

    SILENT = "test_a_silent_terminal_is_written_once_and_not_responding"

    def make_terminal(self):
        if self._testMethodName == self.SILENT:
            return OciusTerminal(["silent"])
        return OciusTerminal(["approved", "declined", "cancelled"])

    def time_out(self):
        return 2 if self._testMethodName == self.SILENT else 30

    def test_a_silent_terminal_is_written_once_and_not_responding(self):
        process, paid = self.sell_answering_boxes(17, "TX-CARD-17", "0B050001-17")
        self.assertNotEqual(paid, 1)
        self.assertNotEqual(self.hand("GetTableState", 17, WAITER), 0)
        self.assertEqual(self.card_payments(process), {})
        # The sale ended after one time-out: a record written again would already be here.
        self.assertEqual(len(self.terminal.requests), 1)

    def check_request(self, record):
        self.assertEqual(record, b"T,001,01,0000,,,,,,,12.50,0.00,,,,,,,,,,,,10006929")

    def check_after(self):
        self.assertEqual(len(self.terminal.requests), 3)


class HsbcSale(SerialCardSale, unittest.TestCase):
    TYPE, NAME = 0x0B070001, "INGENICO (HSBC)"
    EXTRA = "MODEL=1\r\n"
    DECLINED, CANCELLED = "Transaction refused", "Cancelled by operator"

    def make_terminal(self):
        if self._testMethodName == "test_a_refused_signature_reverses_the_payment":
            return HsbcTerminal(["signature"], CARD_NUMBER)
        return HsbcTerminal(["approved", "declined", "cancelled"], CARD_NUMBER)

    def test_a_refused_signature_reverses_the_payment(self):
        # "Signature OK?" answered No (Escape): the reversal goes out, the void slip prints, and the
        # payment fails with the terminal's text.
        process, paid = self.sell_answering_boxes(15, "TX-CARD-15", "0B070001-15", keys=("Escape", "Return"))
        self.assertNotEqual(paid, 1)
        self.assertNotEqual(self.hand("GetTableState", 15, WAITER), 0)
        self.assertEqual(self.card_payments(process), {})
        words = [request[16:26].strip() for request in self.terminal.requests]
        self.assertEqual(words, [b"", b"TICKET", b"REVERSAL"])
        self.assertEqual(self.terminal.requests[2], b"9900001250100826REVERSAL  A010B012")
        texts = self.site_texts()
        self.assertTrue(any(b"SIGNATURE NOT ACCEPTED" in data and b"VOID" in data for data in texts.values()))
        for path, data in texts.items():
            self.assertNotIn(CARD_NUMBER.encode(), data, path)

    def check_request(self, record):
        self.assertEqual(record, b"9900001250200826          A010B012")
        self.assertEqual(self.terminal.requests[1], b"9900001250100826TICKET    A010B012")

    def check_after(self):
        texts = self.site_texts()
        printed = [path for path, data in texts.items() if b"HSBC TEST MERCHANT" in data and b"PIN VERIFIED" in data]
        self.assertTrue(printed, "the merchant receipt was not printed whole")
        self.assertTrue(any(b"************0010" in texts[path] for path in printed))
        self.assertTrue(any(b"<-- [" in data for data in texts.values()), "the answers are not in the log")
        for path, data in texts.items():
            self.assertNotIn(CARD_NUMBER.encode(), data, path)


if __name__ == "__main__":
    unittest.main()
