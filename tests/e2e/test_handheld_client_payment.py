"""A hand-held pays a table on a client terminal: the client answers paid only once the master has
the payment on file, and "not done" (101) when the close has not reached the master within its wait;
a repeat of the same identifier, on the client or on the master, books nothing more."""

import os
import shutil
import subprocess
import tempfile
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


if __name__ == "__main__":
    if os.geteuid() == 0:
        rush.own_namespace()
    unittest.main()
