"""Receipt printer output judged from outside: the ESC/POS preset starts a job with 1B 40, ends it with
the cut, and its QR raster reads back in zbarimg, also through a Socket Port to a listener that comes
up late (one error announcement, the job arriving exactly once); a job spooled before kill -9 prints
once after the restart, and a damaged spool file does not print."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from ports import free_port

BUILD = os.environ.get("ORVANTO_BUILD", "build")
TOOL = os.path.join(BUILD, "tools", "printer_probe")
PRESETS = os.path.join(BUILD, "config", "device.cfg")


def pgm(rows, quiet=16):
    """A binary greyscale image of the dots (each dot 2 x 2 pixels) inside a white quiet zone."""
    width = 2 * len(rows[0]) + 2 * quiet
    white = bytes([255]) * width
    lines = [white] * quiet
    for row in rows:
        line = bytes([255]) * quiet + b"".join(b"\0\0" if dot else b"\xff\xff" for dot in row) + bytes([255]) * quiet
        lines += [line, line]
    lines += [white] * quiet
    return b"P5 %d %d 255\n" % (width, len(lines)) + b"".join(lines)


def first_raster(data):
    """The rows of dots of the first GS v 0 raster command in the bytes."""
    at = data.find(b"\x1d\x76\x30\x00")
    assert at >= 0, "no raster picture"
    x = data[at + 4] | data[at + 5] << 8
    height = data[at + 6] | data[at + 7] << 8
    body = data[at + 8:at + 8 + x * height]
    return [[bool(body[r * x + i // 8] & (0x80 >> (i % 8))) for i in range(8 * x)] for r in range(height)]


class PrinterOutput(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="orvanto_printer_")
        os.mkdir(os.path.join(self.folder, "temp"))

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_escpos_preset_frames_the_job_and_its_qr_code_reads_back(self):
        out = self.path("escpos.prn")
        result = subprocess.run([TOOL, "escpos", PRESETS, out], capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f:
            data = f.read()
        self.assertEqual(data[:2], b"\x1b\x40")
        self.assertEqual(data[-3:], b"\x1d\x56\x01")
        self.assertIn(b"1 Espresso", data)
        self.assertIn(b"\x1d\x6b\x49\x08{BAB{C\x0c\x22", data)
        with open(self.path("qr.pgm"), "wb") as f:
            f.write(pgm(first_raster(data)))
        read = subprocess.run(["zbarimg", "--raw", "-q", self.path("qr.pgm")], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(read.stdout.strip(), "https://receipts.example/r/000123")

    def check_receipt(self, data):
        self.assertEqual(data[:2], b"\x1b\x40")
        self.assertEqual(data[-3:], b"\x1d\x56\x01")
        self.assertEqual(data.count(b"CASA LUMBRE"), 1)
        with open(self.path("qr.pgm"), "wb") as f:
            f.write(pgm(first_raster(data)))
        read = subprocess.run(["zbarimg", "--raw", "-q", self.path("qr.pgm")], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(read.stdout.strip(), "https://receipts.example/r/000123")

    def test_socket_port_listener_coming_up_late_gets_the_job_once(self):
        port = free_port()
        sender = subprocess.Popen([TOOL, "socket", PRESETS, str(port), "5"], stdout=subprocess.PIPE, text=True)
        try:
            # The listener stays down across the port's first tries (one each half second), which
            # the printer must announce once.
            time.sleep(1.5)
            with socket.socket() as listener:
                listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                listener.bind(("127.0.0.1", port))
                listener.listen(1)
                listener.settimeout(10)
                connection, _ = listener.accept()
                with connection:
                    connection.settimeout(0.5)
                    received = b""
                    while sender.poll() is None:
                        try:
                            chunk = connection.recv(65536)
                        except socket.timeout:
                            continue
                        if not chunk:
                            break
                        received += chunk
            output, _ = sender.communicate(timeout=15)
        finally:
            if sender.poll() is None:
                sender.kill()
                sender.communicate()
        self.assertEqual(output.strip(), "announced 1 queued 0")
        self.check_receipt(received)

    def spool_and_kill(self, text):
        child = subprocess.Popen([TOOL, "spool", self.folder, text], stdout=subprocess.PIPE)
        self.assertEqual(child.stdout.readline().strip(), b"spooled")
        child.send_signal(signal.SIGKILL)
        child.wait(timeout=10)
        child.stdout.close()

    def recover(self, out):
        result = subprocess.run([TOOL, "recover", self.folder, out], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def test_job_spooled_before_a_crash_prints_once_after_restarts(self):
        self.spool_and_kill("TABLE 12 KITCHEN")
        out = self.path("printed.prn")
        self.assertEqual(self.recover(out), "printed 1")
        self.assertEqual(self.recover(out), "printed 0")
        with open(out, "rb") as f:
            self.assertEqual(f.read().count(b"TABLE 12 KITCHEN"), 1)
        # Kept for reprint under the odd sequence, not queued again.
        self.assertEqual(sorted(os.listdir(self.path("temp"))), ["i0101003.000"])

    def test_damaged_spool_file_does_not_print(self):
        self.spool_and_kill("TABLE 7 KITCHEN")
        spool = self.path("temp/i0101002.000")
        middle = os.path.getsize(spool) // 2
        with open(spool, "r+b") as f:
            f.seek(middle)
            byte = f.read(1)
            f.seek(middle)
            f.write(bytes([byte[0] ^ 0x20]))
        out = self.path("printed.prn")
        self.assertEqual(self.recover(out), "printed 0")
        self.assertFalse(os.path.exists(out))
        self.assertFalse(os.path.exists(spool))


if __name__ == "__main__":
    unittest.main()
