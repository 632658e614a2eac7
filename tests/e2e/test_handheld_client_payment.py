"""A hand-held works on a table through a client terminal: the client answers only once it knows how
the change ended on the master, and the answer stays true. Paid means the master has the payment on
file, and a repeat of the identifier, on the client or on the master, is answered paid and books
nothing more. An order the master does not confirm in time is put back on the table before the
client lets the table go: "not done" (101), and the order is never on the master's table nor printed
in the kitchen. An order whose table is on its way to the master when the link is lost is sent
again, and answered once the master has it."""

import glob
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import xmlrpc.client

import rush
import rush_audit


@unittest.skipUnless(os.environ.get("ORVANTO_RUSH_NS"), "needs root for the network namespaces")
class ClientPaymentWaitsForTheMaster(unittest.TestCase):
    TABLE = 5

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="orvanto_client_payment_")
        cls.site = rush.Rush(seed=1, kills=0, cuts=0, minutes=1, folder=cls.folder, say=lambda text: None)
        cls.site.make_sites()
        cls.master = cls.site.terminals[1]
        cls.client = cls.site.terminals[2]
        cls.site.start(cls.master)
        cls.site.start(cls.client)

    @classmethod
    def tearDownClass(cls):
        cls.site.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def registrations(self, transaction):
        extras = rush_audit.day_records(self.master.folder, "docheaderextra", rush_audit.HEADER_EXTRA_FIELDS)
        return [e["process"] for e in extras
                if e["docextra_code"] == rush_audit.TRANSACTION_EXTRA and e["value"] == transaction]

    def slow_link_to_master(self, on):
        """Lets a short message of the client reach the master at once and holds a long one back for
        many seconds (1 kB/s once a burst of one packet is spent)."""
        words = (["add", "dev", "eth0", "root", "tbf", "rate", "8kbit", "burst", "1600", "limit", "1000000"] if on
                 else ["del", "dev", "eth0", "root"])
        subprocess.run(["nsenter", f"--net=/proc/{self.client.holder.pid}/ns/net", "tc", "qdisc", *words],
                       check=True, capture_output=True, timeout=30)

    def client_send_queue(self):
        """The most bytes waiting to leave on one of the client's connections to the master."""
        listed = subprocess.run(["nsenter", f"--net=/proc/{self.client.holder.pid}/ns/net", "ss", "-tnH", "dst",
                                 "10.77.2.1"], check=True, capture_output=True, text=True, timeout=30).stdout
        return max((int(line.split()[2]) for line in listed.splitlines() if line.strip()), default=0)

    def wait_until_sent(self, timeout=60):
        """Waits until nothing of the client's waits to leave for the master, so that a link slowed
        now lets the next short message through in its first burst."""
        deadline = time.monotonic() + timeout
        while self.client_send_queue() > 0:
            self.assertLess(time.monotonic(), deadline, "the client's messages to the master stay queued")
            time.sleep(0.02)

    def pay(self, hand, total, transaction):
        try:
            return hand.call("ProcessPayment", self.TABLE, rush.WAITER,
                             [{"paymethod_code": rush.CASH, "amount": total}], transaction)
        except xmlrpc.client.Fault as fault:
            return fault.faultCode

    def test_a_client_answers_paid_only_once_the_master_has_the_payment(self):
        hand = rush.HandHeld(self.client)
        self.addCleanup(hand.close)
        products = [{"product_code": code, "qnt": 2.0} for code in rush.ARTICLES]
        _, composed = hand.call("BulkInsertRequest", self.TABLE, rush.WAITER, 0, products, [])
        hand.call("Order", self.TABLE, rush.WAITER, composed)
        state = hand.call("GetTableState", self.TABLE, rush.WAITER)
        total = rush.line_total(state[1])
        self.assertGreater(total, 0)

        # A paid answer from the client means the master has the payment on file; a repeat of the
        # identifier is answered paid and books nothing more, on the client or on the master.
        self.assertEqual(self.pay(hand, total, "CP-1"), 1)
        self.assertEqual(len(self.registrations("CP-1")), 1)
        self.assertEqual(self.pay(hand, total, "CP-1"), 1)
        master_hand = rush.HandHeld(self.master)
        self.addCleanup(master_hand.close)
        self.assertEqual(self.pay(master_hand, total, "CP-1"), 1)
        self.assertEqual(len(self.registrations("CP-1")), 1)
        self.assertEqual(master_hand.call("GetTableState", self.TABLE, rush.WAITER), 0)
        # An identifier that was never booked still pays nothing on a free table.
        self.assertEqual(self.pay(master_hand, total, "CP-0"), 101)

        # The master has granted the lock, but the close, long, is still on its way when the client's
        # usual wait is over: the client goes on waiting, and answers paid once the master has booked
        # it, once.
        for _ in range(20):
            _, composed = hand.call("BulkInsertRequest", self.TABLE, rush.WAITER, 0, products, [])
            hand.call("Order", self.TABLE, rush.WAITER, composed)
        total = rush.line_total(hand.call("GetTableState", self.TABLE, rush.WAITER)[1])
        self.wait_until_sent()
        self.slow_link_to_master(True)
        answered = {}

        def pay():
            slow_hand = rush.HandHeld(self.client, timeout=120)
            try:
                answered["answer"] = self.pay(slow_hand, total, "CP-2")
            finally:
                slow_hand.close()

        paying = threading.Thread(target=pay)
        paying.start()
        waited = self.wait_for_log(self.client, "waits for the master to handle its close",
                                   lambda: "answer" in answered)
        self.assertEqual(self.registrations("CP-2"), [])
        self.slow_link_to_master(False)
        paying.join(120)
        self.assertFalse(paying.is_alive())
        self.assertTrue(waited)
        self.assertEqual(answered["answer"], 1)
        self.assertEqual(len(self.registrations("CP-2")), 1)
        self.assertEqual(self.pay(hand, total, "CP-2"), 1)
        self.assertEqual(len(self.registrations("CP-2")), 1)

    def wait_for_log(self, terminal, text, answered, timeout=60):
        """Waits until the terminal's log has the text (True) or the call was answered (False)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in rush.log_text(terminal.folder):
                return True
            if answered():
                return False
            time.sleep(0.05)
        self.fail(f"neither {text!r} in the log of terminal {terminal.number} nor an answer")

    def printed(self):
        """The bytes printed so far on the kitchen and bar printers of every terminal."""
        return {path: os.path.getsize(path) for path in glob.glob(os.path.join(self.folder, "t*", "**", "*.prn"),
                                                                   recursive=True)
                if not path.endswith("receipt.prn")}

    def test_an_order_the_master_does_not_confirm_in_time_is_put_back(self):
        table = 9
        hand = rush.HandHeld(self.client)
        self.addCleanup(hand.close)
        products = [{"product_code": code, "qnt": 2.0} for code in rush.ARTICLES]
        for _ in range(20):
            _, composed = hand.call("BulkInsertRequest", table, rush.WAITER, 0, products, [])
            process = hand.call("Order", table, rush.WAITER, composed)
        _, composed = hand.call("BulkInsertRequest", table, rush.WAITER, 0, products[:3], [])
        master_hand = rush.HandHeld(self.master)
        self.addCleanup(master_hand.close)
        on_master = rush.quantities(master_hand.call("GetTableState", table, rush.WAITER)[1])
        before = rush_audit.table_image(self.master.folder, table)
        printed = self.printed()
        self.assertTrue(printed, "no kitchen printer output")
        answered = {}

        def order():
            slow_hand = rush.HandHeld(self.client, timeout=120)
            try:
                answered["answer"] = slow_hand.call("Order", table, rush.WAITER, composed)
            except xmlrpc.client.Fault as fault:
                answered["answer"] = fault.faultCode
            finally:
                slow_hand.close()

        # The lock is granted at once, but the table's image, long, is still on its way when the
        # client's wait runs out: it puts the table back, and waits until the master has that too.
        self.wait_until_sent()
        self.slow_link_to_master(True)
        try:
            ordering = threading.Thread(target=order)
            ordering.start()
            self.wait_for_log(self.client, "put back", lambda: "answer" in answered)
        finally:
            self.slow_link_to_master(False)
        ordering.join(120)
        self.assertFalse(ordering.is_alive())
        self.assertEqual(answered["answer"], 101)
        # Nothing of the order on the master, nor in the kitchen.
        self.assertEqual(rush.quantities(master_hand.call("GetTableState", table, rush.WAITER)[1]), on_master)
        self.assertEqual(rush_audit.table_image(self.master.folder, table), before)
        self.assertEqual(self.printed(), printed)

        # Sent again, it is there once, and printed.
        self.assertEqual(hand.call("Order", table, rush.WAITER, composed), process)
        self.assertEqual(rush.quantities(master_hand.call("GetTableState", table, rush.WAITER)[1]),
                         on_master + rush.quantities(composed))
        self.assertNotEqual(self.printed(), printed)

    def test_an_order_whose_link_to_the_master_is_lost_on_the_way_is_sent_again(self):
        table = 7
        hand = rush.HandHeld(self.client)
        self.addCleanup(hand.close)
        products = [{"product_code": code, "qnt": 2.0} for code in rush.ARTICLES]
        for _ in range(20):
            _, composed = hand.call("BulkInsertRequest", table, rush.WAITER, 0, products, [])
            hand.call("Order", table, rush.WAITER, composed)
        before = rush_audit.table_image(self.master.folder, table)
        ordered = {}

        def order():
            slow_hand = rush.HandHeld(self.client, timeout=120)
            try:
                _, lines = slow_hand.call("BulkInsertRequest", table, rush.WAITER, 0, products[:1], [])
                ordered["process"] = slow_hand.call("Order", table, rush.WAITER, lines)
                ordered["master"] = rush_audit.table_image(self.master.folder, table)
            except xmlrpc.client.Fault as fault:
                ordered["process"] = fault.faultCode
            finally:
                slow_hand.close()

        # The table's image is on its way when the master's end of the link is reset: what the client
        # wrote on the old connection is gone, and it reconnects.
        self.slow_link_to_master(True)
        ordering = threading.Thread(target=order)
        ordering.start()
        deadline = time.monotonic() + 60
        while self.client_send_queue() < 5000 and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertGreaterEqual(self.client_send_queue(), 5000)
        subprocess.run(["ss", "-K", "-t", "dst", self.client.address.replace("10.78.", "10.77.")],
                       check=True, capture_output=True, timeout=30)
        self.slow_link_to_master(False)
        ordering.join(120)
        self.assertFalse(ordering.is_alive())
        self.assertEqual(ordered["process"], before["process"])
        self.assertEqual(ordered["master"]["lines"], before["lines"] + 1)


if __name__ == "__main__":
    if os.geteuid() == 0:
        rush.own_namespace()
    unittest.main()
