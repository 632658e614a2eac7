"""Packets dropped into files/import/ of a real site: the master imports them at its start. A packet
signed with the site's phrase fills its table; one whose value was changed after signing is refused
and leaves its table as it was, with the reason in the log; a kill -9 in the middle of an import
loses no packet."""

import datetime
import glob
import os
import signal
import subprocess
import time
import unittest

from packet_files import FAMILY_FIELDS, PHRASE, PRODUCT_FIELDS, dataset, table_lines, table_packet
from program_site import BUILD, SETPRIV, Site

SETTINGS = f"PacketPhrase={PHRASE}\n"
LOG_SETTINGS = "ClassFLOW=2\nClassDEBUG=3\n[1]\nFileName=till.log\n"
SITE_DATA = os.path.join(os.path.abspath(BUILD), "tools", "site_data")
# The column of family_code in a dump of orvtmart.
FAMILY_COLUMN = 8


class SiteImport(unittest.TestCase):
    def setUp(self):
        self.site = Site(store_zone=1)
        self.site.write("orvanto.ini", SETTINGS)
        self.site.write("log.ini", LOG_SETTINGS)

    def tearDown(self):
        self.site.remove()

    def drop(self, text, name="import.001"):
        self.site.write(f"files/import/{name}", text)

    def log_text(self):
        text = ""
        for path in glob.glob(self.site.path("*_till.log")):
            with open(path, "rb") as f:
                text += f.read().decode("latin-1")
        return text

    def test_a_signed_packet_fills_its_table_and_a_changed_one_is_refused(self):
        self.drop(dataset(table_packet("orvtmfam", FAMILY_FIELDS, [[100, "Bebidas"], [200, "Cozinha"]])))
        self.assertEqual(self.site.run().returncode, 1)
        families = table_lines(self.site, "orvtmfam")
        self.assertEqual(len(families), 2)

        products = [[1, "Caf\u00e9", "1.10", 100], [2, "Agua", "0.90", 100], [3, "Bitoque", "8.50", 200]]
        self.drop(dataset(
            table_packet("orvtmart", PRODUCT_FIELDS, products),
            table_packet("orvtmfam", FAMILY_FIELDS, [[100, "Bebidas"], [300, "Sobremesas"]],
                         tamper=(1, 1, "Doces"))))
        self.assertEqual(self.site.run().returncode, 1)
        self.assertFalse(os.path.exists(self.site.path("files/import/import.001")))
        lines = table_lines(self.site, "orvtmart")
        self.assertEqual(len(lines), 3)
        self.assertTrue(any(b"Bitoque" in line for line in lines))
        self.assertTrue(any("Café".encode("latin-1") in line or b"Caf" in line for line in lines))
        # The refused family packet left the families as they were.
        self.assertEqual(table_lines(self.site, "orvtmfam"), families)
        log = self.log_text()
        self.assertIn("Hash mismatch!", log)
        self.assertIn("Importing table 'orvtmfam'", log)

    def test_a_number_not_in_its_fields_form_leaves_its_row_out(self):
        # "2,50" read from its start would sell the wine at 2.00; "0100" is a hundred, not octal 64.
        products = [[1, "Cana", "2.00", "0100"], [2, "Tinto", "2,50", 100], [3, "Agua", "0.90", "0x64"]]
        self.drop(dataset(table_packet("orvtmart", PRODUCT_FIELDS, products)))
        self.assertEqual(self.site.run().returncode, 1)
        dumped = subprocess.run([SITE_DATA, self.site.folder, "dump", "orvtmart"], capture_output=True, text=True,
                                timeout=30)
        rows = {int(row[0]): row for row in (line.split("|") for line in dumped.stdout.splitlines() if line)}
        self.assertEqual(sorted(rows), [1, 3])
        self.assertEqual([int(rows[code][FAMILY_COLUMN]) for code in (1, 3)], [100, 100])
        self.assertIn('Table orvtmart, row 2: field price1 holds "2,50", which is not a decimal number. '
                      'The row was not imported.', self.log_text())

    def test_a_site_without_a_phrase_refuses_signed_packets(self):
        self.site.write("orvanto.ini", "")
        self.drop(dataset(table_packet("orvtmfam", FAMILY_FIELDS, [[100, "Bebidas"]])))
        self.assertEqual(self.site.run().returncode, 1)
        self.assertEqual(table_lines(self.site, "orvtmfam"), [])
        self.assertIn("no integrity phrase", self.log_text())

    def test_a_kill_during_an_import_loses_no_packet(self):
        count = 30000
        # Each round's packet renames every product, and the kill falls later each round: while the
        # packet is read, applied, written to the crash log or to the table file.
        for round_number, delay in enumerate((0.0, 0.3, 0.6, 0.9, 1.2)):
            mark = f"round {round_number}".encode()
            rows = [[code, f"Product {code} round {round_number}", f"{code % 97}.25", 100]
                    for code in range(1, count + 1)]
            self.drop(dataset(table_packet("orvtmart", PRODUCT_FIELDS, rows)))
            process = self.start()
            self.wait_for_import(process)
            time.sleep(delay)  # the kill falls at this round's moment of the import
            process.send_signal(signal.SIGKILL)
            process.wait()
            # Either the packet waits for the next start, or every one of its rows is on disk.
            if not os.path.exists(self.site.path("files/import/import.001")):
                lines = table_lines(self.site, "orvtmart")
                self.assertEqual(sum(mark in line for line in lines), count)
            self.assertEqual(self.site.run(timeout=120).returncode, 1)
            self.assertFalse(os.path.exists(self.site.path("files/import/import.001")))
            lines = table_lines(self.site, "orvtmart")
            self.assertEqual((len(lines), sum(mark in line for line in lines)), (count, count))

    def start(self):
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER")}
        environment["VNCEXCLUSIVE"] = "1"
        command = list(SETPRIV) if os.geteuid() == 0 else []
        return subprocess.Popen(command + [self.site.path("orvanto")], cwd="/", env=environment,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_for_import(self, process):
        deadline = time.monotonic() + 60
        while "Importing table 'orvtmart'" not in self.log_text():
            self.assertIsNone(process.poll(), "the program ended before it imported")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.005)


if __name__ == "__main__":
    unittest.main()
