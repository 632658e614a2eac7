"""A site made by scripts/make-site from the sample restaurant: its packet is signed so that an outside
MD5 (Python's hashlib) accepts it, the site starts and ends without asking anything, and making it
again only delivers a new packet."""

import datetime
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from program_site import BUILD, SETPRIV

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MAKE_SITE = os.path.join(ROOT, "scripts", "make-site")


def make_site(folder, source=None):
    environment = dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD))
    words = [sys.executable, MAKE_SITE, folder] + ([source] if source else [])
    return subprocess.run(words, env=environment, capture_output=True, text=True, timeout=30)


def settings(folder):
    values = {}
    with open(os.path.join(folder, "orvanto.ini"), encoding="latin-1") as f:
        for line in f:
            key, sep, value = line.strip().partition("=")
            if sep and not key.startswith(";"):
                values.setdefault(key, value)
    return values


def table_packets(path):
    root = ET.parse(path).getroot()
    return root, [p for p in root if p.tag not in ("tableactions", "fileproperties")]


def packet_hash(phrase, packet):
    """The integrity value as a packet's reader computes it, written here from the format alone."""
    signature = packet.find("signature")
    head = f"{phrase}~{signature.findtext('partnerid')}~{signature.findtext('validthru')}"
    md5 = hashlib.md5(hashlib.md5(head.encode()).hexdigest().encode())
    for row in packet.find("rowset"):
        for value in row:
            md5.update((value.text or "").encode("utf-8"))
    return md5.hexdigest()


class SiteStart(unittest.TestCase):
    def setUp(self):
        self.parent = tempfile.mkdtemp(prefix="orvanto_make_site_")
        self.folder = os.path.join(self.parent, "site")
        result = make_site(self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)

    def tearDown(self):
        shutil.rmtree(self.parent, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def run_program(self):
        # Parallel tests must not meet on the terminal network; the program ends after its start-up
        # (a timed run that runs nothing in place of the main screen loop). Both go before the file's
        # sections, which would otherwise take them.
        with open(self.path("orvanto.ini"), encoding="latin-1") as f:
            text = f.read()
        with open(self.path("orvanto.ini"), "w", encoding="latin-1", newline="") as f:
            f.write("DisableNet=1\r\nBenchmark=1\r\n" + text)
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "DISPLAY")}
        environment["VNCEXCLUSIVE"] = "1"
        command = list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []
        # A dialog waiting for an answer would run into the time-out.
        return subprocess.run(command + [self.path("orvanto")], cwd="/", env=environment, capture_output=True,
                              timeout=60)

    def test_packet_is_signed_for_the_site(self):
        phrase = settings(self.folder)["PacketPhrase"]
        self.assertGreaterEqual(len(phrase), 32)
        root, packets = table_packets(self.path("files/import/import.001"))
        self.assertEqual(root.tag, "datapacket")
        names = {p.tag for p in packets}
        self.assertTrue({"product", "family", "employee", "orvttpos", "property", "paymentmethod"} <= names)
        for packet in packets:
            self.assertEqual(packet_hash(phrase, packet), packet.findtext("signature/hash"), packet.tag)
        products = next(p for p in packets if p.tag == "product")
        self.assertGreaterEqual(len(products.find("rowset")), 60)
        # One value changed after signing no longer matches.
        value = products.find("rowset/row/price1")
        value.text = "0.01"
        self.assertNotEqual(packet_hash(phrase, products), products.findtext("signature/hash"))
        # The tables whose missing rows and fields must survive are merged, not replaced.
        actions = {row.findtext("source"): row.findtext("action") for row in root.find("tableactions/rowset")}
        for name in ("employee", "orvttpos", "property"):
            self.assertEqual(actions[name], "INSERT_UPDATE")

    def test_new_site_starts_and_ends_without_a_box(self):
        _, packets = table_packets(self.path("files/import/import.001"))
        rows = {p.tag: len(p.find("rowset")) for p in packets}
        result = self.run_program()
        self.assertEqual(result.returncode, 1, result.stderr)
        logs = glob.glob(self.path("*_orvanto.log"))
        self.assertEqual(len(logs), 1)
        with open(logs[0], "rb") as f:
            text = f.read().decode("latin-1")
        positions = [text.find(line) for line in
                     ("Program start", "recovering lost transactions", "Startup complete", "Program end")]
        self.assertNotIn(-1, positions, text)
        self.assertEqual(positions, sorted(positions))
        # The master imported the whole packet.
        self.assertNotIn("Hash mismatch", text)
        self.assertEqual(os.listdir(self.path("files/import")), [])
        for name, packet in (("orvtmart", "product"), ("orvtmfam", "family"), ("orvtmemp", "employee"),
                             ("orvttloc", "local"), ("orvttpos", "orvttpos")):
            with open(self.path(f"files/data/{name}.000"), encoding="latin-1") as f:
                self.assertEqual(len(f.readlines()), rows[packet], name)
        # The store zone, language and currency were seeded, so the master asked nothing.
        with open(self.path("config/orvtsc01.000"), encoding="latin-1") as f:
            parameters = f.read()
        for code in ("ZONABO", "MAINLG", "BASCUR", "EURACT", "LSTBCK"):
            self.assertIn(code, parameters)

    def test_each_start_adds_to_the_days_log_on_every_terminal(self):
        for _ in range(2):
            self.assertEqual(self.run_program().returncode, 1)
        logs = glob.glob(self.path("*_orvanto.log"))
        self.assertEqual(len(logs), 1)
        with open(logs[0], "rb") as f:
            text = f.read().decode("latin-1")
        self.assertEqual(text.count("Program start"), 2, text)
        self.assertEqual(text.count("Program end"), 2)
        # Every terminal of the sample names the same file, so none logs to a file named by the date alone.
        with open(self.path("log.ini"), encoding="latin-1") as f:
            sections, section = {}, None
            for line in f:
                line = line.strip()
                if line.startswith("["):
                    section = line.strip("[]")
                elif "=" in line and not line.startswith(";"):
                    key, _, value = line.partition("=")
                    sections.setdefault(section, {})[key] = value
        self.assertEqual(sections[None].get("Append"), "1")
        with open(os.path.join(ROOT, "demo", "terminals.table")) as f:
            numbers = [line.split("|")[0].strip() for line in f if line[:1].isdigit()]
        self.assertEqual(numbers, ["1", "2", "3"])
        for number in numbers:
            self.assertEqual(sections.get(number, {}).get("FileName"), "orvanto.log", number)

    def test_start_keeps_the_exclusions(self):
        # A blacklisted card (type 3, entity type 4) and a product barred at local 2.
        lines = "".join(f"{local:2d}{kind:1d}{entity:6d}{entity_type:1d}{0:6d}{0:1d}\r\n"
                        for local, kind, entity, entity_type in ((0, 3, 123456, 4), (2, 1, 20102, 0)))
        with open(self.path("files/data/orvtexcl.000"), "w", newline="") as f:
            f.write(lines)
        self.assertEqual(self.run_program().returncode, 1)
        with open(self.path("files/data/orvtexcl.000"), newline="") as f:
            kept = f.read()
        self.assertIn("123456", kept)
        self.assertIn(" 20102", kept)

    def test_existing_site_only_gets_a_new_packet(self):
        with open(self.path("orvanto.ini"), "rb") as f:
            before = f.read()
        with open(self.path("files/data/orvtdata.000"), "w") as f:
            f.write("01/02/2026\r\n")
        own = os.path.join(self.parent, "own")
        os.mkdir(own)
        with open(os.path.join(own, "prices.table"), "w") as f:
            f.write("table product\nfields code:I | name:S40 | price1:F\n1 | Tea | 1.50\n")
        result = make_site(self.folder, own)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("orvanto.ini"), "rb") as f:
            self.assertEqual(f.read(), before)
        with open(self.path("files/data/orvtdata.000")) as f:
            self.assertEqual(f.read(), "01/02/2026\n")
        pending = sorted(os.listdir(self.path("files/import")))
        self.assertEqual(len(pending), 2)
        self.assertIn("import.001", pending)
        newer = next(n for n in pending if n != "import.001")
        self.assertTrue(newer.endswith(".001") and not newer.startswith(("f", "scheduled_")))
        _, packets = table_packets(self.path("files/import/" + newer))
        self.assertEqual([p.tag for p in packets], ["product"])
        self.assertEqual(packet_hash(settings(self.folder)["PacketPhrase"], packets[0]),
                         packets[0].findtext("signature/hash"))

    def test_deleted_products_go_after_deleteold_days(self):
        shutil.rmtree(self.parent)
        os.mkdir(self.parent)
        source = os.path.join(self.parent, "source")
        os.mkdir(source)
        # The sample's general parameters, so that the start asks nothing.
        shutil.copy(os.path.join(ROOT, "demo", "settings.table"), source)
        today = datetime.date.today()
        rows = [(1, "Kept", 0, today - datetime.timedelta(days=400)),
                (2, "Deleted 30 days ago", 1, today - datetime.timedelta(days=30)),
                (3, "Deleted 31 days ago", 1, today - datetime.timedelta(days=31))]
        with open(os.path.join(source, "products.table"), "w") as f:
            f.write("table product\nfields code:I | name:S40 | deleted:I | deleted_date:D\n")
            f.writelines(f"{code} | {name} | {deleted} | {day.isoformat()}\n" for code, name, deleted, day in rows)
        self.assertEqual(make_site(self.folder, source).returncode, 0)
        with open(self.path("orvanto.ini"), "a") as f:
            f.write("DELETEOLD=30\r\n")
        self.assertEqual(self.run_program().returncode, 1)
        with open(self.path("files/data/orvtmart.000"), encoding="latin-1") as f:
            codes = [int(line[:6]) for line in f]
        self.assertEqual(codes, [1, 2])

    def test_a_number_not_in_its_columns_form_is_refused(self):
        cases = [("price1:F", "2,50", "x.table:3: price1 '2,50' is not a decimal number"),
                 ("price1:F", "2.50 EUR", "x.table:3: price1 '2.50 EUR' is not a decimal number"),
                 ("code:I", "1.5", "x.table:3: code '1.5' is not a whole number"),
                 ("code:I", "12a", "x.table:3: code '12a' is not a whole number"),
                 ("deleted_date:D", "05/03/2024", "x.table:3: deleted_date '05/03/2024' is not a date")]
        for column, value, message in cases:
            with self.subTest(value=value):
                bad = tempfile.mkdtemp(dir=self.parent)
                with open(os.path.join(bad, "x.table"), "w") as f:
                    f.write(f"table product\nfields name:S40 | {column}\nTinto | {value}\n")
                other = os.path.join(bad, "site")
                result = make_site(other, bad)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(other))

    def test_integers_are_decimal_whatever_their_leading_zeros(self):
        shutil.rmtree(self.parent)
        os.mkdir(self.parent)
        source = os.path.join(self.parent, "source")
        os.mkdir(source)
        shutil.copy(os.path.join(ROOT, "demo", "settings.table"), source)
        with open(os.path.join(source, "products.table"), "w") as f:
            f.write("table product\nfields code:I | name:S40 | price1:F\n010 | Ten | 2.50\n0x0B | Eleven | 1\n")
        self.assertEqual(make_site(self.folder, source).returncode, 0)
        self.assertEqual(self.run_program().returncode, 1)
        with open(self.path("files/data/orvtmart.000"), encoding="latin-1") as f:
            codes = [int(line[:6]) for line in f]
        self.assertEqual(codes, [10, 11])


if __name__ == "__main__":
    unittest.main()
