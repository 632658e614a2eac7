"""The master terminal's remote-service tunnel client in the real program, against a tunnel server
written apart from it (tunnel_peer.py): service requests, refused ports, a port tunnel that carries
a curl request to the program's own web server, and a damaged record that ends the control
connection."""

import json
import os
import queue
import secrets
import shutil
import subprocess
import sys
import threading
import unittest

import tunnel_peer as peer
from http_site import HttpSite, free_port

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tunnel_peer.py")
KEY_ID = 0x5EED0042
UUID = "till-1-remote-service"
LOGIN = ["-u", "username:kelvinor"]


def key_text(server_point, device_point):
    fields = "".join("-%08X" % w for w in (1, 0x42313633, 163, 0, KEY_ID))
    numbers = (server_point[0], server_point[1], device_point[0], device_point[1], 0, 0)
    return "01" + fields + "".join("-%048X" % n for n in numbers)


class PeerLines:
    """The peer's output lines, read as they come."""

    def __init__(self, process):
        self.lines = queue.Queue()
        self.seen = []

        def read():
            for line in process.stdout:
                self.lines.put(line.strip())

        threading.Thread(target=read, daemon=True).start()

    def next(self, timeout=30):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("the peer said nothing more after %r" % self.seen[-6:])
        self.seen.append(line)
        return line


@unittest.skipUnless(shutil.which("curl"), "curl is needed")
class TunnelClient(unittest.TestCase):
    def start_peer(self, *requests):
        self.server_key = secrets.randbelow(peer.N - 1) + 1
        server_point = peer.mul(self.server_key, peer.G)
        device_key = secrets.randbelow(peer.N - 1) + 1
        device_point = peer.mul(device_key, peer.G)
        process = subprocess.Popen(
            [sys.executable, PEER, "requests", "%X" % self.server_key, "%X" % KEY_ID, "%X" % device_point[0],
             "%X" % device_point[1], *(json.dumps(r) for r in requests)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Run last to first: the peer is killed when it still runs, then waited for.
        self.addCleanup(process.stderr.close)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.wait)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        lines = PeerLines(process)
        first = lines.next().split()
        self.assertEqual(first[0], "port")
        return lines, int(first[1]), key_text(server_point, device_point), device_key

    def make_site(self, vte_lines):
        site = HttpSite()
        self.addCleanup(site.stop)
        with open(site.path("log.ini"), "w") as f:
            f.write("ClassFLOW=1\nClassTUNNELCLIENT=4\n[1]\nFileName=orvanto.log\n")
        with open(site.path("orvanto.ini"), "a", encoding="latin-1", newline="") as f:
            f.write("\r\n[vte]\r\n" + "".join(line + "\r\n" for line in vte_lines))
        os.makedirs(site.path("www"), exist_ok=True)
        with open(site.path("www/menu.txt"), "w") as f:
            f.write("grilled sardines, " * 300)
        return site

    def test_requests_refused_ports_a_carried_curl_request_and_a_damaged_record(self):
        unused = free_port()
        lines, port, text, device_key = self.start_peer(
            {"code": 1, "content": {"ask": "status"}},
            {"code": 2, "content": {"port": 3389}},
            {"code": 2, "content": {"port": 65538}},
            {"code": 2, "content": {"port": unused}},
            {"code": 2, "content": {"port": 65536}})
        site = self.make_site([f"server_url=127.0.0.1:{port}", f"vte_device_key={text}", f"source_uuid={UUID}",
                               f"tunnel_ports=5900;{unused}", "device_key_file=secret/device.key"])
        os.makedirs(site.path("secret"))
        descriptor = os.open(site.path("secret/device.key"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(descriptor, ("%048X\n" % device_key).encode())
        os.close(descriptor)
        site.start()

        self.assertEqual(lines.next(), "announce " + json.dumps({"source_uuid": UUID, "type": 0}, sort_keys=True))
        self.assertEqual(lines.next(), "client verified")
        # No request handler is registered: the service request is answered with nothing.
        self.assertEqual(json.loads(lines.next()[6:]), {"code": 1, "content": None})
        # 3389 is not listed and 65538 is no special port: both refused, the connection stays up.
        self.assertEqual(json.loads(lines.next()[6:]), {"code": -100, "content": None})
        self.assertEqual(json.loads(lines.next()[6:]), {"code": -100, "content": None})
        # A listed port: the tunnel opens, and ends at once since nothing listens there.
        self.assertEqual(json.loads(lines.next()[6:]), {"code": 0, "content": None})
        self.assertEqual(json.loads(lines.next()[len("tunnel announce "):]),
                         {"port": unused, "source_uuid": UUID, "type": 1})
        curl_port = int(lines.next().split()[2])
        self.assertEqual(subprocess.run(["curl", "-s", "-m", "10", f"http://127.0.0.1:{curl_port}/"],
                                        capture_output=True, timeout=20).stdout, b"")
        self.assertEqual(lines.next(), "tunnel closed")
        # 65536 is the web server's own port.
        self.assertEqual(json.loads(lines.next()[6:]), {"code": 0, "content": None})
        self.assertEqual(json.loads(lines.next()[len("tunnel announce "):]),
                         {"port": 65536, "source_uuid": UUID, "type": 1})
        curl_port = int(lines.next().split()[2])
        done = subprocess.run(["curl", "-s", "-m", "15", *LOGIN, f"http://127.0.0.1:{curl_port}/menu.txt"],
                              capture_output=True, timeout=30)
        self.assertEqual(done.stdout.decode(), "grilled sardines, " * 300)
        self.assertEqual(lines.next(), "tunnel closed")
        # One flipped bit of a record's MAC: the program ends the control connection.
        self.assertEqual(lines.next(), "peer closed")

        site.wait_for_log("state: ERROR")
        log = site.log_text()
        for expected in ["Tunnel Engine Client start", f"server url: 127.0.0.1:{port}", "state: RESOLVING_DNS",
                         "dns resolved to 127.0.0.1", "state: CONNECTED",
                         "new tunnel denied on port (3389, 3389)", "invalid special port",
                         "new tunnel denied on port (65538, 0)", f"new tunnel on port ({unused}, {unused})",
                         f"closed tunnel on port ({unused}, {unused})", f"new tunnel on port (65536, {site.port})",
                         f"closed tunnel on port (65536, {site.port})", "connection closed"]:
            self.assertIn(expected, log)
        self.assertLess(log.index("connection closed"), log.rindex("state: ERROR"))
        self.assertNotIn("%048X" % device_key, log)

    def test_without_a_device_key_or_a_server_nothing_is_contacted(self):
        lines, port, text, _ = self.start_peer()
        for vte_lines in ([f"server_url=127.0.0.1:{port}"], [f"vte_device_key={text}", "server_url=  "]):
            with self.subTest(settings=vte_lines):
                site = self.make_site(vte_lines)
                site.start()
                self.assertNotIn("Tunnel Engine Client start", site.log_text())
                site.stop()
        self.assertTrue(lines.lines.empty())


if __name__ == "__main__":
    unittest.main()
