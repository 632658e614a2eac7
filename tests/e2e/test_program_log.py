"""The log sinks of the real program: the dated file and datagrams to a log collector."""

import datetime
import os
import socket
import unittest

from program_site import Site


class ProgramLog(unittest.TestCase):
    def setUp(self):
        self.site = Site()

    def tearDown(self):
        self.site.remove()

    def test_dated_file_named_after_the_business_day(self):
        self.site.write("files/data/orvtdata.000", "07/04/2026 and the rest of the record\r\n")
        self.site.write("20260601_till.log", "old\r\n")
        self.site.write("log.ini", "ClassFLOW=1\n[1]\nFileName=till.log\n")
        self.assertEqual(self.site.run().returncode, 1)
        with open(self.site.path("20260704_till.log"), "rb") as f:
            text = f.read()
        self.assertTrue(text.startswith(b"\r\n====== LOG START ======\r\n\r\n"))
        self.assertIn(b" 1 FLOW 1   Program start\r\n", text)
        self.assertIn(b" 1 FLOW 1   Program end\r\n", text)
        self.assertFalse(os.path.exists(self.site.path("20260601_till.log")))

    def test_without_business_day_the_file_has_todays_date(self):
        self.site.write("log.ini", "ClassFLOW=1\n[1]\nFileName=till.log\n")
        before = datetime.date.today()
        self.site.run()
        names = [datetime.date.today().strftime("%Y%m%d_till.log"), before.strftime("%Y%m%d_till.log")]
        self.assertTrue(any(os.path.exists(self.site.path(n)) for n in names))

    def test_datagrams_go_to_the_configured_collector(self):
        collector = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        collector.bind(("127.0.0.1", 0))
        collector.settimeout(5)
        port = collector.getsockname()[1]
        self.site.write("log.ini", f"ClassFLOW=1\nSocket=127.0.0.1:{port}\n")
        self.site.run()
        datagrams = []
        collector.settimeout(0.5)
        try:
            while True:
                datagrams.append(collector.recv(2048))
        except socket.timeout:
            pass
        collector.close()
        self.assertTrue(datagrams)
        self.assertTrue(all(d.endswith(b"\0") for d in datagrams))
        self.assertTrue(any(d.endswith(b" 1 FLOW 1   Program start\0") for d in datagrams))


if __name__ == "__main__":
    unittest.main()
