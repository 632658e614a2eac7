"""Python's codecs and unicodedata judge the code-page conversions: every character of the program
page that a device page has must land on the byte Python gives it, every byte of a device page
must come back as Python decodes it, and what a page lacks falls back to its base letter."""
import os
import subprocess
import unicodedata
import unittest

BUILD = os.environ.get("ORVANTO_BUILD", "build")
TOOL = os.path.join(BUILD, "tools", "codepage_convert")
CONFIG = os.path.join(BUILD, "config")
PAGES = {"8859-1": "latin_1", "8859-15": "iso8859_15", "cp1252": "cp1252", "cp437": "cp437",
         "cp850": "cp850", "cp858": "cp858", "cp860": "cp860"}


def convert(data, source, target):
    result = subprocess.run([TOOL, CONFIG, source, target], input=data, capture_output=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    return result.stdout


class CodePages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        upper = bytes(range(128, 256))
        text = convert(upper, "orvanto", "utf8").decode("utf-8")
        cls.program = dict(zip(upper, text))  # program byte -> character

    def test_program_page_to_utf8_is_valid_and_one_character_a_byte(self):
        self.assertEqual(len(self.program), 128)
        self.assertEqual(self.program[0x92], "\u20ac")
        self.assertEqual(self.program[0xDD], "_")
        self.assertEqual(convert(bytes(range(1, 128)), "orvanto", "utf8"), bytes(range(1, 128)))

    def test_device_pages_agree_with_python(self):
        for page, codec in PAGES.items():
            with self.subTest(page=page):
                wanted = {}
                for byte, char in self.program.items():
                    try:
                        wanted[byte] = char.encode(codec)
                    except UnicodeEncodeError:
                        pass
                got = convert(bytes(wanted), "orvanto", page)
                self.assertEqual(got, b"".join(wanted.values()))

                decodable = [b for b in range(128, 256) if self._decodes(b, codec)]
                got = convert(bytes(decodable), page, "utf8").decode("utf-8")
                self.assertEqual(got, bytes(decodable).decode(codec))

    def test_missing_characters_fall_back_to_their_base_letter(self):
        for byte, char in self.program.items():
            base = unicodedata.normalize("NFD", char)[0]
            if char == "_" or not base.isascii() or char.isascii():
                continue
            with self.subTest(char=char):
                self.assertEqual(convert(bytes([byte]), "orvanto", "ascii"), base.encode())

    def test_utf8_input_round_trips_through_a_device_page(self):
        text = "Caf\u00e9 cr\u00e8me \u00e0 la carte, \u00a3 4,50 \u00d1and\u00fa"
        for page in ("cp850", "cp1252", "8859-15"):
            with self.subTest(page=page):
                encoded = convert(text.encode(), "utf8", page)
                self.assertEqual(encoded, text.encode(PAGES[page]))
                self.assertEqual(convert(encoded, page, "utf8").decode(), text)

    @staticmethod
    def _decodes(byte, codec):
        try:
            return len(bytes([byte]).decode(codec)) == 1
        except UnicodeDecodeError:
            return False


if __name__ == "__main__":
    unittest.main()
