"""Signatures, shared points and archives of the program, judged by openssl and 7-Zip."""

import base64
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("ORVANTO_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
PROBE = os.path.join(os.path.abspath(BUILD), "tools", "crypto_probe")


def run(*words, **options):
    return subprocess.run(list(words), capture_output=True, timeout=60, **options)


class OutsideJudges(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="orvanto_crypto_")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def test_openssl_accepts_document_signatures(self):
        key, pub = self.path("site.key"), self.path("site.pub")
        self.assertEqual(run(PROBE, "keygen", key, pub).returncode, 0)
        self.assertEqual(os.stat(key).st_mode & 0o777, 0o600)
        text = self.write("doc.txt", "FT A/12;2026-03-01;18.40;€;previous signature".encode())
        result = run(PROBE, "sign", key, text)
        self.assertEqual(result.returncode, 0, result.stderr)
        signature = result.stdout.decode().strip()
        self.assertEqual(len(signature), 172)
        sig = self.write("doc.sig", base64.b64decode(signature))
        verdict = run("openssl", "dgst", "-sha1", "-verify", pub, "-signature", sig, text)
        self.assertEqual(verdict.returncode, 0, verdict.stdout + verdict.stderr)
        self.assertIn(b"Verified OK", verdict.stdout)
        # A changed text is refused by openssl and by the program.
        other = self.write("other.txt", b"FT A/12;2026-03-01;18.41")
        self.assertNotEqual(run("openssl", "dgst", "-sha1", "-verify", pub, "-signature", sig, other).returncode, 0)
        self.assertNotEqual(run(PROBE, "verify", pub, other, signature).returncode, 0)
        # And a signature made by openssl with the same key verifies in the program.
        made = run("openssl", "dgst", "-sha1", "-sign", key, "-out", self.path("ossl.sig"), text)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(self.path("ossl.sig"), "rb") as f:
            ossl_signature = base64.b64encode(f.read()).decode()
        self.assertEqual(ossl_signature, signature)
        self.assertEqual(run(PROBE, "verify", pub, text, ossl_signature).returncode, 0)

    def curve_key(self, name):
        pem = self.path(name + ".pem")
        self.assertEqual(run("openssl", "ecparam", "-name", "sect163r2", "-genkey", "-noout", "-out", pem).returncode, 0)
        text = run("openssl", "ec", "-in", pem, "-text", "-noout").stdout.decode()
        private = "".join(re.search(r"priv:\s*([0-9a-f:\s]+?)\s*pub:", text).group(1).split()).replace(":", "")
        public = "".join(re.search(r"pub:\s*([0-9a-f:\s]+?)\s*ASN1", text).group(1).split()).replace(":", "")
        self.assertTrue(public.startswith("04"))
        coordinates = public[2:]
        half = len(coordinates) // 2
        pub_pem = self.path(name + ".pub.pem")
        run("openssl", "ec", "-in", pem, "-pubout", "-out", pub_pem)
        return pem, pub_pem, private, coordinates[:half], coordinates[half:]

    def test_openssl_derives_the_same_shared_point(self):
        mine, _, my_scalar, _, _ = self.curve_key("mine")
        _, peer_pub, _, peer_x, peer_y = self.curve_key("peer")
        derived = run("openssl", "pkeyutl", "-derive", "-inkey", mine, "-peerkey", peer_pub)
        self.assertEqual(derived.returncode, 0, derived.stderr)
        result = run(PROBE, "ecdh", my_scalar, peer_x, peer_y)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(int(result.stdout.decode().strip(), 16), int.from_bytes(derived.stdout, "big"))
        # A point off the curve is refused.
        bad_y = format(int(peer_y, 16) ^ 1, "x")
        self.assertNotEqual(run(PROBE, "ecdh", my_scalar, peer_x, bad_y).returncode, 0)

    def test_7zip_opens_encrypted_archives_and_refuses_a_wrong_password(self):
        small = self.write("a.txt", b"hello, archive\n" * 100)
        big = self.write("b.bin", os.urandom(150000))
        empty = self.write("empty.txt", b"")
        for password in ("-", "s3cret pass"):
            archive = self.path("out.zip")
            result = run(PROBE, "zip", archive, password, "a.txt", small, "b.bin", big, "empty.txt", empty)
            self.assertEqual(result.returncode, 0, result.stderr)
            words = [] if password == "-" else ["-p" + password]
            test = run("7zz", "t", *words, archive)
            self.assertEqual(test.returncode, 0, test.stdout)
            self.assertIn(b"Everything is Ok", test.stdout)
            extracted = run("7zz", "e", *words, "-so", archive, "b.bin")
            self.assertEqual(extracted.returncode, 0)
            with open(big, "rb") as f:
                self.assertEqual(extracted.stdout, f.read())
            if password != "-":
                self.assertNotEqual(run("7zz", "t", "-pwrong", archive).returncode, 0)
            os.remove(archive)


if __name__ == "__main__":
    unittest.main()
