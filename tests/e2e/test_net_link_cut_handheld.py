"""The real program on a master and one client in a network namespace of its own: the client's link
to the master is cut while idle and a hand-held orders and pays on the client during the cut. The
order is answered (with 101 once the table's lock does not come in time) and the client answers its
other calls meanwhile; a payment made during a second cut and again under the same transaction
identifier once the link is back books once, a further repeat books nothing more, and the site's
files are sound (each document once, the signed series without a gap)."""

import os
import shutil
import sys
import tempfile
import time
import unittest
import xmlrpc.client

import rush
from net_site import own_network_namespace

CUT_SECONDS = 25  # beyond the master's keep-alive (about 13 s), within the reconnection time-out
TABLE = 3
ARTICLE = 10101


class HandHeldCallsSurviveACutOfAnIdleLink(unittest.TestCase):
    def setUp(self):
        if not (os.environ.get("ORVANTO_NETNS") and os.geteuid() == 0
                and all(shutil.which(tool) for tool in ("unshare", "nsenter", "ip", "setpriv", "openssl"))):
            self.skipTest("needs a network namespace of its own, root, nsenter, ip and openssl")
        rush.CLIENTS = (2,)
        self.folder = tempfile.mkdtemp(prefix="orvanto_cut_site_")
        self.site = rush.Rush(seed=45, kills=0, cuts=0, minutes=1, folder=self.folder, say=lambda text: None)
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.addCleanup(lambda: [t.close() for t in self.site.terminals.values()])
        self.site.make_sites()
        self.site.keep_running()
        self.client = self.site.terminals[2]

    def order(self, hand, tag):
        row, lines = hand.call("BulkInsertRequest", TABLE, rush.WAITER, 0,
                               [{"product_code": ARTICLE, "qnt": 1.0}], [])
        extra = {"docextra_code": rush.rush_audit.ORDER_TAG_EXTRA, "index": len(self.site.events) + 1,
                 "value": tag}
        event = {"kind": "order", "terminal": 2, "table": TABLE, "process": None, "tag": tag, "outcome": "lost",
                 "quantities": {str(ARTICLE): 1.0}, "at": 0}
        self.site.events.append(event)
        try:
            event["process"] = hand.call("Order", TABLE, rush.WAITER, lines, [extra])
            event["outcome"] = "done"
        except xmlrpc.client.Fault as fault:
            event["outcome"] = f"fault {fault.faultCode}"
            raise
        return event["process"]

    def pay(self, hand, transaction, total):
        event = {"kind": "payment", "terminal": 2, "table": TABLE, "total": total, "transaction": transaction,
                 "outcome": "lost", "at": 0}
        self.site.events.append(event)
        try:
            answer = hand.call("ProcessPayment", TABLE, rush.WAITER,
                               [{"paymethod_code": rush.CASH, "amount": total}], transaction)
        except xmlrpc.client.Fault as fault:
            event["outcome"] = f"fault {fault.faultCode}"
            if fault.faultCode == 101:
                # Not done, and the test checks that it stays so until the call is made again under
                # the same identifier, which the audit would count against this answer.
                self.site.events.remove(event)
            raise
        event["outcome"] = "paid" if answer == 1 else f"answer {answer!r}"
        return answer

    def until_done(self, call):
        """The call made again while the client takes its link back (the table in use, or its lock
        not yet answered)."""
        deadline = time.monotonic() + 90
        while True:
            try:
                return call()
            except xmlrpc.client.Fault as fault:
                if fault.faultCode not in (101, 116) or time.monotonic() > deadline:
                    raise
                time.sleep(1)

    def test_calls_made_during_the_cut_are_answered_and_book_once(self):
        hand = rush.HandHeld(self.client, timeout=60)
        self.addCleanup(hand.close)
        time.sleep(5)  # the link idle

        self.client.cut(True)
        cut_at = time.monotonic()
        try:
            process = self.order(hand, "cut-order")
            ordered_during_cut = True
            print(f"order during the cut: process {process} after {time.monotonic() - cut_at:.1f} s", file=sys.stderr)
        except xmlrpc.client.Fault as fault:
            self.assertEqual(fault.faultCode, 101, fault.faultString)
            ordered_during_cut = False
            print(f"order during the cut: fault 101 after {time.monotonic() - cut_at:.1f} s", file=sys.stderr)
        # The client answers its other calls meanwhile.
        self.assertIsNotNone(hand.call("GetTableState", TABLE, rush.WAITER))
        time.sleep(max(0.0, CUT_SECONDS - (time.monotonic() - cut_at)))
        self.client.cut(False)

        # Once the link is back the order is taken.
        self.until_done(lambda: self.order(hand, "after-cut-order"))
        state = hand.call("GetTableState", TABLE, rush.WAITER)
        total = rush.line_total(state[1])
        expected = 2 if ordered_during_cut else 1
        self.assertEqual(sum(line["qnt"] for line in state[1]), float(expected))

        # A payment made during a second cut of the idle link, and made again under its transaction
        # identifier once the link is back, books once; a further repeat books nothing more.
        time.sleep(5)
        self.client.cut(True)
        cut_at = time.monotonic()
        answer_during_cut = None
        try:
            answer_during_cut = self.pay(hand, "cut-pay-1", total)
            print(f"payment during the cut: {answer_during_cut!r} after {time.monotonic() - cut_at:.1f} s",
                  file=sys.stderr)
        except xmlrpc.client.Fault as fault:
            self.assertEqual(fault.faultCode, 101, fault.faultString)
            print(f"payment during the cut: fault 101 after {time.monotonic() - cut_at:.1f} s", file=sys.stderr)
            # Nothing of it is kept: the table is open as it was, on the client and on the master.
            self.assertNotEqual(hand.call("GetTableState", TABLE, rush.WAITER), 0)
        time.sleep(max(0.0, CUT_SECONDS - (time.monotonic() - cut_at)))
        self.client.cut(False)
        if answer_during_cut != 1:
            master = rush.HandHeld(self.site.terminals[1], timeout=30)
            self.addCleanup(master.close)
            self.assertNotEqual(master.call("GetTableState", TABLE, rush.WAITER), 0)
        self.assertEqual(self.until_done(lambda: self.pay(hand, "cut-pay-1", total)), 1)
        self.assertEqual(self.pay(hand, "cut-pay-1", total), 1)
        self.assertEqual(hand.call("GetTableState", TABLE, rush.WAITER), 0)

        # The master's files: each document once, the payment booked once, the series continuous.
        findings = self.site.finish()
        self.assertEqual(findings, [])


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
