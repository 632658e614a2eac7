"""The real program's start with its record database: a new site gets its master's terminal
record, and a crash log left by an interrupted commit is replayed at the next start, once."""

import os
import struct
import unittest

from program_site import Site

END_MARKER = 0xC4B3A291
CHUNK_MAGIC = 0x12783456
TERMINAL_RECORD_SIZE = 68


def terminal_entry(number, name):
    """One journal entry putting a terminals-table record (flags 1: a changed record)."""
    # mpos_tipo 2: a terminal that the master does not wait for at start-up.
    record = struct.pack("<i", number) + name.encode().ljust(24, b"\0") + struct.pack("<i", 2)
    record = record.ljust(TERMINAL_RECORD_SIZE, b"\0")
    return (struct.pack("<I", 0) + b"files.data.orvttpos".ljust(64, b"\0") + struct.pack("<HBB", 1, 1, 0)
            + record)


def crash_log(chunks, end=True):
    if end:
        chunks = chunks + [struct.pack("<I", END_MARKER)]
    data = struct.pack("<II", CHUNK_MAGIC, len(chunks))
    for chunk in chunks:
        data += struct.pack("<I", len(chunk)) + chunk
    return data


class ProgramData(unittest.TestCase):
    def setUp(self):
        self.site = Site()

    def tearDown(self):
        self.site.remove()

    def terminals(self):
        with open(self.site.path("files/data/orvttpos.000"), "rb") as f:
            return f.read()

    def write_log(self, data):
        os.makedirs(self.site.path("temp"), exist_ok=True)
        with open(self.site.path("temp/transact.log"), "wb") as f:
            f.write(data)

    def test_a_new_site_gets_the_masters_record_once(self):
        self.assertEqual(self.site.run().returncode, 1)
        server = b"     1Server              0  0  0000        0        0        0        0\r\n"
        self.assertEqual(self.terminals(), server)
        self.assertEqual(self.site.run().returncode, 1)
        self.assertEqual(self.terminals(), server)

    def test_the_crash_log_is_replayed_at_the_next_start(self):
        self.assertEqual(self.site.run().returncode, 1)
        # Terminal 5 is unknown, so it may not start.
        self.assertEqual(self.site.run("5").returncode, 5)
        self.write_log(crash_log([terminal_entry(5, "Kitchen")]))
        self.assertEqual(self.site.run().returncode, 1)
        self.assertFalse(os.path.exists(self.site.path("temp/transact.log")))
        self.assertIn(b"     5Kitchen", self.terminals())
        replayed = self.terminals()
        result = self.site.run("5")
        self.assertEqual(result.returncode, 1, result.stdout)
        # The same log again changes nothing; one without its end marker neither.
        self.write_log(crash_log([terminal_entry(5, "Kitchen")]))
        self.site.run()
        self.assertEqual(self.terminals(), replayed)
        self.write_log(crash_log([terminal_entry(6, "Bar")], end=False))
        self.site.run()
        self.assertEqual(self.terminals(), replayed)


if __name__ == "__main__":
    unittest.main()
