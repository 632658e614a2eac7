"""A hand-held pays 12.50 in cash on the master, whose cash payments go through its cash machine, and
the machine fails: a Glory whose link is cut with 5.00 inside (its time-out ends the sale), a CashDro
by files whose answer holds a taken amount that is no whole number of cents that fits, and a CashDro
3/5, a VNE and a CashGuard Web Service (the simulated web services of the cash machines' tests, over
HTTPS) whose finished answer holds a taken amount that is no number, none at all, or another
operation's amounts, and a serial CashGuard that falls silent while the guest pays, with 5.00 inside (its time-out ends
the sale, and E4 asks for the money back) or nothing. Each time the hand-held's payment is answered "not processed" (101) with the
machine's own text, which names the amount asked for or the money held, without waiting for anyone
at the till (whose box opens after the answer); nothing is booked or archived, and the table stays
open."""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
import xmlrpc.client

from cashdro_machine import FileCashDro
from cashguard_machine import PtyCashGuard
from program_site import BUILD
from test_api_request_server import CASH, WAITER, dump
from test_cashmachines_glory import SimulatedGloryServer
from test_payments_card_terminals import BEER, TABLE, CardTerminalSale

SIMULATORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cashmachines", "sim")
PLUGIN = os.path.join(os.path.abspath(BUILD), "plugins", "http_client")
ASKED = r"12[.,]50 asked for"


class ScriptedFileCashDro(FileCashDro):
    """The CashDro by files, whose answer to a finished sale holds the given fields instead."""

    def __init__(self, folder, final):
        self.final = final
        super().__init__(folder, pace=0.05)

    def finish(self, name, entry, ok, fields):
        if ok and entry["function"] == "V":
            fields = {**fields, **self.final}
        super().finish(name, entry, ok, fields)


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class HandHeldCashMachineFailures(CardTerminalSale, unittest.TestCase):
    def setUp(self):
        self.web_service = None
        self.during = None

    def launch_on_display(self):
        if self.web_service:
            plugins = self.site.path("plugins")
            os.makedirs(plugins, exist_ok=True)
            for name in ("obrowser", "http_client"):
                os.symlink(PLUGIN, os.path.join(plugins, name))
            authorities = self.site.path(os.path.join("files", "ssl", "client", "ca"))
            os.makedirs(authorities, exist_ok=True)
            shutil.copy(os.path.join(self.web_service, "ca.pem"), os.path.join(authorities, "cash-test-ca.pem"))
        super().launch_on_display()

    def simulate(self, script, scenario):
        """Starts a simulated web service of a cash machine; its port."""
        folder = os.path.join(self.scratch, script.split(".")[0])
        os.makedirs(folder)
        with open(os.path.join(folder, "scenario.json"), "w") as f:
            json.dump(scenario, f)
        simulator = subprocess.Popen(["python3", os.path.join(SIMULATORS, script), folder],
                                     stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.addCleanup(simulator.wait)
        self.addCleanup(simulator.stdout.close)
        self.addCleanup(lambda: simulator.poll() is None and simulator.send_signal(signal.SIGTERM))
        port = int(simulator.stdout.readline() or 0)
        self.assertGreater(port, 0, "the simulated service did not start")
        self.web_service = folder
        return port

    def file_cashdro(self, taken):
        folder = os.path.join(self.scratch, "cashdro")
        machine = ScriptedFileCashDro(folder, {"ImporteCobrado": taken})
        self.addCleanup(machine.close)
        return (f"[0C010001]\r\nDEV_ID=0x0C010001\r\nNAME=CashDro\r\nPOSTO=1\r\nAUTO_REFUND=1\r\n"
                f"CASHDRO_REQUEST_PATH={folder.replace('/', chr(92))}\r\n", "")

    def web_cashdro(self, type_id, name, final, running_once=True):
        port = self.simulate("cashdro_web_service.py", {"insert": 2000, "running_once": running_once, "final": final})
        return (f"[{type_id}]\r\nDEV_ID=0x{type_id}\r\nNAME={name}\r\nPOSTO=1\r\nIP=localhost:{port}\r\n"
                f"USER=ann & co\r\nPASSWORD=p=1&x\r\nTIMEOUT=20\r\nAUTO_REFUND=1\r\n", "")

    def cashguard_web(self, taken):
        port = self.simulate("cashguard_web_service.py",
                             {"insert": 2000, "running_once": True, "final": {"insertedAmount": taken}})
        return (f"[0C020002]\r\nDEV_ID=0x0C020002\r\nNAME=CashGuard\r\nPOSTO=1\r\nIP=https://localhost:{port}\r\n"
                f"USER=ann & co\r\nPIN=12=34&x\r\nID_CASHGUARD=7\r\nTIMEOUT=20\r\nCANCEL=1\r\nAUTO_REFUND=1\r\n", "")

    def glory(self):
        server = SimulatedGloryServer()
        self.addCleanup(server.close)

        def cut_with_money_in():
            self.assertTrue(server.seen_purchase.wait(30))
            events = self.site.log_text().count("Event Received")
            server.insert(500)
            deadline = time.monotonic() + 30
            while self.site.log_text().count("Event Received") <= events:
                self.assertLess(time.monotonic(), deadline, "the till never heard of the 5.00")
                time.sleep(0.05)
            server.cut()

        self.during = cut_with_money_in
        return ("[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Glory link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
                f"PORT={server.port}\r\n[0C040001]\r\nDEV_ID=0x0C040001\r\nNAME=Glory\r\nPOSTO=1\r\n"
                "AUTO_REFUND=1\r\nTIMEOUT=10\r\nGLORY_CANCEL=1\r\nGLORY_IP=10.0.0.9\r\n", "0106060001=010C040001\r\n")

    def serial_cashguard(self, inside):
        machine = PtyCashGuard()
        self.addCleanup(machine.close)

        def silent_while_paying():
            deadline = time.monotonic() + 30
            while "Event: SaleRequest" not in self.site.log_text():
                self.assertLess(time.monotonic(), deadline, "the sale never reached the CashGuard")
                time.sleep(0.05)
            if inside:
                machine.insert(inside)
            heard = self.site.log_text().count("|a%08d" % inside)
            while self.site.log_text().count("|a%08d" % inside) <= heard:
                self.assertLess(time.monotonic(), deadline, "the till never heard the machine's status")
                time.sleep(0.05)
            with machine.changed:
                machine.silent = True

        self.during = silent_while_paying
        return (f"[06020001]\r\nDEV_ID=0x06020004\r\nNAME=CashGuard line\r\nPOSTO=1\r\nPORT={machine.slave}\r\n"
                "TIMEOUT=5\r\nBAUDRATE=9600\r\nPARITY=0\r\nHANDSHAKE=0\r\nDATABITS=8\r\nSTOPBITS=1\r\n"
                "[0C020001]\r\nDEV_ID=0x0C020001\r\nNAME=CashGuard\r\nPOSTO=1\r\nTIME_OUT=10\r\n"
                "ALWAYS_LOGGED_IN=1\r\nAUTO_REFUND=1\r\n", "0106020001=010C020001\r\n")

    def pay_cash(self, transaction):
        """The hand-held's cash payment of the table's 12.50: its answer, or the fault it raised."""
        _, lines = self.hand("InsertRequest", TABLE, WAITER, 0, BEER, 1.0, [])
        self.hand("Order", TABLE, WAITER, lines)
        outcome = {}

        def pay():
            try:
                outcome["answer"] = self.hand("ProcessPayment", TABLE, WAITER,
                                              [{"paymethod_code": CASH, "amount": 12.5}], transaction)
            except xmlrpc.client.Fault as fault:
                outcome["answer"] = fault

        payer = threading.Thread(target=pay, daemon=True)
        payer.start()
        if self.during:
            self.during()
        payer.join(60)
        self.assertFalse(payer.is_alive(), "the hand-held's call waits")
        return outcome.get("answer")

    def test_a_failed_cash_payment_is_answered_101_with_the_machines_text(self):
        untrusted = r"gave an answer that cannot be trusted\. Check the machine for the [^|]*" + ASKED
        # The web services showed the 20.00 inside while the sale ran.
        seen = untrusted + r"; it last showed [^|]*20[.,]00 taken in"
        cases = [
            ("Glory, its link cut with 5.00 inside", self.glory,
             r"Money inserted and not given back: [^|]*5[.,]00"),
            ("serial CashGuard, silent with 5.00 inside", lambda: self.serial_cashguard(500),
             r"CashGuard is not responding\|Check CashGuard [^|]*" + ASKED
             + r"\.\|Money inserted and not given back: [^|]*5[.,]00"),
            # The guest may have paid during the silence: the amount asked is named, no money held.
            ("serial CashGuard, silent with nothing inside", lambda: self.serial_cashguard(0),
             r"CashGuard is not responding\|Check CashGuard [^|]*" + ASKED + r"\.\|(?!Money inserted)"),
            ("CashDro by files, a taken amount too large to fit", lambda: self.file_cashdro("9" * 100000),
             "CashDro " + untrusted),
            ("CashDro by files, a taken amount with a letter", lambda: self.file_cashdro("20x00"),
             "CashDro " + untrusted),
            ("CashDro by files, a negative taken amount", lambda: self.file_cashdro("-2000"), "CashDro " + untrusted),
            ("CashDro 3/5, a total taken in with a letter",
             lambda: self.web_cashdro("0C010002", "CashDro", {"totalin": "20x00"}), "CashDro 3/5 " + seen),
            ("CashDro 3/5, no total taken in", lambda: self.web_cashdro("0C010002", "CashDro", {"totalin": None}),
             "CashDro 3/5 " + seen),
            ("VNE, a total taken in with a letter", lambda: self.web_cashdro("0C050001", "VNE", {"totalin": "20x00"}),
             "VNE " + seen),
            # The machine took 20.00 and paid 7.70, but its answer holds another operation's amounts.
            ("VNE, a finished answer of another operation",
             lambda: self.web_cashdro("0C050001", "VNE", {"total": "4550", "totalin": "5000", "totalout": "-450"},
                                      running_once=False), "VNE " + untrusted),
            ("CashGuard Web Service, an amount taken in with a letter", lambda: self.cashguard_web("20x00"),
             "CashGuard " + seen),
            ("CashGuard Web Service, no amount taken in", lambda: self.cashguard_web(None), "CashGuard " + seen),
        ]
        for name, machine, text in cases:
            with self.subTest(name):
                self.scratch = self.enterContext(tempfile.TemporaryDirectory(prefix="orvanto_cash_handheld_"))
                self.web_service = self.during = None
                sections, link = machine()
                self.start_site(sections, link)
                warnings = self.site.log_text().count('window show "Warning"')
                answer = self.pay_cash("TX-CASH-" + re.sub(r"\W", "", name)[:20])
                self.assertIsInstance(answer, xmlrpc.client.Fault, answer)
                self.assertEqual(answer.faultCode, 101)
                self.assertRegex(answer.faultString, text)
                self.assertNotIn("The request could not be processed", answer.faultString)
                # The till is told too, once the call has its answer.
                deadline = time.monotonic() + 30
                while self.site.log_text().count('window show "Warning"') <= warnings:
                    self.assertLess(time.monotonic(), deadline, "the till is not told")
                    time.sleep(0.05)
                # Nothing booked and nothing archived: the table keeps its line.
                self.assertNotEqual(self.hand("GetTableState", TABLE, WAITER), 0)
                self.assertEqual(dump(self.site.folder, "fdocheader"), [])
                self.assertEqual(dump(self.site.folder, "docarchiveheader"), [])
                self.site.stop()


if __name__ == "__main__":
    unittest.main()
