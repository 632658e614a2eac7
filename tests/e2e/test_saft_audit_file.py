"""The audit file for the tax authority, fetched from the real program's web server with curl.
A tool seeds a month of signed documents in the day archives (October 2026 under the Portuguese
rules: a sale, a client's invoice with an exempt line, two sales for tax numbers that differ in their
last digit, a credit note, a sale cancelled in the minute it was made and a signed bill, and on the
31st a sale at 23:50 and one at 00:30 of the 1st in the same business day). 7-Zip opens the archive; the tax authority's schema
(its path in ORVANTO_SAFT_SCHEMA; skipped without it) accepts the file; openssl verifies every Hash from
the XML alone; the section counters equal sums made here."""
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from decimal import Decimal

from http_site import HttpSite
from program_site import BUILD

TOOL = os.path.join(BUILD, "tools", "saft_month")
NS = {"s": "urn:OECD:StandardAuditFile-Tax:PT_1.04_01"}
PASSWORD = "Zq3vX9pLm2Tw"
COMPANY_TAX = "508025338"


def curl(*words, timeout=60):
    """(status, headers text, body bytes) of one curl run."""
    done = subprocess.run(["curl", "-s", "-i", "-m", str(timeout), "-u", "username:kelvinor", *words],
                          capture_output=True, timeout=timeout + 5)
    head, _, body = done.stdout.partition(b"\r\n\r\n")
    status = int(head.split(b" ")[1]) if head.startswith(b"HTTP/") else 0
    return status, head.decode("latin-1"), body


def schema_errors(schema, xml_path):
    """The schema's complaints about the file, from Debian's XSD 1.1 validator."""
    script = ("import sys, xmlschema\n"
              "s = xmlschema.XMLSchema11(sys.argv[1])\n"
              "for e in s.iter_errors(sys.argv[2]): print(str(e)[:400]); print('--')\n")
    for python in (sys.executable, "/usr/bin/python3"):
        done = subprocess.run([python, "-c", script, schema, xml_path], capture_output=True, text=True, timeout=300)
        if "ModuleNotFoundError" not in done.stderr:
            if done.returncode != 0:
                raise AssertionError(done.stderr)
            return done.stdout.strip()
    raise AssertionError("python3-xmlschema is not installed")


def openssl_accepts(folder, public_key, text, signature):
    text_path, signature_path = os.path.join(folder, "text"), os.path.join(folder, "signature")
    with open(text_path, "wb") as f:
        f.write(text.encode("ascii"))
    with open(signature_path, "wb") as f:
        f.write(base64.b64decode(signature))
    done = subprocess.run(["openssl", "dgst", "-sha1", "-verify", public_key, "-signature", signature_path, text_path],
                          capture_output=True, text=True, timeout=60)
    return done.returncode == 0 and "Verified OK" in done.stdout


def amount(node, name):
    found = node.find(f"s:{name}", NS)
    return Decimal(found.text) if found is not None else Decimal(0)


@unittest.skipUnless(shutil.which("curl") and shutil.which("7zz") and shutil.which("openssl"),
                     "curl, 7zz and openssl are needed")
class SaftDownload(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = HttpSite()
        cls.work = tempfile.mkdtemp(prefix="orvanto_saft_")
        ini = cls.site.path("orvanto.ini")
        with open(ini, encoding="latin-1") as f:
            text = f.read()
        folder = cls.site.folder
        text = text.replace("Country=ES", f"Country=PT\r\nDocSignKeyFile={folder}/docsign.key\r\n"
                            f"DocSignPublicKeyFile={folder}/docsign.pub", 1)
        text = text.replace("TaxNumber=B12345678", f"TaxNumber={COMPANY_TAX}").replace("PostalCode=46002",
                                                                                       "PostalCode=1100-148")
        with open(ini, "w", encoding="latin-1", newline="") as f:
            f.write(text)
        cls.tool("seed")
        cls.site.start()

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def tool(cls, *words):
        done = subprocess.run([TOOL, cls.site.folder, *words], capture_output=True, text=True, timeout=300,
                              env=dict(os.environ, ORVANTO_CONFIG_DIR=cls.site.path("config")))
        if done.returncode != 0:
            raise AssertionError(done.stderr)
        return done.stdout

    @classmethod
    def restart_with_password(cls):
        if getattr(cls, "has_password", False):
            return
        cls.site.program.kill()
        cls.site.program.wait(timeout=10)
        cls.tool("param", "ZIPPWD", PASSWORD)
        for name in os.listdir(cls.site.folder):
            if name.endswith("_orvanto.log"):
                os.remove(cls.site.path(name))
        cls.site.start()
        cls.has_password = True

    def url(self, query):
        return f"http://127.0.0.1:{self.site.port}/saf-t/generate.zip?{query}"

    def download(self, start, end, extra="&exempt_tax=0&reduced_tax=6&medium_tax=13&normal_tax=23&other_tax="
                                         "&tax_region=PT"):
        self.restart_with_password()
        status, head, body = curl(self.url(f"start_date={start}&end_date={end}{extra}"))
        self.assertEqual(status, 200, head)
        self.assertRegex(head, r"(?i)transfer-encoding: chunked")
        archive = os.path.join(self.work, f"{start}_{end}.zip")
        with open(archive, "wb") as f:
            f.write(body)
        name = f"SAF-T_PT-{COMPANY_TAX}_001_{start}_{end}.xml"
        done = subprocess.run(["7zz", "e", f"-p{PASSWORD}", "-so", archive, name], capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(done.stdout)
        return archive, path

    def check_schema(self, path):
        schema = os.environ.get("ORVANTO_SAFT_SCHEMA", "")
        if not schema or not os.path.exists(schema):
            print("skipped the schema: ORVANTO_SAFT_SCHEMA names no file", file=sys.stderr)
            return
        self.maxDiff = None
        self.assertEqual(schema_errors(schema, path), "")

    # ------------------------------------------------------------------------------------------

    def test_1_without_password_nothing_is_made(self):
        if getattr(self, "has_password", False):
            self.skipTest("the password is already set")
        status, head, body = curl(self.url("start_date=2026-10-01&end_date=2026-10-31"))
        self.assertEqual(status, 403)
        self.assertIn("A ZIP password for the SAFT via HTTP has not been set", head)
        self.assertIn(b"reason: invalidHttpZipPassword<br>code: 403", body)
        status, head, body = curl("-H", "Accept: application/json", self.url("start_date=2026-10-01"))
        self.assertEqual(status, 403)
        self.assertRegex(head, r"(?i)content-type: application/json")
        self.assertEqual(body, b'{"code":403,"message":"A ZIP password for the SAFT via HTTP has not been set"}')

    def test_2_pages(self):
        status, head, body = curl(f"http://127.0.0.1:{self.site.port}/saf-t/")
        self.assertEqual(status, 200)
        self.assertIn("Gerador de SAFT Orvanto", body.decode("utf-8"))
        self.assertIn('action="/saf-t/generate.zip"', body.decode("utf-8"))
        status, _, css = curl(f"http://127.0.0.1:{self.site.port}/saf-t/style.css")
        self.assertEqual(status, 200)
        self.assertIn(b"fieldset", css)
        status, _, _ = curl(f"http://127.0.0.1:{self.site.port}/saf-t/other.html")
        self.assertEqual(status, 404)

    def test_3_month_file(self):
        archive, path = self.download("2026-10-01", "2026-10-31")
        # The readme opens without a password, the audit file only with the right one.
        readme = subprocess.run(["7zz", "e", "-p", "-so", archive, "readme.txt"], capture_output=True, timeout=60)
        self.assertEqual(readme.returncode, 0, readme.stderr)
        self.assertIn(b"StartDate: 2026-10-01\r\n", readme.stdout)
        for words in (["-pwrong"], ["-p"]):
            refused = subprocess.run(["7zz", "t", *words, archive], capture_output=True, timeout=60)
            self.assertNotEqual(refused.returncode, 0)
        self.check_schema(path)

        root = ET.parse(path).getroot()
        invoices = root.findall("s:SourceDocuments/s:SalesInvoices/s:Invoice", NS)
        section = root.find("s:SourceDocuments/s:SalesInvoices", NS)
        self.assertEqual(int(section.find("s:NumberOfEntries", NS).text), len(invoices))
        debit = credit = Decimal(0)
        for invoice in invoices:
            if invoice.find("s:DocumentStatus/s:InvoiceStatus", NS).text == "A":
                continue
            for line in invoice.findall("s:Line", NS):
                debit += amount(line, "DebitAmount")
                credit += amount(line, "CreditAmount")
        self.assertEqual(Decimal(section.find("s:TotalDebit", NS).text), debit.quantize(Decimal("0.01")))
        self.assertEqual(Decimal(section.find("s:TotalCredit", NS).text), credit.quantize(Decimal("0.01")))
        works = root.findall("s:SourceDocuments/s:WorkingDocuments/s:WorkDocument", NS)
        work_section = root.find("s:SourceDocuments/s:WorkingDocuments", NS)
        self.assertEqual(int(work_section.find("s:NumberOfEntries", NS).text), len(works))
        self.assertEqual(Decimal(work_section.find("s:TotalCredit", NS).text),
                         sum(amount(l, "CreditAmount") for w in works for l in w.findall("s:Line", NS)))

        # Every signature verifies, chained within its series, from the file alone.
        public_key = self.site.path("docsign.pub")
        chains = {}
        for document, number_tag, date_tag in [(i, "InvoiceNo", "InvoiceDate") for i in invoices] + \
                                              [(w, "DocumentNumber", "WorkDate") for w in works]:
            number = document.find(f"s:{number_tag}", NS).text
            series, _, n = number.rpartition("/")
            chains.setdefault(series, []).append((int(n), document, number, date_tag))
        verified = 0
        for series, links in chains.items():
            previous = ""
            for n, document, number, date_tag in sorted(links, key=lambda link: link[0]):
                if not previous:
                    self.assertEqual(n, 1, f"{series} must start in the file to be verified from it")
                total = document.find("s:DocumentTotals/s:GrossTotal", NS).text
                text = ";".join([document.find(f"s:{date_tag}", NS).text,
                                 document.find("s:SystemEntryDate", NS).text, number, total, previous])
                signature = document.find("s:Hash", NS).text
                self.assertTrue(openssl_accepts(self.work, public_key, text, signature), number)
                previous = signature
                verified += 1
        self.assertEqual(verified, len(invoices) + len(works))

        by_number = {i.find("s:InvoiceNo", NS).text: i for i in invoices}
        customers = {c.find("s:CustomerID", NS).text: c for c in root.findall("s:MasterFiles/s:Customer", NS)}
        for invoice in invoices:
            self.assertIn(invoice.find("s:CustomerID", NS).text, customers)
        # The two tax numbers that differ in their last digit stay two customers.
        self.assertEqual(by_number["VD A/2"].find("s:CustomerID", NS).text, "ETI#123456789")
        self.assertEqual(by_number["VD A/3"].find("s:CustomerID", NS).text, "ETI#123456788")
        self.assertEqual(customers["ETI#123456788"].find("s:BillingAddress/s:Country", NS).text, "Desconhecido")
        # The client's invoice names the client, and its exempt line its reason.
        invoice = by_number["FT A/1"]
        self.assertEqual(invoice.find("s:CustomerID", NS).text, "5")
        self.assertEqual(customers["5"].find("s:CustomerTaxID", NS).text, "503504564")
        self.assertEqual(customers["5"].find("s:CompanyName", NS).text, "Pastelaria S\u00e3o Jo\u00e3o Lda")
        exempt = [l for l in invoice.findall("s:Line", NS) if l.find("s:Tax/s:TaxPercentage", NS).text == "0"]
        self.assertEqual([l.find("s:TaxExemptionCode", NS).text for l in exempt], ["M07"])
        self.assertEqual(exempt[0].find("s:Tax/s:TaxCode", NS).text, "ISE")
        # A credit note's lines are debits; its totals stay positive.
        note = by_number["NC A/1"]
        self.assertEqual([amount(l, "DebitAmount") for l in note.findall("s:Line", NS)], [Decimal("3.66")])
        self.assertIsNone(note.find("s:Line/s:CreditAmount", NS))
        self.assertEqual(note.find("s:DocumentTotals/s:NetTotal", NS).text, "3.66")
        # It names the invoice it corrects on every line.
        self.assertEqual([r.text for r in note.findall("s:Line/s:References/s:Reference", NS)], ["FT A/1"])
        self.assertEqual(by_number["VD A/4"].find("s:DocumentStatus/s:InvoiceStatus", NS).text, "A")
        # Cancelled in the minute of its sale, it is dated with the sale's own entry time.
        self.assertEqual(by_number["VD A/4"].find("s:DocumentStatus/s:InvoiceStatusDate", NS).text,
                         by_number["VD A/4"].find("s:SystemEntryDate", NS).text)
        # The line ordered on the signed bill names it.
        orders = [(o.find("s:OriginatingON", NS).text, o.find("s:OrderDate", NS).text)
                  for o in by_number["VD A/1"].findall("s:Line/s:OrderReferences", NS)]
        self.assertEqual(orders, [("DC A/1", "2026-10-05")])

    def test_4_sale_after_midnight_is_in_one_month(self):
        files = [self.download("2026-10-01", "2026-10-31")[1], self.download("2026-11-01", "2026-11-30")[1]]
        found = []
        for path in files:
            root = ET.parse(path).getroot()
            found.append([i.find("s:InvoiceNo", NS).text for i in root.iter(f"{{{NS['s']}}}Invoice")
                          if i.find("s:SystemEntryDate", NS).text.startswith("2026-11-01T00:30:")])
        self.assertEqual(found, [[], ["VD A/6"]])
        self.check_schema(files[1])

    def test_5_empty_period_and_names(self):
        _, path = self.download("2025-09-01", "2025-09-30")
        root = ET.parse(path).getroot()
        self.assertIsNone(root.find("s:SourceDocuments", NS))
        self.check_schema(path)
        # The dates asked for reach the file names only as digits and dashes.
        status, head, _ = curl(self.url("start_date=2026-10-01%0D%0ASet-Cookie:x&end_date=../../a%22b"))
        self.assertEqual(status, 200)
        disposition = re.search(r"(?im)^content-disposition: (.*)\r?$", head).group(1)
        self.assertEqual(disposition, f'filename="SAF-T_PT-{COMPANY_TAX}_001_2026-10-0100-_22.zip"')
        status, head, body = curl(self.url("tax_region=PT"))
        self.assertIn(f'filename="SAF-T_PT-{COMPANY_TAX}_001_Unknown_Unknown.zip"', head)
        archive = os.path.join(self.work, "unknown.zip")
        with open(archive, "wb") as f:
            f.write(body)
        listing = subprocess.run(["7zz", "l", archive], capture_output=True, text=True, timeout=60)
        self.assertIn(f"SAF-T_PT-{COMPANY_TAX}_001_Unknown_Unknown.xml", listing.stdout)
        # Both entries carry the export's date, the one the readme states.
        readme = subprocess.run(["7zz", "e", "-so", archive, "readme.txt"], capture_output=True, timeout=60)
        made = re.search(rb"GenerationDate: (\d{4}-\d\d-\d\d) (\d\d:\d\d)", readme.stdout)
        self.assertIsNotNone(made, readme.stdout)
        dated = re.findall(r"(?m)^(\d{4}-\d\d-\d\d) (\d\d:\d\d):\d\d \S+\s+\d+\s+\d+\s+(\S+)$", listing.stdout)
        self.assertEqual({name for _, _, name in dated},
                         {"readme.txt", f"SAF-T_PT-{COMPANY_TAX}_001_Unknown_Unknown.xml"}, listing.stdout)
        for day, minute, _ in dated:
            self.assertEqual((day, minute), (made.group(1).decode(), made.group(2).decode()))

    def test_6_document_archive_is_rebuilt(self):
        """The day archive, deleted, comes back with the same documents; a day without any stays absent."""
        archive = self.site.path(os.path.join("files", "export", "f2610050.001"))

        def rebuild(day):
            status, head, _ = curl(f"http://127.0.0.1:{self.site.port}/doc_archives/rebuild?start_date={day}"
                                   f"&end_date={day}&missing_only=false")
            self.assertEqual(status, 200, head)

        def documents():
            with open(archive, "rb") as f:
                blocks = f.read().split(b"\f\r\n")
            # Each document: zone, "01", date, letter;type, number, cancelled flag.
            return [tuple(b.split(b"\r\n")[2:6]) for b in blocks if b.startswith(b"@")]

        rebuild("2026-10-05")
        first = documents()
        self.assertEqual([d[1:] for d in first],
                         [(b"V;1", b"00000001", b"F"), (b"F;2", b"00000001", b"F"), (b"V;1", b"00000002", b"F"),
                          (b"V;1", b"00000003", b"F"), (b"R;17", b"00000001", b"F"), (b"V;1", b"00000004", b"T")])
        os.remove(archive)
        rebuild("2026-10-05")
        self.assertEqual(documents(), first)
        rebuild("2026-10-06")
        self.assertFalse(os.path.exists(self.site.path(os.path.join("files", "export", "f2610060.001"))))

    def test_7_exempt_rate_without_reason_makes_nothing(self):
        self.restart_with_password()
        self.site.program.kill()
        self.site.program.wait(timeout=10)
        self.tool("tax-rate", "11", "0")
        for name in os.listdir(self.site.folder):
            if name.endswith("_orvanto.log"):
                os.remove(self.site.path(name))
        self.site.start()
        reason = ("There are exempt tax rates that do not have the 'Reason Description' and/or 'Reason Code'. "
                  "Please check these records in the Tax Rate table")
        status, head, body = curl(self.url("start_date=2026-10-01&end_date=2026-10-31"))
        self.assertEqual(status, 500)
        self.assertIn(reason, head)
        self.assertEqual(body.decode(), f"<html><body>reason: invalidTaxExemptionReason<br>code: 500<br>message: "
                                        f"{reason}</body></html>")
        status, _, body = curl("-H", "Accept: application/json", self.url("start_date=2026-10-01"))
        self.assertEqual((status, body.decode()), (500, '{"code":500,"message":"%s"}' % reason))


if __name__ == "__main__":
    unittest.main()
