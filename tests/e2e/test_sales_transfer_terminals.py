"""Lines moved from one table to another, with a master and a client as real processes on loopback:
whichever process dies with kill -9, and wherever, the moved lines are afterwards on exactly one of
the two tables, as the master's files hold them after a restart."""

import collections
import os
import random
import shutil
import subprocess
import time
import unittest

from net_site import free_network, own_network_namespace
from program_site import parameter_line
from test_sales_registration_terminals import SaleTerminal, make_site

SOURCE = 5
DESTINATION = 6
WAITER = 1
# A burger with cheese and bacon, a beer and the set menu of the day.
ORDER = "20301+30101+30102 10301 menu:40101"
ROUNDS = 8
# The calls with which the master writes and syncs the journal's log and the files.
WRITE_CALLS = ("write", "fdatasync", "ftruncate")


def articles(state):
    """The items of a table as a counter of article codes to quantities."""
    found = collections.Counter()
    if state["articles"] != "-":
        for item in state["articles"].split(","):
            code, quantity = item.split("*")
            found[code] += round(float(quantity) * 1000)
    return found


class TransferSurvivesKills(unittest.TestCase):
    def setUp(self):
        self.net = free_network()
        self.folder = make_site()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.master = None
        self.client = None

    def fresh_site(self):
        self.master.stop()
        self.folder = make_site()
        self.addCleanup(shutil.rmtree, self.folder, True)

    def start_master(self, *words):
        self.master = SaleTerminal(1, self.net, self.folder, *words)
        self.addCleanup(self.master.stop)
        return self.master

    def start_client(self):
        folder = make_site()
        self.addCleanup(shutil.rmtree, folder, True)
        self.client = SaleTerminal(2, self.net, folder, "127.0.0.1", "ORVNET=1")
        self.addCleanup(self.client.stop)
        self.master.wait_for("connected 2")
        return self.client

    def restart(self, *words):
        """kill -9 of both processes (the client cannot go on without its master), then the master
        again on its files."""
        for terminal in (self.client, self.master):
            if terminal:
                terminal.kill()
        self.client = None
        self.start_master(*words)

    def tables(self):
        return self.master.table(SOURCE), self.master.table(DESTINATION)

    def order(self, terminal):
        line = terminal.ask(f"order {SOURCE} {WAITER} {ORDER}", f"table {SOURCE} ")
        self.assertEqual(line.split()[3], "1", line)
        self.master.ask("settle", "settled")
        source, _ = self.tables()
        return articles(source)

    def assert_on_exactly_one_table(self, ordered, moved=None):
        """Every ordered item is on one of the two tables, once; with moved (the part that the
        transfer takes) the destination holds either nothing or exactly that part."""
        source, destination = self.tables()
        on_source, on_destination = articles(source), articles(destination)
        self.assertEqual(on_source + on_destination, ordered, (source, destination))
        if moved is not None:
            self.assertIn(on_destination, (collections.Counter(), moved), (source, destination))
        for state in (source, destination):
            # A table that holds lines is open; an emptied one may stay open until its close.
            if articles(state):
                self.assertEqual(state["open"], 1, state)
        return source, destination

    def prepare(self, *master_words, client=True):
        self.start_master(*master_words)
        self.master.ask(f"setup {WAITER} 1", "setup done")
        terminal = self.start_client() if client else self.master
        return terminal, self.order(terminal)

    # ------------------------------------------------------------------ kill points

    def test_master_killed_while_it_applies_a_clients_transfer(self):
        """The master dies when the moved lines' destination changes in its memory, before the
        transaction is on its files: the restarted master has the table as it was."""
        terminal, ordered = self.prepare(f"DieAtTable={DESTINATION}")
        terminal.send(f"transfer {SOURCE} {DESTINATION} {WAITER} all")
        self.master.wait_for("dying")
        self.master.process.wait(timeout=20)
        self.restart()
        source, _ = self.assert_on_exactly_one_table(ordered)
        self.assertEqual(articles(source), ordered, "nothing moved")

    def test_master_killed_inside_its_own_transfer(self):
        terminal, ordered = self.prepare(f"DieAtTable={DESTINATION}", client=False)
        terminal.send(f"transfer {SOURCE} {DESTINATION} {WAITER} all")
        self.master.wait_for("dying")
        self.master.process.wait(timeout=20)
        self.restart()
        source, _ = self.assert_on_exactly_one_table(ordered)
        self.assertEqual(articles(source), ordered, "nothing moved")

    def test_master_killed_at_the_transfer_document(self):
        """With transfer tickets ("PRTRAN") the transfer's document is written with the tables: the
        master dies when it saves the document, from a client and from its own transfer."""
        for transferring in ("client", "master"):
            with self.subTest(transferring=transferring):
                with open(os.path.join(self.folder, "config", "orvtsc01.000"), "a", newline="") as f:
                    f.write(parameter_line(0, "PRTRAN", "", 1))
                terminal, ordered = self.prepare("DieInRegistration=auxdocheader",
                                                 client=transferring == "client")
                terminal.send(f"transfer {SOURCE} {DESTINATION} {WAITER} 10301 20301")
                self.master.wait_for("registering")
                self.master.process.wait(timeout=20)
                self.restart()
                source, _ = self.assert_on_exactly_one_table(ordered)
                self.assertEqual(articles(source), ordered, "nothing moved")
                self.fresh_site()

    def test_client_killed_with_the_transfer_open(self):
        terminal, ordered = self.prepare()
        terminal.ask(f"transfer {SOURCE} {DESTINATION} {WAITER} all hold", f"transferring {SOURCE}")
        terminal.kill()
        self.master.wait_for("disconnected 2")
        self.master.ask("settle", "settled")
        source, _ = self.assert_on_exactly_one_table(ordered)
        self.assertEqual(articles(source), ordered)
        # The locks went with the terminal: the master moves the table itself.
        self.master.ask(f"transfer {SOURCE} {DESTINATION} {WAITER} all", f"transferred {SOURCE} {DESTINATION}")
        self.master.ask("settle", "settled")
        _, destination = self.assert_on_exactly_one_table(ordered)
        self.assertEqual(articles(destination), ordered)

    def test_killed_once_the_transfer_is_confirmed(self):
        """The client has answered that the lines moved: the move is on the master's files, whoever
        then dies."""
        for killed in ("client", "master"):
            with self.subTest(killed=killed):
                terminal, ordered = self.prepare()
                terminal.ask(f"transfer {SOURCE} {DESTINATION} {WAITER} 10301 20301",
                             f"transferred {SOURCE} {DESTINATION}")
                if killed == "client":
                    terminal.kill()
                    self.master.wait_for("disconnected 2")
                self.restart()
                _, destination = self.assert_on_exactly_one_table(ordered)
                self.assertEqual(destination["open"], 1)
                self.assertEqual(sum(articles(destination).values()), 4000, "beer, burger and its add-ons")
                self.fresh_site()

    def test_master_killed_at_random_moments_of_transfers_back_and_forth(self):
        """Whole tables and parts of them go back and forth from the client while the master is
        killed after a random delay; after every restart the lines are on exactly one table."""
        rng = random.Random(1151)
        terminal, ordered = self.prepare()
        moves = [f"transfer {SOURCE} {DESTINATION} {WAITER} all", f"transfer {DESTINATION} {SOURCE} {WAITER} all",
                 f"transfer {SOURCE} {DESTINATION} {WAITER} 10301", f"transfer {DESTINATION} {SOURCE} {WAITER} 10301"]
        seen = set()
        for round_number in range(ROUNDS):
            with self.subTest(round=round_number):
                for _ in range(3):
                    terminal.send(rng.choice(moves))
                time.sleep(rng.uniform(0, 0.05))  # the kill falls at a random moment of the moves
                self.restart()
                _, destination = self.assert_on_exactly_one_table(ordered)
                seen.add(tuple(sorted(articles(destination).items())))
                terminal = self.start_client()
        # The kills fell among the moves: the rounds did not all end alike.
        self.assertGreater(len(seen), 1, seen)

    def kill_at_call(self, pid, call, count):
        """Has strace kill the process with SIGKILL at the count-th call of the system call from now."""
        tracer = subprocess.Popen(["strace", "-f", "-o", "/dev/null", "-p", str(pid), "-e", f"trace={call}",
                                   "-e", f"inject={call}:signal=KILL:when={count}"],
                                  stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: tracer.poll() is None and tracer.kill())
        self.addCleanup(tracer.wait)
        line = tracer.stderr.readline()
        if "attached" not in line:
            tracer.kill()
            self.skipTest(f"strace cannot attach: {line.strip()}")
        return tracer

    @unittest.skipUnless(shutil.which("strace"), "strace injects the kills")
    def test_master_killed_at_every_write_and_sync_of_a_clients_transfer(self):
        """The master dies at the first, the second, ... write, sync or truncation it makes once a
        client's transfer of two lines arrives: in its log, in a table file, while it empties the
        log. After the restart the two lines are on exactly one table."""
        moved = None
        for call in WRITE_CALLS:
            for count in range(1, 40):
                # No subTest: after a failure the next round would start beside processes still running.
                where = f"killed at {call} number {count}"
                terminal, ordered = self.prepare()
                tracer = self.kill_at_call(self.master.process.pid, call, count)
                terminal.send(f"transfer {SOURCE} {DESTINATION} {WAITER} 10301 20301")
                try:
                    self.master.process.wait(timeout=3)
                    killed = True
                except subprocess.TimeoutExpired:
                    killed = False
                tracer.kill()
                tracer.wait()
                tracer.stderr.close()
                if not killed:
                    terminal.wait_for(f"transferred {SOURCE} {DESTINATION}")
                self.restart()
                source, destination = self.tables()
                self.assertEqual(articles(source) + articles(destination), ordered, where)
                if moved is not None:
                    self.assertIn(articles(destination), (collections.Counter(), moved), where)
                if not killed:
                    # Past the transfer's last call: it went through whole.
                    moved = articles(destination)
                    self.assertTrue(moved, where)
                self.fresh_site()
                if not killed:
                    break

if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
