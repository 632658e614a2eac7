"""A full disk under the real program: the master's site lies on an 8 MiB file system of its own. Sales
fill what is left of it until a payment is refused; then the disk is filled to the last byte. Orders
on a disk left with less room than a sale needs are taken until they too are refused, and the master
goes on answering, also when started again on the full disk. While
it is full a hand-held's payment is refused with a fault that says so, the table keeps its lines and
the program goes on answering; once there is room again the same tables are paid. The rush's audit
then finds the master's files sound: every payment answered is registered once, numbered without gap,
signed in its chain, and nothing else is."""
import errno
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xmlrpc.client

sys.path.insert(0, os.path.dirname(__file__))
import rush  # noqa: E402
import rush_audit  # noqa: E402
import test_sales_screen as sales  # noqa: E402
from http_site import free_port  # noqa: E402
from program_site import SETPRIV  # noqa: E402

DISK = "8m"
TABLES = (3, 4, 5, 6)
# Tables sold in turn while sales fill the disk, and the room they are left to fill.
FILLING_TABLES = tuple(range(8, 20))
LEFT_FOR_SALES = (1 << 20) + (256 << 10)
MAX_FILLING_SALES = 1000
NO_ROOM = "There is no room left on the disk"
# Rounds of an order and its payment on a disk left with this much room, until orders are refused too.
LEFT_FOR_ORDERS = 200 << 10
MAX_ORDER_ROUNDS = 400
REFUSED_ORDERS = 6
ROUNDS_AFTER_RESTART = 30


def can_mount():
    return os.geteuid() == 0 and shutil.which("mount") and shutil.which("umount")


class HandHeld:
    """The documented exchange on /RPC3: every call answers the nonce of the reply before it."""

    def __init__(self, key, port):
        self.transport = rush.KeyTransport(key, timeout=30)
        self.proxy = xmlrpc.client.ServerProxy(f"http://username:kelvinor@127.0.0.1:{port}/RPC3",
                                               transport=self.transport)

    def __call__(self, method, *args):
        for _ in range(3):
            try:
                return getattr(self.proxy.RequestServer, method)(*args)
            except xmlrpc.client.ProtocolError as refused:
                if refused.errcode != 401:
                    raise
                self.transport.take_challenge(refused.headers.get("WWW-Authenticate"))
        raise AssertionError(f"{method}: refused for its key")


def fill(path, leave=0):
    """Writes path until the file system has no more than leave bytes free; the bytes written."""
    written = 0
    with open(path, "wb", buffering=0) as f:
        for size in (1 << 20, 1 << 12, 1):
            while shutil.disk_usage(os.path.dirname(path)).free - size >= leave:
                try:
                    written += f.write(b"\0" * size)
                except OSError as error:
                    if error.errno != errno.ENOSPC:
                        raise
                    break
    return written


@unittest.skipUnless(can_mount() and shutil.which("openssl"), "root, mount and openssl are needed")
class FullDisk(unittest.TestCase):
    def setUp(self):
        self.parent = tempfile.mkdtemp(prefix="orvanto_full_disk_")
        self.disk = os.path.join(self.parent, "disk")
        os.mkdir(self.disk)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={DISK}", "tmpfs", self.disk], check=True)
        self.program = None
        self.folder = os.path.join(self.disk, "site")
        self.port = free_port()
        rush.make_site(self.folder, {"HTTP_port": self.port, "HTTPS_port": free_port(), "Country": "PT",
                                     "no_backup": 1, "DisableNet": 1, "RPC_NoPrintProcessPayment": 1,
                                     "DocSignKeyFile": os.path.join(self.folder, "config", "docsign.key"),
                                     "DocSignPublicKeyFile": os.path.join(self.folder, "config", "docsign.pub")}, 1)
        setup = subprocess.run(list(SETPRIV) + [rush.SALE_TERMINAL, "1", "7"], cwd=self.folder, input="setup 1 1\nquit\n",
                               capture_output=True, text=True, timeout=120,
                               env={k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER")})
        self.assertIn("setup done", setup.stdout)

    def tearDown(self):
        self.stop()
        subprocess.run(["umount", self.disk], check=False)
        shutil.rmtree(self.parent, ignore_errors=True)

    def start(self):
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "DISPLAY")}
        environment["VNCEXCLUSIVE"] = "1"
        # Only what this start logs tells that it is done.
        earlier = rush.log_text(self.folder)
        self.program = subprocess.Popen(list(SETPRIV) + [os.path.join(self.folder, "orvanto")], cwd="/",
                                        env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            text = rush.log_text(self.folder)
            text = text[len(earlier):] if text.startswith(earlier) else text
            if "Startup complete" in text and "HTTP server started" in text:
                return
            self.assertIsNone(self.program.poll(), "the program ended during its start")
            time.sleep(0.05)
        raise AssertionError("the program did not start")

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait(timeout=30)
        self.program = None

    def order(self, hand, table, events):
        products = [{"product_code": rush.ARTICLES[(table + i) % len(rush.ARTICLES)], "qnt": 1.0 + i} for i in range(2)]
        row, composed = hand("BulkInsertRequest", table, rush.WAITER, 0, products, [])
        process = hand("Order", table, rush.WAITER, composed)
        events.append({"kind": "order", "terminal": 1, "table": table, "process": process,
                       "quantities": {str(code): qnt for code, qnt in rush.quantities(composed).items()}})
        return rush.line_total(hand("GetTableState", table, rush.WAITER)[1])

    def pay(self, hand, table, total, transaction, events):
        """The payment's answer: 1, or the fault's code and text."""
        event = {"kind": "payment", "terminal": 1, "table": table, "total": total, "transaction": transaction,
                 "outcome": "lost"}
        events.append(event)
        try:
            answer = hand("ProcessPayment", table, rush.WAITER, [{"paymethod_code": rush.CASH, "amount": total}],
                          transaction)
        except xmlrpc.client.Fault as fault:
            event["outcome"] = f"fault {fault.faultCode}"
            return fault.faultCode, fault.faultString
        event["outcome"] = "paid" if answer == 1 else f"answer {answer!r}"
        return answer

    def tagged_order(self, hand, table, tag, events):
        """BulkInsertRequest, then Order with a tag the audit can find: the process, or the fault."""
        products = [{"product_code": rush.ARTICLES[(table + i) % len(rush.ARTICLES)], "qnt": 1.0 + i} for i in range(2)]
        row, composed = hand("BulkInsertRequest", table, rush.WAITER, 0, products, [])
        extra = {"docextra_code": rush_audit.ORDER_TAG_EXTRA, "index": len(events) % 9000, "value": tag}
        event = {"kind": "order", "terminal": 1, "table": table, "process": None, "tag": tag, "outcome": "lost",
                 "quantities": {str(code): qnt for code, qnt in rush.quantities(composed).items()}}
        events.append(event)
        try:
            event["process"] = hand("Order", table, rush.WAITER, composed, [extra])
        except xmlrpc.client.Fault as fault:
            event["outcome"] = f"fault {fault.faultCode}"
            return fault
        event["outcome"] = "done"
        return event["process"]

    def order_rounds(self, hand, rounds, events, first, stop_after_refused=None):
        """Rounds of BulkInsertRequest, Order and ProcessPayment; the orders refused."""
        refused = 0
        for n in range(first, first + rounds):
            table = FILLING_TABLES[n % len(FILLING_TABLES)]
            before = hand("GetTableState", table, rush.WAITER)
            answer = self.tagged_order(hand, table, f"FDO-{n}", events)
            self.assertIsNone(self.program.poll(), f"the program ended at round {n}")
            if isinstance(answer, xmlrpc.client.Fault):
                self.assertEqual(answer.faultCode, 101)
                self.assertIn(NO_ROOM, answer.faultString)
                # Not done: the table is as it was.
                self.assertEqual(hand("GetTableState", table, rush.WAITER), before)
                refused += 1
                if stop_after_refused and refused >= stop_after_refused:
                    break
            state = hand("GetTableState", table, rush.WAITER)
            if state == 0:
                continue
            paid = self.pay(hand, table, rush.line_total(state[1]), f"FDP-{n}", events)
            self.assertIsNone(self.program.poll(), f"the program ended at the payment of round {n}")
            if paid != 1:
                self.assertEqual(paid[0], 101)
                self.assertIn(NO_ROOM, paid[1])
        return refused

    def test_orders_on_a_full_disk_are_refused_and_the_master_goes_on(self):
        self.start()
        hand = HandHeld(rush.site_service_key(self.folder), self.port)
        events = []
        filler = os.path.join(self.disk, "filler")
        fill(filler, LEFT_FOR_ORDERS)
        refused = self.order_rounds(hand, MAX_ORDER_ROUNDS, events, 0, REFUSED_ORDERS)
        done = sum(e.get("outcome") == "done" for e in events)
        print(f"\n{done} orders taken and then {refused} refused, {shutil.disk_usage(self.disk).free} bytes free",
              file=sys.stderr)
        self.assertEqual(refused, REFUSED_ORDERS, "orders went on past the room they leave")
        self.assertGreater(done, 0, "no order was taken with room left")

        # Started again on the full disk, it goes on answering.
        self.stop()
        self.start()
        hand = HandHeld(rush.site_service_key(self.folder), self.port)
        self.order_rounds(hand, ROUNDS_AFTER_RESTART, events, MAX_ORDER_ROUNDS)

        # With room again every table is paid.
        os.remove(filler)
        for table in FILLING_TABLES:
            state = hand("GetTableState", table, rush.WAITER)
            if state != 0:
                self.assertEqual(self.pay(hand, table, rush.line_total(state[1]), f"FDP-{table}-end", events), 1)
        self.assertNotIsInstance(self.tagged_order(hand, 7, "FDO-end", events), xmlrpc.client.Fault)
        total = rush.line_total(hand("GetTableState", 7, rush.WAITER)[1])
        self.assertEqual(self.pay(hand, 7, total, "FDP-7-end", events), 1)

        self.stop()
        self.start()
        self.stop()
        findings = rush_audit.audit(self.folder, events, (7,) + FILLING_TABLES)
        self.assertEqual(findings, [])

    def test_a_full_disk_refuses_sales_clearly_and_the_till_sells_again_when_there_is_room(self):
        self.start()
        hand = HandHeld(rush.site_service_key(self.folder), self.port)
        events = []
        # With room: a sale goes through.
        total = self.order(hand, 2, events)
        self.assertEqual(self.pay(hand, 2, total, "FD-2-1", events), 1)

        totals = {table: self.order(hand, table, events) for table in TABLES}
        # Sales fill the room that is left, until one is refused.
        fillers = [os.path.join(self.disk, "filler"), os.path.join(self.disk, "filler2")]
        fill(fillers[0], LEFT_FOR_SALES)
        sold = 0
        for sale in range(MAX_FILLING_SALES):
            table = FILLING_TABLES[sale % len(FILLING_TABLES)]
            total = self.order(hand, table, events)
            answer = self.pay(hand, table, total, f"FD-{table}-S{sale}", events)
            self.assertIsNone(self.program.poll(), f"the program ended at sale {sale + 1}")
            if answer != 1:
                self.assertEqual(answer[0], 101)
                self.assertIn(NO_ROOM, answer[1])
                self.assertEqual(rush.line_total(hand("GetTableState", table, rush.WAITER)[1]), total)
                totals[table] = total
                break
            sold += 1
        else:
            self.fail(f"{MAX_FILLING_SALES} sales did not fill {LEFT_FOR_SALES} bytes")
        print(f"\n{sold} sales filled the disk to {shutil.disk_usage(self.disk).free} bytes free before one "
              f"was refused", file=sys.stderr)
        filled = fill(fillers[1])
        free = shutil.disk_usage(self.disk).free
        print(f"full disk: {filled} bytes more of filler, {free} bytes free", file=sys.stderr)
        refused = 0
        for table in TABLES:
            for attempt in range(2):
                answer = self.pay(hand, table, totals[table], f"FD-{table}-{attempt + 1}", events)
                self.assertIsInstance(answer, tuple, f"table {table} was paid on a full disk")
                self.assertEqual(answer[0], 101)
                self.assertIn(NO_ROOM, answer[1])
                refused += 1
            # The table is as it was, and the program goes on answering.
            self.assertEqual(rush.line_total(hand("GetTableState", table, rush.WAITER)[1]), totals[table])
            self.assertIsNone(self.program.poll(), "the program ended on a full disk")

        for filler in fillers:
            os.remove(filler)
        for table in totals:
            self.assertEqual(self.pay(hand, table, totals[table], f"FD-{table}-3", events), 1)
            self.assertEqual(hand("GetTableState", table, rush.WAITER), 0)
        total = self.order(hand, 7, events)
        self.assertEqual(self.pay(hand, 7, total, "FD-7-1", events), 1)
        print(f"{refused} payments refused while full, {sum(e.get('outcome') == 'paid' for e in events)} answered paid",
              file=sys.stderr)

        # As after a power cut, the master starts once more on its files before the audit.
        self.stop()
        self.start()
        self.stop()
        findings = rush_audit.audit(self.folder, events, (2, 7) + TABLES + FILLING_TABLES)
        self.assertEqual(findings, [])
        documents = rush_audit.day_records(self.folder, "fdocheader", rush_audit.HEADER_FIELDS)
        self.assertEqual(len(documents), sum(e.get("outcome") == "paid" for e in events),
                         "one document for each payment answered, no other")


@unittest.skipUnless(can_mount() and all(shutil.which(t) for t in sales.TOOLS), "root, mount, Xvfb, xdotool and xwd are needed")
class FullDiskTill(sales.SalesScreen):
    """The sample restaurant on a file system of its own, ordered from on the till's screen."""
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        self.disk = tempfile.mkdtemp(prefix="orvanto_full_disk_till_")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=32m", "tmpfs", self.disk], check=True)
        self.addCleanup(shutil.rmtree, self.disk, True)
        self.addCleanup(subprocess.run, ["umount", self.disk], check=False)
        before, tempfile.tempdir = tempfile.tempdir, self.disk
        try:
            super().setUp()
        finally:
            tempfile.tempdir = before
        # The audit line of every error box says what it showed.
        with open(os.path.join(self.site, "log.ini"), "a") as f:
            f.write("ClassCONTROL=2\n")

    def test_an_order_sent_on_a_full_disk_is_refused_and_sent_once_there_is_room(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", [])])
        filler = os.path.join(self.disk, "filler")
        fill(filler, LEFT_FOR_ORDERS // 4)
        kitchen = self.size("kitchen.prn")
        self.press(sales.REQUEST_BUTTON, "the order was not registered")
        self.wait_for('window show "Error Message"')
        self.screenshot("order_refused")
        self.assertEqual(self.size("kitchen.prn"), kitchen, "an order ticket printed for a refused order")
        self.assertIsNone(self.program.poll(), "the program ended on a full disk")

        # With room again the lines still on the screen go to the kitchen, once.
        os.remove(filler)
        self.press_until_closed(lambda: subprocess.run(["xdotool", "key", "Return"], env=self.env, check=True,
                                                       timeout=30), "Error Message")
        self.press(sales.REQUEST_BUTTON, "code 8, state 0")
        ticket = self.printed("kitchen.prn", kitchen, [r"Table 2\n[^\f]*\f"])
        self.assertEqual(len(re.findall(r"1 Patatas bravas *\n", ticket)), 1, ticket)


if __name__ == "__main__":
    unittest.main()
