"""A hand-held pays a table on a client terminal: the client answers paid only once the master has
the payment on file, and "not done" (101) when the close has not reached the master within its wait;
a repeat of the same identifier, on the client or on the master, books nothing more. An order whose
table is on its way to the master when the link is lost is sent again, and answered once the master
has it."""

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
        # identifier books nothing more, on the client or on the master.
        self.assertEqual(self.pay(hand, total, "CP-1"), 1)
        self.assertEqual(len(self.registrations("CP-1")), 1)
        self.assertEqual(self.pay(hand, total, "CP-1"), 101)
        master_hand = rush.HandHeld(self.master)
        self.addCleanup(master_hand.close)
        self.assertEqual(self.pay(master_hand, total, "CP-1"), 101)
        self.assertEqual(len(self.registrations("CP-1")), 1)
        self.assertEqual(master_hand.call("GetTableState", self.TABLE, rush.WAITER), 0)

        # The master has granted the lock, but the close, long, is still on its way when the client's
        # wait ends: "not done". Once it has come through it is booked, and only once.
        for _ in range(20):
            _, composed = hand.call("BulkInsertRequest", self.TABLE, rush.WAITER, 0, products, [])
            hand.call("Order", self.TABLE, rush.WAITER, composed)
        total = rush.line_total(hand.call("GetTableState", self.TABLE, rush.WAITER)[1])
        self.slow_link_to_master(True)
        time.sleep(2)
        started = time.monotonic()
        self.assertEqual(self.pay(hand, total, "CP-2"), 101)
        self.assertLess(time.monotonic() - started, rush.CALL_TIMEOUT)
        self.assertEqual(self.registrations("CP-2"), [])
        self.slow_link_to_master(False)
        deadline = time.monotonic() + 30
        while not self.registrations("CP-2") and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(self.registrations("CP-2")), 1)
        self.assertEqual(self.pay(hand, total, "CP-2"), 101)
        self.assertEqual(len(self.registrations("CP-2")), 1)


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
