"""Second-generation radio hand-helds on the real program: a scripted Antenna V2 on a loopback
socket carries their frames (magic EF BE AD DE) to the master and its packets back. The first data
packet to a hand-held is the clear ping 0x25 with id 0x80; a wrong password is answered 7 without
rights and the order that follows is not served; after a good login (3) two hand-helds query and
edit their own tables, and a partial bill and a bill from a hand-held register their documents on
the master, while a partial bill of an article the table lacks registers nothing."""

import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from http_site import HttpSite, xml_rpc
from program_site import BUILD
from test_api_request_server import MAKE_SITE, dump, sale_terminal
from test_radio_table_state import source_with_radio_codes

WAITER = 1          # Lucia, given the password 1234 below
SCRAMBLED_1234 = 9713
BEER, COLA = 7, 12  # order codes the sample's products get
MAGIC = bytes([0xEF, 0xBE, 0xAD, 0xDE])
HANDHELD, OTHER = 5, 6
PORT_LOGIN, PORT_REQUEST, PORT_REPLY, PORT_TEXT = 2, 4, 0x44, 0xEE


def word(value):
    return bytes([value & 0xFF, (value >> 8) & 0xFF])


def frame(source, message_id, port, payload, destination=1, system=0):
    body = word(system) + bytes([source, message_id, destination, port]) + payload
    check = (0xC4 + sum(body)) & 0xFF
    return MAGIC + bytes([len(payload) + 7]) + body + bytes([check])


class Antenna(threading.Thread):
    """The antenna: hands the program the hand-helds' frames and collects what it sends them."""

    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.listener.listen(1)
        self.listener.settimeout(0.2)
        self.connection = None
        self.connected = threading.Event()
        self.frames = []  # (destination, message id, port, payload)
        self.lock = threading.Lock()
        self.stopped = False
        self.ids = {}

    def run(self):
        while not self.stopped and self.connection is None:
            try:
                self.connection, _ = self.listener.accept()
            except socket.timeout:
                pass
        if self.connection is None:
            return
        self.connection.settimeout(0.2)
        self.connected.set()
        buffer = b""
        while not self.stopped:
            try:
                chunk = self.connection.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            if not chunk:
                return
            buffer += chunk
            while True:
                start = buffer.find(MAGIC)
                if start < 0 or len(buffer) < start + 5:
                    break
                length = buffer[start + 4]
                if len(buffer) < start + 5 + length:
                    break
                raw = buffer[start:start + 5 + length]
                buffer = buffer[start + 5 + length:]
                destination, message_id, port = raw[9], raw[8], raw[10]
                with self.lock:
                    self.frames.append((destination, message_id, port, raw[11:-1]))

    def send(self, source, port, payload):
        self.ids[source] = self.ids.get(source, 0) + 1
        message_id = 0x80 | (self.ids[source] & 0x0F)
        self.connection.sendall(frame(source, message_id, port, payload))

    def confirm(self, source, message_id):
        self.connection.sendall(frame(source, 0, 0, bytes([0x01, message_id])))

    def taken(self, destination):
        with self.lock:
            mine = [f for f in self.frames if f[0] == destination]
            self.frames = [f for f in self.frames if f[0] != destination]
        return mine

    def receive(self, destination, port, timeout=20):
        """Confirms the hand-held's data packets as they come until one arrives on port."""
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            for dest, message_id, got_port, payload in self.taken(destination):
                seen.append((message_id, got_port, payload))
                if message_id != 0:
                    self.confirm(destination, message_id)
                if message_id != 0 and got_port == port:
                    return payload, seen
            time.sleep(0.05)
        raise AssertionError(f"nothing on port {port:#x} for {destination}; saw {seen}")

    def stop(self):
        self.stopped = True
        self.listener.close()
        if self.connection:
            self.connection.close()


def request(code, form, employee, table, items=(), aux=None):
    payload = word(code) + bytes([form]) + word(employee) + word(table)
    if aux is not None:
        payload += word(aux)
    for order_code, quantity in items:
        payload += word(quantity) + word(order_code)
    return payload


def text_of(payload):
    return (payload[1:21].split(b"\0")[0] + payload[21:41].split(b"\0")[0]).decode("latin-1")


class SecondGenerationHandhelds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = None
        cls.antenna = Antenna()
        cls.antenna.start()
        cls.source = tempfile.mkdtemp(prefix="orvanto_radio2_source_")
        shutil.rmtree(cls.source)
        try:
            source_with_radio_codes(cls.source)
            employees = os.path.join(cls.source, "employees.table")
            with open(employees, encoding="utf-8") as f:
                text = f.read()
            with open(employees, "w", encoding="utf-8") as f:
                f.write(text.replace("| Lucia   | 3 | 0 |", f"| Lucia   | 3 | {SCRAMBLED_1234} |"))
            cls.site = HttpSite(make_site_options=["--file-printers"])
            subprocess.run([MAKE_SITE, cls.site.folder, cls.source], check=True, capture_output=True,
                           env=dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD)))
            cls.site.start(ready="Orvanto integrated HTTP server started")
            cls.site.program.kill()
            cls.site.program.wait(timeout=10)
            terminal = sale_terminal(cls.site.folder, "1", "0")
            terminal.send(f"setup {WAITER} 1")
            terminal.wait_for("setup done")
            terminal.stop()
            path = cls.site.path("files/data/orvtdrvs.orv")
            with open(path, newline="") as f:
                drivers = f.read()
            drivers = drivers.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n0106060001=0103010002\r\n", 1)
            drivers += (f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Antenna link\r\nPOSTO=1\r\n"
                        f"ADDRESS=127.0.0.1\r\nPORT={cls.antenna.port}\r\n"
                        "[03010002]\r\nDEV_ID=0x03010002\r\nNAME=Antenna V2\r\nPOSTO=1\r\n")
            with open(path, "w", newline="") as f:
                f.write(drivers)
            with open(cls.site.path("log.ini")) as f:
                log = f.read()
            with open(cls.site.path("log.ini"), "w") as f:
                f.write("ClassRADIO=3\n" + log)
            cls.site.start(ready="Orvanto integrated HTTP server started")
            if not cls.antenna.connected.wait(30):
                raise AssertionError("the antenna was never opened")
        except BaseException:
            cls.tearDownClass()
            raise
        cls.proxy = xml_rpc(f"http://username:kelvinor@127.0.0.1:{cls.site.port}/RPC3")

    @classmethod
    def tearDownClass(cls):
        if cls.site:
            cls.site.stop()
        cls.antenna.stop()
        shutil.rmtree(cls.source, ignore_errors=True)

    def state(self, table):
        return {entry["code"]: entry["quantity"] for entry in self.proxy.Radio.Table.GetState(table)["map"]}

    def login(self, address, password):
        self.antenna.send(address, PORT_LOGIN, word(WAITER) + word(password))
        payload, seen = self.antenna.receive(address, PORT_LOGIN)
        return payload, seen

    def test_1_the_first_packet_is_a_clear_ping_and_a_wrong_password_refuses_the_orders(self):
        reply, seen = self.login(HANDHELD, 1111)
        data = [(message_id, port, payload) for message_id, port, payload in seen if message_id != 0]
        self.assertEqual(data[0], (0x80, 0, bytes([0x25])), seen)
        self.assertEqual(reply[2], 7)
        self.assertEqual(reply[3:], bytes(11))
        self.antenna.send(HANDHELD, PORT_REQUEST, request(110, 0, WAITER, 7, [(BEER, 2)]))
        reply, _ = self.antenna.receive(HANDHELD, PORT_LOGIN)
        self.assertEqual(reply[2], 0, "log in first")
        self.assertEqual(self.state(7), {})

    def test_2_handhelds_query_and_edit_only_their_own_tables(self):
        reply, _ = self.login(HANDHELD, 1234)
        self.assertEqual(reply[2], 3)
        reply, _ = self.login(OTHER, 1234)
        self.assertEqual(reply[2], 3)
        self.antenna.send(HANDHELD, PORT_REQUEST, request(110, 0, WAITER, 3, [(BEER, 3)]))
        self.antenna.send(OTHER, PORT_REQUEST, request(110, 0, WAITER, 4, [(COLA, 2)]))
        deadline = time.monotonic() + 20
        while (self.state(3), self.state(4)) != ({BEER: 3.0}, {COLA: 2.0}) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual((self.state(3), self.state(4)), ({BEER: 3.0}, {COLA: 2.0}))

        self.antenna.send(HANDHELD, PORT_REQUEST, request(100, 1, WAITER, 3))
        listed, _ = self.antenna.receive(HANDHELD, PORT_REPLY)
        self.assertEqual(listed, word(100) + word(3) + bytes([3, 0, 0, 0, 1]) + word(3) + word(BEER))
        self.antenna.send(OTHER, PORT_REQUEST, request(100, 1, WAITER, 4))
        self.antenna.receive(OTHER, PORT_REPLY)

        # The first hand-held takes one beer back: only its table changes.
        self.antenna.send(HANDHELD, PORT_REQUEST, request(160, 1, WAITER, 3, [(BEER, 2)]))
        answer, _ = self.antenna.receive(HANDHELD, PORT_TEXT)
        self.assertEqual(text_of(answer), "  Cancelation      executed.")
        self.assertEqual((self.state(3), self.state(4)), ({BEER: 2.0}, {COLA: 2.0}))
        # An edit of a table the hand-held did not query is refused.
        self.antenna.send(HANDHELD, PORT_REQUEST, request(160, 1, WAITER, 4, [(COLA, 5)]))
        answer, _ = self.antenna.receive(HANDHELD, PORT_TEXT)
        self.assertEqual(text_of(answer), "Invalid Request")
        self.assertEqual(self.state(4), {COLA: 2.0})

        # A partial bill of one beer registers it as a document of its own; one of an article the
        # table does not hold is refused and registers nothing.
        self.antenna.send(HANDHELD, PORT_REQUEST, request(160, 0, WAITER, 3, [(BEER, 1)]))
        answer, _ = self.antenna.receive(HANDHELD, PORT_TEXT)
        self.assertTrue(text_of(answer).startswith("Partial bill"), text_of(answer))
        self.assertEqual(self.state(3), {BEER: 1.0})
        self.antenna.send(HANDHELD, PORT_REQUEST, request(160, 0, WAITER, 3, [(COLA, 1)]))
        answer, _ = self.antenna.receive(HANDHELD, PORT_TEXT)
        self.assertEqual(text_of(answer), "Payment error:  invalid article.")
        self.assertEqual(self.state(3), {BEER: 1.0})
        self.assertEqual(len(dump(self.site.folder, "fdocheader")), 1)

        # The bill closes the rest of table 3 as the second document on the master.
        self.antenna.send(HANDHELD, PORT_REQUEST, request(140, 0, WAITER, 3, aux=0x0100))
        answer, _ = self.antenna.receive(HANDHELD, PORT_TEXT)
        billed = text_of(answer)
        self.assertTrue(billed.startswith("Bill table 3"), billed)
        self.assertEqual(self.state(3), {})
        headers = dump(self.site.folder, "fdocheader")
        self.assertEqual(len(headers), 2)
        self.assertNotEqual(headers[0][0], headers[1][0])
        totals = [float(row[12]) for row in headers]
        self.assertIn(float(re.sub(r"[^0-9.]", "", billed[16:].replace(",", "."))), totals)
        self.assertAlmostEqual(sum(float(row[3]) for row in dump(self.site.folder, "fdocfooter")), sum(totals))

if __name__ == "__main__":
    unittest.main()
