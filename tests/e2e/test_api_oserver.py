"""The API server of the real program, driven by a client written apart from it (oserver_client.py),
over both framings: the version and the interface, the envelope, faults of a request, the bounds on
what a client may send, and programs started only for a peer on this machine. The test runs in a
network namespace of its own, where a second address on loopback stands for a peer elsewhere."""

import os
import socket
import struct
import subprocess
import time
import unittest
import urllib.request

from http_site import HttpSite, free_port
from net_site import own_network_namespace
from oserver_client import FRAME_MAGIC, OPENING_MAGIC, Client, Node, request

OTHER_ADDRESS = "10.77.0.1"
# Every row of the full method table; the interface may list fewer while classes are still missing.
FULL_TABLE = 252


def add_other_address():
    """A second address on loopback, only inside this test's own namespace; None without one."""
    if not os.environ.get("ORVANTO_NETNS"):
        return None
    added = subprocess.run(["ip", "addr", "add", f"{OTHER_ADDRESS}/32", "dev", "lo"], capture_output=True)
    return OTHER_ADDRESS if added.returncode == 0 else None


def enable_api(site):
    """The made site keeps the API off; this one turns it on."""
    ini = site.path("orvanto.ini")
    with open(ini, encoding="latin-1") as f:
        text = f.read()
    with open(ini, "w", encoding="latin-1", newline="") as f:
        f.write(text.replace("DisableAPI=1", "DisableAPI=0"))


class OServerApi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.other = add_other_address()
        cls.port = free_port()
        # The serial number gives the web server its login, for the trees sent to "/RPC" and "/JSON".
        cls.site = HttpSite(settings=f"OSERVERPORT={cls.port}\nSerialNumber=40417\n")
        enable_api(cls.site)
        with open(cls.site.path("log.ini")) as f:
            text = f.read()
        with open(cls.site.path("log.ini"), "w") as f:
            f.write("ClassOSERVER=1\n" + text)
        cls.site.start()
        cls.clients = []

    @classmethod
    def tearDownClass(cls):
        for client in cls.clients:
            client.close()
        cls.site.stop()

    def connect(self, binary, source=None, host="127.0.0.1"):
        client = Client(self.port, binary=binary, host=host, source=source)
        self.clients.append(client)
        return client

    def both(self):
        return [("text", self.connect(False)), ("binary", self.connect(True))]

    def test_version_interface_and_envelope_over_both_framings(self):
        for framing, client in self.both():
            with self.subTest(framing=framing):
                self.assertEqual(client.ask(0, "GetVersion"), (0, "325"))
                status, result = client.call(0, "QueryInterface")
                self.assertEqual(status, 0)
                self.assertEqual(result.text("properties.version"), "325")
                objects = result.find("objects").children
                self.assertEqual(len(objects), 17)
                self.assertEqual(objects[0].name, "OBitmap")
                self.assertEqual(result.text("objects.OButton.parent"), "OGrob")
                methods = sum(len(c.find("methods").children) for c in objects)
                self.assertEqual(methods, FULL_TABLE)
                server = result.find("objects.OServer.methods").children
                self.assertEqual([m.name for m in server[:6]], ["QueryInterface", "CreateObject", "CreateObjectWithID",
                                                                "DeleteObject", "DeletePersistentObjects", "GetVersion"])
                self.assertEqual(result.text("objects.OServer.methods.CreateObject.params.persist_id"), "int")
                self.assertEqual(result.text("objects.OBitmap.methods.Blit.params.src"), "resource")

                # The envelope echoes the sender and the command id; a void request is not answered.
                client.send(request(0, "GetVersion", sender="tactilo", command_id="c7"))
                reply = client.receive()
                self.assertEqual((reply.text("header.from"), reply.text("header.to")), ("oserver", "tactilo"))
                self.assertEqual((reply.text("command.name"), reply.text("command.reply"), reply.text("command.id")),
                                 ("smlpc", "1", "c7"))
                client.send(request(0, "Nothing", void=True))
                self.assertEqual(client.ask(0, "GetVersion"), (0, "325"))

    def test_requests_split_joined_and_surrounded_by_noise(self):
        text = self.connect(False)
        one = text.frame(request(0, "GetVersion"))
        text.sock.sendall(one + one + one[:5])
        time.sleep(0.05)  # the pauses let each piece arrive on its own
        text.sock.sendall(one[5:])
        self.assertEqual([text.receive().text("data.result") for _ in range(3)], ["325"] * 3)

        binary = Client(self.port, binary=False)  # opens its own block below, in two pieces
        self.clients.append(binary)
        binary.binary = True
        block = struct.pack("<I", OPENING_MAGIC) + bytes(28)
        binary.sock.sendall(block[:20])
        time.sleep(0.05)  # as above, one piece at a time
        frame = binary.frame(request(0, "GetVersion"))
        binary.sock.sendall(block[20:] + b"noise" + frame + b"xy" + frame[:2])
        time.sleep(0.05)
        binary.sock.sendall(frame[2:])
        self.assertEqual([binary.receive().text("data.result") for _ in range(2)], ["325"] * 2)

    def test_faults_of_a_request_are_answered_and_the_connection_stays(self):
        for framing, client in self.both():
            with self.subTest(framing=framing):
                status, bitmap = client.ask(0, "CreateObject", "OBitmap", "0")
                self.assertEqual(status, 0)
                element = Node("p", children=[])
                cases = [
                    ((0, "Nothing"), "Object doesn't support method"),
                    ((0, "getversion"), "Object doesn't support method"),
                    ((999, "Plot", 1, 2, 3), "Resource not found (invalid ID)"),
                    ((bitmap, "Plot", 1, 2), "Insuficient arguments"),
                    ((bitmap, "Plot", 1, 2, 3, 4), "Too many arguments"),
                    ((bitmap, "Plot", 1, 2, element), "Not a valid integer"),
                    ((bitmap, "Blit", 0, 0, 999, 0, 0, 1, 1, 0), "Invalid resource ID"),
                    ((0, "DeleteObject", "999"), "Invalid resource ID"),
                    ((0, "CreateObject", "OGrob", "0"), "Error creating resource"),
                    ((0, "CreateObject", "Chart", "0"), "Unknown object type"),
                    ((bitmap, "Init", 100000, 100000), None),
                    ((bitmap, "Init", 99999999999, 2), None),
                ]
                if client.binary:
                    # A binary value travels in the frame; as a name it names no class.
                    cases.append(((0, "CreateObject", b"\x00\xffOBitmap", "0"), "Unknown object type"))
                for call, answer in cases:
                    status, result = client.ask(*call)
                    self.assertEqual(status, -1, call)
                    if answer:
                        self.assertEqual(result, answer, call)
                # Integers are read from texts; a text without digits is 0.
                self.assertEqual(client.ask(bitmap, "Init", "4", "4"), (0, None))
                self.assertEqual(client.ask(bitmap, "Plot", 1, 1, 9), (0, None))
                self.assertEqual(client.ask(bitmap, "Pixel", 1, 1), (0, "9"))
                self.assertEqual(client.ask(bitmap, "Plot", 1, 1, "abc"), (0, None))
                self.assertEqual(client.ask(bitmap, "Pixel", 1, 1), (0, "0"))
                # Deleting an object that is in use by nothing else, then asking for it again.
                self.assertEqual(client.ask(0, "DeleteObject", bitmap), (0, None))
                self.assertEqual(client.ask(bitmap, "Pixel", 1, 1), (-1, "Resource not found (invalid ID)"))

    def test_a_tree_nested_too_deep_does_not_parse_anywhere(self):
        deep = "".join("<+a>\r\n" for _ in range(5000)) + "<>\r\n" * 5000
        for framing, client in self.both():
            with self.subTest(framing=framing):
                if client.binary:
                    body = b"\x00" + b"\x01a\x00" * 5000 + b"0" * 5000
                    client.sock.sendall(struct.pack("<II", FRAME_MAGIC, len(body)) + body)
                else:
                    client.sock.sendall(deep.encode() + b"\x03")
                # Nothing answers the tree; the next request is answered as usual.
                self.assertEqual(client.ask(0, "GetVersion"), (0, "325"))
        xml = "<methodCall><methodName>Query</methodName>" + "<a>" * 5000 + "</a>" * 5000 + "</methodCall>"
        json = "[" * 5000 + "]" * 5000
        for path, body, fault in (("/RPC3", xml, b"Error parsing XML."), ("/JSON", json, b"Error parsing JSON.")):
            answer = urllib.request.urlopen(urllib.request.Request(
                f"http://127.0.0.1:{self.site.port}{path}", data=body.encode(),
                headers={"Authorization": "Basic dXNlcm5hbWU6a2Vsdmlub3I="}), timeout=10).read()
            self.assertIn(fault, answer, path)

    def test_a_malformed_message_is_logged_and_never_a_box_on_the_till(self):
        broken = b'<?xml version="1.0"?><msg><header><to>oserver</to></header><command><name>'
        for framing, client in self.both():
            with self.subTest(framing=framing):
                for _ in range(3):
                    if client.binary:
                        client.sock.sendall(struct.pack("<II", FRAME_MAGIC, len(broken)) + broken)
                    else:
                        client.sock.sendall(broken + b"\x03")
                # Nothing answers it, the connection stays, and the next request is answered as usual.
                self.assertEqual(client.ask(0, "GetVersion"), (0, "325"))
        # Each is logged with where the parser stopped.
        self.site.wait_for_log("message not read: handle ")
        log = self.site.log_text()
        invalid = [line for line in log.splitlines() if "message not read: handle " in line]
        self.assertEqual(len(invalid), 6, invalid)
        self.assertTrue(all("XML parsing: line " in line for line in invalid), invalid)
        self.assertNotIn("Syntax Error", log)
        self.assertNotIn("[AUTO] ERROR", log)

    def test_messages_above_the_bound_end_the_connection(self):
        binary = self.connect(True)
        self.assertEqual(binary.ask(0, "GetVersion"), (0, "325"))
        binary.sock.sendall(struct.pack("<II", FRAME_MAGIC, (64 << 20) + 1))
        self.assertTrue(binary.closed_by_server())

        negative = self.connect(True)
        negative.sock.sendall(struct.pack("<II", FRAME_MAGIC, 0xFFFFFFF0))
        self.assertTrue(negative.closed_by_server())

        text = self.connect(False)
        chunk = b"<" + b"a" * ((1 << 20) - 1)
        try:
            for _ in range(70):
                text.sock.sendall(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.assertTrue(text.closed_by_server())
        self.site.wait_for_log("message above 67108864 bytes refused", 10)
        # The server itself goes on.
        self.assertEqual(self.connect(False).ask(0, "GetVersion"), (0, "325"))

    def test_programs_start_only_for_a_peer_on_this_machine(self):
        local = self.connect(False)
        status, result = local.ask(0, "RunExternal", "/bin/true", "", "/")
        self.assertNotEqual(result, "Not allowed from a remote address")
        if not self.other:
            self.skipTest("no network namespace of our own for a second address")
        remote = self.connect(False, source=self.other, host=self.other)
        self.assertEqual(remote.ask(0, "RunExternal", "/bin/sh", "-c true", "/"),
                         (-1, "Not allowed from a remote address"))
        self.assertEqual(remote.ask(0, "RunPlugIns", "plugins/anything"), (-1, "Not allowed from a remote address"))
        self.assertEqual(remote.ask(0, "GetVersion"), (0, "325"))


class OServerSettings(unittest.TestCase):
    def test_disable_api_leaves_the_port_closed(self):
        port = free_port()
        site = HttpSite(settings=f"OSERVERPORT={port}\nDisableAPI=1\n")
        try:
            site.start()
            with self.assertRaises(ConnectionRefusedError):
                socket.create_connection(("127.0.0.1", port), timeout=5).close()
        finally:
            site.stop()


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
