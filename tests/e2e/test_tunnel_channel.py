"""The secure tunnel control connection against a server written apart from the program."""

import json
import os
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

import tunnel_peer as peer

BUILD = os.environ.get("ORVANTO_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
TOOL = os.path.join(os.path.abspath(BUILD), "tools", "tunnel_channel")
PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tunnel_peer.py")
KEY_ID = 0x1234ABCD
UUID = "6f1c2a90-source"


def key_text(server_point, device_point, curve_word=0x42313633):
    fields = "".join("-%08X" % w for w in (1, curve_word, 163, 0, KEY_ID))
    numbers = (server_point[0], server_point[1], device_point[0], device_point[1], 0, 0)
    return "01" + fields + "".join("-%048X" % n for n in numbers)


class TunnelChannel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server_key = secrets.randbelow(peer.N - 1) + 1
        cls.server_point = peer.mul(cls.server_key, peer.G)
        cls.device_key = secrets.randbelow(peer.N - 1) + 1
        cls.device_point = peer.mul(cls.device_key, peer.G)

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="orvanto_tunnel_")
        self.key_file = os.path.join(self.folder, "device.key")
        descriptor = os.open(self.key_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(descriptor, ("%048X\n" % self.device_key).encode())
        os.close(descriptor)
        self.text = key_text(self.server_point, self.device_point)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def run_pair(self, mode, *messages, text=None, key_file=None):
        """Runs the peer and the channel; returns (peer lines, channel lines, channel exit status)."""
        server = subprocess.Popen(
            [sys.executable, PEER, mode, "%X" % self.server_key, "%X" % KEY_ID,
             "%X" % self.device_point[0], "%X" % self.device_point[1]],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            first = server.stdout.readline().split()
            self.assertEqual(first[0], "port", server.stderr.read() if not first else first)
            client = subprocess.run(
                [TOOL, first[1], text or self.text, key_file or self.key_file, UUID, *messages],
                capture_output=True, text=True, timeout=60)
            rest, errors = server.communicate(timeout=60)
        finally:
            if server.poll() is None:
                server.kill()
                server.wait()
        self.assertEqual(errors, "")
        return rest.splitlines(), client.stdout.splitlines(), client.returncode

    def test_handshake_and_a_message_each_way(self):
        text = json.dumps({"code": 0, "content": "y" * 477}, separators=(",", ":"))
        self.assertEqual(len(text), 500)
        server, client, status = self.run_pair("normal", text)
        self.assertEqual(server[0], "announce " + json.dumps({"source_uuid": UUID, "type": 0}, sort_keys=True))
        self.assertEqual(server[1], "client verified")
        # 500 bytes of text and the three-byte terminator: two full records and one of 25.
        self.assertEqual(server[2], "lengths 239 239 25")
        self.assertEqual(server[3], "received " + json.dumps(json.loads(text), sort_keys=True))
        self.assertEqual(client, ["connected", 'message {"code":2,"content":{"port":65536}}',
                                  'message {"code":1,"content":"\\"quoted\\""}', "closed",
                                  "state STATE_NOT_STARTED"])
        self.assertEqual(status, 0)

    def test_a_server_or_device_that_cannot_prove_itself_never_connects(self):
        cases = [
            ("bad_signature", {}),
            ("bad_check", {}),
            ("wrong_order", {}),  # on the curve, but of order 2n: refused before any key is agreed
            ("normal", {"key_file": "/nonexistent/device.key"}),
            ("normal", {"text": key_text(self.server_point, self.device_point, curve_word=0x42323333)}),
        ]
        for mode, options in cases:
            with self.subTest(mode=mode, **options):
                server, client, status = self.run_pair(mode, '{"never":"sent"}', **options)
                self.assertNotIn("client verified", server)
                self.assertEqual(server[-1], "peer closed")
                self.assertEqual(client, ["error", "state STATE_NOT_STARTED"])
                self.assertEqual(status, 2)

    def test_a_closed_port_is_an_error_and_the_channel_can_start_again(self):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        client = subprocess.run([TOOL, str(port), self.text, self.key_file, UUID],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(client.stdout.splitlines(), ["error", "state STATE_NOT_STARTED"])
        self.assertEqual(client.returncode, 2)

    def test_a_damaged_or_repeated_record_closes_the_channel_unread(self):
        for mode, delivered in [("flip_mac", []), ("flip_cipher", []), ("replay", ['message {"a":1}'])]:
            with self.subTest(mode=mode):
                server, client, status = self.run_pair(mode)
                self.assertEqual(server[1:], ["client verified", "peer closed"])
                self.assertEqual(client, ["connected", *delivered, "error", "state STATE_NOT_STARTED"])
                self.assertEqual(status, 2)

    def test_the_longest_message_passes_and_one_byte_more_closes(self):
        server, client, status = self.run_pair("long:4096", '{"first":1}', '{"second":2}')
        self.assertEqual(server[-1], "peer answered")
        self.assertEqual(client[1], "message " + '{"t":"' + "x" * 4088 + '"}')
        server, client, status = self.run_pair("long:4097", '{"first":1}', '{"second":2}')
        self.assertEqual(server[-1], "peer closed")
        self.assertEqual(client, ["connected", "error", "state STATE_NOT_STARTED"])
        self.assertEqual(status, 2)


if __name__ == "__main__":
    unittest.main()
