"""A job sent on terminal 1 prints on a printer that terminal 2 owns: a Generic Printer on a serial
port whose PORT is the slave side of a pty. The bytes read from the pty's master side hold the text
exactly once, both when each terminal keeps its own files (ORVNET: the owner spools the job) and
when they share the master's folder (the sender spools it)."""

import os
import select
import shutil
import tempfile
import time
import tty
import unittest

from line_process import LineProcess
from net_site import free_network, own_network_namespace
from program_site import BUILD, SETPRIV

TOOL = os.path.join(os.path.abspath(BUILD), "tools", "print_terminal")
CONFIG = os.path.join(os.path.abspath(BUILD), "config")
PRINTER = 3


def spool_name(sequence):
    """Terminal 1 numbers its jobs 1002, 1004, ...; a printed job is kept as the odd number above."""
    return "i%02d%05d.000" % (PRINTER, sequence)


def drivers_file(slave):
    """Terminal 2's serial port and printer 3 on it, in the form of the drivers file."""
    return "\r\n".join([
        "[CONNECTIONS]",
        "0106020001=01%08X" % (0x01010000 | PRINTER),
        "[06020001]",
        "DEV_ID=0x06020004",
        "NAME=Kitchen line",
        "POSTO=2",
        f"PORT={slave}",
        "TIMEOUT=5",
        "BAUDRATE=115200",
        "PARITY=0",
        "HANDSHAKE=0",
        "DATABITS=8",
        "STOPBITS=1",
        "[%08X]" % (0x01010000 | PRINTER),
        "DEV_ID=0x01010001",
        "NAME=Kitchen printer",
        "POSTO=2",
        "STATUS=0",
        "COPIAS=1",
        "BACKLOG=2",
        "CODEPAGE=ascii",
        "COLUMNS=40",
        "TRACEJADO=1",
        "CCOLORNL=1",
        "SPEC7=07",
        "SPEC8=0A",
        "SPEC14=0D0A0D0A0C",
        "",
    ])


class TerminalFolder:
    """The folder one terminal runs in: its config, terminals table and drivers file."""

    def __init__(self, drivers):
        self.folder = tempfile.mkdtemp(prefix="orvanto_print_")
        os.mkdir(os.path.join(self.folder, "config"))
        for name in os.listdir(CONFIG):
            os.symlink(os.path.join(CONFIG, name), os.path.join(self.folder, "config", name))
        for sub in ("files/data", "temp"):
            os.makedirs(os.path.join(self.folder, sub))
        records = "".join(f"{n:6d}{'Till %d' % n:<20}2  0  0000        0        0        0        0\r\n"
                          for n in (1, 2))
        self.write("files/data/orvttpos.000", records)
        self.write("files/data/orvtdrvs.orv", drivers)

    def write(self, name, text):
        with open(os.path.join(self.folder, name), "w", newline="") as f:
            f.write(text)

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class PrintTerminal(LineProcess):
    def __init__(self, folder, terminal, net, *words, orvnet):
        command = list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "ORVNET")}
        environment["ORVNET"] = "1" if orvnet else "0"
        super().__init__(command + [TOOL, str(terminal), str(net), *words], env=environment, cwd=folder.folder)


class NetworkPrint(unittest.TestCase):
    def open_printer_line(self):
        """A new pty: the printer's bytes are read from its master side."""
        self.master_fd, slave_fd = os.openpty()
        tty.setraw(self.master_fd)
        self.slave = os.ttyname(slave_fd)
        # Kept open here as well, so that the pty stays up between the driver's opens.
        self.addCleanup(os.close, slave_fd)
        self.addCleanup(os.close, self.master_fd)
        self.received = b""

    def start_site(self, orvnet):
        net = self.net = free_network()
        # With ORVNET each terminal keeps its own files; without it both share the master's folder.
        folders = []
        for _ in (1, 2) if orvnet else (1,):
            folder = TerminalFolder(drivers_file(self.slave))
            self.addCleanup(folder.remove)
            folders.append(folder)
        master = PrintTerminal(folders[0], 1, net, orvnet=orvnet)
        self.addCleanup(master.stop)
        master.wait_for("ready", 15)
        client = PrintTerminal(folders[-1], 2, net, "127.0.0.1", orvnet=orvnet)
        self.addCleanup(client.stop)
        client.wait_for("ready", 15)
        master.wait_for("connected 2", 15)
        client.wait_for("connected 1", 15)
        return master, client, folders

    def read_until(self, text, timeout=15):
        """Reads the printer's bytes from the pty until text has arrived."""
        deadline = time.monotonic() + timeout
        while text not in self.received:
            left = deadline - time.monotonic()
            self.assertGreater(left, 0, f"{text!r} not printed; got {self.received!r}")
            ready, _, _ = select.select([self.master_fd], [], [], left)
            if ready:
                self.received += os.read(self.master_fd, 4096)

    def wait_for_file(self, folder, name, timeout=15):
        path = os.path.join(folder.folder, "temp", name)
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), deadline, f"no {name}")
            time.sleep(0.01)

    def test_a_job_from_terminal_1_prints_once_on_terminal_2(self):
        for orvnet in (True, False):
            with self.subTest(orvnet=orvnet):
                self.open_printer_line()
                master, client, folders = self.start_site(orvnet)
                master.send(f"print {PRINTER} hello from the bar")
                master.wait_for(f"sent {PRINTER}")
                self.read_until(b"hello from the bar")
                # A second job marks the end of the first: had the first gone out twice, the copy
                # would come before it.
                master.send(f"print {PRINTER} end of test")
                self.read_until(b"end of test")
                self.assertEqual(self.received.count(b"hello from the bar"), 1, self.received)
                self.assertIn(b"hello from the bar\n", self.received)
                # Spooled once, where the printer's owner finds it after a crash, and kept there as
                # printed (the odd number of the backlog) once it is out.
                self.wait_for_file(folders[-1], spool_name(1005))
                spools = [sorted(n for n in os.listdir(os.path.join(f.folder, "temp")) if n.startswith("i"))
                          for f in folders]
                self.assertEqual(spools[-1], [spool_name(1003), spool_name(1005)], spools)
                if orvnet:
                    self.assertEqual(spools[0], [], "the sender keeps no copy")

                # The owner crashes once both jobs are out and starts again: it finds them in its
                # backlog and prints only what is sent after.
                client.kill()
                client.process.wait()
                client = PrintTerminal(folders[-1], 2, self.net, "127.0.0.1", orvnet=orvnet)
                self.addCleanup(client.stop)
                client.wait_for("connected 1", 15)
                master.send(f"print {PRINTER} after the restart")
                self.read_until(b"after the restart")
                self.assertEqual(self.received.count(b"hello from the bar"), 1, self.received)
                self.assertEqual(self.received.count(b"end of test"), 1, self.received)
                client.stop()
                master.stop()


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
