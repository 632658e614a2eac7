"""A sale paid on a terminal and registered by the master, with both as real processes on loopback: after
every mishap the sale is registered whole and once, with no gap or repeat in the document numbers, or
its table is still open with all its lines. The stored documents are read from the master's files by
site_data once the master has ended; a table is read from the master, after a kill -9 from a master
started again on its files."""

import collections
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from line_process import LineProcess
from net_site import free_network, own_network_namespace
from program_site import SETPRIV, parameter_line

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(os.environ.get("ORVANTO_BUILD", os.path.join(ROOT, "build")))
TOOL = os.path.join(BUILD, "tools", "sale_terminal")
SITE_DATA = os.path.join(BUILD, "tools", "site_data")

TABLE = 5
ROUNDS = 12
KILL_ROUNDS = 20
WAITER = 1
CASH = 1
# A burger with cheese and bacon, a beer and the set menu of the day.
ORDER = "20301+30101+30102 10301 menu:40101"

# Positions in the packet values of the stored records.
HEADER = {"process": 0, "doc_type": 10, "doc_number": 11, "total": 12}
FOOTER = {"process": 0, "value": 3}
MOVEMENT = {"doc_type": 0, "doc_number": 1, "value": 10}


def make_site():
    folder = tempfile.mkdtemp(prefix="orvanto_registration_")
    shutil.rmtree(folder)
    environment = dict(os.environ, ORVANTO_BUILD=BUILD)
    subprocess.run([os.path.join(ROOT, "scripts", "make-site"), folder], check=True, env=environment,
                   capture_output=True)
    return folder


class SaleTerminal(LineProcess):
    def __init__(self, terminal, net, folder, *words):
        self.folder = folder
        command = list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "ORVNET")}
        super().__init__(command + [TOOL, str(terminal), str(net), *words], env=environment, cwd=folder)
        self.wait_for("ready", 30)

    def ask(self, line, answer, timeout=20):
        self.send(line)
        return self.wait_for(answer, timeout)

    def table(self, number=TABLE):
        words = self.ask(f"table {number}", f"table {number} ").split()
        return table_state(words)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def stop(self, quit_command="quit", timeout=10):
        try:
            super().stop(quit_command, timeout)
        except (OSError, ValueError):
            pass


def table_state(words):
    """The fields of a "table" answer: open flag, line and item counts, total, process and every
    item's article and quantity."""
    return {"open": int(words[3]), "lines": int(words[5]), "items": int(words[7]), "total": words[9],
            "process": int(words[11]), "articles": words[13]}


def dump(folder, table):
    result = subprocess.run([SITE_DATA, folder, "dump", table], capture_output=True, text=True, timeout=30)
    return [line.split("|") for line in result.stdout.splitlines() if line]


class SaleSurvivesMishaps(unittest.TestCase):
    def setUp(self):
        self.net = free_network()
        self.folder = make_site()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.master = self.start_master()
        self.master.ask(f"setup {WAITER} 1", "setup done")
        self.clients = {}

    def start_master(self, *words):
        master = SaleTerminal(1, self.net, self.folder, *words)
        self.addCleanup(master.stop)
        return master

    def start_client(self, terminal=2):
        folder = make_site()
        self.addCleanup(shutil.rmtree, folder, True)
        client = SaleTerminal(terminal, self.net, folder, "127.0.0.1", "ORVNET=1")
        self.addCleanup(client.stop)
        self.master.wait_for(f"connected {terminal}")
        self.clients[terminal] = client
        return client

    def order(self, terminal):
        line = terminal.ask(f"order {TABLE} {WAITER} {ORDER}", f"table {TABLE} ")
        self.assertEqual(line.split()[3], "1", line)
        ordered = table_state(line.split())
        # The order is on the master's files once it says so.
        self.master.wait_for(f"saved {TABLE} open 1 items {ordered['items']} process {ordered['process']}")
        return ordered

    def settle(self):
        self.master.ask("settle", "settled")

    def wait_for_booking(self, terminal, booking, timeout=20):
        """Until the terminal's own copy of the master's records books the waiter's sale as booking
        says: a change on the master reaches the other terminals a moment after the master has it."""
        deadline = time.monotonic() + timeout
        while True:
            line = terminal.ask(f"booking {WAITER}", f"booking {WAITER} ")
            if line.split()[-1] == booking:
                return
            if time.monotonic() > deadline:
                self.fail(f"the terminal still says {line!r}, not {booking!r}, after {timeout} s")
            time.sleep(0.02)  # the next look, once the terminal has had a moment to take the change

    def restart_master(self, *words):
        """Kills the master with -9 (when it still runs) and then its clients, which cannot go on
        without it, and starts the master again on its files."""
        self.master.kill()
        for client in self.clients.values():
            client.kill()
        self.clients.clear()
        self.master = self.start_master(*words)

    def books(self):
        """The master's stored documents, read once it has ended: (headers, payments by process,
        movements by document number)."""
        for client in self.clients.values():
            client.stop()
        self.master.stop()
        headers = dump(self.folder, "fdocheader")
        payments = collections.defaultdict(float)
        for row in dump(self.folder, "fdocfooter"):
            payments[int(row[FOOTER["process"]])] += float(row[FOOTER["value"]])
        movements = collections.defaultdict(float)
        for row in dump(self.folder, "cashier"):
            movements[int(row[MOVEMENT["doc_number"]])] += float(row[MOVEMENT["value"]])
        self.details = collections.Counter(int(row[0]) for row in dump(self.folder, "fdocdetail"))
        return headers, payments, movements

    def assert_registered_once(self, ordered, documents=1):
        """Each sale whole and once: numbers 1..n without a gap, its payments and its till movements
        equal to its total."""
        headers, payments, movements = self.books()
        self.assertEqual(len(headers), documents, headers)
        processes = [int(row[HEADER["process"]]) for row in headers]
        self.assertEqual(len(set(processes)), len(processes), "a document was registered twice")
        if documents:
            self.assertIn(ordered["process"], processes)
            # Whole: every item of the table is a line of its document.
            self.assertEqual(self.details[ordered["process"]], ordered["items"])
        self.assertEqual(set(self.details), set(processes), "lines without a document, or a document without")
        by_type = collections.defaultdict(list)
        for row in headers:
            by_type[row[HEADER["doc_type"]]].append(int(row[HEADER["doc_number"]]))
            total = float(row[HEADER["total"]])
            self.assertAlmostEqual(payments[int(row[HEADER["process"]])], total, places=2)
            self.assertAlmostEqual(movements[int(row[HEADER["doc_number"]])], total, places=2)
        for numbers in by_type.values():
            self.assertEqual(sorted(numbers), list(range(1, len(numbers) + 1)), "a gap or a repeat")
        self.assertAlmostEqual(sum(payments.values()), sum(movements.values()), places=2)
        if documents:
            self.assertEqual(float(headers[0][HEADER["total"]]), float(ordered["total"]))

    def assert_still_open(self, ordered, terminal=None):
        table = (terminal or self.master).table()
        self.assertEqual(table, ordered, "the table keeps all its lines")

    def pay_on_master(self):
        """The master itself pays the table that was left open; the numbers go on from 1."""
        self.assertEqual(self.master.ask(f"pay {TABLE} {WAITER} {CASH}", f" {TABLE}").split()[0], "sent")
        self.settle()

    # ------------------------------------------------------------------ kill -9 around the payment

    def test_client_killed_with_the_payment_open(self):
        client = self.start_client()
        ordered = self.order(client)
        client.ask(f"pay {TABLE} {WAITER} {CASH} hold", f"paying {TABLE}")
        client.kill()
        self.master.wait_for("disconnected 2")
        self.settle()
        self.assert_still_open(ordered)
        # The lock went with the terminal: another one pays the table.
        other = self.start_client(3)
        self.assertEqual(other.ask(f"pay {TABLE} {WAITER} {CASH}", f" {TABLE}").split()[0], "sent")
        self.settle()
        self.assert_registered_once(ordered)

    def test_master_killed_with_the_payment_open(self):
        client = self.start_client()
        ordered = self.order(client)
        client.ask(f"pay {TABLE} {WAITER} {CASH} hold", f"paying {TABLE}")
        self.restart_master()
        self.assert_still_open(ordered)
        self.pay_on_master()
        self.assert_registered_once(ordered)

    def test_client_killed_once_the_close_is_sent(self):
        client = self.start_client()
        ordered = self.order(client)
        client.ask(f"pay {TABLE} {WAITER} {CASH}", f"sent {TABLE}")
        client.kill()
        self.master.wait_for("disconnected 2")
        self.settle()
        if self.master.table()["open"]:
            self.assert_still_open(ordered)
            self.pay_on_master()
        self.assert_registered_once(ordered)

    def test_master_killed_during_the_registration(self):
        # The lines, the header, the payments, the till movement: each written inside the
        # transaction; the sale paid on a client, or on the master itself.
        for payer in ("client", "master"):
            for table in ("fdocdetail", "fdocheader", "fdocfooter", "cashier"):
                with self.subTest(payer=payer, killed_at=table):
                    self.restart_master(f"DieInRegistration={table}")
                    client = self.start_client()
                    ordered = self.order(client)
                    (client if payer == "client" else self.master).send(f"pay {TABLE} {WAITER} {CASH}")
                    self.master.wait_for("registering")
                    self.master.process.wait(timeout=20)
                    self.restart_master()
                    self.assert_still_open(ordered)
        self.pay_on_master()
        self.assert_registered_once(ordered)

    def test_client_killed_during_the_registration(self):
        self.restart_master("PauseInRegistration=fdocheader")
        client = self.start_client()
        ordered = self.order(client)
        client.send(f"pay {TABLE} {WAITER} {CASH}")
        self.master.wait_for("registering")
        client.kill()
        self.master.send("continue")
        self.master.wait_for("disconnected 2")
        self.settle()
        self.assertEqual(self.master.table()["open"], 0)
        self.assert_registered_once(ordered)

    def test_master_killed_once_the_close_is_sent(self):
        client = self.start_client()
        ordered = self.order(client)
        client.ask(f"pay {TABLE} {WAITER} {CASH}", f"sent {TABLE}")
        self.restart_master()
        if self.master.table()["open"]:
            self.assert_still_open(ordered)
            self.pay_on_master()
        self.assert_registered_once(ordered)

    def test_the_close_is_sent_before_the_summary_waits_for_its_key(self):
        with open(os.path.join(self.folder, "config", "orvtsc01.000"), "a", newline="") as f:
            f.write(parameter_line(0, "CGWD", "", 1))
        self.restart_master()
        client = self.start_client()
        ordered = self.order(client)
        # The summary of the payment waits for a key on a screen that this terminal does not run.
        client.send(f"pay {TABLE} {WAITER} {CASH}")
        self.master.wait_for("documents 1")
        self.assert_registered_once(ordered)

    # ------------------------------------------------------------------ the message itself

    def test_a_message_delivered_twice_registers_once(self):
        client = self.start_client()
        ordered = self.order(client)
        client.ask(f"send {TABLE} {WAITER} {CASH} copies 2", f"sent {TABLE}")
        self.settle()
        self.assertEqual(self.master.table()["open"], 0)
        self.assert_registered_once(ordered)

    def test_a_message_delivered_again_later_leaves_the_next_sale_alone(self):
        client = self.start_client()
        first = self.order(client)
        client.ask(f"send {TABLE} {WAITER} {CASH} copies 1", f"sent {TABLE}")
        self.master.wait_for("documents 1")
        second = self.order(client)
        self.assertNotEqual(second["process"], first["process"])
        # The first sale's message again, after the table was opened for the next one.
        client.ask("resend", "resent")
        self.settle()
        self.assert_still_open(second)
        self.assert_registered_once(first)

    def test_a_truncated_message_is_dropped_and_the_table_stays_open(self):
        client = self.start_client()
        ordered = self.order(client)
        client.ask(f"send {TABLE} {WAITER} {CASH} cut 7", f"sent {TABLE}")
        self.settle()
        self.assert_still_open(ordered)
        self.pay_on_master()
        self.assert_registered_once(ordered)

    # ------------------------------------------------------------------ people

    def test_the_booking_ended_while_the_payment_is_open(self):
        """The employee's session ends (numero 0), or the cashier is closed, while the payment
        dialog is open."""
        client = self.start_client()
        cases = [(f"clockout {WAITER}", f"clocked-out {WAITER}", "not-clocked-in", f"setup {WAITER} 1", "setup done"),
                 ("cashier 1 closed", "cashier-closed 1", "cashier-closed", "cashier 1 open", "cashier-open 1")]
        for end, ended, refusal, restore, restored in cases:
            with self.subTest(end=end):
                ordered = self.order(client)
                client.ask(f"pay {TABLE} {WAITER} {CASH} hold", f"paying {TABLE}")
                self.master.ask(end, ended)
                self.wait_for_booking(client, refusal)
                # The terminal asks the master's rules before it takes the money.
                client.ask("go", f"refused {TABLE}")
                self.settle()
                self.assert_still_open(ordered)
                # A close already on its way when the booking ended: the master books nothing and
                # puts the lines back on the table.
                client.ask(f"send {TABLE} {WAITER} {CASH} copies 1", f"sent {TABLE}")
                self.settle()
                self.assert_still_open(ordered)
                # Once it can be booked again, the paying terminal finds the lines back under its
                # lock, and the sale takes the next number: the refusals drew none.
                self.master.ask(restore, restored)
                self.wait_for_booking(client, "allowed")
                client.ask(f"pay {TABLE} {WAITER} {CASH} hold", f"paying {TABLE}")
                self.assert_still_open(ordered, client)
                client.ask("go", f"sent {TABLE}")
                self.settle()
        self.assert_registered_once(ordered, documents=len(cases))

    def test_two_terminals_paying_one_table_register_it_once(self):
        first = self.start_client(2)
        second = self.start_client(3)
        ordered = self.order(first)
        first.ask(f"pay {TABLE} {WAITER} {CASH} hold", f"paying {TABLE}")
        self.assertIn(second.ask(f"pay {TABLE} {WAITER} {CASH}", f" {TABLE}").split()[0], "in-use")
        first.ask("go", f"sent {TABLE}")
        self.settle()
        # The second terminal takes the lock once the first is done, and finds the table paid, both
        # in the quick payment and before the payment dialog would open.
        self.assertEqual(second.ask(f"pay {TABLE} {WAITER} {CASH}", f" {TABLE}").split()[0], "refused")
        second.ask(f"payscreen {TABLE} {WAITER}", f"pay-refused {TABLE}")
        self.settle()
        self.assert_registered_once(ordered)

    def test_two_terminals_paying_at_once_register_it_once(self):
        first = self.start_client(2)
        second = self.start_client(3)
        ordered = self.order(first)
        first.send(f"pay {TABLE} {WAITER} {CASH}")
        second.send(f"pay {TABLE} {WAITER} {CASH}")
        answers = [first.wait_for(f" {TABLE}").split()[0], second.wait_for(f" {TABLE}").split()[0]]
        self.assertEqual(answers.count("sent"), 1, answers)
        self.settle()
        self.assert_registered_once(ordered)

    def test_a_payment_racing_the_registration_finds_the_table_paid(self):
        """The second terminal asks for the lock while the first one's close is on its way: the
        lock comes with the master's image of the paid table, and the payment is refused before its
        dialog opens (a dialog would wait here for ever, as no screen runs)."""
        first = self.start_client(2)
        second = self.start_client(3)
        for _ in range(ROUNDS):
            ordered = self.order(first)
            first.ask(f"pay {TABLE} {WAITER} {CASH} hold", f"paying {TABLE}")
            first.send("go")
            for _ in range(100):
                seen = len(second.all_lines)
                second.ask(f"payscreen {TABLE} {WAITER}", f"pay-refused {TABLE}")
                boxes = [line for line in second.all_lines[seen:] if line.startswith("ERROR")]
                if not any("another terminal" in box for box in boxes):
                    break
            self.assertTrue(any("Table is closed." in box for box in boxes), boxes)
            first.wait_for(f"sent {TABLE}")
            self.settle()
        self.assert_registered_once(ordered, documents=ROUNDS)

    # ------------------------------------------------------------------ an open table

    def test_an_open_table_with_a_menu_and_add_ons_survives_kill_9(self):
        client = self.start_client()
        ordered = self.order(client)
        self.assertGreaterEqual(ordered["items"], 9, "burger, two add-ons, beer, the menu and its courses")
        self.restart_master()
        self.assert_still_open(ordered)
        self.assert_registered_once(ordered, documents=0)

    def test_an_order_confirmed_on_a_client_survives_the_master_killed_at_once(self):
        """The master dies the moment the client has told the waiter that the order is in: the
        order is already on the master's files, round after round."""
        for round_number in range(KILL_ROUNDS):
            with self.subTest(round=round_number):
                client = self.start_client()
                line = client.ask(f"order {TABLE} {WAITER} {ORDER}", f"table {TABLE} ")
                ordered = table_state(line.split())
                self.assertEqual(ordered["open"], 1, line)
                self.restart_master()
                self.assert_still_open(ordered)
        self.assert_registered_once(ordered, documents=0)


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
