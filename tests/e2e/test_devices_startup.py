"""The devices step of the real program: the drivers file is read at start and closed at the end,
and a damaged drivers file is kept aside and left as it was."""

import glob
import unittest

from program_site import Site

GOOD = ("[CONNECTIONS]\r\n0106030001=0101010001\r\n"
        "[06030001]\r\nDEV_ID=0x06030001\r\nNAME=File\r\nPOSTO=1\r\nOUTPUTFILE=kitchen.prn\r\nRETRYTIME=30\r\n"
        "[01010001]\r\nDEV_ID=0x01010001\r\nNAME=Kitchen\r\nPOSTO=1\r\nPREFIX=\";\"\r\n")


class DevicesStartup(unittest.TestCase):
    def setUp(self):
        self.site = Site()
        self.site.add_terminals(1)
        self.site.write("log.ini", "ClassDEVICE=1\n[1]\nFileName=devices.log\n")

    def tearDown(self):
        self.site.remove()

    def log(self):
        text = b""
        for name in glob.glob(self.site.path("*devices.log")):
            with open(name, "rb") as f:
                text += f.read()
        return text

    def read(self, name):
        with open(self.site.path(name), "rb") as f:
            return f.read()

    def test_a_good_file_starts_and_closes_the_devices(self):
        self.site.write("files/data/orvtdrvs.orv", GOOD)
        self.assertEqual(self.site.run().returncode, 1)
        log = self.log()
        self.assertIn(b"Initializing device drivers", log)
        self.assertIn(b"Closing device drivers", log)
        self.assertEqual(self.read("files/data/orvtdrvs.orv"), GOOD.encode())
        self.assertEqual(glob.glob(self.site.path("files/data/orvtdrvs.bad")), [])

    def test_a_damaged_file_is_kept_and_reported(self):
        damaged = GOOD + "this line has no equals sign\r\n[07010001]\r\nNAME=Drawer\r\n"
        self.site.write("files/data/orvtdrvs.orv", damaged)
        self.site.run()
        self.assertEqual(self.read("files/data/orvtdrvs.bad"), damaged.encode())
        self.assertEqual(self.read("files/data/orvtdrvs.orv"), damaged.encode())
        self.assertIn(b"drivers file damaged", self.log())


if __name__ == "__main__":
    unittest.main()
