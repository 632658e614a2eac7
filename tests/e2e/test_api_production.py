"""The kitchen's questions to the real program over "/JSON": which orders are still being prepared
and which are ready. The orders are seeded in the site's files before the program starts: today's
registered documents in the day tables (fdocheader, docdetailextra), and two open tables in their
table files, whose lines carry the mark of an order monitor (line extra 302) as the kitchen routing
leaves it."""

import json
import struct
import time
import unittest
import urllib.error
import urllib.request

from http_site import HttpSite, xml_rpc

SENT, DONE, DELIVERED = 302, 304, 305
BEER, BURGER = 10301, 20301
WAITER = 1
NO_CLIENT = 999999


def stamp(seconds_ago):
    """A line extra's value: 16 digits of UTC microseconds."""
    return "%016d" % (int(time.time() * 1e6) - seconds_ago * 1000000)


def header_line(process, local, table):
    """A registered cash sale in the file form of fdocheader."""
    return (f"{process:9d}{time.strftime('%m/%d/%Y')}1{process:9d}12:00{local:2d}{table:4d}{WAITER:6d}"
            f"12:30{WAITER:6d}1{process % 1000:8d}{2.5:13.2f}{1:3d}{NO_CLIENT:6d}" + f"{0:6d}" * 4 + "F\r\n")


def extra_line(process, seq, code, value):
    return f"{process:9d}{seq:5d}{code:4d}{0:4d}{value:<64}F\r\n"


def item_image(process, seq, article):
    """One item of a table image: an ordinary sale of one unit at 2.50, 10 % tax, its description
    the article's own."""
    flags = 0x100 | 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40
    image = struct.pack("<HiHiiHdB6si", flags, process, seq, 0, article, 1, 2.5, 10, b"12:00\0", WAITER)
    image += struct.pack("<Bi", 0, 1) + struct.pack("<7d", 2.5, 0, 0, 0, 0, 0, 2.27)
    return image + struct.pack("<iiddi", 0, 0, 2.5, 0, 0)


def table_image(number, local, process, lines):
    """The file of an open table: lines is a list of (article, [(code, value), ...]), all ordered."""
    image = struct.pack("<QII", 0, 0xC40A0107, 0)
    image += struct.pack("<7id4i", 1, 0, 1, number, local, 1, 1, 0.0, 0, 0, 0, 0) + bytes(95) + bytes(314)
    image += struct.pack("<4i6s6s6i", process, 0, 0, 0, b"12:00\0", bytes(6), local, number, WAITER, 0, 0, 0)
    image += struct.pack("<d7i", 2.5 * len(lines), 2, NO_CLIENT, 0, 0, 0, 0, 0)
    image += struct.pack("<d", 2.5 * len(lines)) + bytes(32)
    image += struct.pack("<I", len(lines))
    for seq, (article, extras) in enumerate(lines, 1):
        image += struct.pack("<BBB", 0, 1 | 0x80, len(extras))
        for code, value in extras:
            image += struct.pack("<4i65si", process, seq, code, 0, value.encode(), 0)
        image += item_image(process, seq, article)
    return image + struct.pack("<I", 0)


class ProductionRequests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = HttpSite()
        headers, extras = "", ""
        # 5001 is ready, 5002 still being prepared, 5003 was sent long ago, and 5004 has no document.
        for process, local, progress in ((5001, 1, [(SENT, 60), (DONE, 30)]), (5002, 1, [(SENT, 60)]),
                                         (5003, 1, [(SENT, 2000)]), (5004, None, [(SENT, 60), (DONE, 30)])):
            if local:
                headers += header_line(process, local, 12)
            extras += "".join(extra_line(process, 1, code, stamp(ago)) for code, ago in progress)
        with open(cls.site.path("files/data/fdocheader.000"), "w", newline="") as f:
            f.write(headers)
        with open(cls.site.path("files/data/docdetailextra.000"), "w", newline="") as f:
            f.write(extras)
        # Table 7 of the dining room: a burger sent and a beer sent and done. Table 92 of the bar: a beer
        # sent. Table 500 is in no local: its file is no table of the site.
        tables = {7: table_image(7, 1, 7001, [(BURGER, [(SENT, stamp(90))]),
                                              (BEER, [(SENT, stamp(90)), (DONE, stamp(45))])]),
                  92: table_image(92, 3, 7002, [(BEER, [(SENT, stamp(20))])]),
                  500: table_image(500, 1, 7003, [(BEER, [(SENT, stamp(20))])])}
        for number, image in tables.items():
            with open(cls.site.path(f"temp/orvt{number:04d}.000"), "wb") as f:
                f.write(image)
        cls.site.start(ready="Orvanto integrated HTTP server started")
        cls.base = f"http://127.0.0.1:{cls.site.port}"

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()

    def post(self, body, credentials="Basic dXNlcm5hbWU6a2Vsdmlub3I="):
        headers = {"Authorization": credentials} if credentials else {}
        request = urllib.request.Request(self.base + "/JSON", data=body.encode(), headers=headers)
        with urllib.request.urlopen(request, timeout=10) as reply:
            self.assertEqual(reply.headers["Content-Type"], "application/json")
            return json.loads(reply.read())

    def ask(self, method, **members):
        return self.post(json.dumps({"methodName": "Production." + method, **members}))

    def test_open_tables_and_registered_orders_are_listed_until_done(self):
        self.assertEqual(self.ask("OpenRequests", maxAge=600), {"count": 3, "requests": [5002, 7001, 7002]})
        self.assertEqual(self.ask("OpenRequests", maxAge=3600)["requests"], [5002, 5003, 7001, 7002])
        self.assertEqual(self.ask("OpenRequests", maxAge=600, locals=[3, "x"])["requests"], [7002])
        # Ready: the registered document whose line is done, not the one without a document.
        self.assertEqual(self.ask("DoneRequests", maxAge=600), {"count": 1, "requests": [5001]})
        self.assertEqual(self.ask("DoneRequests", maxAge=20), {"count": 0, "requests": []})
        # The open tables were provisional documents of the answer only: the day's documents are the seeded ones.
        proxy = xml_rpc(f"http://username:kelvinor@127.0.0.1:{self.site.port}/RPC3")
        rows = proxy.Query(["Select(fdocheader,process)"])[0][2:]
        self.assertEqual(sorted(row[0] for row in rows), [5001, 5002, 5003])

    def test_what_is_wrong_in_a_request(self):
        everything = [5002, 7001, 7002]
        cases = [
            # The request members as they come: whatever is no number or no array asks for nothing in particular.
            ('{"methodName": "Production.OpenRequests"}', {"count": 0, "requests": []}),
            ('{"methodName": "Production.OpenRequests", "maxAge": "600"}', {"count": 0, "requests": []}),
            ('{"methodName": "Production.OpenRequests", "maxAge": -600}', {"count": 0, "requests": []}),
            ('{"methodName": "Production.OpenRequests", "maxAge": 600, "locals": 3}',
             {"count": 3, "requests": everything}),
            ('{"methodName": "Production.OpenRequests", "maxAge": 600, "locals": {"local": 3}}',
             {"count": 3, "requests": everything}),
            ('{"methodName": "Production.OpenRequests", "maxAge": 99999999999999999999.5}',
             {"count": 4, "requests": [5002, 5003, 7001, 7002]}),
            # A local that has no tables, and no such method.
            ('{"methodName": "Production.OpenRequests", "maxAge": 600, "locals": [77]}',
             {"count": 0, "requests": []}),
            ('{"methodName": "Production.DoneRequests", "maxAge": 600, "locals": [3]}',
             {"count": 0, "requests": []}),
            ('{"methodName": "Production.ClosedRequests", "maxAge": 600}', {"error": "Unknown method."}),
            ('{"methodName": "Production.OpenRequests", "maxAge": 600', {"error": "Error parsing JSON."}),
        ]
        for body, answer in cases:
            with self.subTest(body=body):
                self.assertEqual(self.post(body), answer)
        # The kitchen's questions need the server's credentials like everything else.
        for credentials in (None, "Basic dXNlcm5hbWU6a2Vsdmlub3J4"):
            with self.subTest(credentials=credentials), self.assertRaises(urllib.error.HTTPError) as caught:
                self.post('{"methodName": "Production.OpenRequests", "maxAge": 600}', credentials)
            self.assertEqual(caught.exception.code, 401)


if __name__ == "__main__":
    unittest.main()
