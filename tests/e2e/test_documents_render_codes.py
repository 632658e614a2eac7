"""zbar reads back every symbol of a PDF of the drawing model, rendered at 600 dpi: EAN-13, EAN-8,
Code 128, Interleaved 2 of 5 and QR, one page each."""
import glob
import os
import subprocess
import tempfile
import unittest

TOOL = os.path.join(os.environ.get("ORVANTO_BUILD", "build"), "tools", "documents_render")

EXPECTED = [
    "EAN-13:5601234567892",  # twelve digits and the computed check digit
    "EAN-8:96385074",
    "CODE-128:Mesa 12 (Sala) #4711",
    "I2/5:12345678901234",
    "QR-Code:https://orvanto.example/receipt?id=FT 2026/118&total=12.50",
]


class DocumentsCodes(unittest.TestCase):
    def test_zbar_reads_every_symbol(self):
        with tempfile.TemporaryDirectory() as folder:
            pdf = os.path.join(folder, "codes.pdf")
            result = subprocess.run([TOOL, "codes-pdf", pdf], capture_output=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            subprocess.run(["pdftoppm", "-r", "600", "-gray", "-png", pdf, os.path.join(folder, "page")],
                           check=True, timeout=120)
            pages = sorted(glob.glob(os.path.join(folder, "page-*.png")))
            self.assertEqual(len(pages), len(EXPECTED))
            for page, expected in zip(pages, EXPECTED):
                read = subprocess.run(["zbarimg", "-q", page], capture_output=True, timeout=120)
                self.assertEqual(read.stdout.decode("utf-8").strip(), expected, read.stderr)


if __name__ == "__main__":
    unittest.main()
