"""The remote keyboard of a radio hand-held on the real program: a first-generation hand-held,
relayed by a scripted Antenna V2, asks for the end of day (keys 684 and 351). Held by a waiter
without the day close, the request is answered "No access to this function." and the program runs
on; held by the manager, who has the day close, the program ends."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import test_radio_second_generation as radio
from http_site import HttpSite
from program_site import BUILD
from test_api_request_server import MAKE_SITE, sale_terminal
from test_radio_table_state import source_with_radio_codes

MANAGER, WAITER = 1, 3  # Lucia and Carmen
MANAGER_HANDHELD, WAITER_HANDHELD = 131, 130


def legacy_request(terminal, sequence, kind, aux, items):
    """A first-generation packet as the antenna hears it: 'QR', terminal, system 0, aux, sequence,
    type, count, table 0, then three bytes an item."""
    payload = bytes([0x51, 0x52]) + radio.word(terminal) + radio.word(0) + radio.word(aux)
    payload += bytes([sequence, ord(kind), len(items)]) + radio.word(0)
    for code, quantity in items:
        payload += bytes([code & 0xFF, ((code >> 8) & 0x3F) * 4 + ((quantity >> 8) & 3), quantity & 0xFF])
    return payload


class RemoteKeyboard(unittest.TestCase):
    def setUp(self):
        self.site = None
        self.antenna = radio.Antenna()
        self.antenna.start()
        self.addCleanup(self.antenna.stop)
        source = tempfile.mkdtemp(prefix="orvanto_keyboard_source_")
        shutil.rmtree(source)
        self.addCleanup(shutil.rmtree, source, True)
        source_with_radio_codes(source)
        with open(os.path.join(source, "access.table"), "a", encoding="utf-8") as f:
            f.write("1 | 513 | 0\n")  # waiters do not close the day
        self.site = HttpSite(make_site_options=["--file-printers"])
        self.addCleanup(self.site.stop)
        subprocess.run([MAKE_SITE, self.site.folder, source], check=True, capture_output=True,
                       env=dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD)))
        self.site.start(ready="Orvanto integrated HTTP server started")
        self.site.program.kill()
        self.site.program.wait(timeout=10)
        terminal = sale_terminal(self.site.folder, "1", "0")
        terminal.send(f"setup {MANAGER} 1 {MANAGER_HANDHELD}")
        terminal.wait_for("setup done")
        terminal.send(f"setup {WAITER} 1 {WAITER_HANDHELD}")
        terminal.wait_for("setup done")
        terminal.stop()
        path = self.site.path("files/data/orvtdrvs.orv")
        with open(path, newline="") as f:
            drivers = f.read()
        drivers = drivers.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n0106060001=0103010002\r\n", 1)
        drivers += (f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Antenna link\r\nPOSTO=1\r\n"
                    f"ADDRESS=127.0.0.1\r\nPORT={self.antenna.port}\r\n"
                    "[03010002]\r\nDEV_ID=0x03010002\r\nNAME=Antenna V2\r\nPOSTO=1\r\n")
        with open(path, "w", newline="") as f:
            f.write(drivers)
        self.site.start(ready="Orvanto integrated HTTP server started")
        self.assertTrue(self.antenna.connected.wait(30))

    def ask_end_of_day(self, terminal, sequence):
        keys = [(899 + 1, 684), (899 + 1, 351)]
        packet = legacy_request(terminal, sequence, "O", 7, keys)
        self.antenna.connection.sendall(radio.frame(terminal & 0xFF, 0, 0, packet))

    def test_only_an_employee_with_the_day_close_ends_the_day(self):
        self.ask_end_of_day(WAITER_HANDHELD, 1)
        refusal = "  No access to   this function.".encode()
        deadline = time.monotonic() + 20
        answered = False
        while time.monotonic() < deadline and not answered:
            for _, _, _, payload in self.antenna.taken(WAITER_HANDHELD - 128):
                answered = answered or refusal in payload
            time.sleep(0.05)
        self.assertTrue(answered, "the waiter is told he may not")
        self.assertIsNone(self.site.program.poll(), "the program runs on")

        self.ask_end_of_day(MANAGER_HANDHELD, 1)
        self.site.program.wait(timeout=30)
        self.assertIn("starting shutdown", self.site.log_text(), "the program ends in order")


if __name__ == "__main__":
    unittest.main()
