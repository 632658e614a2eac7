"""Pictures written by Pillow decode to Pillow's own pixels through the toolkit's readers, and cut or
lying picture files are refused cleanly (no crash, no partial picture)."""
import io
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

try:
    from PIL import Image
except ImportError:  # Pillow comes with the system's Python (python3-pil)
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

TOOL = os.path.join(os.environ.get("ORVANTO_BUILD", "build"), "tools", "ui_picture_probe")


def probe(kind, path, *args):
    result = subprocess.run([TOOL, kind, path, *map(str, args)], capture_output=True, timeout=60)
    return result


def decoded(result):
    lines = result.stdout.decode().split()
    width, height = int(lines[0]), int(lines[1])
    rows = lines[2:]
    step = len(rows[0]) // width if rows else 0
    return width, height, [[row[i:i + step] for i in range(0, len(row), step)] for row in rows]


def sample_rgba(width, height):
    image = Image.new("RGBA", (width, height))
    image.putdata([((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y) % 256,
                    (x * 29 + y * 7) % 256) for y in range(height) for x in range(width)])
    return image


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_with_header(width, height, depth=8, colour=6, data=b""):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(data))
            + png_chunk(b"IEND", b""))


class PillowPictures(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data)
        return self.path(name)

    def assert_png_matches(self, image, name, **save):
        path = self.path(name)
        image.save(path, **save)
        result = probe("png", path)
        self.assertEqual(result.returncode, 0, (name, result.stdout[:200], result.stderr))
        width, height, pixels = decoded(result)
        expected = Image.open(path).convert("RGBA")
        self.assertEqual((width, height), expected.size, name)
        for y in range(height):
            for x in range(width):
                r, g, b, a = expected.getpixel((x, y))
                got = pixels[y][x]
                if a == 0:  # the colour under full transparency is not kept
                    self.assertEqual(got[6:], "00", (name, x, y))
                else:
                    self.assertEqual(got, "%02x%02x%02x%02x" % (r, g, b, a), (name, x, y))

    def test_every_colour_type_and_depth_decodes_to_pillows_pixels(self):
        rgba = sample_rgba(23, 17)
        cases = [
            ("rgba.png", rgba, {}),
            ("rgb.png", rgba.convert("RGB"), {}),
            ("grey.png", rgba.convert("L"), {}),
            ("grey_alpha.png", rgba.convert("LA"), {}),
            ("palette.png", rgba.convert("RGB").quantize(200), {}),
            ("palette_4bit.png", rgba.convert("RGB").quantize(16), {"bits": 4}),
            ("one_bit.png", rgba.convert("1"), {}),
            ("interlaced.png", rgba, {"interlace": 1}),
            ("unfiltered.png", rgba, {"compress_level": 0}),
            ("one_pixel.png", sample_rgba(1, 1), {}),
            ("wide.png", sample_rgba(300, 2), {}),
        ]
        for name, image, save in cases:
            with self.subTest(name):
                self.assert_png_matches(image, name, **save)

    def test_sixteen_bit_samples_keep_their_high_bytes(self):
        values = [0, 1, 30, 127, 128, 200, 254, 255]
        image = Image.new("I;16", (len(values), 1))
        image.putdata([v * 257 for v in values])
        path = self.path("grey16.png")
        image.save(path)
        result = probe("png", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        _, _, pixels = decoded(result)
        self.assertEqual(pixels[0], ["%02x%02x%02xff" % (v, v, v) for v in values])

    def test_a_larger_picture_is_reduced_to_fit_keeping_its_aspect(self):
        path = self.path("big.png")
        Image.new("RGBA", (400, 200), (10, 200, 30, 255)).save(path)
        width, height, pixels = decoded(probe("png", path, 100, 100))
        self.assertEqual((width, height), (100, 50))
        self.assertEqual(pixels[25][50], "0ac81eff")

    def test_bmp_files_from_pillow_read_as_pillows_pixels(self):
        image = sample_rgba(13, 7).convert("RGB")  # 13 pixels: rows need padding
        path = self.path("picture.bmp")
        image.save(path)
        result = probe("picture", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        width, height, pixels = decoded(result)
        self.assertEqual((width, height), (13, 7))
        for y in range(7):
            for x in range(13):
                self.assertEqual(pixels[y][x], "%02x%02x%02x" % image.getpixel((x, y)))

    def test_cut_pictures_are_refused(self):
        buffer = io.BytesIO()
        sample_rgba(40, 30).save(buffer, "PNG")
        png = buffer.getvalue()
        buffer = io.BytesIO()
        sample_rgba(40, 30).convert("RGB").save(buffer, "BMP")
        bmp = buffer.getvalue()
        for cut in (0, 8, 20, 33, 60, len(png) // 2, len(png) - 13):
            with self.subTest(png=cut):
                result = probe("png", self.write("cut.png", png[:cut]))
                self.assertEqual(result.returncode, 1, (cut, result.stderr))
        for cut in (0, 10, 30, 54, len(bmp) // 2, len(bmp) - 1):
            with self.subTest(bmp=cut):
                result = probe("picture", self.write("cut.bmp", bmp[:cut]))
                self.assertEqual(result.returncode, 1, (cut, result.stderr))

    def test_lying_headers_are_refused(self):
        row = b"\x00" + b"\x80" * 16  # one filtered row of 4 RGBA pixels
        cases = {
            "zero width": png_with_header(0, 1, data=row),
            "zero height": png_with_header(4, 0, data=row),
            "huge size": png_with_header(0x7FFFFFFF, 0x7FFFFFFF, data=row),
            "taller than its data": png_with_header(4, 5000, data=row),
            "width beyond 31 bits": png_with_header(0x80000001, 1, data=row),
            "bad bit depth": png_with_header(4, 1, depth=7, data=row),
            "bad colour type": png_with_header(4, 1, colour=5, data=row),
        }
        for name, data in cases.items():
            with self.subTest(name):
                result = probe("png", self.write("lying.png", data))
                self.assertEqual(result.returncode, 1, (name, result.stdout[:100], result.stderr))

        def bmp(width, height, info_size=40, pixels=b"\x00" * 12):
            head = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
            info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
            return head + info + pixels

        bmp_cases = {
            "zero width": bmp(0, 1),
            "negative width": bmp(-4, 1),
            "huge size": bmp(0x7FFFFFFF, 0x7FFFFFFF),
            "taller than its data": bmp(4, 1000),
            "header beyond the file": bmp(4, 1, info_size=4000),
        }
        for name, data in bmp_cases.items():
            with self.subTest(bmp=name):
                result = probe("picture", self.write("lying.bmp", data))
                self.assertEqual(result.returncode, 1, (name, result.stdout[:100], result.stderr))

        tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 60000, 60000, 24, 0) + b"\x00" * 30
        result = probe("picture", self.write("lying.tga", tga))
        self.assertEqual(result.returncode, 1, result.stderr)

    def test_bmp_that_fits_its_header_is_read(self):
        # The same builder as the lying cases, with honest numbers: shows they are refused for the lie.
        head = struct.pack("<2sIHHI", b"BM", 54 + 12, 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, 4, 1, 1, 24, 0, 12, 0, 0, 0, 0)
        result = probe("picture", self.write("honest.bmp", head + info + bytes(range(12))))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(decoded(result)[2][0], ["020100", "050403", "080706", "0b0a09"])


if __name__ == "__main__":
    unittest.main()
