"""A hand-held sells 200 sales of three lines paid in two cash payments on one kept-alive connection,
while the program is killed with -9 at random moments and started again on its files: every sale whose
payment was answered is on the files once, and no sale is there twice."""

import collections
import http.client
import random
import shutil
import threading
import unittest
import xml.parsers.expat

from http_site import HttpSite
from test_api_request_server import CASH, WAITER, HandHeld, dump, sale_terminal

BEER = 10301  # 2.00
SALES = 200
TABLES = range(1, 21)


class KeptAlive(HandHeld):
    """The hand-held's calls share one connection, as a client's do."""

    def __init__(self, site):
        super().__init__(site)
        send_headers = self.transport.send_headers

        def with_keep_alive(connection, headers):
            send_headers(connection, headers)
            connection.putheader("Connection", "Keep-Alive")

        self.transport.send_headers = with_keep_alive


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class HandHeldSalesSurviveKills(unittest.TestCase):
    def test_no_answered_sale_is_lost_and_none_is_doubled(self):
        site = HttpSite(make_site_options=["--file-printers"])
        self.addCleanup(site.stop)
        setup = sale_terminal(site.folder, "1", "0")
        setup.send(f"setup {WAITER} 1")
        setup.wait_for("setup done")
        setup.stop()

        chooser = random.Random(20261229)
        answered = []  # the process numbers of the sales whose payment was answered
        free = list(TABLES)
        half_way = []  # tables of sales that a kill cut short
        kills = 0
        while len(answered) < SALES:
            site.start(ready="Orvanto integrated HTTP server started")
            killer = threading.Timer(chooser.uniform(0.02, 0.4), site.program.kill)
            killer.start()
            hand = KeptAlive(site)
            table = None
            try:
                # What a cut-short sale left ordered on its table is paid first.
                while half_way:
                    state = hand("GetTableState", half_way[0], WAITER)
                    if state != 0:
                        total = sum(item["total_price"] for line in state[1] for item in [line, *line.get("addons", [])])
                        paid = hand("ProcessPayment", half_way[0], WAITER, [{"paymethod_code": CASH, "amount": total}],
                                    f"LEFT-{half_way[0]}-{kills}")
                        self.assertEqual(paid, 1)
                    free.append(half_way.pop(0))
                while len(answered) < SALES:
                    table = free.pop(0)
                    lines = []
                    for _ in range(3):
                        _, lines = hand("InsertRequest", table, WAITER, len(lines) - 1, BEER, 1.0, lines)
                    process = hand("Order", table, WAITER, lines)
                    payments = [{"paymethod_code": CASH, "amount": 4.0}, {"paymethod_code": CASH, "amount": 2.0}]
                    self.assertEqual(hand("ProcessPayment", table, WAITER, payments, f"KILL-{process}"), 1)
                    answered.append(process)
                    free.append(table)
                    table = None
            except (OSError, http.client.HTTPException, xml.parsers.expat.ExpatError):
                # The program was killed during this sale: its table may hold part of it.
                if table is not None:
                    half_way.append(table)
            killer.join()
            site.program.wait(timeout=10)
            hand.transport.close()
            kills += 1
        # One more start replays what the last kill left in the log.
        site.start()
        site.program.kill()
        site.program.wait(timeout=10)

        self.assertGreater(kills, 1)
        headers = collections.Counter(int(row[0]) for row in dump(site.folder, "fdocheader"))
        lost = [process for process in answered if headers[process] != 1]
        self.assertEqual(lost, [], "answered sales not on the files exactly once")
        doubled = [process for process, count in headers.items() if count > 1]
        self.assertEqual(doubled, [], "sales on the files twice")
        totals = {int(row[0]): float(row[12]) for row in dump(site.folder, "fdocheader")}
        self.assertTrue(all(totals[process] == 6.0 for process in answered))


if __name__ == "__main__":
    unittest.main()
