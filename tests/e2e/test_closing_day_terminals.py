"""The day close on a master and a client, both as real processes (sale_terminal) in a network
namespace of their own, and the real program as a client: the client ends on the master's broadcast, after sending a sale it was
paying; that sale is in the day's export, or its table is still open with its lines. A master killed
with -9 at points of its close (the cashier close, the emptying after the export, the move of the
day) and closed again loses no document from the day's export and doubles none. Documents and tables
are read from the master's files by site_data once it has ended."""

import collections
import datetime
import glob
import os
import shutil
import subprocess
import time
import unittest

from net_site import free_network, own_network_namespace
from program_site import SETPRIV, Site
from test_sales_registration_terminals import (CASH, HEADER, TABLE, WAITER, SaleTerminal, dump, make_site,
                                               table_state)

ORDER = "20301+30101+30102 10301"
# Moments after the order to close at which the master is killed, in seconds: the close moves the day
# within a tenth of a second or so and then waits a second.
KILL_DELAYS = [0.0, 0.01, 0.02, 0.03, 0.05, 0.07, 0.1, 0.15, 0.3, 1.2]
# fdocheader lines: the process is the first field, 9 wide.
PROCESS_WIDTH = 9


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode(errors="replace")


def business_day(folder):
    with open(os.path.join(folder, "files", "data", "orvtdata.000")) as f:
        return datetime.datetime.strptime(f.read().strip(), "%m/%d/%Y").date()


def exported_processes(folder, day):
    """The processes of the documents in the day's export of the document headers."""
    paths = glob.glob(os.path.join(folder, "files", "export", "c%s0.*" % day.strftime("%y%m%d")))
    processes = []
    for path in paths:
        with open(path, encoding="latin-1") as f:
            processes += [int(line[:PROCESS_WIDTH]) for line in f if line.strip()]
    return processes


class DayCloseAcrossTerminals(unittest.TestCase):
    def setUp(self):
        self.net = free_network()
        self.folder = make_site()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.day = business_day(self.folder)
        self.master = self.start_master()
        self.master.ask(f"setup {WAITER} 1", "setup done")

    def start_master(self, *words):
        master = SaleTerminal(1, self.net, self.folder, "no_backup=1", *words)
        self.addCleanup(master.stop)
        return master

    def start_client(self, terminal=2):
        folder = make_site()
        self.addCleanup(shutil.rmtree, folder, True)
        client = SaleTerminal(terminal, self.net, folder, "127.0.0.1", "ORVNET=1")
        self.addCleanup(client.stop)
        self.master.wait_for(f"connected {terminal}")
        return client

    def order(self, terminal):
        line = terminal.ask(f"order {TABLE} {WAITER} {ORDER}", f"table {TABLE} ")
        ordered = table_state(line.split())
        self.master.wait_for(f"saved {TABLE} open 1 items {ordered['items']} process {ordered['process']}")
        return ordered

    def close_day(self, expect="day closed"):
        return self.master.ask(f"dayclose {WAITER} 2", expect, timeout=60)

    def test_a_sale_sent_as_the_day_closes_is_in_the_days_files(self):
        client = self.start_client()
        ordered = self.order(client)
        # The client pays while the master starts closing the day: it sends its sale before it ends.
        client.send(f"pay {TABLE} {WAITER} {CASH}")
        self.master.send(f"dayclose {WAITER} 2")
        client.wait_for("shut down", 60)
        self.assertEqual(client.process.wait(timeout=30), 1)
        self.master.wait_for("day closed", 60)
        self.master.stop()
        self.assertEqual(exported_processes(self.folder, self.day), [ordered["process"]])
        self.assertEqual(dump(self.folder, "fdocheader"), [])
        self.assertEqual(business_day(self.folder), self.day + datetime.timedelta(days=1))

    def test_the_client_program_ends_on_the_day_close(self):
        """The real program as a client, in a folder of its own on the master's files: the master's
        close ends it as a shutdown does."""
        with Site(network=True, main_loop=True) as site:
            site.write("log.ini", "ClassFLOW=2\n[1]\nFileName=till.log\n")
            environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER")}
            environment.update(VNCEXCLUSIVE="1", ORVNET="1")
            command = list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []
            client = subprocess.Popen(command + [site.path("orvanto"), "127.0.0.1", "2", str(self.net)], cwd="/",
                                      env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.master.wait_for("connected 2", 60)
                # The master closes once the client has left.
                self.close_day()
                self.assertEqual(client.wait(timeout=60), 1)
            finally:
                if client.poll() is None:
                    client.kill()
                    client.wait()
            # The client's log, whatever the day's name of its file.
            texts = [read_text(site.path(name)) for name in os.listdir(site.folder) if os.path.isfile(site.path(name))]
            log = "".join(text for text in texts if "LOG START" in text)
            self.assertIn("Startup complete", log)
            self.assertIn("Program end", log)

    def test_a_payment_open_on_the_client_ends_with_it_and_the_table_is_closed_once(self):
        client = self.start_client()
        ordered = self.order(client)
        client.ask(f"pay {TABLE} {WAITER} {CASH} hold", f"paying {TABLE}")
        self.close_day()
        # The broadcast ended the client in its payment dialog; its lock left with it, and the forced
        # close paid the table on the master.
        client.wait_for("shut down", 60)
        self.master.stop()
        self.assertEqual(exported_processes(self.folder, self.day), [ordered["process"]])

    def kill_in_the_close_and_close_again(self, table):
        sold = [int(self.master.ask(f"sale {TABLE} {WAITER} {CASH} 10301", "sold").split()[1]) for _ in range(2)]
        self.master.stop()
        self.master = self.start_master(f"DieInDayClose={table}")
        self.master.ask(f"dayclose {WAITER} 2", "closing", timeout=60)
        self.master.process.wait(timeout=30)
        self.master = self.start_master()
        # The close is run again unless the day had moved on before the kill.
        if business_day(self.folder) == self.day:
            self.close_day()
        self.master.stop()
        counts = collections.Counter(exported_processes(self.folder, self.day))
        self.assertEqual({process: counts[process] for process in sold}, {process: 1 for process in sold})
        self.assertEqual(dump(self.folder, "fdocheader"), [])
        self.assertEqual(business_day(self.folder), self.day + datetime.timedelta(days=1))

    def test_killed_in_the_cashier_close(self):
        self.kill_in_the_close_and_close_again("cashier")

    def test_killed_while_emptying_the_exported_day(self):
        self.kill_in_the_close_and_close_again("fdocheader")

    def test_killed_at_random_moments_of_the_close(self):
        for delay in KILL_DELAYS:
            with self.subTest(delay=delay):
                sold = [int(self.master.ask(f"sale {TABLE} {WAITER} {CASH} 10301", "sold").split()[1])
                        for _ in range(2)]
                self.master.send(f"dayclose {WAITER} 2")
                time.sleep(delay)  # the kill falls at this moment of the close
                self.master.kill()
                self.master = self.start_master()
                if business_day(self.folder) == self.day:
                    self.close_day()
                self.master.stop()
                counts = collections.Counter(exported_processes(self.folder, self.day))
                self.assertEqual({process: counts[process] for process in sold}, {process: 1 for process in sold})
                self.assertEqual(dump(self.folder, "fdocheader"), [])
                # A new site for the next round, whose day is today again.
                self.setUp()

if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
