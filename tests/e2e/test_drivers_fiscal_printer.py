"""A hand-held sale registered on the real program goes to its fiscal printer: the site's receipt
printer is a Legal Printer of the Bematech model on a Socket Port, and a scripted printer written
from its protocol listens on loopback. It checks every frame (length, check, trailer), answers the
status questions, and adds up the items, the discount and the payments it is sent: they come to the
document's total to the cent, and the document prints once."""

import socket
import threading
import time
import unittest

from http_site import HttpSite, free_port
from net_site import free_network
from program_site import parameter_line
from test_api_request_server import BEER, BURGER, CARD, CASH, WAITER, HandHeld, dump, sale_terminal

DRIVERS = """[CONNECTIONS]\r
0106060001=0101010001\r
[06060001]\r
DEV_ID=0x06060001\r
NAME=Fiscal link\r
POSTO=1\r
ADDRESS=127.0.0.1\r
PORT={port}\r
[01010001]\r
DEV_ID=0x01010003\r
NAME=Fiscal printer\r
POSTO=1\r
PRINTERTYPE=1\r
"""


class ScriptedBematech(threading.Thread):
    """Accepts the printer's connection, answers every status question with "ready" and keeps what
    each receipt prints: the item amounts, the discount rate on the whole receipt and the payments."""

    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.receipts = []  # one dict per receipt closed
        self.faults = []
        self.stopped = False
        self.current = None

    def run(self):
        self.listener.settimeout(0.2)
        connection = None
        while not self.stopped and connection is None:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                pass
        if connection is None:
            return
        connection.settimeout(0.2)
        buffer = b""
        while not self.stopped:
            try:
                chunk = connection.recv(4096)
            except socket.timeout:
                continue
            if not chunk:
                return
            buffer += chunk
            while len(buffer) >= 4:
                if buffer[0] != 0x02:
                    self.faults.append(f"stray byte {buffer[0]:#x}")
                    buffer = buffer[1:]
                    continue
                length = buffer[1] | buffer[2] << 8
                if len(buffer) < 3 + length + 6:
                    break
                command = buffer[4:3 + length - 2]
                check = buffer[1 + length] | buffer[2 + length] << 8
                if buffer[3] != 0x1B or check != (0x1B + sum(command)) & 0xFFFF:
                    self.faults.append(f"bad frame {buffer[:3 + length + 6]!r}")
                if buffer[3 + length:3 + length + 6] != b"      ":
                    self.faults.append("no trailer")
                buffer = buffer[3 + length + 6:]
                answer = self.take(command)
                if answer:
                    connection.sendall(answer)

    def take(self, command):
        if command == b"\x13":
            return b"\x06\x00\x00"
        if command == b"\x00":
            self.current = {"items": [], "rate": 0, "payments": []}
        elif command[:1] == b"\t" and self.current is not None:
            quantity, price, rate = int(command[45:52]), int(command[52:60]), int(command[60:64])
            self.current["items"].append((quantity, price, rate, command[14:43].decode("latin-1").strip()))
        elif command[:2] == b" D" and self.current is not None:
            self.current["rate"] = int(command[2:6])
        elif command[:1] == b"H" and self.current is not None:
            self.current["payments"].append((int(command[1:3]), int(command[3:17])))
        elif command[:1] == b'"' and self.current is not None:
            self.receipts.append(self.current)
            self.current = None
        return b""

    @staticmethod
    def total(receipt):
        gross = 0
        for quantity, price, rate, _ in receipt["items"]:
            amount = (quantity * price + 500) // 1000
            gross += amount - (amount * rate + 5000) // 10000
        return gross - (gross * receipt["rate"] + 5000) // 10000

    def stop(self):
        self.stopped = True
        self.listener.close()


class FiscalPrinter(unittest.TestCase):
    def setUp(self):
        self.printer = ScriptedBematech()
        self.printer.start()
        net = free_network()
        self.site = HttpSite(settings=f"NET={net}\n", make_site_options=["--file-printers"])
        with open(self.site.path("files/data/orvtdrvs.orv"), "w", newline="") as f:
            f.write(DRIVERS.format(port=self.printer.port))
        # Every payment prints its document (no minimum amount for one).
        with open(self.site.path("config/orvtsc01.000"), "a", newline="") as f:
            for local in range(10):
                f.write(parameter_line(local, "MINFAC", "0", 0))
        with open(self.site.path("log.ini"), "w") as f:
            f.write("ClassFLOW=1\nClassHTTP=1\nClassDEBUG=1\nClassDEVICE=2\n[1]\nFileName=orvanto.log\n")
        setup = sale_terminal(self.site.folder, "1", str(net))
        setup.send(f"setup {WAITER} 1")
        setup.wait_for("setup done")
        setup.stop()
        self.site.start(ready="Orvanto integrated HTTP server started")
        self.hand = HandHeld(self.site)

    def tearDown(self):
        self.site.stop()
        self.printer.stop()

    def wait_for_receipts(self, count, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and len(self.printer.receipts) < count:
            time.sleep(0.05)
        self.assertEqual(len(self.printer.receipts), count, (self.printer.faults, self.site.log_text()[-3000:]))

    def test_a_registered_sale_prints_its_total_to_the_cent_once(self):
        table = 6
        row, lines = self.hand("InsertRequest", table, WAITER, 0, BEER, 2.0, [])
        row, lines = self.hand("InsertRequest", table, WAITER, row, BURGER, 1.0, lines)
        process = self.hand("Order", table, WAITER, lines)
        self.assertEqual(self.hand("SetOffer", table, WAITER, 10.0)[0], 1)
        # 2 x 2.00 + 11.00 = 15.00, 10 % off: 13.50, paid 10.00 by card and 3.50 in cash.
        payments = [{"paymethod_code": CARD, "amount": 10.0}, {"paymethod_code": CASH, "amount": 3.5}]
        self.assertEqual(self.hand("ProcessPayment", table, WAITER, payments, "TX-F-1"), 1)
        headers = [row for row in dump(self.site.folder, "fdocheader") if int(row[0]) == process]
        self.assertEqual(len(headers), 1)
        document_total = round(float(headers[0][12]) * 100)
        self.assertEqual(document_total, 1350)

        self.wait_for_receipts(1)
        receipt = self.printer.receipts[0]
        self.assertEqual(self.printer.faults, [])
        self.assertEqual(len(receipt["items"]), 2)
        self.assertEqual(ScriptedBematech.total(receipt), document_total)
        self.assertEqual(sorted(receipt["payments"]), [(CASH, 350), (CARD, 1000)])
        # A second sale prints next; the first did not print again before it.
        row, lines = self.hand("InsertRequest", 7, WAITER, 0, BEER, 1.0, [])
        self.assertGreater(self.hand("Order", 7, WAITER, lines), 0)
        self.assertEqual(self.hand("ProcessPayment", 7, WAITER, [{"paymethod_code": CASH, "amount": 2.0}], "TX-F-2"), 1)
        self.wait_for_receipts(2)
        self.assertEqual(ScriptedBematech.total(self.printer.receipts[1]), 200)


if __name__ == "__main__":
    unittest.main()
