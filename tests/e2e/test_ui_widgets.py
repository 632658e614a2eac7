"""The components painted with the shipped fonts and glyphs, at every screen size: the picture the
tool writes is a well-formed BMP of the screen, the keyboard's key faces carry their labels and the
dialog's white boxes (list, selector, bar) are there."""
import os
import struct
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("ORVANTO_BUILD", "build")
TOOL = os.path.join(BUILD, "tools", "ui_widgets")
CONFIG = os.path.join(BUILD, "config")


def paint(width, height):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "screen.bmp")
        result = subprocess.run([TOOL, CONFIG, path, str(width), str(height)], capture_output=True,
                                timeout=60)
        if result.returncode != 0:
            raise AssertionError(result.stderr)
        with open(path, "rb") as f:
            return f.read()


def pixels(bmp):
    """(width, height, rows top first of (r, g, b) tuples) of a 24- or 32-bit BMP."""
    assert bmp[:2] == b"BM"
    offset, = struct.unpack_from("<I", bmp, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", bmp, 18)
    step = bits // 8
    stride = (width * step + 3) & ~3
    rows = []
    for y in range(abs(height)):
        start = offset + y * stride
        row = [tuple(reversed(bmp[start + x * step:start + x * step + 3])) for x in range(width)]
        rows.append(row)
    if height > 0:
        rows.reverse()
    return width, abs(height), rows


class Widgets(unittest.TestCase):
    def test_every_size_paints_the_dialog_and_the_keyboard(self):
        for width, height in ((640, 480), (800, 600), (960, 720)):
            with self.subTest(size=(width, height)):
                w, h, rows = pixels(paint(width, height))
                self.assertEqual((w, h), (width, height))
                white = sum(1 for row in rows for p in row if p == (255, 255, 255))
                self.assertGreater(white, w * h // 100)
                # The keyboard's lower half holds light label ink on its dark keys.
                lower = rows[h * 2 // 3:]
                light = sum(1 for row in lower for p in row if min(p) > 180)
                self.assertGreater(light, 500)


if __name__ == "__main__":
    unittest.main()
