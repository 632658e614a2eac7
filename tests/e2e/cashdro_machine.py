"""A CashDro that works by files, for the real program's tests: it watches a request folder, takes
each sale ('V') and payout ('P') request file as it comes (reading it and removing it), and answers
with an XML file of the same name ending in ".OK" or ".KO". The guest's money goes in a note or coin
at a time, so that for a while the machine holds money of an unfinished sale; a "CANCEL.txt" in that
time gives the money back and answers ".KO". The machine keeps a ledger of every cent it took in and
paid out, and calls hooks when it holds money and when its answer is out, so that a test can kill
the till at those moments."""

import os
import random
import re
import threading
import time

REQUEST = re.compile(r"^([VP])(\d{9})(\d{10})\.txt$")
NOTES = (500, 1000, 2000, 5000)


class FileCashDro:
    def __init__(self, folder, rng=None, holding=None, answered=None, pace=0.15):
        self.folder = folder
        self.rng = rng or random.Random(1)
        # Called (with the request's process) while the machine holds money of a sale, and once an
        # answer file is out.
        self.holding = holding
        self.answered = answered
        self.pace = pace
        self.lock = threading.Lock()
        self.ledger = []  # {"file", "function", "process", "asked", "taken", "paid_out", "answer"}
        self.taken_in = self.paid_out = 0
        os.makedirs(folder, exist_ok=True)
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def close(self):
        self.done.set()
        self.thread.join(timeout=5)

    def totals(self):
        with self.lock:
            return self.taken_in, self.paid_out

    def path(self, name):
        return os.path.join(self.folder, name)

    def cancelled(self):
        """Takes a cancel file out of the folder: whether there was one."""
        try:
            os.remove(self.path("CANCEL.txt"))
            return True
        except FileNotFoundError:
            return False

    def answer(self, name, ok, fields):
        base = self.path(name[:-4] + (".OK" if ok else ".KO"))
        text = "".join(f"<{key}>{value}</{key}>" for key, value in fields.items())
        with open(base + ".part", "w") as f:
            f.write(f'<?xml version="1.0"?><Respuesta>{text}</Respuesta>')
        os.replace(base + ".part", base)

    def serve(self):
        while not self.done.is_set():
            names = sorted(n for n in os.listdir(self.folder) if REQUEST.match(n))
            if not names:
                # A cancel with nothing running cancels nothing.
                self.cancelled()
                self.done.wait(0.02)
                continue
            self.take(names[0])

    def take(self, name):
        function, process, _ = REQUEST.match(name).groups()
        try:
            with open(self.path(name)) as f:
                text = f.read()
            os.remove(self.path(name))
        except FileNotFoundError:
            return  # taken back by the till before the machine read it
        try:
            asked = int(text.split("\n")[0])
        except ValueError:
            self.answer(name, False, {"MensajeError": "Bad request"})
            return
        entry = {"file": name, "function": function, "process": int(process), "asked": asked, "taken": 0,
                 "paid_out": 0, "answer": None}
        with self.lock:
            self.ledger.append(entry)
        if function == "P":
            self.pay_out(entry, asked)
            self.finish(name, entry, True, {"ImportePagado": asked})
            return
        # The guest puts in notes until the amount is covered, or the till cancels.
        target = asked if self.rng.random() < 0.3 else -(-asked // 500) * 500 + self.rng.choice((0, 0, 500, 1500))
        while entry["taken"] < target:
            if self.done.wait(self.rng.uniform(0.3, 1.0) * self.pace):
                return
            if self.cancelled():
                self.pay_out(entry, entry["taken"])
                self.finish(name, entry, False, {"MensajeError": "Operacion cancelada", "ImporteCobrado": 0})
                return
            note = min(self.rng.choice(NOTES), target - entry["taken"])
            with self.lock:
                entry["taken"] += note
                self.taken_in += note
            if self.holding and entry["taken"] < target:
                self.holding(entry["process"])
        change = entry["taken"] - asked
        self.pay_out(entry, change)
        self.finish(name, entry, True, {"ImporteCobrado": entry["taken"], "ImporteCambio": change})

    def pay_out(self, entry, cents):
        with self.lock:
            entry["paid_out"] += cents
            self.paid_out += cents

    def finish(self, name, entry, ok, fields):
        entry["answer"] = "OK" if ok else "KO"
        self.answer(name, ok, fields)
        if self.answered:
            self.answered(entry["process"])
