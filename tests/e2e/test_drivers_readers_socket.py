"""A Bar Code Reader on a Socket Port of the real program: a scanner written as a loopback listener
sends "12a34" and a line feed, and the program takes the bar code 1234. With every log category at
level 5 the code itself appears in no log line; the read is logged by its length."""

import re
import socket
import threading
import unittest

from http_site import HttpSite

DRIVERS = """[CONNECTIONS]\r
0106060001=0102020001\r
[06060001]\r
DEV_ID=0x06060001\r
NAME=Scanner link\r
POSTO=1\r
ADDRESS=127.0.0.1\r
PORT={port}\r
[02020001]\r
DEV_ID=0x02020001\r
NAME=Scanner\r
POSTO=1\r
PREFIX=\r
TERMSTR=\\x0A\r
NUMERIC=1\r
TIMEOUT=200\r
"""

CATEGORIES = ["GENERAL", "FILE", "FLOW", "DATA", "RADIO", "NET", "DELIV", "ORVNET", "OSERVER", "DEBUG", "GUI",
              "VNC", "HTTP", "DEVICE", "CONTROL", "CTRLEMPLOYEE", "TUNNELCLIENT", "DATAINTEGRATION"]


class Scanner(threading.Thread):
    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(30)
        self.port = self.listener.getsockname()[1]
        self.connected = threading.Event()

    def run(self):
        try:
            self.connection, _ = self.listener.accept()
        except socket.timeout:
            return
        self.connected.set()

    def scan(self, data):
        self.connection.sendall(data)

    def stop(self):
        self.listener.close()
        if self.connected.is_set():
            self.connection.close()


class BarCodeReaderOnSocket(unittest.TestCase):
    def setUp(self):
        self.scanner = Scanner()
        self.scanner.start()
        self.site = HttpSite()
        with open(self.site.path("files/data/orvtdrvs.orv"), "w", newline="") as f:
            f.write(DRIVERS.format(port=self.scanner.port))
        with open(self.site.path("log.ini"), "w") as f:
            f.write("".join(f"Class{name}=5\n" for name in CATEGORIES) + "[1]\nFileName=orvanto.log\n")
        self.site.start(ready="Orvanto integrated HTTP server started")

    def tearDown(self):
        self.site.stop()
        self.scanner.stop()

    def test_a_scanned_code_is_read_as_its_digits_and_never_logged(self):
        self.assertTrue(self.scanner.connected.wait(30), self.site.log_text()[-2000:])
        self.scanner.scan(b"12a34\n")
        self.site.wait_for_log("card read: 4 characters (8 -1)")
        # Each line's text after its time and category header holds no trace of the code.
        texts = [re.sub(r"^\S+ \(\s*\d+ ms\) \d+ \S+ \d+ ", "", line) for line in self.site.log_text().splitlines()]
        self.assertEqual([t for t in texts if "1234" in t or "12a34" in t], [])


if __name__ == "__main__":
    unittest.main()
