"""A closed sale credited from client terminals of a master, all real processes on loopback: the credit
note is stored negated with its own numbering and a till movement that gives the money back, a second
credit offers only what is left, also when two terminals try at once, and a closed document takes another
payment method with its payment record and till movement. The stored records are read from the master's
files by site_data once the master has ended."""

import collections
import os
import shutil
import tempfile
import unittest
from decimal import Decimal

from net_site import free_network, own_network_namespace
from test_closing_report_sums import money
from test_sales_registration_terminals import SaleTerminal, dump, make_site

TABLE = 5
WAITER = 1
CASH = 1
CARD = 2
BEER = 10301

HEADER = {"process": 0, "doc_type": 10, "doc_number": 11, "total": 12}
DETAIL = {"process": 0, "product": 4, "qnt": 7}
FOOTER = {"process": 0, "value": 3, "method": 4}
MOVEMENT = {"doc_type": 0, "doc_number": 1, "method": 9, "value": 10}
REFUNDED = {"process": 0, "seq": 1, "qnt": 2, "credit_note": 3}
CREDIT_NOTE = 17


class CreditFromTerminals(unittest.TestCase):
    def setUp(self):
        self.net = free_network()
        self.folder = make_site()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.master = SaleTerminal(1, self.net, self.folder)
        self.addCleanup(self.master.stop)
        self.master.ask(f"setup {WAITER} 1", "setup done")
        self.documents = 0
        self.clients = [self.start_client(2), self.start_client(3)]

    def start_client(self, terminal):
        folder = make_site()
        self.addCleanup(shutil.rmtree, folder, True)
        client = SaleTerminal(terminal, self.net, folder, "127.0.0.1", "ORVNET=1")
        self.addCleanup(client.stop)
        self.master.wait_for(f"connected {terminal}")
        return client

    def registered(self, count=1):
        """Waits until the master has count more documents on its files (it may tell several at once)."""
        self.documents += count
        while int(self.master.wait_for("documents ", 30, start=True).split()[1]) < self.documents:
            pass

    def sell_beers(self, count):
        answer = self.clients[0].ask(f"sale {TABLE} {WAITER} {CASH} {BEER}x{count}", "sold ")
        self.registered()
        return int(answer.split()[1])

    def books(self):
        for client in self.clients:
            client.stop()
        self.master.stop()
        return {name: dump(self.folder, name) for name in ("fdocheader", "fdocdetail", "fdocfooter", "cashier",
                                                          "refundedquantity")}

    def assert_credited_once(self, books, original, credited):
        """Every credited beer once: the credit notes and what they recorded add up to credited."""
        headers = {int(row[HEADER["process"]]): row for row in books["fdocheader"]}
        notes = [row for process, row in headers.items() if process != original]
        for note in notes:
            self.assertEqual(int(note[HEADER["doc_type"]]), CREDIT_NOTE, note)
        self.assertEqual(sorted(int(note[HEADER["doc_number"]]) for note in notes), list(range(1, len(notes) + 1)),
                         "credit notes are numbered on their own, without a gap")
        note_processes = {int(note[HEADER["process"]]) for note in notes}
        beers = sum(float(row[DETAIL["qnt"]]) for row in books["fdocdetail"]
                    if int(row[DETAIL["process"]]) in note_processes)
        self.assertAlmostEqual(beers, -credited, places=3, msg="credit notes carry negated quantities")
        refunded = sum(float(row[REFUNDED["qnt"]]) for row in books["refundedquantity"]
                       if int(row[REFUNDED["process"]]) == original)
        self.assertAlmostEqual(refunded, credited, places=3)
        self.assertEqual({int(row[REFUNDED["credit_note"]]) for row in books["refundedquantity"]}, note_processes)
        totals = sum(float(note[HEADER["total"]]) for note in notes)
        number_of = {int(note[HEADER["doc_number"]]) for note in notes}
        moved = sum(float(row[MOVEMENT["value"]]) for row in books["cashier"]
                    if int(row[MOVEMENT["doc_number"]]) in note_processes | number_of
                    and int(row[MOVEMENT["doc_type"]]) % 100 == 21)
        self.assertLess(totals, 0)
        self.assertAlmostEqual(moved, totals, places=2, msg="the till gives back what the credit notes total")

    def test_a_second_credit_offers_only_what_is_left(self):
        original = self.sell_beers(3)
        first, second = self.clients
        first.ask(f"credit {original} {WAITER} {BEER}x2 hold", f"crediting {original}")
        self.assertEqual(second.ask(f"credit {original} {WAITER} {BEER}x3", f" {original}").split()[0],
                         "credit-in-use", "the original is being credited on the other terminal")
        first.ask("go", f"credited {original}")
        self.registered()
        self.assertEqual(second.ask(f"left {original}", f"left {original}").split()[2], f"{BEER}*1.000")
        # Three asked, one left: only that one is credited.
        second.ask(f"credit {original} {WAITER} {BEER}x3", f"credited {original}")
        self.registered()
        self.assertEqual(first.ask(f"left {original}", f"left {original}").split()[2], "-")
        first.ask(f"credit {original} {WAITER}", f"credit-nothing {original}")
        self.assert_credited_once(self.books(), original, 3)

    def test_two_terminals_crediting_at_once_credit_each_beer_once(self):
        rounds = 4
        originals = [self.sell_beers(2) for _ in range(rounds)]
        answers = collections.Counter()
        for original in originals:
            for client in self.clients:
                client.send(f"credit {original} {WAITER}")
            for client in self.clients:
                answers[client.wait_for(f" {original}").split()[0]] += 1
        self.assertEqual(answers["credited"], rounds, answers)
        self.assertEqual(answers["credited"] + answers["credit-in-use"] + answers["credit-nothing"], 2 * rounds)
        self.registered(rounds)
        books = self.books()
        for original in originals:
            notes = [row for row in books["refundedquantity"] if int(row[REFUNDED["process"]]) == original]
            self.assertEqual(len({row[REFUNDED["credit_note"]] for row in notes}), 1, notes)
            self.assertAlmostEqual(sum(float(row[REFUNDED["qnt"]]) for row in notes), 2, places=3)

    def test_a_closed_sale_changes_its_payment_method_with_its_till_movement(self):
        # A clock-in of the day, made before the sale, as the change asks of the closing employee.
        self.master.ask(f"clockout {WAITER}", f"clocked-out {WAITER}")
        self.master.ask(f"clockin {WAITER} 1", "clocked in")
        original = self.sell_beers(2)
        self.clients[1].ask(f"changemethod {original} {CARD}", f"changed {original}")
        self.clients[1].ask("settle", "settled")
        self.master.ask("settle", "settled")
        books = self.books()
        header = next(row for row in books["fdocheader"] if int(row[HEADER["process"]]) == original)
        footers = [row for row in books["fdocfooter"] if int(row[FOOTER["process"]]) == original]
        self.assertEqual([int(row[FOOTER["method"]]) for row in footers], [CARD])
        movements = [row for row in books["cashier"]
                     if int(row[MOVEMENT["doc_number"]]) in (original, int(header[HEADER["doc_number"]]))
                     and 17 <= int(row[MOVEMENT["doc_type"]]) % 100 <= 29]
        self.assertEqual([int(row[MOVEMENT["method"]]) for row in movements], [CARD], movements)
        self.assertAlmostEqual(float(movements[0][MOVEMENT["value"]]), float(header[HEADER["total"]]), places=2)


class CreditedDayReport(unittest.TestCase):
    """The cashier report of a day with credit notes and a changed payment method, against the stored
    payments summed here."""

    def test_the_till_of_the_cashier_report_equals_the_stored_payments(self):
        folder = make_site()
        self.addCleanup(shutil.rmtree, folder, True)
        reports = tempfile.mkdtemp(prefix="orvanto_credit_reports_")
        self.addCleanup(shutil.rmtree, reports, True)
        master = SaleTerminal(1, free_network(), folder)
        self.addCleanup(master.stop)
        master.ask(f"open 1 {WAITER}", "open")
        master.ask(f"clockin {WAITER} 1", "clock")
        sold = [int(master.ask(f"sale {TABLE} {WAITER} {CASH} {BEER}x3 20101", "sold ").split()[1])
                for _ in range(3)]
        master.ask(f"credit {sold[0]} {WAITER} {BEER}x2", f"credited {sold[0]}")
        master.ask(f"credit {sold[1]} {WAITER}", f"credited {sold[1]}")
        master.ask(f"changemethod {sold[2]} {CARD}", f"changed {sold[2]}")
        master.ask("settle", "settled")
        path = os.path.join(reports, "cashier.txt")
        master.ask(f"report {path} cashier 1 1", f"reported {path}")
        with open(path, encoding="cp1252") as f:
            text = f.read()
        if os.environ.get("ORVANTO_SHOTS"):
            shutil.copy(path, os.environ["ORVANTO_SHOTS"])
        master.stop()

        names = {int(r[0]): r[1] for r in dump(folder, "paymentmethod")}
        payments = [(names[int(row[FOOTER["method"]])], Decimal(row[FOOTER["value"]]))
                    for row in dump(folder, "fdocfooter")]
        self.assertEqual(sum(1 for _, value in payments if value < 0), 2, "each credit note paid back")
        by_method = collections.defaultdict(Decimal)
        for method, value in payments:
            by_method[method] += value
        till = text[text.index("O N   T I L L"):]
        self.assertEqual(money(till.splitlines()[0]), sum(by_method.values()), text)
        for method, amount in by_method.items():
            line = next(l for l in till.splitlines() if l.strip().startswith(method))
            self.assertEqual(money(line), amount, f"{method}: {text}")


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
