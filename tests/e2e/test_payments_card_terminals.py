"""Sales of 12.50 paid by an autopay card method on the real program through scripted Unicre (on a
pty under a Serial Port), Petrotec and Petrotec S900 (on loopback listeners under Socket Ports)
terminals: an approved answer closes the table as paid and prints the till's slips, a refusal leaves
the table open, and with the DEVICE and DEBUG categories at level 5 the test card number is in no log,
spool file or printout but as its last four digits."""

import gzip
import os
import re
import shutil
import subprocess
import threading
import time
import unittest
import xmlrpc.client

from http_site import HttpSite
from m000_terminal import M000Terminal, Raw, S900Terminal
from program_site import SETPRIV
from xvfb_server import start_xvfb
from test_api_request_server import BEER, CARD, SITE_DATA, WAITER, HandHeld, sale_terminal

TABLE = 12
CARD_NUMBER = b"4761739001010119"
LOG_CLASSES = "ClassFLOW=1\nClassHTTP=1\nClassDEVICE=5\nClassDEBUG=5\nClassGUI=2\n"
# Every category the log knows, at its most detailed level.
ALL_LOG_CLASSES = "".join(f"Class{name}=5\n" for name in (
    "FILE", "FLOW", "DATA", "RADIO", "NET", "DELIV", "ORVNET", "OSERVER", "DEBUG", "GUI", "VNC", "HTTP", "DEVICE",
    "CONTROL", "CTRLEMPLOYEE", "TUNNELCLIENT", "DATAINTEGRATION"))
HEX_ROW = re.compile(rb"  [0-9A-F]{4}: ((?:[0-9A-F]{2} )+)")


def fixed(text, width):
    return text.encode("latin-1").ljust(width)[:width]


def unicre_purchase(response, message):
    return (b"P15100" + b"0" + b"123" + response + fixed(message, 16) + fixed("CAFE CENTRAL", 24) +
            fixed("RUA AUGUSTA 1", 24) + b"000000012345678" + b"000000000087654" + b"241207143005" +
            CARD_NUMBER + fixed("VISA", 16) + fixed("MARIA SILVA", 26) + b"2512" + b"004711" + b"000123456789" +
            b"A1B2C3" + b"000000001250" + b" " * 26)


def petrotec_purchase(response, message, footer=255, code=b"P151"):
    return (code + b"01" + b"0" + b"123" + response + fixed(message, 16) + b"001002003" + b"20241207143005" +
            b"00001250" + fixed(CARD_NUMBER.decode(), 20) + fixed("AUT 123456", 20) + fixed("VISA", 20) + b"1" +
            b"+00000000" + fixed("OBRIGADO", footer))


PETROTEC_READY = (b"M000000" + b" " * 32 + fixed("POSTO CENTRAL", 20) + fixed("AV. DA LIBERDADE", 20) +
                  fixed("LISBOA", 20) + fixed("TEL 210000000", 20) + fixed("OBRIGADO", 20) + b"501234567000000042")


class CardTerminalSale:
    """What the three tests share: the site, the terminal's devices, the sale and its checks."""

    log_classes = LOG_CLASSES

    def start_site(self, sections, link):
        self.site = HttpSite(make_site_options=["--file-printers"])
        self.addCleanup(self.site.stop)
        folder = self.site.folder
        self.site.start(ready="Orvanto integrated HTTP server started", timeout=90)
        self.site.program.kill()
        self.site.program.wait(timeout=10)
        subprocess.run([SITE_DATA, folder, "set-price", str(BEER), "12.5"], check=True, timeout=30)
        subprocess.run([SITE_DATA, folder, "set-autopay", str(CARD), "1"], check=True, timeout=30)
        drivers = self.site.path("files/data/orvtdrvs.orv")
        with open(drivers, encoding="latin-1", newline="") as f:
            text = f.read()
        if "[CONNECTIONS]\r\n" in text:
            text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + link, 1) + sections
        else:
            text = "[CONNECTIONS]\r\n" + link + text + sections
        with open(drivers, "w", encoding="latin-1", newline="") as f:
            f.write(text)
        with open(self.site.path("log.ini"), "w") as f:
            f.write(self.log_classes + "[1]\nFileName=orvanto.log\n")
        setup = sale_terminal(folder, "1", "0")
        setup.send(f"setup {WAITER} 1")
        setup.wait_for("setup done")
        setup.stop()
        self.launch_on_display()
        self.hand = HandHeld(self.site)

    def launch_on_display(self):
        """The program on an X display of the test's own, so that its message boxes can be answered."""
        self.xvfb, number = start_xvfb("800x600x24")
        self.addCleanup(self.xvfb.wait)
        self.addCleanup(self.xvfb.terminate)
        self.env = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "VNCEXCLUSIVE")}
        self.env.update(DISPLAY=":%d" % number, GEOMETRY="800x600+0+0", MOUSEPORT="-1")
        command = (list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else [])
        self.site.launch(command + [self.site.path("orvanto")], self.env)

    def sell_answering(self, transaction, *boxes):
        """A hand-held's sale whose card payment opens boxes on the till, one after the other: (title,
        key that answers it). Returns the call's answer, or its fault text when it failed."""
        result = {}
        shown = {window: self.site.log_text().count(f'window show "{window}"') for window, _ in boxes}

        def sell():
            try:
                result["paid"] = self.sell(transaction)
            except xmlrpc.client.Fault as fault:
                result["paid"] = fault.faultString

        seller = threading.Thread(target=sell, daemon=True)
        seller.start()
        deadline = time.monotonic() + 60
        for window, key in boxes:
            while self.site.log_text().count(f'window show "{window}"') <= shown[window]:
                self.assertLess(time.monotonic(), deadline, f"no {window} box")
                self.assertTrue(seller.is_alive(), f"the sale ended without the {window} box")
                time.sleep(0.1)
            shown[window] += 1
            # The box is shown from inside its own loop, so the key is the box's from here on.
            subprocess.run(["xdotool", "key", key], env=self.env, check=True, timeout=30)
        seller.join(60)
        self.assertFalse(seller.is_alive(), "the hand-held's call waits")
        return result.get("paid")

    def assert_refused(self, transaction, reason, *boxes):
        """The hand-held hears of the refusal from its call, with nothing to answer on the till; the
        till keeps the reason in its error list, and the table stays open."""
        errors = self.site.log_text().count('window show "Error Message"')
        warnings = self.site.log_text().count('window show "Warning"')
        answer = self.sell_answering(transaction, *boxes)
        self.assertIsInstance(answer, str)
        if reason:
            self.assertIn(reason, answer)
        self.assertEqual(self.site.log_text().count('window show "Warning"'), warnings)
        deadline = time.monotonic() + 30
        while self.site.log_text().count('window show "Error Message"') <= errors:
            self.assertLess(time.monotonic(), deadline, "the reason is not in the till's error list")
            time.sleep(0.1)
        self.close_error_boxes()
        self.assertNotEqual(self.hand("GetTableState", TABLE, WAITER), 0)

    def close_error_boxes(self):
        deadline = time.monotonic() + 30
        while True:
            log = self.site.log_text()
            if log.count('window show "Error Message"') <= log.count('window close "Error Message"'):
                return
            self.assertLess(time.monotonic(), deadline, "an error box stays open")
            subprocess.run(["xdotool", "key", "Return"], env=self.env, check=True, timeout=30)
            time.sleep(0.3)

    def assert_not_paid(self, transaction, reason):
        """The payment fails with the terminal's text; the table stays open."""
        self.assert_refused(transaction, reason)
        self.assertIn(f"ReplyAnswer |0|{reason}|", self.site.log_text())

    def assert_silence_asks(self, transaction, reason=None):
        """Silent after the purchase: the close-table question; "No" leaves the table open."""
        self.assert_refused(transaction, reason, ("Confirmation", "Escape"))

    def assert_status_time_out(self, transaction):
        """The status request never answered: "Communication Timeout" without the question."""
        asked = self.site.log_text().count('window show "Confirmation"')
        timed_out = self.site.log_text().count("ReplyAnswer |0|Communication Timeout|")
        self.assert_refused(transaction, "Communication Timeout")
        self.assertEqual(self.site.log_text().count("ReplyAnswer |0|Communication Timeout|"), timed_out + 1)
        self.assertEqual(self.site.log_text().count('window show "Confirmation"'), asked)

    def sell(self, transaction):
        # A table left open by a failed payment is paid again as it is.
        if self.hand("GetTableState", TABLE, WAITER) == 0:
            row, lines = self.hand("InsertRequest", TABLE, WAITER, 0, BEER, 1.0, [])
            self.hand("Order", TABLE, WAITER, lines)
        return self.hand("ProcessPayment", TABLE, WAITER, [{"paymethod_code": CARD, "amount": 12.5}], transaction)

    def printed(self):
        path = self.site.path("receipt.prn")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def wait_printed(self, text, count=1, timeout=15):
        deadline = time.monotonic() + timeout
        while self.printed().count(text) < count:
            self.assertLess(time.monotonic(), deadline, f"{text!r} not printed")
            time.sleep(0.1)

    def assert_card_number_only_as_last_four(self):
        """No file of the site holds the card number but as its last four digits: neither as text, nor
        compressed, nor spread over the rows of a hex dump in a log."""
        seen = 0
        for top, _, names in os.walk(self.site.folder):
            for name in names:
                path = os.path.join(top, name)
                if os.path.islink(path) or os.path.getsize(path) > 64 << 20:
                    continue
                with open(path, "rb") as f:
                    data = f.read()
                if data[:2] == b"\x1f\x8b":
                    data = gzip.decompress(data)
                dumped = b"".join(bytes.fromhex(row.decode()) for row in HEX_ROW.findall(data))
                self.assertNotIn(CARD_NUMBER[:12], dumped, path)
                self.assertNotIn(CARD_NUMBER, data, path)
                self.assertNotIn(CARD_NUMBER[:12], data, path)
                seen += data.count(b"0119")
        self.assertGreater(seen, 0)


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class UnicreSale(CardTerminalSale, unittest.TestCase):
    def setUp(self):
        self.mode = "approve"
        answers = {"approve": [unicre_purchase(b"000", "APROVADO")],
                   "decline": [unicre_purchase(b"009", "DECLINED     116")],
                   "cancel": [unicre_purchase(b"006", "")], "silent": []}
        self.terminal = M000Terminal({
            b"M000": lambda m: [] if self.mode == "status silent" else [b"M000000TERMINAL READY  "],
            b"P051": lambda m: answers.get(self.mode, []),
        }, pty=True)
        self.addCleanup(self.terminal.close)
        self.start_site(
            f"[06020001]\r\nDEV_ID=0x06020004\r\nNAME=Card terminal line\r\nPOSTO=1\r\nPORT={self.terminal.slave}\r\n"
            f"TIMEOUT=5\r\nBAUDRATE=9600\r\nPARITY=0\r\nHANDSHAKE=0\r\nDATABITS=8\r\nSTOPBITS=1\r\n"
            f"[0B090001]\r\nDEV_ID=0x0B090001\r\nNAME=Ingenico Unicre\r\nPOSTO=1\r\nTIME_OUT=4\r\nPRINT_RECEIPT=4\r\n",
            "0106020001=010B090001\r\n")

    def test_a_sale_of_12_50_is_paid_and_its_receipts_print_without_the_card_number(self):
        self.assertEqual(self.sell("TX-UNI-1"), 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual(self.terminal.messages[0], b"M00002G8")
        self.assertEqual(self.terminal.messages[1][:4] + self.terminal.messages[1][16:], b"P05100001250")
        self.wait_printed(b"************0119", 2)
        self.assert_card_number_only_as_last_four()
        # The trace follows the status request and the purchase, with what each answer was, back to idle.
        trace = [line.split(" 4 ", 1)[-1].strip() for line in self.site.log_text().splitlines()
                 if " DEVICE 4 " in line and ("UNI_" in line or "TPA_" in line)]
        exchange = ["*** UNI_INT_INIT ***", "*** UNI_INT_ACK ***", "*** UNI_INT_WAIT_REPLY ***"]
        self.assertEqual(trace, ["****** UNI_PR_PURCHASE *********", "TPA_NONE"] + exchange + ["TPA_STATUS_ACK"] +
                         exchange + ["TPA_PURCHASE_ACK", "*** UNI_INT_INIT ***", "******** UNI_PR_IDLE ***********"])

    def test_refusals_and_silences_leave_the_table_open(self):
        self.mode = "decline"
        self.assert_not_paid("TX-UNI-2", "Insufficient funds")
        self.mode = "cancel"
        self.assert_not_paid("TX-UNI-3", "Cancelled by the operator or client")
        self.mode = "silent"
        self.assert_silence_asks("TX-UNI-4", "Communication Timeout")
        self.mode = "status silent"
        self.assert_status_time_out("TX-UNI-5")
        self.mode = "approve"
        self.assertEqual(self.sell("TX-UNI-6"), 1)


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class PetrotecSale(CardTerminalSale, unittest.TestCase):
    def setUp(self):
        self.mode = "approve"
        answers = {"approve": [petrotec_purchase(b"000", "PAGAM. EFECTUADO")],
                   "decline": [petrotec_purchase(b"009", "CARTAO RECUSADO")],
                   "cancel": [petrotec_purchase(b"006", "")], "silent": []}
        self.terminal = M000Terminal({
            b"M000": lambda m: [] if self.mode == "status silent" else [PETROTEC_READY],
            b"P051": lambda m: answers.get(self.mode, []),
        })
        self.addCleanup(self.terminal.close)
        self.start_site(
            f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card terminal link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
            f"PORT={self.terminal.port}\r\n"
            f"[0B100001]\r\nDEV_ID=0x0B100001\r\nNAME=Petrotec\r\nPOSTO=1\r\nTIME_OUT=4\r\nPRINT_RECEIPT=0\r\n",
            "0106060001=010B100001\r\n")

    def test_a_sale_of_12_50_is_paid_and_its_receipt_prints_without_the_card_number(self):
        self.assertEqual(self.sell("TX-PET-1"), 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.assertEqual(self.terminal.messages[0], b"M00002G8")
        self.assertEqual(self.terminal.messages[1][16:], b"00001250")
        self.wait_printed(b"************0119", 2)
        self.assertIn(b"POSTO CENTRAL", self.printed())
        self.assertIn(b"12,50", self.printed())
        self.assert_card_number_only_as_last_four()
        # The trace follows the purchase through the status request and its own request to idle.
        trace = [line.split(" 4 ", 1)[-1].strip() for line in self.site.log_text().splitlines()
                 if " DEVICE 4 " in line and ("PET_" in line or "TPA_" in line or " ACK" in line)]
        self.assertEqual(trace, [
            "****** PET_PR_PURCHASE *********", "TPA_NONE", "*** PET_INT_INIT ***", "*** PET_INT_ACK ***",
            "<-- ACK", "*** PET_INT_WAIT_REPLY ***", "--> ACK", "TPA_STATUS_ACK", "*** PET_INT_INIT ***",
            "*** PET_INT_ACK ***", "<-- ACK", "*** PET_INT_WAIT_REPLY ***", "--> ACK", "TPA_PURCHASE_ACK",
            "*** PET_INT_INIT ***", "******** PET_PR_IDLE ***********"], trace)

    def test_refusals_and_silences_leave_the_table_open(self):
        self.mode = "status silent"
        self.assert_status_time_out("TX-PET-2")
        self.mode = "decline"
        self.assert_not_paid("TX-PET-3", "Card error")
        self.mode = "cancel"
        self.assert_not_paid("TX-PET-4", "Cancelled by the operator, client or POS")
        self.mode = "silent"
        self.assert_silence_asks("TX-PET-5", "Communication Timeout")


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class PetrotecLogs(CardTerminalSale, unittest.TestCase):
    """Every category of the log at level 5, and the card number in every kind of reply the terminal can
    send: a notice, an answer the driver does not know, a reply to another request, a refusal, and an
    approval whose receipt text is short."""

    log_classes = ALL_LOG_CLASSES

    def setUp(self):
        self.mode = "approve"
        numbered = " " + CARD_NUMBER.decode() + " "
        answers = {
            "approve": [b"M001000" + fixed("INSIRA CARTAO" + numbered, 40), fixed("ZZZZ" + numbered, 40),
                        petrotec_purchase(b"000", "REEMBOLSO", code=b"P161"),
                        Raw(petrotec_purchase(b"000", "PAGAM. EFECTUADO").replace(b"0123000", b"0999000", 1)),
                        petrotec_purchase(b"000", "PAGAM. EFECTUADO", footer=87)],
            "decline": [petrotec_purchase(b"009", "CARTAO RECUSADO", footer=87)],
        }
        self.terminal = M000Terminal({
            b"M000": lambda m: [PETROTEC_READY],
            b"P051": lambda m: answers.get(self.mode, []),
        })
        self.addCleanup(self.terminal.close)
        self.start_site(
            f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card terminal link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
            f"PORT={self.terminal.port}\r\n"
            f"[0B100001]\r\nDEV_ID=0x0B100001\r\nNAME=Petrotec\r\nPOSTO=1\r\nTIME_OUT=4\r\nPRINT_RECEIPT=0\r\n",
            "0106060001=010B100001\r\n")

    def test_no_file_holds_the_card_number_from_any_reply(self):
        self.assertEqual(self.sell("TX-PETLOG-1"), 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        self.close_error_boxes()
        self.mode = "decline"
        self.assert_not_paid("TX-PETLOG-2", "Card error")
        self.wait_printed(b"************0119", 2)
        log = self.site.log_text()
        self.assertEqual(log.count("<-- [217]: |P"), 2, log)
        self.assertIn("<-- [40]: |ZZZZ", log)
        self.assert_card_number_only_as_last_four()


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class UnicreLogs(CardTerminalSale, unittest.TestCase):
    """Every category of the log at level 5, and the card number in a notice, a reply to another
    request, an approval and a reply the driver does not know."""

    log_classes = ALL_LOG_CLASSES

    def setUp(self):
        self.mode = "approve"
        numbered = " " + CARD_NUMBER.decode() + " "
        answers = {
            "approve": [b"M001000" + fixed("INSIRA CARTAO" + numbered, 40),
                        b"P161" + unicre_purchase(b"000", "REEMBOLSO")[4:], unicre_purchase(b"000", "APROVADO")],
            "unknown": [b"P101000123000" + CARD_NUMBER + b"2512"],
        }
        self.terminal = M000Terminal({
            b"M000": lambda m: [b"M000000TERMINAL READY  "],
            b"P051": lambda m: answers.get(self.mode, []),
        }, pty=True)
        self.addCleanup(self.terminal.close)
        self.start_site(
            f"[06020001]\r\nDEV_ID=0x06020004\r\nNAME=Card terminal line\r\nPOSTO=1\r\nPORT={self.terminal.slave}\r\n"
            f"TIMEOUT=5\r\nBAUDRATE=9600\r\nPARITY=0\r\nHANDSHAKE=0\r\nDATABITS=8\r\nSTOPBITS=1\r\n"
            f"[0B090001]\r\nDEV_ID=0x0B090001\r\nNAME=Ingenico Unicre\r\nPOSTO=1\r\nTIME_OUT=4\r\nPRINT_RECEIPT=4\r\n",
            "0106020001=010B090001\r\n")

    def test_no_file_holds_the_card_number_from_any_reply(self):
        self.assertEqual(self.sell("TX-UNILOG-1"), 1)
        self.close_error_boxes()
        self.mode = "unknown"
        self.assert_refused("TX-UNILOG-2", None)
        self.wait_printed(b"************0119", 2)
        log = self.site.log_text()
        self.assertIn("<-- [47]: |M001", log)
        self.assertIn("<-- [33]: |P", log)
        self.assert_card_number_only_as_last_four()


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class PetrotecS900Sale(CardTerminalSale, unittest.TestCase):
    def setUp(self):
        PetrotecS900Sale.asked = 0
        self.terminal = S900Terminal(self.answer)
        self.addCleanup(self.terminal.close)
        self.start_site(
            f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=S900 link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
            f"PORT={self.terminal.port}\r\n"
            f"[0B100002]\r\nDEV_ID=0x0B100002\r\nNAME=TPA Petrotec S900\r\nPOSTO=1\r\nID_TPA=0001\r\n",
            "0106060001=010B100002\r\n")

    @staticmethod
    def answer(letter, body):
        # The payment is taken, then in progress once, then accepted.
        if letter == "!":
            return [b"0001OK"]
        PetrotecS900Sale.asked = getattr(PetrotecS900Sale, "asked", 0) + 1
        return [b"0001" + b"-" * 12 + b"33--"] if PetrotecS900Sale.asked == 1 else [b"0001---------K-"]

    def test_with_its_default_settings_a_sale_of_12_50_is_paid(self):
        self.assertEqual(self.sell("TX-S900-1"), 1)
        self.assertEqual(self.hand("GetTableState", TABLE, WAITER), 0)
        letters = [body.split(b"\x1e")[1] for body in self.terminal.bodies]
        self.assertEqual(letters, [b"!", b"?", b"?"])
        self.assertEqual(self.terminal.bodies[0], b"0001\x1e!\x1e\x1e1250\x1e\x00\x00\x00\x00")

    def test_a_listener_started_after_a_failed_payment_hears_only_the_next_one(self):
        port = self.terminal.port
        self.terminal.close()
        self.assert_not_paid("TX-S900-2", "Terminal is not responding")
        PetrotecS900Sale.asked = 0
        self.terminal = S900Terminal(self.answer, port=port)
        self.addCleanup(self.terminal.close)
        self.assertEqual(self.sell("TX-S900-3"), 1)
        letters = [body.split(b"\x1e")[1] for body in self.terminal.bodies]
        self.assertEqual(letters, [b"!", b"?", b"?"])


if __name__ == "__main__":
    unittest.main()
