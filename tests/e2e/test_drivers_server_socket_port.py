"""A Server Socket Port of the real program with an Antenna V2 behind it, and clients written as
loopback sockets: clients that flood the port with 1 GiB between them are each closed once their
bytes would pass what the port holds for the antenna, and logged once; the program's memory stays
flat, and the other client stays connected. The port still listens on every address."""
import socket
import sys
import time
import unittest

from http_site import HttpSite, free_port

FLOOD = 1 << 30
CHUNK = 1 << 20
# Far above what the port holds for its device, far below the flood.
MEMORY_ALLOWANCE_KIB = 64 << 10
CLOSED_LINE = "client closed"


class ServerSocketPortFlood(unittest.TestCase):
    def setUp(self):
        self.site = HttpSite()
        self.addCleanup(self.site.stop)
        self.port = free_port()
        path = self.site.path("files/data/orvtdrvs.orv")
        with open(path, newline="") as f:
            drivers = f.read()
        drivers = drivers.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n0106060002=0103010002\r\n", 1)
        drivers += (f"[06060002]\r\nDEV_ID=0x06060002\r\nNAME=Antenna server\r\nPOSTO=1\r\nPORT={self.port}\r\n"
                    "[03010002]\r\nDEV_ID=0x03010002\r\nNAME=Antenna V2\r\nPOSTO=1\r\n")
        with open(path, "w", newline="") as f:
            f.write(drivers)
        with open(self.site.path("log.ini")) as f:
            log = f.read()
        with open(self.site.path("log.ini"), "w") as f:
            f.write("ClassDEVICE=1\n" + log)
        self.site.start(ready="Orvanto integrated HTTP server started")

    def connect(self):
        deadline = time.monotonic() + 30
        while True:
            try:
                client = socket.create_connection(("127.0.0.1", self.port), timeout=10)
                self.addCleanup(client.close)
                return client
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def test_a_flood_closes_its_client_only_and_memory_stays_flat(self):
        other = self.connect()
        # The port listens on every address, not only on loopback.
        with open("/proc/net/tcp") as f:
            listening = [line.split() for line in f.read().splitlines()[1:]]
        self.assertIn(f"00000000:{self.port:04X}", [fields[1] for fields in listening if fields[3] == "0A"])
        before = self.site.resident_kib()
        block = b"\xEF" * CHUNK
        sent = 0
        peak = before
        flooders = 0
        # Client after client floods the port, until 1 GiB has gone to it.
        while sent < FLOOD:
            flooder = self.connect()
            flooders += 1
            closed = False
            while not closed and sent < FLOOD:
                try:
                    sent += flooder.send(block)
                except (BrokenPipeError, ConnectionResetError):
                    closed = True
                except socket.timeout:
                    self.fail(f"the program took nothing more after {sent} bytes")
                peak = max(peak, self.site.resident_kib())
            flooder.close()
            self.assertIsNone(self.site.program.poll(), "the program ended under the flood")
            self.assertTrue(closed or sent >= FLOOD, "a flood was taken whole")
        print(f"\n{sent >> 20} MiB sent by {flooders} clients; resident {before} KiB before, {peak} KiB at most",
              file=sys.stderr)
        self.assertLess(peak - before, MEMORY_ALLOWANCE_KIB)
        # Each flooder closed is logged once.
        self.site.wait_for_log(CLOSED_LINE)
        deadline = time.monotonic() + 30
        while self.site.log_text().count(CLOSED_LINE) < flooders - 1 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn(self.site.log_text().count(CLOSED_LINE), (flooders - 1, flooders))
        other.settimeout(1)
        try:
            self.assertNotEqual(other.recv(1, socket.MSG_PEEK), b"", "the other client was closed")
        except socket.timeout:
            pass
        other.sendall(b"\xEF\xBE\xAD\xDE")
        self.assertIsNone(self.site.program.poll())


if __name__ == "__main__":
    unittest.main()
