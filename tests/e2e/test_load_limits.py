"""The web server of the real program under load, with its descriptors limited to 1,024 as on many
systems. 2,000 connections that never finish their request leave hand-held sales working and the
program alive; 100 connections that send large bodies without credentials leave its resident memory
below 200 MB. The figures measured are printed. The peers are loopback addresses of their own
(127.77.x.y), so that the bound per address and the bound of all connections both come into play."""
import os
import resource
import select
import socket
import subprocess
import sys
import tempfile
import shutil
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import rush  # noqa: E402
from http_site import free_port  # noqa: E402
from program_site import SETPRIV  # noqa: E402
from test_full_disk import HandHeld  # noqa: E402

DESCRIPTORS = 1024
SLOW_CONNECTIONS = 2000
PEER_ADDRESSES = 16
GREEDY_CONNECTIONS = 100
GREEDY_BYTES = 16 << 20  # sent on each greedy connection at most, of the 64 MiB it announces
MEMORY_LIMIT_KIB = 200 * 1000
HOLD_SECONDS = 30


def peer(index):
    return f"127.77.{index % PEER_ADDRESSES}.{1 + index // PEER_ADDRESSES % 250}"


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def is_closed(sock):
    """True when the server has closed the connection (or reset it)."""
    try:
        return sock.recv(4096, socket.MSG_DONTWAIT | socket.MSG_PEEK) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


@unittest.skipUnless(shutil.which("prlimit") and shutil.which("openssl"), "prlimit and openssl are needed")
class LoadLimits(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # This side holds more connections than the program may.
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        wanted = SLOW_CONNECTIONS + 512
        if soft < wanted:
            resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, max(hard, wanted)))
        cls.parent = tempfile.mkdtemp(prefix="orvanto_load_")
        cls.folder = os.path.join(cls.parent, "site")
        cls.port = free_port()
        rush.make_site(cls.folder, {"HTTP_port": cls.port, "HTTPS_port": free_port(), "no_backup": 1,
                                    "DisableNet": 1, "RPC_NoPrintProcessPayment": 1}, 1)
        setup = subprocess.run(list(SETPRIV) + [rush.SALE_TERMINAL, "1", "7"], cwd=cls.folder,
                               input="setup 1 1\nquit\n", capture_output=True, text=True, timeout=120,
                               env={k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER")})
        if "setup done" not in setup.stdout:
            raise AssertionError(setup.stdout + setup.stderr)
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "DISPLAY")}
        environment["VNCEXCLUSIVE"] = "1"
        command = ["prlimit", f"--nofile={DESCRIPTORS}:{DESCRIPTORS}", "--"] + list(SETPRIV)
        # What the program says on its console, where a sanitizer's report would go.
        cls.console = open(os.path.join(cls.parent, "console.txt"), "w+b")
        cls.program = subprocess.Popen(command + [os.path.join(cls.folder, "orvanto")], cwd="/", env=environment,
                                       stdin=subprocess.DEVNULL, stdout=cls.console, stderr=cls.console)
        deadline = time.monotonic() + 120
        while "HTTP server started" not in rush.log_text(cls.folder) or "Startup complete" not in rush.log_text(
                cls.folder):
            if cls.program.poll() is not None or time.monotonic() > deadline:
                cls.tearDownClass()
                raise AssertionError("the program did not start")
            time.sleep(0.05)
        cls.key = rush.site_service_key(cls.folder)
        with open(f"/proc/{cls.program.pid}/maps") as f:
            cls.sanitized = "libasan" in f.read()
        cls.sales = 0

    @classmethod
    def tearDownClass(cls):
        if cls.program.poll() is None:
            cls.program.kill()
        cls.program.wait(timeout=30)
        cls.console.seek(0)
        console = cls.console.read()
        cls.console.close()
        shutil.rmtree(cls.parent, ignore_errors=True)
        for report in (b"AddressSanitizer", b"LeakSanitizer", b"runtime error:"):
            if report in console:
                raise AssertionError(console.decode("latin-1")[-4000:])

    def sale(self, hand):
        """Orders and pays a table of its own; the seconds it took."""
        # Tables of the sample restaurant, each free again once paid.
        LoadLimits.sales += 1
        table = 1 + LoadLimits.sales % 20
        began = time.monotonic()
        row, composed = hand("BulkInsertRequest", table, rush.WAITER, 0, [{"product_code": rush.ARTICLES[0],
                                                                          "qnt": 2.0}], [])
        hand("Order", table, rush.WAITER, composed)
        total = rush.line_total(hand("GetTableState", table, rush.WAITER)[1])
        self.assertEqual(hand("ProcessPayment", table, rush.WAITER, [{"paymethod_code": rush.CASH, "amount": total}],
                              f"LD-{LoadLimits.sales}"), 1)
        self.assertEqual(hand("GetTableState", table, rush.WAITER), 0)
        return time.monotonic() - began

    def descriptors(self):
        return len(os.listdir(f"/proc/{self.program.pid}/fd"))

    def test_slow_connections_leave_hand_held_sales_working(self):
        hand = HandHeld(self.key, self.port)
        before = self.sale(hand)
        # All at once: each connects without waiting and, once connected, starts a request that never
        # ends its header.
        pending, held = {}, []
        try:
            for i in range(SLOW_CONNECTIONS):
                sock = socket.socket()
                sock.setblocking(False)
                sock.bind((peer(i), 0))
                sock.connect_ex(("127.0.0.1", self.port))
                pending[sock.fileno()] = sock
            began = time.monotonic()
            times, most_held, most_descriptors = [], 0, 0
            poller = select.poll()
            for fd in pending:
                poller.register(fd, select.POLLOUT)
            # Bounded: a sale in each round while the connections come in and past the time-out of a
            # request's header, for at most twice HOLD_SECONDS.
            while time.monotonic() - began < 2 * HOLD_SECONDS and (pending or time.monotonic() - began < HOLD_SECONDS):
                for fd, event in poller.poll(200):
                    poller.unregister(fd)
                    sock = pending.pop(fd)
                    if event & (select.POLLERR | select.POLLHUP) or sock.getsockopt(socket.SOL_SOCKET,
                                                                                     socket.SO_ERROR):
                        sock.close()
                        continue
                    try:
                        sock.send(b"POST /RPC3 HTTP/1.1\r\nHost: till\r\nContent-Type: text/xml\r\n")
                    except OSError:
                        sock.close()
                        continue
                    held.append(sock)
                times.append(self.sale(HandHeld(self.key, self.port)))
                open_now = sum(1 for sock in held if not is_closed(sock))
                most_held = max(most_held, open_now)
                most_descriptors = max(most_descriptors, self.descriptors())
                self.assertIsNone(self.program.poll(), "the program ended")
            closed = sum(1 for sock in held if is_closed(sock))
            print(f"\n{SLOW_CONNECTIONS} slow connections started at once: {len(held)} connected within "
                  f"{time.monotonic() - began:.0f} s, at most {most_held} open at a time, at most "
                  f"{most_descriptors} descriptors open in the program (limit {DESCRIPTORS}); {len(times)} sales "
                  f"meanwhile took {min(times):.2f}-{max(times):.2f} s (median "
                  f"{sorted(times)[len(times) // 2]:.2f} s), {before:.2f} s before; "
                  f"{closed} closed by the program after {HOLD_SECONDS} s", file=sys.stderr)
            # A quarter of the descriptors stays for the till's own files and links.
            self.assertLess(most_descriptors, DESCRIPTORS * 3 // 4)
            self.assertGreater(closed, 0, "a request that does not come in time is not waited for")
        finally:
            for sock in held + list(pending.values()):
                sock.close()
        self.assertIsNone(self.program.poll(), "the program ended")
        self.sale(hand)

    def test_large_bodies_without_credentials_leave_memory_bounded(self):
        request = (b"POST /RPC3 HTTP/1.1\r\nHost: till\r\nContent-Type: text/xml\r\n"
                   b"Content-Length: 67108864\r\n\r\n")
        chunk = b"<" * 65536
        sockets, sent, answers = {}, {}, {}
        start_kib = resident_kib(self.program.pid)
        for i in range(GREEDY_CONNECTIONS):
            sock = socket.socket()
            sock.bind((peer(i), 0))
            sock.connect(("127.0.0.1", self.port))
            sock.sendall(request)
            sock.setblocking(False)
            sockets[sock.fileno()] = sock
            sent[sock.fileno()], answers[sock.fileno()] = 0, b""
        peak_kib, deadline = start_kib, time.monotonic() + 120
        try:
            sending = set(sockets)
            poller = select.poll()
            for fd in sockets:
                poller.register(fd, select.POLLIN | select.POLLOUT)
            while sending and time.monotonic() < deadline:
                events = poller.poll(1000)
                readable = [fd for fd, event in events if event & (select.POLLIN | select.POLLHUP | select.POLLERR)]
                writable = [fd for fd, event in events if event & select.POLLOUT]
                for fd in readable:
                    try:
                        data = sockets[fd].recv(65536)
                    except OSError:
                        data = b""
                    answers[fd] += data
                    if not data:
                        sending.discard(fd)
                        poller.unregister(fd)
                for fd in writable:
                    if fd not in sending:
                        continue
                    try:
                        sent[fd] += sockets[fd].send(chunk)
                    except (BlockingIOError, InterruptedError):
                        continue
                    except OSError:
                        sending.discard(fd)
                        continue
                    if sent[fd] >= GREEDY_BYTES:
                        sending.discard(fd)
                peak_kib = max(peak_kib, resident_kib(self.program.pid))
            peak_kib = max(peak_kib, resident_kib(self.program.pid))
        finally:
            for sock in sockets.values():
                sock.close()
        refused = sum(1 for answer in answers.values() if answer.startswith(b"HTTP/1.1 401"))
        print(f"\n{GREEDY_CONNECTIONS} connections without credentials sent {sum(sent.values()) >> 20} MiB of "
              f"bodies announced at 64 MiB each; {refused} got their 401; resident memory {start_kib // 1024} MB "
              f"before, at most {peak_kib // 1024} MB during", file=sys.stderr)
        self.assertIsNone(self.program.poll(), "the program ended")
        if self.sanitized:
            # The sanitizers' own memory comes first: what the connections added is what counts.
            self.assertLess(peak_kib - start_kib, MEMORY_LIMIT_KIB // 2)
        else:
            self.assertLess(peak_kib, MEMORY_LIMIT_KIB)
        # A 401 may be lost to the reset of a connection closed with the body still coming; no other
        # answer may come.
        self.assertEqual([a[:12] for a in answers.values() if a and not a.startswith(b"HTTP/1.1 401")], [])
        self.sale(HandHeld(self.key, self.port))


if __name__ == "__main__":
    unittest.main()
