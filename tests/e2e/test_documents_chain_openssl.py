"""openssl judges the signature chain. A tool registers documents of two series and four types
into a site's table files under the Portuguese and under the French rules; from the stored fdochash
fields alone (and, under the French rules, the fdocdetail lines) this test rebuilds each signed
text, chains it to the previous document of its series and has `openssl dgst -sha1 -verify` accept
it. Python's hmac recomputes each lines digest, and a price changed in the file is found, in the
first document of a series as well."""
import base64
import hashlib
import hmac
import os
import subprocess
import tempfile
import unittest

from signature_chain import HASH_FIELDS, chains, openssl_accepts, signed_fields

BUILD = os.environ.get("ORVANTO_BUILD", "build")
TOOL = os.path.join(BUILD, "tools", "doc_chain")
CODEPAGE_TOOL = os.path.join(BUILD, "tools", "codepage_convert")
CONFIG = os.path.join(BUILD, "config")
INTEGRITY_KEY = "00112233445566778899aabbccddeeff"

def file_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\r\n"), path
    return data[:-2].split(b"\r\n")


def hash_records(site):
    records = []
    for line in file_lines(os.path.join(site, "files", "data", "fdochash.000")):
        assert len(line) == sum(width for _, width in HASH_FIELDS), len(line)
        record, at = {}, 0
        for name, width in HASH_FIELDS:
            record[name] = line[at:at + width].decode("ascii").strip()
            at += width
        records.append(record)
    return records


def program_page():
    """Program byte -> character, from the code-page tool (ASCII stays itself)."""
    upper = bytes(range(128, 256))
    result = subprocess.run([CODEPAGE_TOOL, CONFIG, "orvanto", "utf8"], input=upper, capture_output=True,
                            timeout=60, check=True)
    return dict(zip(upper, result.stdout.decode("utf-8")))


def changed_price(line):
    """The fdocdetail line with the last digit of its unit price changed (widths kept)."""
    start = 39 + 13  # the fields before the description, and the description
    rest = line[start:]
    quantity, price = rest.split()[:2]
    at = start + rest.index(price, rest.index(quantity) + len(quantity))
    new_price = price[:-1] + (b"2" if price.endswith(b"1") else b"1")
    return line[:at] + new_price + line[at + len(price):]


class ChainSite:
    def __init__(self, country, documents):
        self.folder = tempfile.TemporaryDirectory()
        self.path = self.folder.name
        self.public_key = os.path.join(self.path, "docsign.pub")
        with open(os.path.join(self.path, "orvanto.ini"), "w") as f:
            f.write(f"Country={country}\r\nDocSignKeyFile={self.path}/docsign.key\r\n"
                    f"DocSignPublicKeyFile={self.public_key}\r\nTemplateIntegrityKey={INTEGRITY_KEY}\r\n")
        self.run("write", str(documents))

    def run(self, *words):
        result = subprocess.run([TOOL, self.path, *words], capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            raise AssertionError(result.stderr)
        return result.stdout

    def check(self):
        return {int(p): state for p, state in (line.split() for line in self.run("check").splitlines())}

    def openssl_accepts(self, text, signature):
        return openssl_accepts(self.path, self.public_key, text, signature)

    def detail_lines(self, process):
        return [line for line in file_lines(os.path.join(self.path, "files", "data", "fdocdetail.000"))
                if int(line[:9]) == process]


class DocumentChain(unittest.TestCase):
    def verify_chain(self, site, with_digest):
        records = hash_records(site.path)
        self.assertEqual(len(records), 12)
        series = chains(records)
        self.assertGreaterEqual(len(series), 6)
        for links in series.values():
            previous = ""
            for record in links:
                self.assertEqual(len(record["hash"]), 172)
                fields = signed_fields(record, previous, with_digest)
                text = ";".join(fields)
                with self.subTest(document=record["number"]):
                    self.assertTrue(site.openssl_accepts(text, record["hash"]), text)
                    # The link holds to its own predecessor only.
                    if previous:
                        fields[4] = ""
                        self.assertFalse(site.openssl_accepts(";".join(fields), record["hash"]))
                previous = record["hash"]
        return records

    def test_portuguese_chain_of_five_fields(self):
        site = ChainSite("PT", 12)
        self.addCleanup(site.folder.cleanup)
        records = self.verify_chain(site, with_digest=False)
        self.assertTrue(all(record["doc_fingerprint"] == "" for record in records))
        credit = next(r for r in records if r["invoice_type"] == "NC")
        self.assertEqual((credit["reference_series"], credit["reference_number"]), ("FT A", "1"))
        self.assertFalse(credit["gross_total"].startswith("-"))

    def test_french_chain_with_lines_digest_finds_a_changed_price(self):
        site = ChainSite("FR", 12)
        self.addCleanup(site.folder.cleanup)
        records = self.verify_chain(site, with_digest=True)
        page = program_page()
        key = bytes.fromhex(INTEGRITY_KEY)
        for record in records:
            lines = site.detail_lines(int(record["number"]))
            text = "".join(bytes(line + b"\r\n").decode("latin-1") for line in lines)
            utf8 = "".join(page.get(ord(c), c) if ord(c) >= 128 else c for c in text).encode("utf-8")
            digest = base64.b64encode(hmac.new(key, utf8, hashlib.sha1).digest()).decode("ascii")
            self.assertEqual(digest, record["doc_fingerprint"], record["number"])
        self.assertTrue(any(any(b >= 128 for b in line) for line in site.detail_lines(2)))
        self.assertEqual(set(site.check().values()), {"valid"})

        # A day's first document of a series, and a later one: each is found by its own digest.
        firsts = {links[0]["number"] for links in chains(records).values()}
        later = next(r["number"] for r in records if r["number"] not in firsts)
        first = sorted(firsts, key=int)[0]
        path = os.path.join(site.path, "files", "data", "fdocdetail.000")
        with open(path, "rb") as f:
            data = f.read()
        for process in (int(first), int(later)):
            line = site.detail_lines(process)[0]
            data = data.replace(line, changed_price(line), 1)
        with open(path, "wb") as f:
            f.write(data)
        states = site.check()
        self.assertEqual(states[int(first)], "invalid")
        self.assertEqual(states[int(later)], "invalid")
        self.assertEqual(sum(1 for state in states.values() if state == "invalid"), 2)


if __name__ == "__main__":
    unittest.main()
