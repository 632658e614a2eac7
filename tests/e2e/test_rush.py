"""A short rush: hand-helds order, cancel and pay on a master and three clients while terminals are
killed with -9 and links are cut, from a fixed seed; the audit of the files finds nothing wrong, and
every answer a hand-held had, done or not done, agrees with the master's books. The same files,
spoilt in the ways the rush is there to catch, and answers the books contradict, are found out by
the audit. The card terminals keep ledgers of what they approved, and the master's cash machine one
of what it took in and paid out, while the till is killed right after some approvals, while the
machine holds a guest's money and just after its answer is out; every ledger matches the books."""

import json
import os
import shutil
import tempfile
import unittest

import rush
import rush_audit


def spoil_lines(path, change):
    with open(path, "rb") as f:
        lines = [line for line in f.read().split(b"\r\n") if line]
    with open(path, "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in change(lines)))


def flip_signature(lines):
    # The hash field of the first record starts after 87 characters.
    first = bytearray(lines[0])
    first[90] = ord("B") if first[90] != ord("B") else ord("C")
    return [bytes(first)] + lines[1:]


@unittest.skipUnless(os.environ.get("ORVANTO_RUSH_NS") and shutil.which("openssl"),
                     "needs root for the network namespaces, and openssl")
class ShortRush(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="orvanto_rush_test_")
        cls.said = []
        # The serial CashGuard runs in the long rush only: in three quarters of a minute it may not get
        # a sale through between the kills, and its link takes a while to come back after each.
        cls.findings = rush.run(seed=4242, kills=6, cuts=2, minutes=0.75, keep=cls.folder, say=cls.said.append,
                                cash=("cashdro",))
        with open(os.path.join(cls.folder, "events.json")) as f:
            cls.events = json.load(f)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_books_survive_kills_and_cut_links(self):
        self.assertEqual(self.findings, [], "\n".join(self.said))
        self.assertTrue(any("kill -9" in line for line in self.said), self.said)
        self.assertTrue(any(e["kind"] == "payment" and e["outcome"] == "paid" for e in self.events))

    def test_answers_that_the_books_contradict_are_found_out(self):
        # Every answer holds against the master's books as the run left them; told otherwise, the
        # audit says so, for orders and payments, done and not done.
        self.assertTrue(any(e["kind"] == "order" and e["outcome"] == "done" for e in self.events))
        site = os.path.join(self.folder, "t1")
        done_order = next(e for e in self.events if e["kind"] == "order" and e["outcome"] == "done")
        paid = next(e for e in self.events if e["kind"] == "payment" and e["outcome"] == "paid")
        # An order the run lost, or else one that was done: either is told as done under a tag the books
        # never saw. The event must be one of the run's own, since only those are retold.
        unbooked = next((e for e in self.events if e["kind"] == "order" and e["outcome"] == "lost"), done_order)
        cases = [
            (done_order, {"outcome": "fault 101"}, "answered fault 101"),
            (paid, {"outcome": "fault 101"}, "answered fault 101"),
            (unbooked, {"outcome": "done", "tag": "O-never-sent", "process": done_order["process"]},
             "answered done"),
            (paid, {"transaction": "R-never-sent"}, "answered paid"),
        ]
        for event, change, finding in cases:
            with self.subTest(kind=event["kind"], change=change):
                told = [dict(e, **change) if e is event else e for e in self.events]
                found = rush_audit.audit(site, told, rush.TABLES)
                self.assertTrue(any(finding in text for text in found), found)

    def test_the_card_terminal_ledger_matches_the_books(self):
        # Every approval of the master's card terminal is a booked card line, a hand-back or a message,
        # and a second approval the books do not hold is found out.
        ledger_path = os.path.join(self.folder, "card_ledger.json")
        if not os.path.exists(ledger_path):
            self.skipTest("no X server for the master's card terminal")
        with open(ledger_path) as f:
            ledger = json.load(f)["ledger"]
        site = os.path.join(self.folder, "t1")
        self.assertEqual(rush_audit.audit_card_ledger(site, ledger, rush.CARD), [])
        twice = ledger + [{"cents": 1250, "approved": True, "at": 0}]
        self.assertTrue(any("card terminal approved" in text
                            for text in rush_audit.audit_card_ledger(site, twice, rush.CARD)))

    def test_the_cash_machine_ledger_matches_the_books(self):
        # What each cash machine kept is its booked cash lines, what it was told of or handed back
        # and what it paid back out; a sale it took that the books do not hold is found out.
        ledger_path = os.path.join(self.folder, "cash_ledger.json")
        if not os.path.exists(ledger_path):
            self.skipTest("no X server for the master's screen")
        with open(ledger_path) as f:
            machines = json.load(f)
        site = os.path.join(self.folder, "t1")
        self.assertTrue(machines)
        for name, machine in machines.items():
            with self.subTest(machine=name):
                self.assertGreater(machine["taken_in"], 0, machine)
                figures = (site, name, machine["device"], machine["taken_in"], machine["paid_out"], rush.CASH)
                self.assertEqual(rush_audit.audit_cash_ledger(*figures), [])
                spoilt = (site, name, machine["device"], machine["taken_in"] + 2000, machine["paid_out"], rush.CASH)
                self.assertTrue(any("took in" in text for text in rush_audit.audit_cash_ledger(*spoilt)))

    def test_spoilt_books_are_found_out(self):
        cases = [
            ("fdocheader", lambda lines: lines + lines[:1], "registered 2 times"),
            ("cashier", lambda lines: lines[1:], "movements"),
            ("fdochash", flip_signature, "openssl refuses"),
            ("fdocdetail", lambda lines: [line for line in lines if not line.startswith(lines[0][:9])],
             "without lines"),
            ("fdocheader", lambda lines: [line[:58] + b"%8d" % 999 + line[66:] for line in lines[:1]] + lines[1:],
             "missing"),
        ]
        for table, change, finding in cases:
            with self.subTest(table=table, finding=finding):
                site = os.path.join(self.folder, "spoilt")
                shutil.rmtree(site, ignore_errors=True)
                shutil.copytree(os.path.join(self.folder, "t1"), site, symlinks=True,
                                ignore=shutil.ignore_patterns("logs"))
                spoil_lines(os.path.join(site, "files", "data", f"{table}.000"), change)
                found = rush_audit.audit(site, self.events, rush.TABLES)
                self.assertTrue(any(finding in text for text in found), found)


if __name__ == "__main__":
    if os.geteuid() == 0:
        rush.own_namespace()
    unittest.main()
