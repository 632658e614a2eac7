"""Exports, backup and restore of a real site, driven by build/tools/site_data and judged by xmllint:
the data packet of the products passes xmllint and imports into a second site with equal records;
a day close whose export cannot be written leaves the day's tables, and a repeated close keeps what
the first one exported; a backup brings an old price back through a restore at the next start."""

import glob
import os
import shutil
import subprocess
import unittest

from packet_files import PHRASE, PRODUCT_FIELDS, dataset, table_packet
from program_site import BUILD, Site

TOOL = os.path.join(os.path.abspath(BUILD), "tools", "site_data")
PRODUCTS = [[1, "Caf\u00e9 & leite", "1.10", 100], [2, "<Agua>", "0.90", 100], [3, "Bitoque", "8.50", 200]]


def new_site():
    site = Site(store_zone=1)
    site.write("orvanto.ini", f"PacketPhrase={PHRASE}\n")
    return site


class SiteExports(unittest.TestCase):
    def setUp(self):
        self.site = new_site()
        self.site.write("files/import/import.001", dataset(table_packet("orvtmart", PRODUCT_FIELDS, PRODUCTS)))
        self.assertEqual(self.site.run().returncode, 1)

    def tearDown(self):
        self.site.remove()

    def tool(self, site, *words):
        return subprocess.run([TOOL, site.folder, *words], capture_output=True, text=True, timeout=60)

    def dump(self, site, table):
        result = self.tool(site, "dump", table)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.splitlines()

    def test_the_product_packet_passes_xmllint_and_imports_into_a_second_site(self):
        packet = self.site.path("products.xml")
        self.assertEqual(self.tool(self.site, "export-packet", "orvtmart", packet).returncode, 0)
        lint = subprocess.run(["xmllint", "--noout", packet], capture_output=True, text=True)
        self.assertEqual(lint.returncode, 0, lint.stderr)
        products = self.dump(self.site, "orvtmart")
        self.assertEqual(len(products), 3)
        with new_site() as second:
            with open(packet) as f:
                second.write("files/import/import.001", f.read())
            self.assertEqual(second.run().returncode, 1)
            self.assertEqual(self.dump(second, "orvtmart"), products)

    def test_the_days_tables_stay_when_their_export_cannot_be_written(self):
        self.assertEqual(self.tool(self.site, "add-movements", "1", "5").returncode, 0)
        export = self.site.path("files/export")
        shutil.rmtree(export)
        with open(export, "w") as f:
            f.write("not a folder")
        result = self.tool(self.site, "day-close")
        self.assertEqual((result.returncode, result.stdout.strip()), (1, "failed"))
        self.assertEqual(len(self.dump(self.site, "cashier")), 5)

        os.remove(export)
        os.mkdir(export)
        self.assertEqual(self.tool(self.site, "day-close").stdout.strip(), "exported")
        self.assertEqual(self.dump(self.site, "cashier"), [])
        [day_file] = glob.glob(os.path.join(export, "x*0.001"))
        # A close repeated on the same day adds to that day's file instead of replacing it.
        self.assertEqual(self.tool(self.site, "add-movements", "4", "4").returncode, 0)
        self.assertEqual(self.tool(self.site, "day-close").stdout.strip(), "exported")
        with open(day_file, "rb") as f:
            self.assertEqual(len([line for line in f.read().split(b"\r\n") if line]), 7)

    def test_a_restore_brings_the_backed_up_price_back(self):
        self.assertEqual(self.tool(self.site, "backup").stdout.strip(), "backup done")
        self.assertTrue(os.path.exists(self.site.path("backup_0/files/data/orvtmart.000")))
        before = self.dump(self.site, "orvtmart")
        self.assertEqual(self.tool(self.site, "set-price", "3", "9.99").returncode, 0)
        self.assertIn("9.9900", self.dump(self.site, "orvtmart")[2])
        self.assertEqual(self.tool(self.site, "request-restore").stdout.strip(), "shutdown")
        self.assertTrue(os.path.exists(self.site.path("files/orvtrestore.000")))
        self.assertEqual(self.site.run().returncode, 1)
        self.assertFalse(os.path.exists(self.site.path("files/orvtrestore.000")))
        self.assertEqual(self.dump(self.site, "orvtmart"), before)


if __name__ == "__main__":
    unittest.main()
