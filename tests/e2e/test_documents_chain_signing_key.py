"""The real program's master makes the site's document signing key on its first start in a country
that signs documents, keeps it on later starts, and never makes one once signed documents exist
(a new key would break their chain) or where nothing is signed. openssl reads the key it made."""

import os
import stat
import subprocess
import unittest

from program_site import Site

HASH_LINE_LENGTH = 424
HASH_OFFSET = 87


def signed_hash_line(number):
    """An fdochash line of a sales document whose hash field holds a signature."""
    line = list(" " * HASH_LINE_LENGTH)
    line[0] = "1"
    line[1:11] = f"{number:10d}"
    line[HASH_OFFSET:HASH_OFFSET + 172] = "A" * 172
    return "".join(line) + "\r\n"


class SigningKey(unittest.TestCase):
    def setUp(self):
        self.site = Site()

    def tearDown(self):
        self.site.remove()

    def key_path(self):
        return self.site.path("config/docsign.key")

    def test_first_start_in_a_signing_country_makes_the_key_once(self):
        for country in ("PT", "FR"):
            with self.subTest(country=country), Site() as site:
                site.write("orvanto.ini", f"Country={country}\r\n")
                self.assertEqual(site.run().returncode, 1)
                key = site.path("config/docsign.key")
                self.assertEqual(stat.S_IMODE(os.stat(key).st_mode), 0o600)
                with open(key, "rb") as f:
                    first = f.read()
                check = subprocess.run(["openssl", "rsa", "-in", key, "-check", "-noout", "-text"],
                                       capture_output=True, text=True, timeout=60)
                self.assertEqual(check.returncode, 0, check.stderr)
                self.assertIn("1024 bit", check.stdout)
                self.assertTrue(os.path.exists(site.path("config/docsign.pub")))
                self.assertEqual(site.run().returncode, 1)
                with open(key, "rb") as f:
                    self.assertEqual(f.read(), first)

    def test_no_key_where_nothing_is_signed_or_documents_are_signed_already(self):
        self.assertEqual(self.site.run().returncode, 1)
        self.assertFalse(os.path.exists(self.key_path()))

        self.site.write("orvanto.ini", "Country=PT\r\n")
        self.site.write("files/data/fdochash.000", signed_hash_line(1))
        self.assertEqual(self.site.run().returncode, 1)
        self.assertFalse(os.path.exists(self.key_path()))


if __name__ == "__main__":
    unittest.main()
