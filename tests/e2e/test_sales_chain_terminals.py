"""Under the Portuguese rules, sales taken on a master and a client terminal (real processes of the
sample restaurant, on loopback) are registered by the master into one signature chain, and the chain
goes on across a kill and restart of the master, also when its counter table is lost. openssl judges every signature from the stored fdochash
fields alone, each chained to the signature of the document numbered before it in its series; the
numbers run without gap or repeat, and each record names its own document."""
import datetime
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from line_process import LineProcess
from net_site import SETPRIV, free_network, own_network_namespace
from signature_chain import HASH_FIELDS, chains, openssl_accepts, signed_fields

BUILD = os.path.abspath(os.environ.get("ORVANTO_BUILD", "build"))
TOOL = os.path.join(BUILD, "tools", "sale_terminal")
MAKE_SITE = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "make-site")

# fdocheader in file order, the fields read here: (name, width).
HEADER_FIELDS = [("process", 9), ("doc_date", 10), ("shift", 1), ("abs_number", 9), ("opening_hour", 5),
                 ("local", 2), ("table_id", 4), ("opening_emp", 6), ("closing_hour", 5), ("closing_emp", 6),
                 ("doc_type", 1), ("doc_number", 8), ("total", 13)]

# Sample restaurant: employee 1 works at the counter (tables 90..99), employee 2 in the dining room.
COUNTER_SALES = ["10101 10203x2", "10302", "10205 10101x3"]
ROOM_SALES = ["10304x2", "10102 10201", "10303x4"]


def records(path, fields):
    with open(path, "rb") as f:
        data = f.read()
    out = []
    for line in data.split(b"\r\n"):
        if not line:
            continue
        record, at = {}, 0
        for name, width in fields:
            record[name] = line[at:at + width].decode("latin-1").strip()
            at += width
        out.append(record)
    return out


def day_file(site, table):
    """The one file of the table for today's business day."""
    found = glob.glob(os.path.join(site, "files", "data", table + ".*"))
    assert len(found) == 1, found
    return found[0]


class SaleTerminal(LineProcess):
    def __init__(self, site, terminal, net, master=True):
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "ORVNET")}
        words = [str(terminal), str(net)] + ([] if master else ["127.0.0.1"]) + ["ORVNET=1"]
        command = (list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []) + [TOOL] + words
        super().__init__(command, env=environment, cwd=site)
        self.wait_for("ready", timeout=60)

    def answer(self, text, timeout=30):
        """The next line holding text, without the progress texts before a carriage return."""
        return self.wait_for(text, timeout).split("\r")[-1]

    def ask(self, line, answer):
        self.send(line)
        return self.answer(answer)


class SalesChainAcrossTerminals(unittest.TestCase):
    def make_site(self, name, settings):
        path = os.path.join(self.folder, name)
        made = subprocess.run([sys.executable, MAKE_SITE, path], env=dict(os.environ, ORVANTO_BUILD=BUILD),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        # The settings go before the first section; they replace those the site has.
        ini = os.path.join(path, "orvanto.ini")
        with open(ini) as f:
            lines = f.read().splitlines()
        section = next(i for i, line in enumerate(lines) if line.startswith("["))
        general = [line for line in lines[:section] if line.split("=")[0] not in settings]
        general += [f"{key}={value}" for key, value in settings.items()]
        with open(ini, "w") as f:
            f.write("\r\n".join(general + lines[section:]) + "\r\n")
        return path

    def start(self, site, terminal, master=True):
        process = SaleTerminal(site, terminal, self.net, master)
        self.addCleanup(process.stop)
        return process

    def sell_on_both(self, counter_articles, room_articles):
        """Sales paid on both terminals at the same time, each pair registered before the next."""
        processes = []
        for counter, room in zip(counter_articles, room_articles):
            self.master.send(f"sale {90 + len(processes)} 1 1 {counter}")
            self.client.send(f"sale {1 + len(processes)} 2 2 {room}")
            for terminal in (self.master, self.client):
                processes.append(int(terminal.answer("sold ").split()[1]))
            self.sales += 2
            self.master.wait_for(f"documents {self.sales}", timeout=30)
        return processes

    def test_the_chain_holds_across_two_terminals_and_a_restart(self):
        self.folder = tempfile.mkdtemp(prefix="orvanto_sales_chain_")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.net = free_network()
        self.public_key = os.path.join(self.folder, "docsign.pub")
        master_site = self.make_site("master", {"Country": "PT",
                                                "DocSignKeyFile": os.path.join(self.folder, "docsign.key"),
                                                "DocSignPublicKeyFile": self.public_key})
        client_site = self.make_site("client", {"Country": "PT"})
        self.sales = 0

        self.master = self.start(master_site, 1)
        self.master.ask("open 1 1", "opened")
        self.master.ask("clockin 1 1", "clocked in")
        self.master.ask("clockin 2 1", "clocked in")
        self.client = self.start(client_site, 2, master=False)
        before = self.sell_on_both(COUNTER_SALES, ROOM_SALES)

        # The master is killed and starts again (a client that loses the master stops, and starts
        # again too); the second time its counter table is lost as well, and the chain goes on from
        # the stored documents.
        processes = before
        for counters_lost, sales in ((False, zip(COUNTER_SALES[::-1], ROOM_SALES[::-1])),
                                     (True, [(COUNTER_SALES[0], ROOM_SALES[0])])):
            self.master.kill()
            self.client.process.wait(timeout=30)
            if counters_lost:
                os.remove(day_file(master_site, "doccounter"))
            self.master = self.start(master_site, 1)
            self.client = self.start(client_site, 2, master=False)
            self.assertEqual(self.master.ask("documents", "documents "), f"documents {self.sales}",
                             "nothing lost or doubled")
            counter, room = zip(*sales)
            processes = processes + self.sell_on_both(counter, room)
        self.assertEqual(len(set(processes)), 14)
        self.client.stop()
        self.master.stop()

        headers = {int(h["process"]): h for h in records(day_file(master_site, "fdocheader"), HEADER_FIELDS)}
        signed = records(day_file(master_site, "fdochash"), HASH_FIELDS)
        self.assertEqual(sorted(headers), sorted(processes), "every sale is registered once")
        self.assertEqual(sorted(int(r["number"]) for r in signed), sorted(processes))

        today = datetime.date.today().isoformat()
        for record in signed:
            header = headers[int(record["number"])]
            self.assertEqual(record["invoice_number"], header["doc_number"], "the record names its document")
            self.assertEqual(record["gross_total"], header["total"])
            self.assertEqual(record["doc_date"], header["doc_date"])
            self.assertEqual(record["invoice_date"], today)
            self.assertTrue(record["system_entry_date"].startswith(today + "T"))
        series = chains(signed)
        self.assertEqual(set(code for code, _ in series), {"FS"}, "small anonymous sales are simplified invoices")

        for links in series.values():
            self.assertEqual([int(r["invoice_number"]) for r in links], list(range(1, len(links) + 1)),
                             "numbers without gap or repeat")
            previous = ""
            for record in links:
                text = ";".join(signed_fields(record, previous))
                with self.subTest(document=record["invoice_number"]):
                    self.assertEqual(len(record["hash"]), 172)
                    self.assertTrue(openssl_accepts(self.folder, self.public_key, text, record["hash"]), text)
                previous = record["hash"]


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
