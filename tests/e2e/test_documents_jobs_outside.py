"""Print jobs judged by outside programs: the receipt PDF passes qpdf and gives its lines to
pdftotext with the euro sign and accents, a QR symbol printed as an ESC/POS raster reads back in
zbarimg, and truncated logos or serialised jobs are refused."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

TOOL = os.path.join(os.environ.get("ORVANTO_BUILD", "build"), "tools", "print_job_probe")


def probe(*args):
    return subprocess.run([TOOL, *args], capture_output=True, timeout=60)


def png(width, height, rows):
    """A greyscale PNG of rows of 0 (black) and 255 (white) bytes."""
    raw = b"".join(b"\0" + bytes(row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def raster_rows(data):
    """The dots of one GS v 0 raster command: a list of rows of booleans."""
    assert data[:4] == b"\x1d\x76\x30\x00", data[:8]
    x = data[4] | data[5] << 8
    height = data[6] | data[7] << 8
    body = data[8:]
    assert len(body) == x * height, (len(body), x, height)
    rows = []
    for r in range(height):
        row = body[r * x:(r + 1) * x]
        rows.append([bool(row[i // 8] & (0x80 >> (i % 8))) for i in range(8 * x)])
    return rows


class Outside(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_receipt_pdf_is_valid_and_readable(self):
        pdf = self.path("receipt.pdf")
        self.assertEqual(probe("pdf", pdf).returncode, 0)
        check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True, timeout=60)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, timeout=60)
        lines = [" ".join(line.split()) for line in text.stdout.decode("utf-8").splitlines()]
        for expected in ["2 x Crème brûlée 9,00 €", "1 x Açaí 4,50 €", "Total 13,50 €",
                         "Obrigado, não há açúcar"]:
            self.assertIn(expected, lines)
        self.assertTrue(any("Café Côte" in line for line in lines), lines)
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, timeout=60).stdout
        size = [line for line in info.splitlines() if line.startswith("Page size")][0]
        width = float(size.split()[2])
        self.assertAlmostEqual(width, 82 * 72 / 25.4, delta=0.5)

    def test_pictures_of_the_job_reach_the_pdf(self):
        pictures = []
        for name, grey in [("dark.png", 40), ("light.png", 200)]:
            rows = [[grey if (x // 4 + y // 4) % 2 else 255 for x in range(24)] for y in range(16)]
            with open(self.path(name), "wb") as out:
                out.write(png(24, 16, rows))
            pictures.append(self.path(name))
        pdf = self.path("pictures.pdf")
        self.assertEqual(probe("pdf", pdf, *pictures).returncode, 0)
        self.assertEqual(subprocess.run(["qpdf", "--check", pdf], capture_output=True, timeout=60).returncode, 0)
        listing = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True, timeout=60).stdout
        images = [line.split() for line in listing.splitlines()[2:]]
        self.assertEqual([(row[3], row[4]) for row in images], [("24", "16"), ("24", "16")], listing)
        subprocess.run(["pdfimages", "-png", pdf, self.path("img")], check=True, timeout=60)
        contents = set()
        for name in os.listdir(self.dir):
            if name.startswith("img"):
                with open(self.path(name), "rb") as f:
                    contents.add(f.read())
        self.assertEqual(len(contents), 2)  # two different pictures, not one shown twice

    def test_qr_in_the_receipt_pdf_reads_back(self):
        pdf = self.path("receipt.pdf")
        self.assertEqual(probe("pdf", pdf).returncode, 0)
        subprocess.run(["pdftoppm", "-r", "300", "-png", pdf, self.path("page")], check=True, timeout=60)
        page = [name for name in os.listdir(self.dir) if name.startswith("page")][0]
        read = subprocess.run(["zbarimg", "--raw", "-q", self.path(page)], capture_output=True, text=True,
                              timeout=60)
        self.assertIn("https://example.invalid/r/42", read.stdout)

    def test_qr_raster_for_printers_reads_back(self):
        content = "Orvanto receipt 42 / total 13,50"
        result = probe("qr-raster", content)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = raster_rows(result.stdout)
        self.assertLessEqual(len(rows), 216)
        # A quiet zone around the symbol, then each dot as a 2 x 2 block of pixels.
        quiet = 16
        width = len(rows[0])
        image = [[255] * (2 * width + 2 * quiet) for _ in range(quiet)]
        for row in rows:
            line = [255] * quiet + [v for dot in row for v in ((0, 0) if dot else (255, 255))] + [255] * quiet
            image += [line, list(line)]
        image += [[255] * (2 * width + 2 * quiet) for _ in range(quiet)]
        with open(self.path("raster.png"), "wb") as out:
            out.write(png(len(image[0]), len(image), image))
        read = subprocess.run(["zbarimg", "--raw", "-q", self.path("raster.png")], capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(read.stdout.strip(), content)

    def test_truncated_logo_is_refused(self):
        width, height = 40, 10
        row_bytes = 8
        pixels = bytes([0xAA] * row_bytes * height)
        header = b"BM" + struct.pack("<IHHI", 62 + len(pixels), 0, 0, 62)
        info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(pixels), 2835, 2835, 2, 0)
        bmp = header + info + b"\xff\xff\xff\x00\x00\x00\x00\x00" + pixels
        for name, data, ok in [("whole.bmp", bmp, True), ("cut.bmp", bmp[:-5], False),
                               ("lying.bmp", bmp[:18] + struct.pack("<i", 1 << 30) + bmp[22:], False)]:
            with open(self.path(name), "wb") as out:
                out.write(data)
            result = probe("bmp", self.path(name))
            if ok:
                self.assertEqual(result.stdout.decode().split(), ["ok", "40", "10"])
            else:
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout.decode().strip(), "File does not contain a valid bitmap.")

    def test_serialised_job_cut_short_is_refused(self):
        whole = self.path("job.bin")
        self.assertEqual(probe("sample-job", whole).returncode, 0)
        with open(whole, "rb") as f:
            data = f.read()
        self.assertEqual(probe("job", whole).stdout.decode().split()[0], "ok")
        for cut in [len(data) - 1, len(data) // 2, 149, 148, 10]:
            with open(self.path("cut.bin"), "wb") as out:
                out.write(data[:cut])
            result = probe("job", self.path("cut.bin"))
            self.assertEqual((result.returncode, result.stdout.decode().strip()), (1, "refused"), cut)


if __name__ == "__main__":
    unittest.main()
