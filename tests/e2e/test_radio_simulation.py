"""The radio simulation of the real program rings up a day: "simulate.ini" orders at random on ten
tables as hand-held 1 and employee 1, and bills them, through the same table commands that serve a
real hand-held, for twenty seconds. The day's report, written afterwards by a headless terminal of
the site, equals the sums of the documents the simulation left: the net total, the tax table and the
sales per hour."""

import collections
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from decimal import Decimal

from http_site import HttpSite
from program_site import BUILD
from test_api_request_server import MAKE_SITE, dump, sale_terminal
from test_closing_report_sums import AMOUNT, ZERO, Line, amounts, cents, money, sections
from test_radio_table_state import BEER, BURGER, COLA, source_with_radio_codes

WAITER, CASHIER = 1, 1
SCRIPT = f"""0      ; start at once
20     ; for twenty seconds
[1]
P      ; orders
1:10
{COLA},{BEER},{BURGER}
30
20
C      ; bills
1:10
1
8
20
"""


class RadioSimulationDay(unittest.TestCase):
    def setUp(self):
        self.source = tempfile.mkdtemp(prefix="orvanto_radio_source_")
        shutil.rmtree(self.source)
        self.addCleanup(shutil.rmtree, self.source, True)
        source_with_radio_codes(self.source)
        self.site = HttpSite(settings="SIMULATE=1\n", make_site_options=["--file-printers"])
        self.addCleanup(self.site.stop)
        subprocess.run([MAKE_SITE, self.site.folder, self.source], check=True, capture_output=True,
                       env=dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD)))
        # The first start imports the packets (no script yet, so nothing is simulated).
        self.site.start(ready="Orvanto integrated HTTP server started")
        self.site.program.kill()
        self.site.program.wait(timeout=10)
        terminal = sale_terminal(self.site.folder, "1", "0")
        terminal.send(f"setup {WAITER} {CASHIER}")
        terminal.wait_for("setup done")
        terminal.stop()
        with open(self.site.path("simulate.ini"), "w") as f:
            f.write(SCRIPT)
        with open(self.site.path("log.ini"), "w") as f:
            f.write("ClassFLOW=1\nClassHTTP=1\nClassRADIO=1\n[1]\nFileName=orvanto.log\n")
        self.reports = tempfile.mkdtemp(prefix="orvanto_reports_")
        self.addCleanup(shutil.rmtree, self.reports, True)

    def test_the_days_report_equals_the_sums_of_its_documents(self):
        self.site.start(ready="Orvanto integrated HTTP server started")
        self.site.wait_for_log("simulation over after", timeout=60)
        requests = int(re.search(r"simulation over after (\d+) requests", self.site.log_text()).group(1))
        self.site.program.kill()
        self.site.program.wait(timeout=10)

        terminal = sale_terminal(self.site.folder, "1", "0")
        self.addCleanup(terminal.stop)
        path = os.path.join(self.reports, "daily.txt")
        terminal.send(f"report {path} daily 2 1 0 0 1")
        self.assertEqual(terminal.wait_for("report", 20, start=True), f"reported {path}")
        with open(path, encoding="cp1252") as f:
            daily = f.read()
        shots = os.environ.get("ORVANTO_SHOTS")
        if shots:
            shutil.copy(path, os.path.join(shots, "radio_simulation_daily.txt"))
        terminal.stop()

        headers = {int(r[0]): r for r in dump(self.site.folder, "fdocheader")}
        lines = [l for l in (Line(r) for r in dump(self.site.folder, "fdocdetail"))
                 if l.operation == 1 and l.process in headers]
        self.assertGreater(len(headers), 3, f"{requests} requests left too few documents")
        # Every document is the simulated hand-held's: employee 1, the beer, cola and burger only.
        self.assertEqual({l.employee for l in lines}, {WAITER})
        self.assertLessEqual({l.product for l in lines}, {BEER, COLA, BURGER, 10302})

        net = sum(l.net for l in lines)
        part = sections(daily, ["NET TOTALS", "RESULTS BY AREA", "TAX TABLE", "SALES PER HOUR"])
        line = next(l for l in part["RESULTS BY AREA"].splitlines() 
                    if "TOTAL NET TOTALS" in l or "TOTAL NET TOTALS" in l.replace(" ", ""))
        self.assertEqual(money(line), net)
        rates = collections.defaultdict(lambda: [Decimal(0), Decimal(0)])
        for l in lines:
            if abs(l.net) > ZERO:
                rates[l.rate][0] += l.net
                rates[l.rate][1] += cents(l.net - l.net / (1 + l.rate / 100))
        printed = {}
        for row in part["TAX TABLE"].splitlines():
            if re.match(r"^\s*\d+\.\d\d ", row) and len(amounts(row)) == 4:
                rate, *figures = amounts(row)
                printed[rate] = tuple(figures)
        self.assertEqual(printed, {rate: (total - cents(vat), cents(vat), total) for rate, (total, vat) in rates.items()})
        hours = collections.defaultdict(Decimal)
        for header in headers.values():
            hours[int(header[8][:2])] += Decimal(header[12])
        printed_hours = {int(m.group(1)): money(m.group(2)) for m in
                         re.finditer(r"^(\d\d)\s+\S*\s*(" + AMOUNT + ") #*$", part["SALES PER HOUR"], re.M)}
        self.assertEqual({h: v for h, v in printed_hours.items() if v != 0}, dict(hours))
        self.assertEqual(sum(hours.values()), net)


if __name__ == "__main__":
    unittest.main()
