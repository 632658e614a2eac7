"""The month close under the French rules through the real program on the sample restaurant, under
Xvfb and xdotool. A tool stores the day closures of the three days before the past month and of its
first three days as the day close stores them; openssl accepts the signature of each, chained to the
record before it. One stored figure is then changed in the file: openssl refuses that record, and at
the next start the master offers the close of the past month, which, confirmed and given an
employee, prints the month's tax period report onto the system printer with that record, and only
that one, marked "(x)". The close is recorded, and the year close is refused. With ORVANTO_SHOTS set,
the screens are saved there."""
import datetime
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import test_sales_screen as sales
from program_site import BUILD
from signature_chain import openssl_accepts

TOOL = os.path.join(os.path.abspath(BUILD), "tools", "day_closures")
CASHIER_TOOL = (690, 310)
FIRST_EMPLOYEE = (114, 89)
THIRD_EMPLOYEE = (434, 89)
MONTH_BUTTON = (324, 244)
PERIOD_BUTTON = (430, 264)
YEAR_BUTTON = (324, 304)
YEAR_OK = (270, 329)

# dayclosures in file order: (name, width).
CLOSURE_FIELDS = [("date", 10), ("tax", 6), ("tax_value", 10), ("base", 10), ("rec_timestamp", 10),
                  ("hash", 200)]


def read_closures(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    records = []
    for line in lines:
        if not line:
            continue
        record, at = {}, 0
        for name, width in CLOSURE_FIELDS:
            record[name] = line[at:at + width].decode("ascii").strip()
            at += width
        records.append(record)
    return records


def signed_text(record, previous):
    """The text a day closure's signature covers: its date (month first), rate, VAT, base and time,
    and the signature of the record written before it."""
    return "%s;%.2f;%.2f;%.2f;%d;%s" % (record["date"], float(record["tax"]), float(record["tax_value"]),
                                       float(record["base"]), int(record["rec_timestamp"]), previous)


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS + ("openssl",)),
                     "Xvfb, xdotool, xwd and openssl are needed")
class PeriodCloses(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def prepare_french_site(self):
        settings = os.path.join(self.site, "orvanto.ini")
        with open(settings, newline="") as f:
            text = f.read()
        self.public_key = os.path.join(self.site, "sign.pub")
        # The sample restaurant is Spanish; this one works under the French rules.
        text = re.sub(r"(?m)^Country=.*$", "Country=FR", text)
        self.assertIn("Country=FR", text)
        with open(settings, "w", newline="") as f:
            f.write("DocSignKeyFile=%s/sign.key\r\nDocSignPublicKeyFile=%s\r\n%s" % (self.site, self.public_key, text))
        # The reports of terminal 1 go to its receipt printer.
        with open(os.path.join(self.site, "config", "orvtsc01.000"), "a", newline="") as f:
            f.write("%6d%-6s%-20s%2d\r\n" % (1, "IMPSIS", "", 1))

    def seed(self, first, days):
        result = subprocess.run([TOOL, self.site, "write", first.isoformat(), str(days)], capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def accepted(self, records):
        """For each record, whether openssl accepts its signature chained to the record before it."""
        verdicts, previous = [], ""
        for record in records:
            verdicts.append(openssl_accepts(self.parent, self.public_key, signed_text(record, previous),
                                            record["hash"]))
            previous = record["hash"]
        return verdicts

    def test_month_close_prints_the_report_marking_the_changed_record(self):
        self.prepare_french_site()
        today = datetime.date.today()
        month = (today.replace(day=1) - datetime.timedelta(days=1)).replace(day=1)
        self.seed(month - datetime.timedelta(days=3), 6)
        path = os.path.join(self.site, "files", "data", "dayclosures.000")
        records = read_closures(path)
        self.assertEqual(len(records), 12)
        self.assertEqual(self.accepted(records), [True] * 12)

        # The 10% base of the past month's second day grows by one cent.
        second = (month + datetime.timedelta(days=1)).strftime("%m/%d/%Y")
        changed = next(i for i, r in enumerate(records) if r["date"] == second and float(r["tax"]) == 10)
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")
        old_base = records[changed]["base"]
        new_base = "%.2f" % (float(old_base) + 0.01)
        start = 10 + 6 + 10
        lines[changed] = lines[changed][:start] + new_base.rjust(10).encode() + lines[changed][start + 10:]
        with open(path, "wb") as f:
            f.write(b"\r\n".join(lines))
        verdicts = self.accepted(read_closures(path))
        self.assertEqual(verdicts, [i != changed for i in range(12)])

        self.start()
        self.wait_for('window show "Confirmation"')
        self.screenshot("close_month")
        self.key("Return", 'window show "Employees"')
        self.screenshot("close_month_employee")
        self.press(FIRST_EMPLOYEE, 'window close "Employees"')
        text = self.printed("receipt.prn", 0, [r"Period Report", r"Invalid signature in record\n"])
        if self.shots:
            with open(os.path.join(self.shots, "month_report.txt"), "w") as f:
                f.write(text)
        self.assertIn("%s-%s" % (month.strftime("01/%m/%Y"),
                                 (today.replace(day=1) - datetime.timedelta(days=1)).strftime("%d/%m/%Y")), text)
        marked = [line for line in text.splitlines() if "(x)" in line and "Invalid signature" not in line]
        self.assertEqual(len(marked), 1, text)
        self.assertRegex(marked[0], r"^10\.00\(x\)\s+\S*\s*%s\s" % re.escape(new_base))
        # The days before the month are outside it, but the first of the month chains to them.
        self.assertNotIn((month - datetime.timedelta(days=1)).strftime("%d/%m/%Y") + "\n", text)

        # The year close is asked next; refused, it is asked again at the next start.
        self.wait_for('window show "Confirmation"')
        self.screenshot("close_year")
        self.key("Escape", 'window close "Confirmation"')
        self.wait_for("home screen")
        with open(os.path.join(self.site, "config", "orvtsc01.000"), encoding="latin-1") as f:
            parameters = f.read()
        first_day = 25202 + (month - datetime.date(1970, 1, 1)).days
        self.assertRegex(parameters, r"\s0LSTCLM%d\s" % first_day)
        self.assertNotIn("LSTCLY", parameters)

        # The cashier menu reprints the year, its first day preset to 1 January of the business year,
        # with the month of the changed record marked.
        self.press(CASHIER_TOOL, 'window show "Employees"')
        self.press(FIRST_EMPLOYEE, 'window show "Cashier operations"')
        self.screenshot("cashier_menu")
        self.press(PERIOD_BUTTON, 'window show "Print Period"')
        self.press(YEAR_BUTTON, 'window show "Print Year"')
        self.screenshot("print_year")
        start = self.size("receipt.prn")
        if month.year != today.year:
            return
        self.press(YEAR_OK, 'window close "Print Year"')
        text = self.printed("receipt.prn", start, [r"Invalid signatures in the month\n"])
        self.assertIn("01/01/%d-31/12/%d" % (today.year, today.year), text)
        self.assertIn("(x)%s %d" % (month.strftime("%B"), month.year), text)
        self.assertEqual(text.count("(x)"), 2, text)

    def test_the_period_prints_need_their_rights(self):
        # Carmen's level (1) may neither close nor print a month or a year.
        self.prepare_french_site()
        source = os.path.join(tempfile.mkdtemp(dir=self.parent), "demo")
        shutil.copytree(os.path.join(sales.ROOT, "demo"), source)
        with open(os.path.join(source, "access.table"), "a") as f:
            f.write("1 | 535 | 0\n1 | 536 | 0\n")
        for pending in glob.glob(os.path.join(self.site, "files", "import", "*")):
            os.remove(pending)
        made = subprocess.run([sys.executable, sales.MAKE_SITE, self.site, source], capture_output=True, text=True,
                              timeout=60, env=dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD)))
        self.assertEqual(made.returncode, 0, made.stderr)

        self.start()
        for _ in ("month", "year"):
            self.wait_for('window show "Confirmation"')
            self.key("Escape", 'window close "Confirmation"')
        self.wait_for("home screen")
        self.press(CASHIER_TOOL, 'window show "Employees"')
        self.press(THIRD_EMPLOYEE, 'window show "Cashier operations"')
        self.press(PERIOD_BUTTON, 'window show "Print Period"')
        for button in (MONTH_BUTTON, YEAR_BUTTON):
            self.press(button, 'window show "Warning"')
            self.screenshot("period_no_access")
            self.key("Return", 'window close "Warning"')
        self.assertNotIn("Print Month", "\n".join(self.seen))
        self.assertNotIn("Print Year", "\n".join(self.seen))

    def key(self, name, then):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=30)
        return self.wait_for(then)


if __name__ == "__main__":
    unittest.main()
