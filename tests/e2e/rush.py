"""A rush: a master and three clients of the real program, each client in a network namespace of its own,
with hand-helds ordering, cancelling and paying through the request server of every terminal, while
terminals are killed with -9 and links are cut. Everything random comes from one seed, which is
printed first, so that a run can be repeated.

    rush.py [--seed N] [--kills K] [--cuts C] [--minutes M] [--keep DIR]

The terminal network of a client runs over one link to the hub (where the master and the hand-helds
are), its hand-helds over another, so that a cut link leaves the client reachable by its hand-helds.
The master has a scripted card terminal on a Socket Port and the first client one on a Serial Port;
each keeps a ledger of what it approved and now and then has its till killed right after an
approval. Those tills show their screens on X displays, where an operator answers the question
about a payment whose outcome the till could not learn (--no-card leaves them out).
Afterwards rush_audit reads the site files and says what is wrong; the exit status is 0 when nothing
is. The driver runs itself in a network namespace of its own, so that it needs root."""

import argparse
import base64
import collections
import hashlib
import hmac
import http.client
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import rush_audit  # noqa: E402
from cashdro_machine import FileCashDro  # noqa: E402
from cashguard_machine import PtyCashGuard  # noqa: E402
from m000_terminal import M000Terminal, echo_control, m000_frame  # noqa: E402
from program_site import SETPRIV  # noqa: E402

BUILD = os.path.abspath(os.environ.get("ORVANTO_BUILD", os.path.join(ROOT, "build")))
MAKE_SITE = os.path.join(ROOT, "scripts", "make-site")
SALE_TERMINAL = os.path.join(BUILD, "tools", "sale_terminal")
SITE_DATA = os.path.join(BUILD, "tools", "site_data")

NET = 7
HTTP_PORT = 18080
CLIENTS = (2, 3, 4)
OWN_TABLES = tuple(range(1, 13))
# Tables that every hand-held works on at once, so that they meet on a table's lock across terminals.
SHARED_TABLES = (13, 14)
TABLES = OWN_TABLES + SHARED_TABLES
HAND_HELDS = 4
WAITER = 1
CASH = 1
# Paid through the master's card terminal (an autopay method).
CARD = 2
# The master's cash machine, a CashDro that works by files: every cash payment on the master goes
# through it.
CASHDRO = 0x0C010001
# The first client's cash machine, a serial CashGuard on a pty.
CASHGUARD = 0x0C020001
ARTICLES = (10101, 10102, 10201, 10203, 10205, 10301, 10302, 10303, 10304, 20301)
# A hand-held gives a call up after this long, and goes on with the next.
CALL_TIMEOUT = 8
START_TIMEOUT = 60


def log_text(folder):
    """The site's log, whatever the day in the name of its file."""
    text = ""
    for name in sorted(os.listdir(folder)):
        if name.endswith("_orvanto.log"):
            with open(os.path.join(folder, name), encoding="latin-1") as f:
                text += f.read()
    return text


def make_site(folder, settings, terminal):
    made = subprocess.run([sys.executable, MAKE_SITE, "--file-printers", folder], capture_output=True, text=True,
                          env=dict(os.environ, ORVANTO_BUILD=BUILD), timeout=120)
    if made.returncode != 0:
        raise RuntimeError(made.stderr)
    ini = os.path.join(folder, "orvanto.ini")
    with open(ini, encoding="latin-1") as f:
        lines = f.read().splitlines()
    section = next(i for i, line in enumerate(lines) if line.startswith("["))
    general = [line for line in lines[:section] if line.split("=")[0] not in settings]
    general += [f"{key}={value}" for key, value in settings.items()]
    with open(ini, "w", encoding="latin-1", newline="") as f:
        f.write("\r\n".join(general + lines[section:]) + "\r\n")
    with open(os.path.join(folder, "log.ini"), "w") as f:
        f.write(f"ClassFLOW=2\nClassNET=2\nClassHTTP=1\n[{terminal}]\nFileName=orvanto.log\n")


def site_service_key(folder):
    values = {}
    with open(os.path.join(folder, "orvanto.ini"), encoding="latin-1") as f:
        for line in f:
            key, sep, value = line.strip().partition("=")
            if sep:
                values.setdefault(key, value)
    master = base64.b64decode(values["ServiceMasterKey"])
    entry = base64.b64decode(values["ServiceKeys28"])
    done = subprocess.run(["openssl", "enc", "-d", "-aes-128-ecb", "-nopad", "-K", master.hex()], input=entry,
                          capture_output=True, check=True)
    return done.stdout


def ip(*words, namespace=None):
    command = ["ip", *words]
    if namespace:
        command = ["nsenter", f"--net=/proc/{namespace}/ns/net", *command]
    subprocess.run(command, check=True, capture_output=True, timeout=30)


# ---------------------------------------------------------------------------- devices


def fixed(text, width):
    return text.encode("latin-1").ljust(width)[:width]


CARD_READY = (b"M000000" + b" " * 32 + fixed("RUSH", 20) + fixed("", 20) + fixed("", 20) + fixed("", 20) +
              fixed("", 20) + b"501234567000000042")


def card_purchase(response, message, cents):
    return (b"P15101" + b"0" + b"123" + response + fixed(message, 16) + b"001002003" + b"20241207143005" +
            b"%08d" % cents + fixed("4761739001010119", 20) + fixed("AUT 123456", 20) + fixed("VISA", 20) + b"1" +
            b"+00000000" + fixed("OBRIGADO", 255))


def unicre_purchase(response, message, cents):
    return (b"P15100" + b"0" + b"123" + response + fixed(message, 16) + fixed("RUSH", 24) + fixed("", 24) +
            b"000000012345678" + b"000000000087654" + b"241207143005" + b"4761739001010119" + fixed("VISA", 16) +
            fixed("", 26) + b"2512" + b"004711" + b"000123456789" + b"A1B2C3" + b"%012d" % cents + b" " * 26)


class CardTerminal(M000Terminal):
    """A card terminal speaking the M000/P051 link: a Petrotec on a Socket Port of the master, or a
    Unicre on a Serial Port (a pty) of a client. It approves most purchases and declines some, keeps a
    ledger of what it approved (in cents), and now and then has its terminal killed just after its
    approval is on the line: before the till reads it, or, a few milliseconds later, before the sale
    is registered."""

    def __init__(self, rush, number, serial):
        self.rush = rush
        self.number = number
        self.serial = serial
        self.rng = random.Random(rush.seed * 7 + number)
        self.ledger = []  # every purchase: {"cents", "approved", "at", "terminal"}
        ready = b"M000000TERMINAL READY  " if serial else CARD_READY
        super().__init__({b"M000": lambda m: [ready]}, pty=serial)

    def talk(self, read, write):
        def purchase(message):
            # A frame made of a killed till's half-written purchase and the next till's message is not
            # a purchase: a terminal takes only a whole 24-byte one.
            if len(message) != 24 or not message[-8:].isdigit():
                return []
            cents = self.amount_of(message)
            approved = self.rng.random() >= 0.1
            entry = {"cents": cents, "approved": approved, "at": round(time.monotonic() - self.rush.began, 1),
                     "terminal": self.number}
            with self.rush.lock:
                self.ledger.append(entry)
            if self.serial:
                answer = unicre_purchase(b"000", "APROVADO", cents) if approved else \
                    unicre_purchase(b"009", "DECLINED     116", cents)
            else:
                answer = card_purchase(b"000", "PAGAM. EFECTUADO", cents) if approved else \
                    card_purchase(b"009", "CARTAO RECUSADO", cents)
            # The answer carries the control number of the purchase it answers.
            write(m000_frame(echo_control(message, answer)))
            if approved and not self.rush.stopping.is_set() and self.rng.random() < self.rush.aimed_kills:
                self.rush.aim_kill(self.number, self.rng.uniform(0, 0.03), "a card approval")
            return []

        self.answers[b"P051"] = purchase
        super().talk(read, write)

    @staticmethod
    def amount_of(message):
        # The purchase ends with the amount in cents, 8 digits.
        tail = message[-8:]
        return int(tail) if tail.isdigit() else 0

    def last(self):
        with self.rush.lock:
            return self.ledger[-1] if self.ledger else None


AMOUNT_TAKEN = "Money the cash machine took in"
AMOUNT_RETURNED = "Money the cash machine gave back"


class Operator(threading.Thread):
    """The person at a till with a card terminal: answers the question about a card payment whose
    outcome the till could not learn as the terminals' own ledgers say, and closes the error boxes."""

    def __init__(self, rush, number, terminal, env):
        super().__init__(daemon=True)
        self.rush = rush
        self.number = number
        self.terminal = terminal
        self.env = env
        self.answered = 0
        self.answers = []

    def unclaimed(self, site, cents):
        """Whether the terminal shows an approval of cents that neither a booked card line nor an
        earlier "Yes" accounts for: what the person at the till reads off the terminal's own list."""
        with self.rush.lock:
            approvals = sum(1 for t in self.rush.card_terminals.values() for e in t.ledger
                            if e["approved"] and e["cents"] == cents)
        booked = sum(1 for f in rush_audit.day_records(site, "fdocfooter", rush_audit.FOOTER_FIELDS)
                     if f["pay_method"] == str(CARD) and round(rush_audit.money(f["pay_value"]) * 100) == cents)
        told = sum(1 for r in rush_audit.device_money(site)
                   if r["state"] in (rush_audit.TOLD, rush_audit.HANDED_BACK, rush_audit.APPROVED)
                   and round(rush_audit.money(r["taken"]) * 100) == cents)
        return approvals > booked + told

    def guest_pays(self, till, text):
        """At a till with a serial CashGuard: each time its window shows for a sale, the guest puts in
        what the hand-held is paying, a note at a time, now and then with the till killed while the
        machine holds part of it."""
        name, _, machine = self.rush.cash_machines.get(self.number, (None, None, None))
        if not isinstance(machine, PtyCashGuard):
            return
        shown = (till.starts, text.count('window show "CashGuard"'))
        if shown[1] == 0 or shown == getattr(self, "cash_shown", None):
            return
        self.cash_shown = shown
        due = self.rush.cash_due.get(self.number)
        if not due:
            return
        rng = self.rush.cash_rng
        target = -(-due // 500) * 500 if rng.random() < 0.7 else due
        first = min(target, rng.choice((500, 1000, 2000)))
        machine.insert(first)
        if first < target:
            if rng.random() < 0.15:
                self.rush.aim_kill(self.number, rng.uniform(0, 0.2), "money inside the cash machine")
            time.sleep(rng.uniform(0.05, 0.3))
            machine.insert(target - first)

    def cash_unclaimed(self, site, cents):
        """Whether this till's cash machine shows a finished sale of cents that no record of it
        accounts for yet: what the person at the till reads off the machine's own list."""
        if self.number not in self.rush.cash_machines:
            return False
        _, device, machine = self.rush.cash_machines[self.number]
        if isinstance(machine, PtyCashGuard):
            # The serial machine shows what it holds now (money of the sale still inside) and the
            # sales it finished.
            with machine.changed:
                if machine.inserted >= cents:
                    return True
                finished = sum(1 for e in machine.ledger if e["function"] == "V" and e["answer"] == "OK"
                               and e["asked"] == cents)
        else:
            with machine.lock:
                finished = sum(1 for e in machine.ledger if e["function"] == "V" and e["answer"] == "OK"
                               and e["asked"] == cents)
        accounted = sum(1 for r in rush_audit.device_money(site)
                        if r["device"] == str(device) and r["kind"] == "2" and r["state"] != rush_audit.SENT
                        and round(rush_audit.money(r["amount"]) * 100) == cents
                        and rush_audit.money(r["taken"]) > 0)
        return finished > accounted

    def cash_amounts(self, cents):
        """What this till's cash machine really took in and gave back for its finished sale of cents
        (the latest), in cents, as the person at the till reads them off the machine's own list."""
        if self.number not in self.rush.cash_machines:
            return 0, 0
        _, _, machine = self.rush.cash_machines[self.number]
        guard = machine.changed if isinstance(machine, PtyCashGuard) else machine.lock
        with guard:
            if isinstance(machine, PtyCashGuard) and machine.inserted >= cents:
                return machine.inserted, 0
            finished = [e for e in machine.ledger if e["function"] == "V" and e["answer"] == "OK"
                        and e["asked"] == cents]
        if not finished:
            return 0, 0
        return finished[-1]["taken"], finished[-1]["paid_out"]

    def press(self, key):
        subprocess.run(["xdotool", "key", key], env=self.env, timeout=30, capture_output=True)

    def type_amount(self, cents):
        """Types an amount into the till's amount field and ends it."""
        subprocess.run(["xdotool", "type", "--delay", "40", f"{cents // 100}.{cents % 100:02d}"], env=self.env,
                       timeout=30, capture_output=True)
        self.press("Return")

    def timeout_answer(self, site):
        """The card driver's own question after its terminal went quiet ("Do you want to close
        table?"): the person at the till reads the terminal's last purchase off its screen."""
        last = self.terminal.last()
        return bool(last and last["terminal"] == self.number and last["approved"]
                    and self.unclaimed(site, last["cents"]))

    def run(self):
        asked_seen = None
        boxes_seen = None
        fields_seen = None
        self.cash_answer = (0, 0)
        lingering = 0
        last_key = "Escape"
        while not self.rush.closed.is_set():
            time.sleep(0.3)
            till = self.rush.terminals.get(self.number)
            if not till or not till.running():
                continue
            text = log_text(till.folder)
            self.guest_pays(till, text)
            # After a "Yes" about a cash sale whose amounts the till never saw, it asks what the machine
            # took in and gave back: the answers come from the machine's own list.
            amount_fields = {AMOUNT_TAKEN: 0, AMOUNT_RETURNED: 1}
            for title, which in amount_fields.items():
                shown = text.count(f'window show "{title}"')
                if shown > text.count(f'window close "{title}"') and (till.starts, title, shown) != fields_seen:
                    fields_seen = (till.starts, title, shown)
                    self.type_amount(self.cash_answer[which])
                    self.answers[-1]["amounts"] = list(self.cash_answer) if self.answers else None
            if any(text.count(f'window show "{t}"') > text.count(f'window close "{t}"') for t in amount_fields):
                # A field that did not take its Return: ended again once it has stood a while.
                lingering += 1
                if lingering >= 10:
                    lingering = 0
                    self.press("Return")
                continue
            open_windows = [name for name in ("Confirmation", "Error Message", "Warning")
                            if text.count(f'window show "{name}"') > text.count(f'window close "{name}"')]
            if "Confirmation" not in open_windows:
                lingering = 0
            if not open_windows:
                continue
            # Each start logs into a file of its own: a question is new when this start has asked more.
            asked = (till.starts, text.count("the operator is asked: "))
            if "Confirmation" in open_windows and asked[1] > 0 and asked != asked_seen:
                asked_seen = asked
                question = text[text.rfind("the operator is asked: "):].split("\n", 1)[0]
                found = re.search(r" of \D*([0-9]+[.,][0-9]{2}) by ", question)
                cents = round(float(found.group(1).replace(",", ".")) * 100) if found else None
                site = self.rush.terminals[1].folder
                if "cash machine" in question:
                    yes = cents is not None and self.cash_unclaimed(site, cents)
                    self.cash_answer = self.cash_amounts(cents) if yes else (0, 0)
                else:
                    yes = cents is not None and self.unclaimed(site, cents)
                self.answers.append({"yes": yes, "cents": cents, "at": round(time.monotonic() - self.rush.began, 1)})
                last_key = "Return" if yes else "Escape"
                boxes_seen = (till.starts, text.count('window show "Confirmation"'))
                self.press(last_key)
            elif "Confirmation" in open_windows and boxes_seen != (till.starts, text.count('window show "Confirmation"')):
                # A box that no recorded question opened: the card driver's time-out question.
                boxes_seen = (till.starts, text.count('window show "Confirmation"'))
                yes = self.timeout_answer(self.rush.terminals[1].folder)
                self.answers.append({"yes": yes, "cents": None, "timeout": True,
                                     "at": round(time.monotonic() - self.rush.began, 1)})
                last_key = "Return" if yes else "Escape"
                self.press(last_key)
            elif "Confirmation" in open_windows:
                # The answer did not reach the box (or another question stands): the last answer is
                # given again once it has stood a while, so that a question is never answered blind.
                lingering += 1
                if lingering >= 5:
                    lingering = 0
                    self.press(last_key)
            else:
                self.press("Return")


# ---------------------------------------------------------------------------- terminals


class Terminal:
    """One terminal: its site folder, its process, and for a client the namespace that holds it."""

    def __init__(self, number, folder, rush):
        self.number = number
        self.folder = folder
        self.rush = rush
        self.process = None
        self.holder = None
        self.cut_since_start = False
        self.ready = threading.Event()
        self.key = site_service_key(folder)
        self.starts = 0

    @property
    def address(self):
        return "127.0.0.1" if self.number == 1 else f"10.78.{self.number}.2"

    def make_namespace(self):
        """A client's namespace, joined to the hub by the link of the terminal network (n<t>, 10.77.t.0)
        and the link of its hand-helds (h<t>, 10.78.t.0)."""
        t = self.number
        self.holder = subprocess.Popen(["unshare", "--net", "sleep", "1000000"])
        own = os.readlink("/proc/self/ns/net")
        deadline = time.monotonic() + 10
        while os.readlink(f"/proc/{self.holder.pid}/ns/net") == own:
            if time.monotonic() > deadline:
                raise RuntimeError("no namespace")
            time.sleep(0.01)
        for kind, inner, network in (("n", "eth0", 77), ("h", "eth1", 78)):
            ip("link", "add", f"{kind}{t}", "type", "veth", "peer", "name", inner, "netns", str(self.holder.pid))
            ip("addr", "add", f"10.{network}.{t}.1/24", "dev", f"{kind}{t}")
            ip("link", "set", f"{kind}{t}", "up")
            ip("addr", "add", f"10.{network}.{t}.2/24", "dev", inner, namespace=self.holder.pid)
            ip("link", "set", inner, "up", namespace=self.holder.pid)
        ip("link", "set", "lo", "up", namespace=self.holder.pid)

    def cut(self, on):
        ip("link", "set", f"n{self.number}", "down" if on else "up")
        if on:
            self.cut_since_start = True

    def start(self):
        self.ready.clear()
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "DISPLAY")}
        environment.update(VNCEXCLUSIVE="1", ORVNET="1")
        if self.number in self.rush.display_env:
            # A till with a card terminal has its screen on an X display, where its operator answers.
            del environment["VNCEXCLUSIVE"]
            environment.update(self.rush.display_env[self.number])
        command = list(SETPRIV) + [os.path.join(self.folder, "orvanto")]
        if self.number != 1:
            command = ["nsenter", f"--net=/proc/{self.holder.pid}/ns/net"] + command
            command += [f"10.77.{self.number}.1"]
        command += [str(self.number), str(NET)]
        # Each start logs into a fresh file; the earlier ones are kept in logs/.
        self.starts += 1
        os.makedirs(os.path.join(self.folder, "logs"), exist_ok=True)
        for name in os.listdir(self.folder):
            if name.endswith("_orvanto.log"):
                os.rename(os.path.join(self.folder, name),
                          os.path.join(self.folder, "logs", f"{self.starts - 1:03d}-{name}"))
        self.process = subprocess.Popen(command, cwd="/", env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.cut_since_start = False

    def wait_ready(self, timeout=START_TIMEOUT):
        """Waits for this start's "Startup complete" and the web server; False when the program ended
        before."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            text = log_text(self.folder)
            if "Startup complete" in text and "HTTP server started" in text:
                self.ready.set()
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.05)
        raise AssertionError(f"terminal {self.number} not ready within {timeout} s")

    def running(self):
        return self.process is not None and self.process.poll() is None

    def kill(self):
        self.ready.clear()
        if self.running():
            self.process.kill()
        if self.process:
            self.process.wait()

    def close(self):
        self.kill()
        if self.holder:
            self.holder.kill()
            self.holder.wait()


# ---------------------------------------------------------------------------- hand-helds


class KeyTransport(xmlrpc.client.Transport):
    """Answers the service-key challenge of each reply and gives every call a time limit."""

    def __init__(self, key, timeout):
        super().__init__()
        self.key = key
        self.nonce = None
        self.timeout = timeout

    def make_connection(self, host):
        connection = super().make_connection(host)
        connection.timeout = self.timeout
        return connection

    def send_headers(self, connection, headers):
        super().send_headers(connection, headers)
        if self.nonce:
            answer = base64.b64encode(hmac.new(self.key, self.nonce, hashlib.sha1).digest()).decode()
            # Kept until a reply brings the next one: a request sent again on a new connection,
            # as the client does when a kept one was closed, carries the same answer.
            connection.putheader("X-ServiceAuthorization", answer)

    def take_challenge(self, challenge):
        self.nonce = None
        prefix = 'ServiceAuth realm="Orvanto", nonce="'
        if challenge and challenge.startswith(prefix) and challenge.endswith('"'):
            self.nonce = base64.b64decode(challenge[len(prefix):-1])

    def parse_response(self, response):
        self.take_challenge(response.getheader("WWW-Authenticate"))
        return super().parse_response(response)


class Lost(Exception):
    """The call's outcome is unknown: the terminal did not answer."""


class HandHeld:
    """Calls on one terminal's request server."""

    def __init__(self, terminal, timeout=CALL_TIMEOUT):
        self.transport = KeyTransport(terminal.key, timeout)
        self.proxy = xmlrpc.client.ServerProxy(f"http://username:kelvinor@{terminal.address}:{HTTP_PORT}/RPC3",
                                               transport=self.transport)

    def close(self):
        self.transport.close()

    def call(self, method, *args):
        """The answer; xmlrpc.client.Fault for a fault; Lost when the terminal did not answer. A call
        refused for its key (401) did not run and is made again with the new challenge."""
        for _ in range(3):
            try:
                return getattr(self.proxy.RequestServer, method)(*args)
            except xmlrpc.client.ProtocolError as refused:
                if refused.errcode != 401:
                    raise Lost(f"{method}: HTTP {refused.errcode}")
                self.transport.take_challenge(refused.headers.get("WWW-Authenticate"))
            except xmlrpc.client.Fault:
                raise
            except (OSError, http.client.HTTPException, xmlrpc.client.ResponseError) as error:
                self.transport.nonce = None
                raise Lost(f"{method}: {error!r}")
        raise Lost(f"{method}: refused for its key")


def quantities(lines):
    counted = collections.Counter()
    for line in lines:
        counted[line["product_code"]] += line["qnt"]
    return +counted


def line_total(lines):
    return round(sum(item["total_price"] for line in lines for item in [line, *line.get("addons", [])]), 2)


class Waiter(threading.Thread):
    """A hand-held that works its own tables, each call on a terminal chosen at random."""

    def __init__(self, rush, index, tables):
        super().__init__(daemon=True)
        self.rush = rush
        self.index = index
        self.tables = tables
        self.rng = random.Random(rush.seed * 1000 + index)
        self.payments = 0
        self.orders = 0
        # The quantities of each article on each table as the answers say, None when unknown.
        self.model = {table: collections.Counter() for table in tables}
        # The payment of a table whose answer was lost: (transaction, total).
        self.unanswered = {}
        # Tables whose payment a client answered, until the master shows them closed.
        self.closing = set()
        # The method of each payment, kept for its repeats.
        self.methods = {}

    def terminal(self):
        ready = [t for t in self.rush.terminals.values() if t.ready.is_set() and t.running()]
        # The master, whose card terminal and cash machine take most of the devices' money, gets the
        # larger share of the calls.
        if self.rush.cash_machines and ready and ready[0].number == 1 and self.rng.random() < 0.25:
            return ready[0]
        return self.rng.choice(ready) if ready else None

    def note(self, event):
        # The time on the driver's clock, to set an event beside the kills and cuts it prints.
        event["at"] = round(time.monotonic() - self.rush.began, 1)
        with self.rush.lock:
            self.rush.events.append(event)

    def run(self):
        while not self.rush.stopping.is_set():
            terminal = self.terminal()
            if terminal is None:
                self.rush.stopping.wait(0.1)
                continue
            table = self.rng.choice(self.tables if self.rng.random() < 0.8 else SHARED_TABLES)
            hand = HandHeld(terminal)
            try:
                self.step(hand, terminal, table)
            except Lost as lost:
                self.model[table] = None
                self.note({"kind": "lost", "terminal": terminal.number, "table": table, "what": str(lost)})
            except xmlrpc.client.Fault as fault:
                # A table in use, or lines it does not hold, change nothing.
                if fault.faultCode not in (115, 116) and not getattr(fault, "table_unchanged", False):
                    self.model[table] = None
                self.note({"kind": "fault", "terminal": terminal.number, "table": table,
                           "code": fault.faultCode, "text": fault.faultString})
            finally:
                hand.close()

    def settle_once(self):
        """At the end of the run: the card payments still unanswered are asked again on the master, so
        that what the terminal approved is booked."""
        for table, (transaction, total) in list(self.unanswered.items()):
            method, till = self.methods.get(transaction, (None, None))
            if till is None or not self.rush.terminals[till].ready.is_set():
                continue
            hand = HandHeld(self.rush.terminals[till])
            try:
                state = hand.call("GetTableState", table, WAITER)
                if state == 0 or line_total(state[1]) != total:
                    continue
                answer = hand.call("ProcessPayment", table, WAITER, [{"paymethod_code": method, "amount": total}],
                                   transaction)
                payment = {"kind": "payment", "terminal": till, "table": table, "total": total,
                           "transaction": transaction, "method": method,
                           "outcome": "paid" if answer == 1 else f"answer {answer!r}"}
                self.note(payment)
                if answer == 1:
                    self.unanswered.pop(table, None)
                    self.model[table] = None
            except (Lost, xmlrpc.client.Fault):
                pass
            finally:
                hand.close()

    def check_master_view(self, terminal, table, lines):
        """What the master shows against what this hand-held was told: every quantity of every article
        (a table that nobody else touches changes only by what was answered)."""
        expected = self.model.get(table)
        seen = quantities(lines)
        if table in self.closing:
            # A client answered its payment once the close was on its way: until the master shows the
            # table closed, what it shows says nothing.
            if terminal.number == 1 and not seen:
                self.closing.discard(table)
            return
        if terminal.number == 1 and table not in SHARED_TABLES:
            pending = self.unanswered.get(table)
            if not seen and pending and self.methods.get(pending[0], (None, None))[1] is not None:
                # A device payment whose answer was lost books itself once the till learns its outcome
                # (the machine's or the terminal's word after a restart, or its operator's "Yes").
                expected = None
            if expected is not None and expected != seen:
                self.note({"kind": "mismatch", "terminal": 1, "table": table, "expected": sorted(expected.items()),
                           "seen": sorted(seen.items())})
            self.model[table] = seen

    def step(self, hand, terminal, table):
        state = hand.call("GetTableState", table, WAITER)
        lines = state[1] if state != 0 else []
        self.check_master_view(terminal, table, lines)
        pending = self.unanswered.get(table)
        device_till = self.methods.get(pending[0], (None, None))[1] if pending else None
        if device_till is not None and terminal.number != device_till:
            # A payment through a device whose outcome this hand-held does not know is settled at the
            # till whose device took it, with the table as that till shows it: another terminal's view
            # may not have caught up yet, and nothing else is done to the table meanwhile.
            return
        if not lines:
            self.unanswered.pop(table, None)
        choice = self.rng.random()
        pending = self.unanswered.get(table)
        if lines and pending and self.methods.get(pending[0], (None, None))[1] is not None:
            # A payment through a device (a card terminal or a cash machine) whose outcome this
            # hand-held does not know is asked again, and nothing else is done to its table meanwhile.
            choice = 1.0
        if not lines or choice < 0.35:
            products = [{"product_code": self.rng.choice(ARTICLES), "qnt": float(self.rng.randint(1, 3))}
                        for _ in range(self.rng.randint(1, 3))]
            row, composed = hand.call("BulkInsertRequest", table, WAITER, 0, products, [])
            # Each order carries a tag of its own in a header extra, so that the audit can tell whether
            # it is in the books, whatever the answer (the index, unique on the table, has 4 digits in
            # the day's file).
            self.orders += 1
            tag = f"O{self.rush.seed}-{self.index}-{self.orders}"
            extra = {"docextra_code": rush_audit.ORDER_TAG_EXTRA, "index": self.index * 2500 + self.orders % 2500,
                     "value": tag}
            order = {"kind": "order", "terminal": terminal.number, "table": table, "process": None, "tag": tag,
                     "outcome": "lost", "quantities": {str(code): qnt for code, qnt in quantities(composed).items()}}
            self.note(order)
            try:
                process = hand.call("Order", table, WAITER, composed, [extra])
            except xmlrpc.client.Fault as fault:
                # "Not done": the table is as it was, and stays so.
                order["outcome"] = f"fault {fault.faultCode}"
                fault.table_unchanged = True
                raise
            order["outcome"] = "done"
            order["process"] = process
            self.unanswered.pop(table, None)
            if self.model.get(table) is not None:
                self.model[table] += quantities(composed)
        elif choice < 0.5:
            line = self.rng.choice(lines)
            # How a cancelled quantity shows is the terminal's business: the next look at the master
            # tells.
            self.model[table] = None
            hand.call("AnnulOrder", table, WAITER, 0, [{"product_code": line["product_code"], "qnt": 1.0}])
            self.note({"kind": "annul", "terminal": terminal.number, "table": table})
        elif table in SHARED_TABLES and terminal.number in self.rush.cash_machines:
            # Cash on that till goes through its machine, and a shared table's payment is never
            # repeated under its identifier: the shared tables are paid on the other tills.
            return
        else:
            total = line_total(lines)
            # A payment whose answer was lost is asked again under its own identifier, as a hand-held
            # does, on whichever terminal is at hand.
            transaction, retried_total = self.unanswered.pop(table, (None, None))
            if transaction is None or retried_total != total or table in SHARED_TABLES:
                self.payments += 1
                # The till movement keeps "RPC:" and the id in 18 characters, so the id stays short.
                transaction = f"R{self.rush.seed % 10000}-{self.index}-{self.payments}"
            payment = {"kind": "payment", "terminal": terminal.number, "table": table, "total": total,
                       "transaction": transaction, "outcome": "lost"}
            self.note(payment)
            # Unknown until answered by the master: a client's answer means its close is on its way.
            self.model[table] = None
            # On the master, whose terminal takes cards, half the payments are by card; a repeat keeps
            # the method of its first attempt.
            method, till = self.methods.get(transaction, (None, None))
            if method is None:
                card = terminal.number in self.rush.card_terminals and table not in SHARED_TABLES
                method, till = (CARD, terminal.number) if card and self.rng.random() < 0.5 else (CASH, None)
                if method == CASH and terminal.number in self.rush.cash_machines:
                    # Cash on a till with a cash machine goes through the machine: its repeats too.
                    till = terminal.number
                self.methods[transaction] = (method, till)
            if method == CASH and till is None and terminal.number in self.rush.cash_machines:
                # A repeat of a cash payment that lands on a till with a cash machine goes through the
                # machine: from then on it is settled at that till.
                till = terminal.number
                self.methods[transaction] = (method, till)
            payment["method"] = method
            if till is not None and terminal.number != till:
                # Its repeat goes to the till whose card terminal took it.
                self.unanswered[table] = (transaction, total)
                return
            if method == CASH and till is not None:
                self.rush.cash_due[till] = round(total * 100)
            try:
                answer = hand.call("ProcessPayment", table, WAITER, [{"paymethod_code": method, "amount": total}],
                                   transaction)
                payment["outcome"] = "paid" if answer == 1 else f"answer {answer!r}"
                if answer == 1 and terminal.number == 1:
                    self.model[table] = collections.Counter()
                elif answer == 1:
                    self.closing.add(table)
            except Lost:
                self.unanswered[table] = (transaction, total)
                raise
            except xmlrpc.client.Fault as fault:
                payment["outcome"] = f"fault {fault.faultCode}"
                if "not settled" in fault.faultString:
                    # Not "not done": the till does not know yet whether an earlier attempt of this
                    # payment took the card. Asked again under the same identifier once it is settled.
                    payment["outcome"] = "unsettled"
                    self.unanswered[table] = (transaction, total)


# ---------------------------------------------------------------------------- the run


class Rush:
    def __init__(self, seed, kills, cuts, minutes, folder, say=print, card=True, cash=()):
        self.seed = seed
        # The cash machines to run: "cashdro" takes the master's cash payments, "cashguard" the
        # first client's; a till without one takes cash at its own screen.
        self.cash = tuple(cash)
        self.kills_wanted = kills
        self.cuts_wanted = cuts
        self.minutes = minutes
        self.folder = folder
        self.say = say
        self.rng = random.Random(seed)
        self.lock = threading.Lock()
        self.events = []
        self.stopping = threading.Event()
        self.terminals = {}
        self.kills = 0
        self.cuts = 0
        self.restore_timers = []
        self.began = time.monotonic()
        # The master's card terminal and the person at its till, when the machine has an X server
        # for the till's screen and xdotool to answer it.
        self.card = card and bool(shutil.which("Xvfb") and shutil.which("xdotool"))
        self.card_terminals = {}  # terminal number: its card terminal
        self.cash_machines = {}  # terminal number: (name, instance id, its cash machine)
        self.aimed_at = collections.Counter()  # what each aimed kill came after
        self.cash_due = {}  # terminal number: the cents a hand-held is paying there in cash now
        self.cash_rng = random.Random(seed * 13)
        self.operators = []
        self.xvfbs = []
        self.display_env = {}  # terminal number: the environment naming its X display
        # The share of approvals after which the master is killed at once.
        self.aimed_kills = 0.3
        self.aimed = 0
        self.finishing = threading.Event()
        self.closed = threading.Event()
        # Held while terminals are started, so that a kill from the card terminal's thread never
        # leaves a client waiting for a master that nobody starts.
        self.start_lock = threading.RLock()

    # ---- set-up

    def make_sites(self):
        master = os.path.join(self.folder, "t1")
        common = {"HTTP_port": HTTP_PORT, "HTTPS_port": HTTP_PORT + 10, "Country": "PT", "no_backup": 1,
                  "RPC_NoPrintProcessPayment": 1}
        make_site(master, dict(common, DocSignKeyFile=os.path.join(master, "config", "docsign.key"),
                               DocSignPublicKeyFile=os.path.join(master, "config", "docsign.pub")), 1)
        self.terminals[1] = Terminal(1, master, self)
        for t in CLIENTS:
            folder = os.path.join(self.folder, f"t{t}")
            make_site(folder, dict(common, ReconnectTimeout=20), t)
            self.terminals[t] = Terminal(t, folder, self)
            self.terminals[t].make_namespace()
        # The cashier is open and the waiter clocked in, on the master's own files.
        setup = subprocess.Popen(list(SETPRIV) + [SALE_TERMINAL, "1", str(NET)], cwd=master, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True,
                                 env={k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER")})
        out, _ = setup.communicate(f"setup {WAITER} 1\nquit\n", timeout=120)
        if "setup done" not in out:
            raise RuntimeError(f"setup: {out!r}")
        if self.card:
            self.add_card_terminal(1, serial=False)
            self.add_card_terminal(CLIENTS[0], serial=True)
        if self.card and "cashdro" in self.cash:
            self.add_cashdro(1)
        if self.card and "cashguard" in self.cash:
            self.add_cashguard(CLIENTS[0])
        # The sample restaurant has three terminals; the fourth gets a record like the third's.
        terminals = os.path.join(master, "files", "data", "orvttpos.000")
        with open(terminals, "rb") as f:
            records = [line for line in f.read().split(b"\r\n") if line]
        for t in CLIENTS:
            if not any(int(line[:6]) == t for line in records):
                records.append(b"%6d%-20s" % (t, b"Till %d" % t) + records[-1][26:])
        with open(terminals, "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in records))

    def add_card_terminal(self, number, serial):
        """A card terminal for a till (a Socket Port for the master, a Serial Port for a client), the card
        method charged through it, and an X display for the till's screen, where its operator answers."""
        from xvfb_server import start_xvfb
        terminal = self.card_terminals[number] = CardTerminal(self, number, serial)
        # The payment methods are the master's tables; a client reads its own drivers file.
        subprocess.run([SITE_DATA, self.terminals[1].folder, "set-autopay", str(CARD), "1"], check=True,
                       timeout=60, capture_output=True)
        for folder in {self.terminals[1].folder, self.terminals[number].folder}:
            if serial:
                link = "0106020001=010B090001\r\n"
                sections = (f"[06020001]\r\nDEV_ID=0x06020004\r\nNAME=Card terminal line\r\nPOSTO={number}\r\n"
                            f"PORT={terminal.slave}\r\nTIMEOUT=5\r\nBAUDRATE=9600\r\nPARITY=0\r\nHANDSHAKE=0\r\n"
                            f"DATABITS=8\r\nSTOPBITS=1\r\n"
                            f"[0B090001]\r\nDEV_ID=0x0B090001\r\nNAME=Ingenico Unicre\r\nPOSTO={number}\r\n"
                            f"TIME_OUT=4\r\nPRINT_RECEIPT=0\r\n")
            else:
                link = "0106060001=010B100001\r\n"
                sections = (f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card terminal link\r\nPOSTO={number}\r\n"
                            f"ADDRESS=127.0.0.1\r\nPORT={terminal.port}\r\n"
                            f"[0B100001]\r\nDEV_ID=0x0B100001\r\nNAME=Petrotec\r\nPOSTO={number}\r\n"
                            f"TIME_OUT=4\r\nPRINT_RECEIPT=0\r\n")
            drivers = os.path.join(folder, "files", "data", "orvtdrvs.orv")
            with open(drivers, encoding="latin-1", newline="") as f:
                text = f.read()
            if "[CONNECTIONS]\r\n" in text:
                text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + link, 1) + sections
            else:
                text = "[CONNECTIONS]\r\n" + link + text + sections
            with open(drivers, "w", encoding="latin-1", newline="") as f:
                f.write(text)
        with open(os.path.join(self.terminals[number].folder, "log.ini"), "w") as f:
            f.write(f"ClassFLOW=2\nClassNET=2\nClassHTTP=1\nClassDEVICE=2\nClassGUI=2\n[{number}]\n"
                    f"FileName=orvanto.log\n")
        xvfb, display = start_xvfb("800x600x24")
        self.xvfbs.append(xvfb)
        self.display_env[number] = {"DISPLAY": f":{display}", "GEOMETRY": "800x600+0+0", "MOUSEPORT": "-1"}
        operator = Operator(self, number, terminal, dict(os.environ, DISPLAY=f":{display}"))
        self.operators.append(operator)
        operator.start()

    def add_cashdro(self, number):
        """A CashDro by files for a till: its request folder beside the sites, and the machine that
        answers there, now and then having the till killed while it holds a guest's money or just
        after its answer is out."""
        folder = os.path.join(self.folder, f"cashdro{number}")
        rng = random.Random(self.seed * 11 + number)

        def aim(what, share, longest):
            def hook(process):
                if not self.stopping.is_set() and rng.random() < share:
                    self.aim_kill(number, rng.uniform(0, longest), what)
            return hook

        machine = FileCashDro(folder, rng, holding=aim("money inside the cash machine", 0.15, 0.2),
                              answered=aim("the cash machine's answer", self.aimed_kills, 0.03))
        self.cash_machines[number] = ("the CashDro of terminal %d" % number, CASHDRO, machine)
        drivers = os.path.join(self.terminals[number].folder, "files", "data", "orvtdrvs.orv")
        with open(drivers, "a", encoding="latin-1", newline="") as f:
            f.write(f"[{CASHDRO:08X}]\r\nDEV_ID=0x{CASHDRO:08X}\r\nNAME=CashDro\r\nPOSTO={number}\r\n"
                    f"AUTO_REFUND=1\r\nCASHDRO_REQUEST_PATH={folder.replace('/', chr(92))}\r\n")

    def add_cashguard(self, number):
        """A serial CashGuard for a client till, on a second Serial Port of it. The guest puts in what
        is due once the till's CashGuard window shows (see Operator), a note at a time."""
        machine = PtyCashGuard()
        self.cash_machines[number] = ("the CashGuard of terminal %d" % number, CASHGUARD, machine)
        for folder in {self.terminals[1].folder, self.terminals[number].folder}:
            self.add_cashguard_drivers(folder, number, machine)

    @staticmethod
    def add_cashguard_drivers(folder, number, machine):
        drivers = os.path.join(folder, "files", "data", "orvtdrvs.orv")
        with open(drivers, encoding="latin-1", newline="") as f:
            text = f.read()
        text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n0106020002=010C020001\r\n", 1)
        text += (f"[06020002]\r\nDEV_ID=0x06020004\r\nNAME=CashGuard line\r\nPOSTO={number}\r\n"
                 f"PORT={machine.slave}\r\nTIMEOUT=5\r\nBAUDRATE=9600\r\nPARITY=0\r\nHANDSHAKE=0\r\n"
                 f"DATABITS=8\r\nSTOPBITS=1\r\n"
                 f"[{CASHGUARD:08X}]\r\nDEV_ID=0x{CASHGUARD:08X}\r\nNAME=CashGuard\r\nPOSTO={number}\r\n"
                 f"TIME_OUT=10\r\nALWAYS_LOGGED_IN=1\r\nAUTO_REFUND=1\r\n")
        with open(drivers, "w", encoding="latin-1", newline="") as f:
            f.write(text)

    def aim_kill(self, number, delay, what):
        """Kills the terminal after delay seconds (from a device's thread) and starts it again."""
        def kill():
            victim = self.terminals[number]
            with self.start_lock:
                if self.stopping.is_set() or not victim.running():
                    return
                self.say(f"{self.clock()} kill -9 terminal {number} after {what} (+{delay * 1000:.0f} ms)")
                victim.kill()
                with self.lock:
                    self.kills += 1
                    self.aimed += 1
                    self.aimed_at[what] += 1
                # Back at once, as after the run's own kills: the clients wait for the master.
                self.start_stopped()
        timer = threading.Timer(delay, kill)
        timer.start()

    def start(self, terminal):
        for attempt in range(5):
            terminal.start()
            if terminal.wait_ready():
                return
            # A client that started as its master went away ends; it is started again.
        raise AssertionError(f"terminal {terminal.number} does not start")

    def keep_running(self):
        """Starts every terminal that is not running, the master first."""
        with self.start_lock:
            self.start_stopped()

    def start_stopped(self):
        master = self.terminals[1]
        if not master.running():
            self.start(master)
        for t in CLIENTS:
            if not self.terminals[t].running():
                self.start(self.terminals[t])

    # ---- mishaps

    def clock(self):
        return f"{time.monotonic() - self.began:7.1f} s"

    def kill(self):
        with self.start_lock:
            victim = self.terminals[1 if self.rng.random() < 0.3 else self.rng.choice(CLIENTS)]
            self.say(f"{self.clock()} kill -9 terminal {victim.number}")
            victim.kill()
            self.kills += 1
            if victim.number == 1 and self.rng.random() < 0.3:
                # Once more while it starts: while it replays its journal, or loads its tables.
                victim.start()
                time.sleep(self.rng.uniform(0, 1.2))
                self.say(f"{self.clock()} kill -9 terminal 1 as it starts")
                victim.kill()
                self.kills += 1
            # The master comes back at once; its clients wait for it and reconnect, or end and are started
            # again.
            self.keep_running()

    def cut(self):
        terminal = self.terminals[self.rng.choice(CLIENTS)]
        # Some cuts outlast the keep-alive, so that the master gives the terminal up (and its locks)
        # while the terminal itself goes on.
        seconds = self.rng.uniform(1, 25)
        self.say(f"{self.clock()} cut terminal {terminal.number} for {seconds:.1f} s")
        terminal.cut(True)
        self.cuts += 1
        timer = threading.Timer(seconds, terminal.cut, (False,))
        timer.start()
        self.restore_timers.append(timer)

    def run(self):
        self.say(f"rush seed {self.seed}: {self.kills_wanted} kills, {self.cuts_wanted} cuts, "
                 f"at most {self.minutes} minutes, in {self.folder}")
        self.make_sites()
        self.keep_running()
        waiters = self.waiters = [Waiter(self, i, OWN_TABLES[i::HAND_HELDS]) for i in range(HAND_HELDS)]
        for waiter in waiters:
            waiter.start()
        deadline = time.monotonic() + self.minutes * 60
        while (self.kills < self.kills_wanted or self.cuts < self.cuts_wanted) and time.monotonic() < deadline:
            time.sleep(self.rng.uniform(0.3, 2.0))
            kills_left = self.kills_wanted - self.kills
            cuts_left = self.cuts_wanted - self.cuts
            if cuts_left > 0 and (kills_left <= 0 or self.rng.random() < cuts_left / (kills_left + cuts_left)):
                self.cut()
            else:
                self.kill()
            self.keep_running()
        self.stopping.set()
        for waiter in waiters:
            waiter.join(CALL_TIMEOUT * 3)
        return self.finish()

    # ---- the end

    def finish(self):
        for timer in self.restore_timers:
            timer.cancel()
        for t in CLIENTS:
            self.terminals[t].cut(False)
        self.terminals[1].cut_since_start = False
        # A terminal whose link was cut is started again; then every one is running.
        for t in CLIENTS:
            if self.terminals[t].cut_since_start:
                self.say(f"restart terminal {t}, whose link was cut")
                self.terminals[t].kill()
        self.keep_running()
        self.finishing.set()
        if self.card:
            self.wait_for_settled(timeout=60)
        disagreements = self.wait_for_agreement(timeout=60)
        for t in CLIENTS:
            self.terminals[t].kill()
        # The master is killed as well and started once more on its files, as after a power cut.
        master = self.terminals[1]
        master.kill()
        self.start(master)
        master.kill()
        self.finishing.clear()
        findings = disagreements + rush_audit.audit(master.folder, self.events, TABLES)
        if self.card:
            ledger = [e for t in self.card_terminals.values() for e in t.ledger]
            findings += rush_audit.audit_card_ledger(master.folder, ledger, CARD)
            for number, terminal in self.card_terminals.items():
                approved = [e for e in terminal.ledger if e["approved"]]
                self.say(f"card terminal of terminal {number}: {len(terminal.ledger)} purchases, {len(approved)} "
                         f"approved ({sum(e['cents'] for e in approved) / 100:.2f})")
            answers = [a for operator in self.operators for a in operator.answers]
            self.say(f"{self.aimed} aimed kills ({dict(self.aimed_at)}), {len(answers)} operator answers")
            cash = {}
            for number, (name, device, machine) in self.cash_machines.items():
                taken_in, paid_out = machine.totals() if isinstance(machine, FileCashDro) else \
                    (machine.taken_in, machine.given_out)
                findings += rush_audit.audit_cash_ledger(master.folder, name, device, taken_in, paid_out, CASH)
                entries = getattr(machine, "ledger", [])
                sales = [e for e in entries if e["function"] == "V"]
                self.say(f"{name}: {len(sales)} sales, {len(entries) - len(sales)} payouts, took in "
                         f"{taken_in / 100:.2f}, paid out {paid_out / 100:.2f}, kept {(taken_in - paid_out) / 100:.2f}")
                cash[name] = {"device": device, "taken_in": taken_in, "paid_out": paid_out, "ledger": entries,
                              "commands": getattr(machine, "commands", [])}
            with open(os.path.join(self.folder, "cash_ledger.json"), "w") as f:
                json.dump(cash, f, indent=1)
            with open(os.path.join(self.folder, "card_ledger.json"), "w") as f:
                json.dump({"ledger": ledger, "answers": answers}, f, indent=1)
        paid = sum(1 for e in self.events if e["kind"] == "payment" and e["outcome"] == "paid")
        self.say(f"rush seed {self.seed}: {self.kills} kills, {self.cuts} cuts, "
                 f"{sum(1 for e in self.events if e['kind'] == 'order' and e['outcome'] == 'done')} orders "
                 f"({sum(1 for e in self.events if e['kind'] == 'order' and e['outcome'].startswith('fault'))} "
                 f"answered not done), "
                 f"{sum(1 for e in self.events if e['kind'] == 'annul')} cancellations, "
                 f"{sum(1 for e in self.events if e['kind'] == 'payment')} payments ({paid} answered paid), "
                 f"{sum(1 for e in self.events if e['kind'] == 'lost')} calls lost")
        with open(os.path.join(self.folder, "events.json"), "w") as f:
            json.dump(self.events, f, indent=1)
        reasons = collections.Counter(e.get("what", e.get("text", ""))[:80] for e in self.events
                                      if e["kind"] in ("lost", "fault"))
        for reason, count in reasons.most_common(8):
            self.say(f"  {count:5d} x {reason}")
        return findings

    def wait_for_settled(self, timeout):
        """Waits until the master's device-money table holds no open record: the operator has answered
        and the hand-helds' repeats have booked what was approved."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.keep_running()
            if not rush_audit.open_device_money(self.terminals[1].folder):
                return
            for waiter in self.waiters:
                waiter.settle_once()
            time.sleep(0.5)

    def views(self):
        """Every table as each terminal shows it: None when closed, else its lines."""
        views = {}
        for t, terminal in self.terminals.items():
            hand = HandHeld(terminal)
            view = views[t] = {}
            for table in TABLES:
                try:
                    state = hand.call("GetTableState", table, WAITER)
                except (Lost, xmlrpc.client.Fault) as error:
                    view[table] = f"no answer: {error}"
                    continue
                view[table] = None if state == 0 else [
                    {"product_code": line["product_code"], "qnt": line["qnt"], "total_price": line["total_price"],
                     "addons": [{"product_code": a["product_code"], "qnt": a["qnt"], "total_price": a["total_price"]}
                                for a in line.get("addons", [])]}
                    for line in state[1]]
            hand.close()
        return views

    def wait_for_agreement(self, timeout):
        """Waits until every terminal shows every table as the master's files hold it; what still
        disagrees at the time limit."""
        deadline = time.monotonic() + timeout
        while True:
            # A client that gave its master up meanwhile ends; it is started again.
            self.keep_running()
            found = rush_audit.compare_views(self.views(), self.terminals[1].folder, TABLES)
            if not found or time.monotonic() > deadline:
                return found
            time.sleep(0.5)

    def close(self):
        self.stopping.set()
        self.closed.set()
        for timer in self.restore_timers:
            timer.cancel()
        for terminal in self.terminals.values():
            terminal.close()
        for terminal in self.card_terminals.values():
            terminal.close()
        for _, _, machine in self.cash_machines.values():
            machine.close()
        for xvfb in self.xvfbs:
            xvfb.terminate()
            xvfb.wait()


def own_namespace():
    """Runs this script again in a network namespace of its own (only loopback at first)."""
    if os.environ.get("ORVANTO_RUSH_NS"):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    if os.geteuid() != 0:
        sys.exit("rush: needs root, for its network namespaces")
    os.environ["ORVANTO_RUSH_NS"] = "1"
    os.execvp("unshare", ["unshare", "--net", "--", sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]])


def run(seed, kills, cuts, minutes, keep=None, say=print, card=True, cash=("cashdro", "cashguard")):
    """One rush; the audit's findings (empty when the files are sound)."""
    folder = keep or tempfile.mkdtemp(prefix="orvanto_rush_")
    os.makedirs(folder, exist_ok=True)
    rush = Rush(seed, kills, cuts, minutes, folder, say, card, cash if card else ())
    try:
        return rush.run()
    finally:
        rush.close()
        if not keep:
            shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("--cuts", type=int, default=None, help="links cut (default: a quarter of the kills)")
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--keep", help="keep the sites in this folder")
    parser.add_argument("--no-card", action="store_true", help="without the master's card terminal")
    arguments = parser.parse_args()
    own_namespace()
    seed = arguments.seed if arguments.seed is not None else random.SystemRandom().randrange(1, 10**6)
    cuts = arguments.cuts if arguments.cuts is not None else max(1, arguments.kills // 4)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    findings = run(seed, arguments.kills, cuts, arguments.minutes, arguments.keep,
                   say=lambda text: print(text, flush=True), card=not arguments.no_card)
    for finding in findings:
        print("FOUND:", finding, flush=True)
    print(f"rush seed {seed}: {'sound' if not findings else f'{len(findings)} findings'}", flush=True)
    sys.exit(1 if findings else 0)


if __name__ == "__main__":
    main()
