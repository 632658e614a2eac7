"""Terminal 2 of a site owns a Parallel Port whose DEV is a FIFO, with a Generic Printer on it, and
two caller ids on serial lines that are the slave sides of ptys: a ZyXEL omni.net and an AVM
Fritz!X PC, both telling terminal 1 of the calls. A job sent on terminal 1 comes out of the FIFO;
the ZyXEL's set-up commands arrive on its line, and an incoming call scripted on each line reaches
terminal 1 as CALLER_ID_INFO with the caller's number."""

import os
import select
import shutil
import stat
import tempfile
import time
import tty
import unittest

from net_site import free_network, own_network_namespace
from test_drivers_network_print import PrintTerminal, TerminalFolder

PRINTER = 3
TERMINAL_1 = 1 * 16 + 15  # a terminal as the dialogs' lists store it


def drivers_file(fifo, zyxel_line, fritz_line):
    serial = ["TIMEOUT=5", "BAUDRATE=115200", "PARITY=0", "HANDSHAKE=0", "DATABITS=8", "STOPBITS=1"]
    return "\r\n".join([
        "[CONNECTIONS]",
        "0106010001=01%08X" % (0x01010000 | PRINTER),
        "0106020001=0108030001",
        "0106020002=0108020001",
        "[06010001]", "DEV_ID=0x06010001", "NAME=Parallel", "POSTO=2", f"DEV={fifo}",
        "[%08X]" % (0x01010000 | PRINTER), "DEV_ID=0x01010001", "NAME=Bar printer", "POSTO=2", "STATUS=0",
        "COPIAS=1", "BACKLOG=2", "CODEPAGE=ascii", "COLUMNS=40", "SPEC8=0A",
        "[06020001]", "DEV_ID=0x06020004", "NAME=ISDN line", "POSTO=2", f"PORT={zyxel_line}", *serial,
        "[08030001]", "DEV_ID=0x08030001", "NAME=ISDN", "POSTO=2", "ONLY_PORT1=0", "MSN1=2101", "MSN2=2102",
        f"POSTO_PORT1={TERMINAL_1}", "POSTO_PORT2=15", "CALLWAIT1=1", "CALLWAIT2=0", "DATAMSN=", "TIMEOUT=180",
        "[06020002]", "DEV_ID=0x06020004", "NAME=Box line", "POSTO=2", f"PORT={fritz_line}", *serial,
        "[08020001]", "DEV_ID=0x08020001", "NAME=Box", "POSTO=2", f"POSTO_PORT1={TERMINAL_1}",
        "POSTO_PORT2=15", "POSTO_PORT3=15", "POSTO_PORT4=15",
        "",
    ])


class Line:
    """A pty: the driver opens the slave side, the test plays the device on the master side."""

    def __init__(self, test):
        self.master, slave = os.openpty()
        tty.setraw(self.master)
        self.slave = os.ttyname(slave)
        test.addCleanup(os.close, slave)
        test.addCleanup(os.close, self.master)
        self.received = b""

    def read_until(self, text, timeout=15):
        deadline = time.monotonic() + timeout
        while text not in self.received:
            left = deadline - time.monotonic()
            assert left > 0, f"{text!r} not received; got {self.received!r}"
            if select.select([self.master], [], [], left)[0]:
                self.received += os.read(self.master, 4096)

    def send(self, data):
        os.write(self.master, data)


def fritz_frames(number):
    """The box's frames: the numbers of the four ports, then port 1 starting to ring."""
    numbers = bytearray(128)
    numbers[0:len(number)] = number
    states = lambda s: b"~\xC0\x7D\x5E\xFF\xA0" + bytes(s) + b"z" * 8
    return states([0, 0, 0, 0]) + bytes(numbers) + states([1, 0, 0, 0]) + b"~"


class ParallelAndCallerId(unittest.TestCase):
    def test_parallel_printing_and_incoming_calls(self):
        folder = tempfile.mkdtemp(prefix="orvanto_fifo_")
        self.addCleanup(shutil.rmtree, folder, True)
        fifo = os.path.join(folder, "lp0")
        os.mkfifo(fifo)
        # The reading end is open before the port opens the FIFO, which it does without waiting.
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        zyxel, fritz = Line(self), Line(self)

        net = free_network()
        folders = [TerminalFolder(drivers_file(fifo, zyxel.slave, fritz.slave)) for _ in (1, 2)]
        for f in folders:
            self.addCleanup(f.remove)
        master = PrintTerminal(folders[0], 1, net, orvnet=True)
        self.addCleanup(master.stop)
        master.wait_for("ready", 15)
        owner = PrintTerminal(folders[1], 2, net, "127.0.0.1", orvnet=True)
        self.addCleanup(owner.stop)
        owner.wait_for("ready", 15)
        master.wait_for("connected 2", 15)

        master.send(f"print {PRINTER} hello from the parallel port")
        master.wait_for(f"sent {PRINTER}")
        printed = b""
        deadline = time.monotonic() + 15
        while b"hello from the parallel port" not in printed:
            self.assertLess(time.monotonic(), deadline, printed)
            if select.select([reader], [], [], 1)[0]:
                printed += os.read(reader, 4096)
        self.assertEqual(printed.count(b"hello from the parallel port"), 1)

        # The adapter is set up, with port 1's number and call waiting, before it is answered.
        zyxel.read_until(b"ATS0=1\r")
        self.assertTrue(zyxel.received.startswith(b"AT\rATE0\r"), zyxel.received)
        self.assertIn(b"\rATS79.2=1\r", zyxel.received)
        self.assertIn(b"\rAT&ZI6=2101\r", zyxel.received)
        zyxel.send(b"OK\r\nRING\r\nFM:912345678 TO:2101\r\n")
        self.assertEqual(master.wait_for("caller id"), "caller id from 2 912345678/2101")

        fritz.send(fritz_frames(b"217654321"))
        self.assertEqual(master.wait_for("caller id"), "caller id from 2 217654321/")
        owner.stop()
        master.stop()


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
