"""The PDF Printer on the real program: the kitchen's printer becomes a PDF printer that prints two
copies, and an order sent from a table gives two PDF files in files/reports (one job, one second,
one title), each of which qpdf accepts."""
import glob
import os
import re
import subprocess
import time
import unittest

import test_sales_screen as sales

PDF_PRINTER = """[01010002]
DEV_ID=0x0101000D
NAME=Kitchen PDF
POSTO=1
COPIAS=2
OUTPUT_MODE=2
OUTPUT_PATH=files/reports
OUTPUT_PREFIX=[DATE_TIME]
"""


class PdfPrinter(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        super().setUp()
        path = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(path, newline="") as f:
            text = f.read()
        text = re.sub(r"0106030002=0101010002\r?\n", "", text)
        text = re.sub(r"\[01010002\]\r?\n(?:[^\[].*\r?\n)*", PDF_PRINTER.replace("\n", "\r\n"), text)
        with open(path, "w", newline="") as f:
            f.write(text)

    def pdf_files(self):
        return sorted(glob.glob(os.path.join(self.site, "files", "reports", "*.pdf")))

    def test_two_copies_of_an_order_are_two_files_that_qpdf_accepts(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", [])])
        self.press(sales.REQUEST_BUTTON, "code 8, state 0")
        deadline = time.monotonic() + sales.TIMEOUT
        while len(self.pdf_files()) < 2 and time.monotonic() < deadline:
            time.sleep(0.1)
        files = self.pdf_files()
        self.assertEqual(len(files), 2, files)
        # The second copy, written in the same second under the same title, gets a counter.
        self.assertTrue(files[1].endswith("_2.pdf") or files[0].endswith("_2.pdf"), files)
        for pdf in files:
            checked = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True, timeout=60)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)


if __name__ == "__main__":
    unittest.main()
