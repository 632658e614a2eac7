"""A critical stop of the real program: a crash log whose change cannot be written stops the start-up
replay. The program says why on its console and in its log, keeps the crash log for the next start
and ends with status 5, with no fault of its own on the way out (run against the sanitizers' build,
ORVANTO_BUILD=build-sanitizers, neither sanitizer reports anything). Once the file can be written,
the next start replays the log."""
import glob
import os
import struct
import unittest

from program_site import Site

END_MARKER = 0xC4B3A291
CHUNK_MAGIC = 0x12783456
SANITIZER_REPORTS = (b"AddressSanitizer", b"LeakSanitizer", b"runtime error:", b"Segmentation fault")


def crash_log(path, data):
    """A crash log of one committed transaction that writes data at offset 0 of path (read-write)."""
    entry = struct.pack("<III", 1, 0, 0) + path.encode().ljust(64, b"\0") + data
    chunks = [entry, struct.pack("<I", END_MARKER)]
    log = struct.pack("<II", CHUNK_MAGIC, len(chunks))
    for chunk in chunks:
        log += struct.pack("<I", len(chunk)) + chunk
    return log


class CriticalStop(unittest.TestCase):
    def test_a_replay_that_cannot_write_stops_with_status_5_and_keeps_the_log(self):
        with Site(network=True) as site:
            os.makedirs(site.path("temp"), exist_ok=True)
            with open(site.path("temp/blocked"), "w") as f:
                f.write("a file where the replay needs a folder")
            with open(site.path("temp/transact.log"), "wb") as f:
                f.write(crash_log("temp\\blocked\\kept.000", b"the change"))
            with open(site.path("log.ini"), "w") as f:
                f.write("ClassFLOW=1\nClassDATA=1\n[1]\nFileName=orvanto.log\n")

            done = site.run(timeout=120)
            self.assertEqual(done.returncode, 5, done.stdout + done.stderr)
            self.assertIn(b"Critical error: Transaction journal: a file could not be written during replay",
                          done.stdout)
            for report in SANITIZER_REPORTS:
                self.assertNotIn(report, done.stdout + done.stderr)
            logs = b""
            for path in glob.glob(site.path("*orvanto.log")):
                with open(path, "rb") as f:
                    logs += f.read()
            self.assertIn(b"Critical error: Transaction journal", logs, "the log is closed with the reason in it")
            self.assertGreater(os.path.getsize(site.path("temp/transact.log")), 0, "the log is kept for replay")

            os.remove(site.path("temp/blocked"))
            os.mkdir(site.path("temp/blocked"))
            done = site.run(timeout=120)
            self.assertNotEqual(done.returncode, 5, done.stdout + done.stderr)
            with open(site.path("temp/blocked/kept.000"), "rb") as f:
                self.assertEqual(f.read(), b"the change")


if __name__ == "__main__":
    unittest.main()
