""""Radio.Table.GetState" of the real program, asked with Python's own XML-RPC client on "/RPC3": the
sample restaurant's products get order codes and radio conversions, a terminal of the site orders on
two tables, and the program answers each table's number, persons and quantities by order code, in
code order. Other call forms and a table that does not exist get no method response, other call
variants an unknown method, and a call without the endpoint's credentials is refused."""

import os
import shutil
import subprocess
import tempfile
import unittest
import urllib.error
import urllib.request
import xmlrpc.client

from http_site import HttpSite, xml_rpc
from program_site import BUILD
from test_api_request_server import MAKE_SITE, sale_terminal

WAITER = 1
METHOD = "Radio.Table.GetState"
CREDENTIALS = "Basic dXNlcm5hbWU6a2Vsdmlub3I="
BEER, PINT, BURGER, CHEESE, COLA = 10301, 10302, 20301, 30101, 10203
# Article: (order code, radio conversion). The pint shares the small beer's code; the burger is
# counted in halves; the cheese add-on has no code and is left out.
RADIO = {BEER: (7, 0.0), PINT: (7, 2.0), BURGER: (3, 0.5), COLA: (12, 0.0)}


def source_with_radio_codes(folder):
    """A copy of the sample restaurant whose products carry the order codes and conversions above."""
    demo = os.path.join(os.path.dirname(__file__), "..", "..", "demo")
    shutil.copytree(demo, folder)
    path = os.path.join(folder, "products.table")
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        if line.startswith("fields "):
            line += " | order_code:I | radio_conversion:F"
        elif line[:1].isdigit():
            code, conversion = RADIO.get(int(line.split("|")[0]), (0, 0.0))
            line += f" | {code} | {conversion}"
        out.append(line)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


class RadioTableState(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = None
        cls.source = tempfile.mkdtemp(prefix="orvanto_radio_source_")
        shutil.rmtree(cls.source)
        try:
            source_with_radio_codes(cls.source)
            cls.site = HttpSite(make_site_options=["--file-printers"])
            # The changed products come as a second packet, imported after the sample's own.
            subprocess.run([MAKE_SITE, cls.site.folder, cls.source], check=True, capture_output=True,
                           env=dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD)))
            # The first start imports both packets; the terminal then orders on the imported files.
            cls.site.start(ready="Orvanto integrated HTTP server started")
            cls.site.program.kill()
            cls.site.program.wait(timeout=10)
            terminal = sale_terminal(cls.site.folder, "1", "0")
            terminal.send(f"setup {WAITER} 1")
            terminal.wait_for("setup done")
            terminal.send(f"order 5 {WAITER} {BEER} {BEER} {PINT} {BURGER}+{CHEESE} {COLA}")
            terminal.wait_for("table 5")
            terminal.send(f"order 6 {WAITER} {CHEESE}")
            terminal.wait_for("table 6")
            terminal.stop()
            cls.site.start(ready="Orvanto integrated HTTP server started")
        except BaseException:
            cls.tearDownClass()
            raise
        cls.proxy = xml_rpc(f"http://username:kelvinor@127.0.0.1:{cls.site.port}/RPC3")

    @classmethod
    def tearDownClass(cls):
        if cls.site:
            cls.site.stop()
        shutil.rmtree(cls.source, ignore_errors=True)

    def state(self, *args):
        return getattr(self.proxy, METHOD)(*args)

    def test_a_table_answers_its_quantities_by_order_code(self):
        state = self.state(5)
        self.assertEqual(state["code"], 5)
        self.assertEqual(state["people_count"], 2)  # the terminal orders for two
        # Two small beers and a pint under code 7, divided by the small beer's conversion (0: by 1);
        # one burger counted in halves; the cheese add-on has no code.
        self.assertEqual(state["map"], [{"code": 3, "quantity": 2.0}, {"code": 7, "quantity": 3.0},
                                        {"code": 12, "quantity": 1.0}])
        self.assertEqual(self.state(6), {"code": 6, "people_count": 2, "map": []})

    def test_other_calls_get_nothing(self):
        # No table 4242, a negative number, two parameters, a text, none: the reply holds no method
        # response at all, as the report service's refusals do.
        for args in ((4242,), (-1,), (5, 1), ("5",), ()):
            request = urllib.request.Request(
                f"http://127.0.0.1:{self.site.port}/RPC3", data=xmlrpc.client.dumps(args, METHOD).encode(),
                headers={"Content-Type": "text/xml", "Authorization": CREDENTIALS})
            with urllib.request.urlopen(request, timeout=30) as reply:
                self.assertEqual(reply.status, 200)
                self.assertNotIn(b"<methodResponse", reply.read(), args)
        # Outside call variant 3 the method is unknown.
        plain = xml_rpc(f"http://username:kelvinor@127.0.0.1:{self.site.port}/RPC")
        with self.assertRaises(xmlrpc.client.Fault) as unknown:
            getattr(plain, METHOD)(5)
        self.assertEqual(unknown.exception.faultCode, 3)
        # Without the endpoint's credentials nothing is answered.
        request = urllib.request.Request(f"http://127.0.0.1:{self.site.port}/RPC3", data=xmlrpc.client.dumps(
            (5,), METHOD).encode(), headers={"Content-Type": "text/xml"})
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(request, timeout=30)
        self.assertEqual(refused.exception.code, 401)


if __name__ == "__main__":
    unittest.main()
