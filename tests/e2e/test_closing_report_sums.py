"""The cash reports of a day of random sales, discounts and offers, against sums made here from the
stored records: a headless master (build/tools/sale_terminal) opens the till, clocks two waiters in and
sells through the real sales rules in three areas at three tax rates; it then writes the daily report
(with and without the detailed discounts), the cashier, shift and session reports as text. Once it has
ended, the day's documents, lines and payments are read from its table files (site_data dump), and
every total the reports print is summed again here: per family, per area, per tax rate, per hour and
per payment method. With ORVANTO_SHOTS set, the reports are copied there. ORVANTO_SEED picks the day."""

import collections
import os
import random
import re
import shutil
import subprocess
import tempfile
import unittest
from decimal import ROUND_HALF_UP, Decimal

from net_site import free_network, own_network_namespace
from test_sales_registration_terminals import SITE_DATA, SaleTerminal, dump, make_site

SALES = 40
WAITERS = (1, 2)
CASHIER = 1
SHIFT = 1
METHODS = (1, 2)
CASH = 1
# Tables of the three areas: the dining room, the terrace (price level 2) and the bar counter.
TABLES = list(range(1, 25)) + list(range(31, 47)) + list(range(90, 100))
# Beers, coffee, wine and food at 10%, the olive oil at 21% and the bread at 4%.
ARTICLES = (10101, 10203, 10301, 10302, 10401, 10405, 20101, 20105, 20201, 20205, 20302, 20402, 10407, 20111)

CENT = Decimal("0.01")
ZERO = Decimal("0.000001")


def cents(x):
    return x.quantize(CENT, rounding=ROUND_HALF_UP)


# An amount as printed: thousands set apart by a blank.
AMOUNT = r"-?\d{1,3}(?: \d{3})*\.\d\d"


def amounts(line):
    """The amounts of a printed line; double-width text is spaced out, so its blanks are dropped first."""
    if " . " in line:
        return [Decimal(x) for x in re.findall(r"-?\d+\.\d\d", line.replace(" ", ""))]
    return [Decimal(x.replace(" ", "")) for x in re.findall(AMOUNT + r"(?!\d)", line)]


def money(line):
    return amounts(line)[-1]


class Line:
    """A stored document line (fdocdetail) with the values the reports take of it."""

    def __init__(self, row):
        self.process = int(row[0])
        self.operation = int(row[2])
        self.product = int(row[4])
        qnt, price, discount, offer = (Decimal(row[i]) for i in (7, 8, 9, 10))
        self.rate = Decimal(row[11])
        self.employee = int(row[13])
        self.gross = cents(qnt * price)
        self.discount = cents(qnt * discount) + cents(qnt * offer)
        self.offer = cents(qnt * offer)
        self.net = self.gross - self.discount

    def given_away(self):
        """The value of a line given away whole, nothing for the others."""
        if abs(self.net) > ZERO or abs(self.discount) <= ZERO:
            return Decimal(0)
        return self.offer if self.offer != 0 else self.discount

    def discounted(self):
        """The discount of a line that keeps a value."""
        return self.discount if abs(self.net) > ZERO and abs(self.discount) > ZERO else Decimal(0)


def sections(text, titles):
    """The report cut at each title's first line after the previous one: {title: text up to the next}."""
    out = {}
    rest = text
    for title, following in zip(titles, titles[1:] + [None]):
        start = rest.index(title)
        end = rest.index(following, start) if following else len(rest)
        out[title] = rest[start:end]
        rest = rest[end:]
    return out


def till_balance(folder, till=CASHIER):
    """What the till movements debited to the till less what they credited to it."""
    balance = Decimal(0)
    for row in dump(folder, "cashier"):
        value = Decimal(row[10])
        if row[5] == "0" and row[6] == str(till):
            balance += value
        if row[7] == "0" and row[8] == str(till):
            balance -= value
    return balance


def family_lines(text):
    """The printed family lines {(depth, name): value}: a quantity, the name and the amount."""
    out = {}
    for line in text.splitlines():
        found = re.match(r"^( *)-?[\d.]+ (.+?)\s+\S*\s*(" + AMOUNT + ")$", line)
        if found:
            out[(len(found.group(1)), found.group(2).strip())] = money(found.group(3))
    return out


class ReportSums(unittest.TestCase):
    def setUp(self):
        self.cancelled = []
        self.seed = int(os.environ.get("ORVANTO_SEED", random.randrange(1 << 30)))
        self.net = free_network()
        self.folder = make_site()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.reports = tempfile.mkdtemp(prefix="orvanto_reports_")
        self.addCleanup(shutil.rmtree, self.reports, True)
        self.master = SaleTerminal(1, self.net, self.folder)
        self.addCleanup(self.master.stop)

    def sell_a_day(self, credits=0, cancels=0):
        rng = random.Random(self.seed)
        self.master.send(f"open {CASHIER} {WAITERS[0]}")
        self.assertEqual(self.master.wait_for("open", 20, start=True), "opened")
        for waiter in WAITERS:
            self.master.send(f"clockin {waiter} {CASHIER}")
            self.assertEqual(self.master.wait_for("clock", 20, start=True), "clocked in")
        for _ in range(SALES):
            items = []
            for position in range(rng.randint(1, 5)):
                word = f"{rng.choice(ARTICLES)}x{rng.randint(1, 3)}"
                roll = rng.random()
                # The first item keeps a value, so that no document is worth nothing.
                if position > 0 and roll < 0.2:
                    word += "/o"
                elif roll < 0.4:
                    word += f"/d{rng.choice((5, 10, 15, 50))}"
                items.append(word)
            line = f"sale {rng.choice(TABLES)} {rng.choice(WAITERS)} {rng.choice(METHODS)} {' '.join(items)}"
            self.master.send(line)
            # A refusal shows among the lines seen when "sold" does not come.
            self.master.wait_for("sold", 20, start=True)
        self.master.ask("settle", "settled")
        # Some documents are credited in whole: their credit notes are documents of the day too.
        self.master.send("documents")
        count = int(self.master.wait_for("documents", 20, start=True).split()[1])
        credited = [self.process_of(n) for n in rng.sample(range(1, count + 1), min(credits, count))]
        for process in credited:
            self.master.send(f"credit {process} {WAITERS[0]}")
            self.assertRegex(self.master.wait_for("credit", 20, start=True), r"^credited ")
        self.master.ask("settle", "settled")
        if not cancels:
            return
        # Some sales are cancelled from the registers, some lines with waste, and one credit note: each
        # cancellation takes its payments back out of the till, which is then as before that document.
        headers = {int(r[0]): r for r in dump(self.folder, "fdocheader")}
        sales = [p for p, h in headers.items() if p not in credited and Decimal(h[12]) > 0]
        notes = [p for p, h in headers.items() if Decimal(h[12]) < 0]
        self.cancelled = rng.sample(sales, min(cancels, len(sales))) + notes[:1]
        paid = collections.defaultdict(Decimal)
        for r in dump(self.folder, "fdocfooter"):
            paid[int(r[0])] += Decimal(r[3])
        for process in self.cancelled:
            before = till_balance(self.folder)
            waste = [r[1] for r in dump(self.folder, "fdocdetail") if int(r[0]) == process and rng.random() < 0.5]
            self.master.send(f"cancel {process} {WAITERS[0]} {' '.join(waste)}")
            self.assertEqual(self.master.wait_for("cancel", 20, start=True), f"cancelled {process}")
            self.master.ask("settle", "settled")
            self.assertEqual(till_balance(self.folder), before - paid[process],
                             f"till after cancelling {process} (seed {self.seed})")
            # Every sold line is cancelled, those chosen with waste.
            marks = {r[1]: r[2] for r in dump(self.folder, "fdocdetail") if int(r[0]) == process}
            self.assertEqual(marks, {seq: "3" if seq in waste else "2" for seq in marks},
                             f"lines of {process} (seed {self.seed})")
        # A cancelled document cannot be cancelled again.
        self.master.send(f"cancel {self.cancelled[0]} {WAITERS[0]}")
        self.assertEqual(self.master.wait_for("cancel", 20, start=True), f"cancel-refused {self.cancelled[0]}")

    def report(self, name, *words):
        path = os.path.join(self.reports, name + ".txt")
        self.master.send(f"report {path} {' '.join(words)}")
        self.assertEqual(self.master.wait_for("report", 20, start=True), f"reported {path}")
        with open(path, encoding="cp1252") as f:
            text = f.read()
        shots = os.environ.get("ORVANTO_SHOTS")
        if shots:
            shutil.copy(path, shots)
        return text

    def read_books(self):
        self.master.stop()
        self.headers = {int(r[0]): r for r in dump(self.folder, "fdocheader")}
        stored = [Line(r) for r in dump(self.folder, "fdocdetail")]
        self.lines = [l for l in stored if l.operation == 1 and l.process in self.headers]
        self.cancelled_lines = [l for l in stored if l.operation in (2, 3)]
        self.payments = [(int(r[0]), int(r[4]), Decimal(r[3])) for r in dump(self.folder, "fdocfooter")]
        self.method_names = {int(r[0]): r[1] for r in dump(self.folder, "paymentmethod")}
        self.area_names = {int(r[0]): r[1] for r in dump(self.folder, "orvttloc")}
        family_names = {int(r[0]): r[2] for r in dump(self.folder, "orvtmfam")}
        self.family_of = {}
        for r in dump(self.folder, "orvtmart"):
            family = int(r[8])
            self.family_of[int(r[0])] = ((family // 100 * 100, family_names[family // 100 * 100]),
                                         (family, family_names[family]))

    def family_sums(self, lines, value):
        """{(depth, name): sum} of the group families (depth 0) and families (depth 1)."""
        out = collections.defaultdict(Decimal)
        for line in lines:
            amount = value(line)
            group, family = self.family_of[line.product]
            out[(0, group[1])] += amount
            out[(1, family[1])] += amount
        return {key: amount for key, amount in out.items() if amount != 0}

    def assert_families(self, printed, expected, what):
        printed = {key: amount for key, amount in family_lines(printed).items() if key[0] <= 1 and amount != 0}
        self.assertEqual(printed, expected, f"{what} (seed {self.seed})")

    def assert_tax_table(self, text, from_discounts):
        rates = collections.defaultdict(lambda: [Decimal(0), Decimal(0)])
        for line in self.lines:
            value = line.given_away() if from_discounts else line.net
            if abs(value) <= ZERO:
                continue
            rates[line.rate][0] += value
            rates[line.rate][1] += cents(value - value / (1 + line.rate / 100))
        printed = {}
        for line in text.splitlines():
            if re.match(r"^\s*\d+\.\d\d ", line) and len(amounts(line)) == 4:
                rate, *figures = amounts(line)
                printed[rate] = tuple(figures)
        expected = {rate: (total - cents(vat), cents(vat), total) for rate, (total, vat) in rates.items()}
        self.assertEqual(printed, expected, f"tax table (seed {self.seed})")
        return sum(total for total, _ in rates.values())

    def amount_after(self, text, caption):
        line = next(l for l in text.splitlines() if caption in l.replace(" ", "") or caption in l)
        return money(line)

    def process_of(self, number):
        """The process of the day's document with that position (1 = first)."""
        rows = sorted(int(r[0]) for r in dump(self.folder, "fdocheader"))
        return rows[number - 1]

    def test_reports_equal_the_sums_of_the_stored_day(self):
        self.check_reports(credits=0)

    def test_reports_equal_the_sums_of_a_day_with_credit_notes(self):
        self.check_reports(credits=3)

    def test_reports_equal_the_sums_of_a_day_with_cancellations_and_credit_notes(self):
        self.check_reports(credits=3, cancels=4)

    def check_reports(self, credits, cancels=0):
        self.sell_a_day(credits, cancels)
        daily = self.report("daily", "daily", "2", "1", "0", "0", "1")
        detailed = self.report("daily_detailed", "daily", "2", "1", "1", "0", "0")
        cashier = self.report("cashier", "cashier", str(SHIFT), str(CASHIER))
        shift = self.report("shift", "shift", str(SHIFT))
        sessions = {w: self.report(f"session_{w}", "session", str(w), "1") for w in WAITERS}
        self.read_books()
        self.assertEqual(sum(1 for h in self.headers.values() if Decimal(h[12]) < 0), credits, "credit notes")

        # Net sales per family, per area and in all; the tax table and its totals.
        net = sum(l.net for l in self.lines)
        part = sections(daily, ["NET TOTALS", "RESULTS BY AREA", "TAX TABLE", "SALES PER HOUR"])
        self.assert_families(part["NET TOTALS"], self.family_sums(self.lines, lambda l: l.net), "net per family")
        areas = collections.defaultdict(Decimal)
        for line in self.lines:
            areas[self.area_names[int(self.headers[line.process][5])]] += line.net
        printed_areas = {m.group(1): money(m.group(2)) for m in
                         re.finditer(r"^([A-Z][a-z][^\d\n]*?)\s+\S*\s*(" + AMOUNT + ")$", part["RESULTS BY AREA"], re.M)}
        self.assertEqual(printed_areas, dict(areas), f"areas (seed {self.seed})")
        self.assertEqual(self.amount_after(part["RESULTS BY AREA"], "TOTAL NET TOTALS"), net)
        self.assertEqual(self.assert_tax_table(part["TAX TABLE"], False), net)
        tax = part["TAX TABLE"]
        self.assertEqual(self.amount_after(tax, "Total without discounts"), sum(l.gross for l in self.lines))
        self.assertEqual(self.amount_after(tax, "Discounts"), sum(l.discounted() for l in self.lines))
        self.assertEqual(self.amount_after(tax, "Offers"), sum(l.given_away() for l in self.lines))
        self.assertEqual(self.amount_after(tax, "Grand Total"), net)

        # The sales per hour: the documents' totals by the hour they closed.
        hours = collections.defaultdict(Decimal)
        for header in self.headers.values():
            if header[19] == "0":
                hours[int(header[8][:2])] += Decimal(header[12])
        printed_hours = {int(m.group(1)): money(m.group(2)) for m in
                         re.finditer(r"^(\d\d)\s+\S*\s*(" + AMOUNT + ") #*$", part["SALES PER HOUR"], re.M)}
        self.assertEqual({h: v for h, v in printed_hours.items() if v != 0}, dict(hours))
        self.assertEqual(sum(hours.values()), net)

        # The discounts and offers, with the tax table of what was given away.
        part = sections(detailed, ["NET TOTALS", "TAX TABLE", "DISCOUNT TOTALS", "TOTAL DISCOUNT TOTALS",
                                   "OFFER TOTALS", "TOTAL OFFER TOTALS", "VAT MAP FROM DISCOUNTS"])
        self.assertNotIn("Total without discounts", part["TAX TABLE"])
        self.assert_families(part["DISCOUNT TOTALS"], self.family_sums(self.lines, Line.discounted),
                             "discounts per family")
        self.assertEqual(money(part["TOTAL DISCOUNT TOTALS"].splitlines()[0]),
                         sum(l.discounted() for l in self.lines))
        self.assert_families(part["OFFER TOTALS"], self.family_sums(self.lines, Line.given_away),
                             "offers per family")
        self.assertEqual(money(part["TOTAL OFFER TOTALS"].splitlines()[0]), sum(l.given_away() for l in self.lines))
        self.assertEqual(self.assert_tax_table(part["VAT MAP FROM DISCOUNTS"], True),
                         sum(l.given_away() for l in self.lines))

        # The till: every payment of the day is a receipt of the cashier's only shift; a cancellation
        # takes its document's payments back out, in cash, as an outgoing.
        cancelled = {p for p, h in self.headers.items() if h[19] != "0"}
        self.assertEqual(len(cancelled), len(self.cancelled), f"cancelled documents (seed {self.seed})")
        receipts = sum(value for _, _, value in self.payments)
        taken_back = sum(value for process, _, value in self.payments if process in cancelled)
        by_method = collections.defaultdict(Decimal)
        for process, method, value in self.payments:
            by_method[self.method_names[method]] += value
            if process in cancelled:
                by_method[self.method_names[CASH]] -= value
        for name, text in (("cashier", cashier), ("shift", shift)):
            till = text[text.index("O N   T I L L"):]
            self.assertEqual(money(till.splitlines()[0]), receipts - taken_back, name)
            self.assertEqual(self.amount_after(text, "RECEIPTS"), receipts, name)
            if cancelled:
                self.assertEqual(self.amount_after(text, "CANCELATIONS"), taken_back, name)
            else:
                self.assertNotIn("CANCELATIONS", text, name)
            for method, amount in by_method.items():
                line = next(l for l in till.splitlines() if l.strip().startswith(method))
                self.assertEqual(money(line), amount, f"{name}: {method}")
        self.assertEqual(sum(by_method.values()), net)
        self.assertEqual(till_balance(self.folder), net, f"till balance (seed {self.seed})")

        # Each waiter's session: what he closed and kept, by method, what he cancelled, and what he
        # sold, per family.
        for waiter, text in sessions.items():
            closed = {p for p, h in self.headers.items() if int(h[9]) == waiter and p not in cancelled}
            methods = collections.defaultdict(Decimal)
            for process, method, value in self.payments:
                if process in closed:
                    methods[self.method_names[method]] += value
            invoiced = text[text.index("I N V O I C E D"):text.index("NET TOTALS")]
            self.assertEqual(money(invoiced.splitlines()[0]), sum(methods.values()), f"waiter {waiter}")
            for method, amount in methods.items():
                line = next(l for l in invoiced.splitlines() if l.strip().startswith(method))
                self.assertEqual(money(line), amount, f"waiter {waiter}: {method}")
            # The lines he cancelled, by their value, when it comes to more than nothing.
            value = sum(l.net for l in self.cancelled_lines if l.employee == waiter)
            if value > 0:
                self.assertEqual(self.amount_after(invoiced, "Cancelations"), value,
                                 f"waiter {waiter} (seed {self.seed})")
            else:
                self.assertNotIn("Cancelations", invoiced, f"waiter {waiter} (seed {self.seed})")
            own = [l for l in self.lines if l.employee == waiter]
            self.assert_families(text[text.index("NET TOTALS"):], self.family_sums(own, lambda l: l.net),
                                 f"waiter {waiter} per family")


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
