"""Python's gzip module judges the gzip data the file layer writes, and the file layer reads what
Python writes. A save on a full disk (a file-size limit) fails and leaves the old file."""
import gzip
import os
import resource
import signal
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.environ.get("ORVANTO_BUILD", "build"), "tools", "gzip_files")


def run(*args, data=b"", limit=None):
    def limit_file_size():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    return subprocess.run([TOOL, *args], input=data, capture_output=True, timeout=60,
                          preexec_fn=limit_file_size if limit is not None else None)


def sample(size):
    return bytes((i * 7 + i // 251) % 256 for i in range(size)) + b"sales line\r\n" * (size // 12)


class GzipFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "data.gz")

    def tearDown(self):
        self.folder.cleanup()

    def test_python_reads_every_member_we_write(self):
        data = sample(100000)
        for piece in ("1000", "100000", "300000"):
            result = run("write", self.path, piece, data=data)
            self.assertEqual(result.returncode, 0, result.stderr)
            with gzip.open(self.path, "rb") as file:
                self.assertEqual(file.read(), data, piece)

    def test_we_read_what_python_writes(self):
        data = sample(50000)
        with gzip.open(self.path, "wb") as file:  # carries the file name in its header
            file.write(data[:20000])
        with open(self.path, "ab") as file:  # a second member, as an appending writer makes
            file.write(gzip.compress(data[20000:], mtime=0))
        result = run("read", self.path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, data)

    def test_string_gzip_both_ways(self):
        data = sample(30000)
        packed = run("gzip", data=data)
        self.assertEqual(packed.returncode, 0)
        self.assertEqual(gzip.decompress(packed.stdout), data)
        unpacked = run("gunzip", data=gzip.compress(data))
        self.assertEqual(unpacked.returncode, 0)
        self.assertEqual(unpacked.stdout, data)

    def test_bad_gzip_is_an_error_not_a_crash(self):
        good = gzip.compress(sample(40000))
        bomb = gzip.compress(bytes(300 << 20), compresslevel=1)
        damaged = good[:-8] + b"\xff\xff\xff\x7f\xff\xff\xff\x7f"  # wrong CRC, absurd size
        for bad in (good[: len(good) // 2], good[:12], damaged):
            self.assertEqual(run("gunzip", data=bad).returncode, 1)  # an error, not a signal
            with open(self.path, "wb") as file:
                file.write(bad)
            self.assertEqual(run("read", self.path).returncode, 1)
        self.assertEqual(run("gunzip", data=bomb).returncode, 1)

    def test_a_full_disk_fails_the_save_and_keeps_the_old_file(self):
        path = os.path.join(self.folder.name, "table.dat")
        with open(path, "wb") as file:
            file.write(b"the paid sales")
        result = run("save", path, data=sample(200000), limit=65536)
        self.assertEqual(result.returncode, 1)
        with open(path, "rb") as file:
            self.assertEqual(file.read(), b"the paid sales")
        self.assertEqual(os.listdir(self.folder.name), ["table.dat"])
        self.assertEqual(run("save", path, data=b"new").returncode, 0)
        with open(path, "rb") as file:
            self.assertEqual(file.read(), b"new")


if __name__ == "__main__":
    unittest.main()
