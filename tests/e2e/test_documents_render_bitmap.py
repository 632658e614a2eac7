"""The bitmap output of the drawing model, judged by zbar: the QR symbol and the bar codes that the
canvas rasterises are read back, and flat shapes keep their colours."""
import os
import struct
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("ORVANTO_BUILD", "build")
TOOL = os.path.join(BUILD, "tools", "documents_render")


def bmp_pixel(data, x, y):
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    row = (width * 3 + 3) // 4 * 4
    at = offset + (height - 1 - y) * row + x * 3
    blue, green, red = data[at:at + 3]
    return red, green, blue


class DocumentsBitmap(unittest.TestCase):
    def test_zbar_reads_the_rasterised_symbols(self):
        with tempfile.TemporaryDirectory() as folder:
            bmp = os.path.join(folder, "shapes.bmp")
            result = subprocess.run([TOOL, "shapes-bmp", bmp, os.path.join(BUILD, "config")],
                                    capture_output=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            read = subprocess.run(["zbarimg", "-q", bmp], capture_output=True, timeout=120)
            symbols = set(read.stdout.decode("utf-8").splitlines())
            self.assertIn("QR-Code:https://orvanto.example/receipt?id=FT 2026/118&total=12.50", symbols)
            self.assertIn("CODE-128:Code (128) \\ test", symbols)
            self.assertIn("EAN-8:12345670", symbols)  # drawn mirrored, read either way
            with open(bmp, "rb") as f:
                data = f.read()
            self.assertEqual(bmp_pixel(data, 100, 300), (255, 255, 0))  # inside the yellow rectangle
            self.assertEqual(bmp_pixel(data, 300, 450), (0, 255, 255))  # the clipped cyan square
            self.assertEqual(bmp_pixel(data, 420, 450), (255, 255, 255))  # cut off by its group


if __name__ == "__main__":
    unittest.main()
