"""A first-generation radio antenna on a Socket Port of the real program, scripted here as a loopback
listener: it answers the driver's attention, probe and configuration with its ready line, and relays
hand-held 5's request packets. An order packet ('P') puts its items on the table once, even when the
same packet is heard again; a packet of another site's radio system puts nothing; the hand-held gets
the master's answer as a text message. The table is read back with "Radio.Table.GetState"."""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from http_site import HttpSite, xml_rpc
from program_site import BUILD
from test_api_request_server import MAKE_SITE, sale_terminal
from test_radio_table_state import source_with_radio_codes
from socket_peer import SocketPeer

SYSTEM, FOREIGN = 77, 78
HANDHELD, WAITER, CASHIER, TABLE = 5, 1, 1, 5
BEER_CODE = 7  # the order code of the small beer

DRIVERS = """[CONNECTIONS]\r
0106060001=0103010001\r
[06060001]\r
DEV_ID=0x06060001\r
NAME=Antenna link\r
POSTO=1\r
ADDRESS=127.0.0.1\r
PORT={port}\r
[03010001]\r
DEV_ID=0x03010001\r
NAME=Antenna\r
POSTO=1\r
COMINI=1\r
COMFIM=9999\r
NOMSG=0\r
EXTRATIME=0\r
"""


def packet(kind, sequence, items, system=SYSTEM, table=TABLE, aux=2):
    head = struct.pack("<BBBHHHHHH", 0xAE, 0xAE, ord(kind), HANDHELD, system, sequence, len(items), table, aux)
    return head + b"".join(struct.pack("<HH", code, quantity) for code, quantity in items)


class Antenna(SocketPeer):
    """The antenna: a ready line for every attention byte, probe and configuration it is sent, and
    the text messages the driver writes to hand-held 5, in order."""

    READY_AFTER = (0x20, ord("-"), 0x08)

    def __init__(self):
        super().__init__(accept_timeout=30)
        self.received = b""
        self.lock = threading.Lock()
        self.configured = threading.Event()

    def received_bytes(self, data):
        with self.lock:
            self.received += data
            if struct.pack("<HHHH", SYSTEM, SYSTEM, 1, 9999) in self.received:
                self.configured.set()
        answers = sum(1 for byte in data if byte in self.READY_AFTER)
        if answers:
            self.connection.sendall(b"M\n" * answers)

    def texts(self):
        with self.lock:
            data = self.received
        marker = re.escape(struct.pack("<BHH", 3, HANDHELD, SYSTEM))
        return [m.group(1).decode("latin-1") for m in re.finditer(marker + b"(.{32})", data, re.S)]

    def wait_for_texts(self, count, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if len(self.texts()) >= count:
                return self.texts()
            time.sleep(0.05)
        return self.texts()

    def hear(self, data):
        self.connection.sendall(data)

    def stop(self):
        self.listener.close()
        if self.connected.is_set():
            self.connection.close()


class RadioAntenna(unittest.TestCase):
    def setUp(self):
        self.source = tempfile.mkdtemp(prefix="orvanto_radio_source_")
        shutil.rmtree(self.source)
        self.addCleanup(shutil.rmtree, self.source, True)
        source_with_radio_codes(self.source)
        self.antenna = Antenna()
        self.antenna.start()
        self.addCleanup(self.antenna.stop)
        self.site = HttpSite(settings=f"RadioSystem={SYSTEM}\n", make_site_options=["--file-printers"])
        self.addCleanup(self.site.stop)
        subprocess.run([MAKE_SITE, self.site.folder, self.source], check=True, capture_output=True,
                       env=dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD)))
        # The first start imports the packets; the waiter is then clocked in with hand-held 5.
        self.site.start(ready="Orvanto integrated HTTP server started")
        self.site.program.kill()
        self.site.program.wait(timeout=10)
        terminal = sale_terminal(self.site.folder, "1", "0")
        terminal.send(f"setup {WAITER} {CASHIER} {HANDHELD}")
        terminal.wait_for("setup done")
        terminal.stop()
        with open(self.site.path("files/data/orvtdrvs.orv"), "w", newline="") as f:
            f.write(DRIVERS.format(port=self.antenna.port))
        with open(self.site.path("log.ini"), "w") as f:
            f.write("ClassFLOW=1\nClassHTTP=1\nClassRADIO=4\n[1]\nFileName=orvanto.log\n")
        self.site.start(ready="Orvanto integrated HTTP server started")
        self.proxy = xml_rpc(f"http://username:kelvinor@127.0.0.1:{self.site.port}/RPC3")
        self.assertTrue(self.antenna.connected.wait(30), self.site.log_text()[-2000:])
        self.assertTrue(self.antenna.configured.wait(30), self.site.log_text()[-2000:])

    def answers(self, count):
        texts = self.antenna.wait_for_texts(count)
        self.assertGreaterEqual(len(texts), count, f"texts {texts}; sent {self.antenna.received[-200:]!r}; log "
                                f"{self.site.log_text()[-3000:]}")
        return texts

    def beers(self):
        state = self.proxy.Radio.Table.GetState(TABLE)
        return sum(entry["quantity"] for entry in state["map"] if entry["code"] == BEER_CODE)

    def wait_for_beers(self, count, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.beers() != count:
            time.sleep(0.1)
        self.assertEqual(self.beers(), count, self.site.log_text()[-3000:])

    def test_an_order_is_booked_once_and_only_for_this_site(self):
        order = packet("P", 1, [(BEER_CODE, 2)])
        self.antenna.hear(order)
        self.wait_for_beers(2)

        # The same packet again (a resend, or heard twice) is not booked again.
        self.antenna.hear(order)
        self.site.wait_for_log("(com) rejecting repeated packet")
        # Another site's hand-held with a new sequence number books nothing either.
        self.antenna.hear(packet("P", 2, [(BEER_CODE, 4)], system=FOREIGN))
        self.site.wait_for_log(f"(com) packet of radio system {FOREIGN} dropped")
        self.assertEqual(self.beers(), 2)

        # The link still works: the next order of this site is booked, and a refused one is answered
        # on the hand-held's display.
        self.antenna.hear(packet("P", 3, [(BEER_CODE, 1)]))
        self.wait_for_beers(3)
        self.antenna.hear(packet("P", 4, [(999, 1)]))
        self.assertEqual(self.answers(1), [" 1 invalid arts.on request      "])
        self.assertEqual(self.beers(), 3)


if __name__ == "__main__":
    unittest.main()
