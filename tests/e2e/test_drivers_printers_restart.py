"""The real program prints on its receipt printer (a Generic Printer on a file port) a job whose sender
spooled it and was then killed with kill -9: once at the next start, not again at the start after; a
damaged spool file is thrown away unprinted."""

import os
import signal
import subprocess
import unittest

from program_site import BUILD, Site

TOOL = os.path.join(BUILD, "tools", "printer_probe")
DRIVERS = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "devices", "test_drivers.orv")


class PrinterRestart(unittest.TestCase):
    def setUp(self):
        self.site = Site()
        self.site.add_terminals(1)
        with open(DRIVERS, "rb") as f:
            self.site.write("files/data/orvtdrvs.orv", f.read().decode())
        os.makedirs(self.site.path("temp"), exist_ok=True)

    def tearDown(self):
        self.site.remove()

    def spool_and_kill(self, text):
        child = subprocess.Popen([TOOL, "spool", self.site.folder, text], stdout=subprocess.PIPE)
        self.assertEqual(child.stdout.readline().strip(), b"spooled")
        child.send_signal(signal.SIGKILL)
        child.wait(timeout=10)
        child.stdout.close()

    def printed(self):
        path = self.site.path("receipt.prn")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def test_spooled_job_prints_once_after_the_crash(self):
        self.spool_and_kill("ORDER 31 TABLE 4")
        self.assertEqual(self.site.run().returncode, 1)
        self.assertEqual(self.printed().count(b"ORDER 31 TABLE 4"), 1)
        self.site.run()
        self.assertEqual(self.printed().count(b"ORDER 31 TABLE 4"), 1)

    def test_damaged_spool_file_does_not_print(self):
        self.spool_and_kill("ORDER 32 TABLE 5")
        spool = self.site.path("temp/i0101002.000")
        middle = os.path.getsize(spool) // 2
        with open(spool, "r+b") as f:
            f.seek(middle)
            byte = f.read(1)
            f.seek(middle)
            f.write(bytes([byte[0] ^ 0x20]))
        self.site.run()
        self.assertNotIn(b"ORDER 32", self.printed())
        self.assertFalse(os.path.exists(spool))


if __name__ == "__main__":
    unittest.main()
