"""qpdf and poppler judge the PDF files the documents module writes: the structure checks out, the
text comes back with its accents and euro signs, and two pictures that share an image id both show."""
import os
import struct
import subprocess
import tempfile
import unittest
import zlib

TOOL = os.path.join(os.environ.get("ORVANTO_BUILD", "build"), "tools", "documents_render")


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, timeout=60)


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


class DocumentsPdf(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def write(self, *args):
        result = run(*args)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_receipt_passes_qpdf_and_gives_its_lines_back(self):
        pdf = self.path("receipt.pdf")
        self.write("receipt-pdf", pdf)
        check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True, timeout=60)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertIn("No syntax or stream encoding errors", check.stdout)
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, timeout=60)
        self.assertEqual(text.returncode, 0, text.stderr)
        lines = [" ".join(line.split()) for line in text.stdout.decode("utf-8").splitlines()]
        for expected in ("Restaurante São João", "Café com leite 1,20 €", "Pão de ló 2,50 €",
                         "Crème brûlée 4,75 €", "Água das Pedras 1,10 €", "Total 9,55 €",
                         "Obrigado pela visita!"):
            self.assertIn(expected, lines)
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, timeout=60).stdout.decode("utf-8")
        self.assertIn("Talão de venda (mesa 4)", info)
        self.assertIn("Creator:         Orvanto", info)

    def test_pictures_with_one_id_keep_their_own_pixels(self):
        red, blue = self.path("red.png"), self.path("blue.png")
        with open(red, "wb") as f:
            f.write(png(4, 4, (255, 0, 0)))
        with open(blue, "wb") as f:
            f.write(png(4, 4, (0, 0, 255)))
        pdf = self.path("pictures.pdf")
        self.write("pictures-pdf", pdf, red, blue)
        self.assertEqual(subprocess.run(["qpdf", "--check", pdf], capture_output=True, timeout=60).returncode, 0)
        listing = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True, timeout=60).stdout
        objects = {line.split()[10] for line in listing.splitlines()[2:]}
        self.assertEqual(len(listing.splitlines()[2:]), 3)
        self.assertEqual(len(objects), 2, listing)  # the red picture shown twice is stored once
        # Each square's centre at 10 dpi: 35, 95 and 155 mm from the left, 35 mm from the top.
        subprocess.run(["pdftoppm", "-r", "10", pdf, self.path("page")], check=True, timeout=60)
        with open(self.path("page-1.ppm"), "rb") as f:
            data = f.read()
        header, width, height, depth, pixels = data.split(maxsplit=4)
        width = int(width)

        def pixel(mm_x, mm_y):
            x, y = round(mm_x / 25.4 * 10), round(mm_y / 25.4 * 10)
            at = (y * width + x) * 3
            return tuple(pixels[at:at + 3])

        self.assertEqual(pixel(35, 35), (255, 0, 0))
        self.assertEqual(pixel(95, 35), (0, 0, 255))
        self.assertEqual(pixel(155, 35), (255, 0, 0))


if __name__ == "__main__":
    unittest.main()
