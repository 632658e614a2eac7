"""A Generic Costumer Display of the real program on a Socket Port, with the display written as a
loopback listener and "DSPDEF" 1 naming it the till's display: during a sale it receives the home
byte 0B and two lines of 20 characters with the amounts at their right, and after 30 s without a
sale its idle screen with the clock. With ORVANTO_SHOTS set, the screens are saved there."""
import os
import re
import shutil
import socket
import threading
import time
import unittest

from program_site import parameter_line
import test_sales_screen as sales


class Display(threading.Thread):
    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.received = b""
        self.stopped = False

    def run(self):
        connection = None
        while not self.stopped and connection is None:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                pass
        if connection is None:
            return
        connection.settimeout(0.2)
        while not self.stopped:
            try:
                chunk = connection.recv(4096)
            except socket.timeout:
                continue
            if not chunk:
                return
            self.received += chunk

    def screens(self):
        """Each write of the display: the 40 bytes after a home byte, as two lines."""
        return [(m[0:20].decode("latin-1"), m[20:40].decode("latin-1"))
                for m in re.findall(rb"\x0b(.{40})", self.received, re.S)]

    def stop(self):
        self.stopped = True
        self.listener.close()


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS), "Xvfb, xdotool and xwd are needed")
class CustomerDisplay(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        super().setUp()
        self.display = Display()
        self.display.start()
        self.addCleanup(self.display.stop)
        path = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(path, newline="") as f:
            text = f.read()
        text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n0106060001=0101020001\r\n", 1)
        text += (f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Display link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
                 f"PORT={self.display.port}\r\n"
                 "[01020001]\r\nDEV_ID=0x01020001\r\nNAME=Customer display\r\nPOSTO=1\r\nCOLUMNS=20\r\nLINES=2\r\n"
                 "HOME=0B\r\nCODEPAGE=ascii\r\nTITLE=WELCOME\r\n")
        with open(path, "w", newline="") as f:
            f.write(text)
        with open(os.path.join(self.site, "config", "orvtsc01.000"), "a", newline="") as f:
            f.write(parameter_line(1, "DSPDEF", "", 1))

    def wait_until(self, check, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if check():
                return True
            time.sleep(0.1)
        return False

    def test_a_sale_shows_its_lines_and_then_the_clock(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.send_bill_and_pay(2, "7.50", "10")
        # The payment shows the total, and once paid the change, each at the right of its line.
        sale = lambda: [s for s in self.display.screens() if s[0].startswith("TOTAL")]
        self.assertTrue(self.wait_until(sale, 20), self.display.received)
        self.assertTrue(all(a.endswith(" 7.50") for a, b in sale()), sale())
        self.assertTrue(any(b.startswith("CHANGE") and b.endswith(" 2.50") for a, b in sale()), sale())
        for line1, line2 in self.display.screens():
            self.assertEqual((len(line1), len(line2)), (20, 20))
        # A record equal to the last is not sent again: no two writes in a row are alike, but the clock's.
        writes = self.display.screens()
        repeats = [w for w, v in zip(writes, writes[1:]) if w == v and not re.search(r"\d\d:\d\d", w[1])]
        self.assertEqual(repeats, [])
        self.screenshot("display_sale")
        # Without a sale for 30 s the display shows its title and the time.
        shown = len(self.display.screens())
        clock = lambda: any(re.search(r"\d\d:\d\d", a + b) for a, b in self.display.screens()[shown:])
        self.assertTrue(self.wait_until(clock, 60), self.display.screens()[shown:])


if __name__ == "__main__":
    unittest.main()
