"""The terminal network's link against a peer written here from the wire layouts alone: discovery,
handshake, the master's time, links that must be closed, and a reconnection in the middle of a frame."""

import os
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import unittest

import ports

BUILD = os.environ.get("ORVANTO_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
TOOL = os.path.join(os.path.abspath(BUILD), "tools", "net_terminal")
# A terminal may not set the clock in a test.
SETPRIV = ["setpriv", "--bounding-set=-sys_time,-sys_boot,-sys_rawio,-sys_tty_config"]

HANDSHAKE_MAGIC = 0x573F88AC
VERSION = 0x109
DISCOVERY_MAGIC = 0xC4190109


def handshake(terminal, flags=0, magic=HANDSHAKE_MAGIC, net_timeout=9, recon_timeout=0):
    return struct.pack("<IIiIii", magic, VERSION, terminal, flags, net_timeout, recon_timeout)


def frame(source, destination, payload, length=None):
    return struct.pack("<hhi", source, destination, len(payload) if length is None else length) + payload


def read_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError(f"closed after {len(data)} of {count} bytes")
        data += chunk
    return data


def read_frame(sock):
    source, destination, length = struct.unpack("<hhi", read_exact(sock, 8))
    return source, destination, read_exact(sock, length)


def read_frame_with_code(sock, code):
    while True:
        source, destination, payload = read_frame(sock)
        if payload[0] == code:
            return source, destination, payload


def closed_by_peer(sock, timeout=5):
    sock.settimeout(timeout)
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                return True
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


class Terminal:
    """One net_terminal process, started in its own folder."""

    def __init__(self, *words, env=None):
        self.folder = tempfile.mkdtemp(prefix="orvanto_net_")
        os.mkdir(os.path.join(self.folder, "temp"))
        command = list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "ORVNET")}
        environment.update(env or {})
        self.process = subprocess.Popen(command + [TOOL, *words], cwd=self.folder, env=environment,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def wait_for(self, text, timeout=15):
        deadline = time.monotonic() + timeout
        lines = []
        while time.monotonic() < deadline:
            line = self.process.stdout.readline().decode(errors="replace")
            if not line:
                break
            lines.append(line)
            if text in line:
                return line
        raise AssertionError(f"no {text!r} in {lines!r}")

    def command(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        if self.alive():
            self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def free_network():
    """A network number whose port is free for TCP and UDP and reserved for this test."""
    return ports.free_ports(1, udp=True, lowest=6500 + 20000)[0] - 6500


class MasterAgainstPeer(unittest.TestCase):
    def setUp(self):
        self.net = free_network()
        self.port = 6500 + self.net
        self.master = Terminal("1", str(self.net), "known=2,3")
        self.master.wait_for("ready")
        self.addCleanup(self.master.stop)

    def connect(self, terminal, **options):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        self.addCleanup(sock.close)
        sock.sendall(handshake(terminal, **options))
        return sock

    def ask_time(self, sock, terminal):
        sock.sendall(frame(terminal, 1, bytes([20])))
        return read_frame_with_code(sock, 21)

    def test_discovery_handshake_and_time(self):
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(udp.close)
        udp.settimeout(5)
        udp.sendto(struct.pack("<II", DISCOVERY_MAGIC, 0), ("127.0.0.1", self.port))
        self.assertEqual(udp.recvfrom(64)[0], struct.pack("<II", DISCOVERY_MAGIC, 1))

        # The handshake arrives in two pieces and is taken once, after its 24th byte.
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        self.addCleanup(sock.close)
        hello = handshake(2)
        sock.sendall(hello[:10])
        time.sleep(0.05)  # lets the first piece arrive on its own
        sock.sendall(hello[10:])
        source, destination, bitmap = read_frame_with_code(sock, 1)
        self.assertEqual((source, len(bitmap), bitmap[1]), (1, 130, 1))
        self.assertEqual(bitmap[2], 0b110, "terminals 1 and 2 are connected")

        before = time.time_ns()
        source, destination, reply = self.ask_time(sock, 2)
        after = time.time_ns()
        self.assertEqual((source, destination, len(reply)), (1, 2, 20))
        utc, local = struct.unpack_from("<qq", reply, 4)
        self.assertLessEqual(before - 10**9, utc)
        self.assertLessEqual(utc, after + 10**9)
        self.assertLess(abs(local - utc), 15 * 3600 * 10**9)

        # A user message from the peer reaches the master's handler.
        sock.sendall(frame(2, 1, b"\x16hello master"))
        self.assertIn("message 2 12 hello master", self.master.wait_for("message"))

    def test_bad_links_are_closed_alone(self):
        good = self.connect(2)
        read_frame_with_code(good, 1)
        cases = {
            "wrong magic": (lambda: self.connect(3, magic=0x12345678), None),
            "unknown terminal": (lambda: self.connect(9), None),
            "terminal out of range": (lambda: self.connect(2000), None),
            "duplicate terminal": (lambda: self.connect(2), None),
            "length -1": (lambda: self.connect(3), frame(3, 1, b"", length=-1)),
            "length beyond the bound": (lambda: self.connect(3), frame(3, 1, b"", length=0x7FFFFFFF)),
            "forged source": (lambda: self.connect(3), frame(2, 1, bytes([20]))),
        }
        for name, (open_link, then_send) in cases.items():
            with self.subTest(name):
                bad = open_link()
                if then_send is not None:
                    read_frame_with_code(bad, 1)
                    bad.sendall(then_send)
                self.assertTrue(closed_by_peer(bad), name)
                bad.close()
                # The good link still works, and the master runs on.
                self.assertEqual(self.ask_time(good, 2)[0], 1)
                self.assertTrue(self.master.alive())

    def test_messages_reach_only_accepted_links(self):
        waiting = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        self.addCleanup(waiting.close)
        good = self.connect(2)
        read_frame_with_code(good, 1)
        self.master.command("send 0 to everyone")
        source, destination, payload = read_frame_with_code(good, 22)
        self.assertEqual(payload, b"\x16to everyone")
        # The connection that never sent its handshake got nothing: the master has answered a later
        # request since, so what it sent to everyone would be there already.
        self.assertEqual(self.ask_time(good, 2)[0], 1)
        waiting.setblocking(False)
        with self.assertRaises(BlockingIOError):
            waiting.recv(1)


class ClientAgainstPeerMaster(unittest.TestCase):
    """Our client against a master played here, which cuts the link in the middle of a frame."""

    def setUp(self):
        self.net = free_network()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 6500 + self.net))
        self.listener.listen(4)
        self.listener.settimeout(15)
        self.addCleanup(self.listener.close)

    def accept(self, flags):
        conn, _ = self.listener.accept()
        conn.settimeout(15)
        self.addCleanup(conn.close)
        magic, version, terminal, got_flags, net_timeout, recon_timeout = struct.unpack(
            "<IIiIii", read_exact(conn, 24))
        self.assertEqual((magic, version, terminal, got_flags, recon_timeout),
                         (HANDSHAKE_MAGIC, VERSION, 2, flags, 30))
        self.assertEqual(net_timeout, 9)
        # The bitmap proves to the client that it was taken.
        conn.sendall(frame(1, -1, bytes([1, 1]) + bytes([0b110]) + bytes(127)))
        return conn

    def test_a_cut_in_mid_frame_loses_neither_link_nor_queue(self):
        client = Terminal("2", str(self.net), "127.0.0.1", "ReconnectTimeout=30", env={"ORVNET": "1"})
        self.addCleanup(client.stop)
        conn = self.accept(0)
        startup = read_frame_with_code(conn, 14)
        self.assertEqual((startup[0], startup[1], len(startup[2])), (2, 1, 40))
        self.assertEqual(struct.unpack_from("<I", startup[2], 4)[0], 0, "a folder of its own sends 0")
        read_frame_with_code(conn, 20)
        now = time.time_ns()
        conn.sendall(frame(1, 2, struct.pack("<B3xqq", 21, now, now)))
        client.wait_for("ready")

        size = 8_000_000
        client.command(f"big 1 {size}")
        client.command("send 1 after the big one")
        header = read_exact(conn, 8)
        self.assertEqual(struct.unpack("<hhi", header), (2, 1, size + 1))
        read_exact(conn, 100_000)
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()

        again = self.accept(1)
        source, destination, payload = read_frame(again)
        self.assertEqual((source, destination, len(payload)), (2, 1, size + 1))
        self.assertEqual(payload, b"\x16" + b"x" * size)
        self.assertEqual(read_frame(again)[2], b"\x16after the big one")
        self.assertTrue(client.alive())


if __name__ == "__main__":
    unittest.main()
