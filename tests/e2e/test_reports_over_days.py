"""The report definitions of the sample restaurant over three business days, two of them closed and
archived, against sums made here from the stored records. A headless master (build/tools/sale_terminal)
sells a day of random sales with its clock two days back and the day is closed by the master's export
(build/tools/site_data day-close), which archives the day's tables into files/export and empties them;
then the next day likewise, then today. Each day's document lines are read from its table files
(site_data dump) before its close. The sales by product, by family and by employee over the three days
must equal the sums of those lines, and a report of the first day alone only that day's. With
ORVANTO_SHOTS set, the reports are copied there. ORVANTO_SEED picks the sales."""

import collections
import datetime
import os
import random
import re
import shutil
import subprocess
import tempfile
import unittest
from decimal import Decimal

from net_site import free_network
from program_site import FAKETIME_LIBRARY, faked_clock
from test_sales_registration_terminals import SITE_DATA, SaleTerminal, dump, make_site

SALES_PER_DAY = 12
WAITERS = (1, 2)
CASHIER = 1
TABLES = list(range(1, 25)) + list(range(31, 47))
ARTICLES = (10101, 10203, 10301, 10302, 10401, 10405, 20101, 20105, 20201, 20205, 20302, 20402, 10407, 20111)
AMOUNT = re.compile(r"-?\d{1,3}(?: \d{3})*\.\d\d")
# The columns of the sales reports: code, name, quantity (19-26) and amount (27-39).
ROW = re.compile(r"^ *(\d+) ")


def amount(text):
    found = AMOUNT.findall(text)
    return Decimal(found[-1].replace(" ", "")) if found else None


def report_rows(text):
    """{code: (quantity, amount)} of the report's rows, and the amount of its Total line."""
    rows, total = {}, None
    for line in text.splitlines():
        found = ROW.match(line)
        if found and amount(line[27:]) is not None:
            rows[int(found.group(1))] = (int(line[19:27]), amount(line[27:]))
        elif line.startswith("Total"):
            total = amount(line)
    return rows, total


@unittest.skipUnless(os.path.exists(FAKETIME_LIBRARY), "needs libfaketime (Debian package faketime)")
class ReportsOverDays(unittest.TestCase):
    def setUp(self):
        self.seed = int(os.environ.get("ORVANTO_SEED", random.randrange(1 << 30)))
        self.rng = random.Random(self.seed)
        self.net = free_network()
        self.folder = make_site()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.reports = tempfile.mkdtemp(prefix="orvanto_reports_")
        self.addCleanup(shutil.rmtree, self.reports, True)
        self.today = datetime.date.today()
        self.lines = []  # (day, product, employee, quantity, amount) of every sold line

    def set_business_day(self, day):
        with open(os.path.join(self.folder, "files", "data", "orvtdata.000"), "w", newline="") as f:
            f.write(day.strftime("%m/%d/%Y") + "\r\n")

    def clock_environment(self, days_back):
        saved = {k: os.environ.get(k) for k in ("LD_PRELOAD", "FAKETIME", "FAKETIME_DONT_FAKE_MONOTONIC", "ASAN_OPTIONS")}
        if days_back:
            os.environ.update(faked_clock(FAKETIME=f"-{days_back}d", FAKETIME_DONT_FAKE_MONOTONIC="1"))
        return saved

    @staticmethod
    def restore_environment(saved):
        for key, value in saved.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value

    def sell_a_day(self, days_back):
        """Sells a day on the business day days_back before today; closes it unless it is today."""
        day = self.today - datetime.timedelta(days=days_back)
        self.set_business_day(day)
        saved = self.clock_environment(days_back)
        try:
            master = SaleTerminal(1, self.net, self.folder)
        finally:
            self.restore_environment(saved)
        for waiter in WAITERS:
            self.assertEqual(master.ask(f"setup {waiter} {CASHIER}", "setup"), "setup done")
        for _ in range(SALES_PER_DAY):
            items = [f"{self.rng.choice(ARTICLES)}x{self.rng.randint(1, 3)}" for _ in range(self.rng.randint(1, 4))]
            master.send(f"sale {self.rng.choice(TABLES)} {self.rng.choice(WAITERS)} 1 {' '.join(items)}")
            master.wait_for("sold", 20, start=True)
        master.ask("settle", "settled")
        if days_back == 0:
            self.master = master
            self.addCleanup(master.stop)
        else:
            master.stop()
        self.read_lines(day)
        if days_back:
            saved = self.clock_environment(days_back)
            try:
                closed = subprocess.run([SITE_DATA, self.folder, "day-close"], capture_output=True, text=True,
                                        timeout=60)
            finally:
                self.restore_environment(saved)
            self.assertIn("exported", closed.stdout, closed.stderr)
            archive = os.path.join(self.folder, "files", "export", f"x{day.strftime('%y%m%d')}0.001")
            self.assertTrue(os.path.exists(archive), f"no archive {archive}")
            self.assertEqual(dump(self.folder, "fdocdetail"), [], "the close empties the day's lines")

    def read_lines(self, day):
        headers = {int(r[0]) for r in dump(self.folder, "fdocheader")}
        count = 0
        for r in dump(self.folder, "fdocdetail"):
            if int(r[0]) not in headers or int(r[2]) != 1:
                continue
            quantity = Decimal(r[7])
            self.lines.append((day, int(r[4]), int(r[13]), quantity, quantity * Decimal(r[8])))
            count += 1
        self.assertGreater(count, 0, f"no lines sold on {day}")

    def report(self, name, first, last):
        path = os.path.join(self.reports, f"{name}{first}{last}.txt")
        self.master.send(f"rtm {path} files\\reports\\{name}.rtm {first} {last} {WAITERS[0]}")
        self.assertEqual(self.master.wait_for("report", 60, start=True), f"reported {path}")
        with open(path, encoding="cp1252") as f:
            text = f.read()
        shots = os.environ.get("ORVANTO_SHOTS")
        if shots:
            shutil.copy(path, shots)
        return text

    def sums(self, key, days):
        out = collections.defaultdict(lambda: [Decimal(0), Decimal(0)])
        for line in self.lines:
            if line[0] in days:
                entry = out[key(line)]
                entry[0] += line[3]
                entry[1] += line[4]
        return {k: (int(q), a.quantize(Decimal("0.01"))) for k, (q, a) in out.items() if q}

    def assert_report(self, name, key, days, first, last):
        text = self.report(name, first, last)
        rows, total = report_rows(text)
        expected = self.sums(key, days)
        self.assertEqual(rows, expected, f"{name} over {first}..{last} (seed {self.seed}):\n{text}")
        self.assertEqual(total, sum(a for _, a in expected.values()), text)
        return text

    def test_reports_over_two_archived_days_and_today(self):
        for days_back in (2, 1, 0):
            self.sell_a_day(days_back)
        family_of = {int(r[0]): int(r[8]) for r in dump(self.folder, "orvtmart")}
        all_days = {self.today - datetime.timedelta(days=n) for n in range(3)}
        text = self.assert_report("sales_by_product", lambda l: l[1], all_days, -2, 0)
        first, last = (self.today - datetime.timedelta(days=2)), self.today
        self.assertIn(f"{first:%d/%m/%Y}-{last:%d/%m/%Y}", text, "the days line names the three days")
        self.assert_report("sales_by_family", lambda l: family_of[l[1]], all_days, -2, 0)
        self.assert_report("sales_by_employee", lambda l: l[2], all_days, -2, 0)
        self.assert_report("sales_by_product", lambda l: l[1], {first}, -2, -2)


if __name__ == "__main__":
    unittest.main()
