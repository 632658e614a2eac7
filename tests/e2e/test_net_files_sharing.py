"""File sharing between real terminal processes over loopback: a change made on a client reaches the
master's files and the other clients, from one shared folder ("ORVNET" 0) and from a folder each
("ORVNET" 1); requests on handles that the asking terminal did not open change nothing."""

import os
import random
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from program_site import Site

BUILD = os.environ.get("ORVANTO_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
TOOL = os.path.join(os.path.abspath(BUILD), "tools", "net_files_terminal")
# The terminals may not set the clock (a client takes the master's time), power off or touch ports.
SETPRIV = ["setpriv", "--bounding-set=-sys_time,-sys_boot,-sys_rawio,-sys_tty_config"]


def own_network_namespace():
    """Runs the test again inside a network namespace of its own, with only loopback, when possible."""
    if os.environ.get("ORVANTO_NETNS") or os.geteuid() != 0 or not shutil.which("unshare"):
        return
    if subprocess.run(["unshare", "--net", "true"], capture_output=True).returncode != 0:
        return
    os.environ["ORVANTO_NETNS"] = "1"
    os.execvp("unshare", ["unshare", "--net", "--", sys.executable, os.path.abspath(__file__)])


class Terminal:
    def __init__(self, folder, number, orvnet, *words, network):
        command = list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []
        command += [TOOL, str(number), str(orvnet), *words]
        environment = dict(os.environ, NET=str(network))
        self.process = subprocess.Popen(command, cwd=folder, env=environment, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines = []
        self.pending = ""
        self.folder = folder

    def log(self):
        """The end of the log in the terminal's folder (shared with the others in one folder)."""
        return read_log(self.folder).decode(errors="replace")[-5000:]

    def expect(self, prefix, timeout=15):
        """Waits for an output line that starts with prefix and returns it."""
        deadline = time.monotonic() + timeout
        while True:
            for line in self.lines:
                if line.startswith(prefix):
                    return line
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no line '{prefix}' in {self.lines}; log:\n{self.log()}")
            # Straight from the descriptor: a buffered reader could hold lines that select cannot see.
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    raise AssertionError(f"ended before '{prefix}': {self.lines}; log:\n{self.log()}")
                self.pending += chunk.decode(errors="replace")
                *complete, self.pending = self.pending.split("\n")
                self.lines.extend(complete)

    def say(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def finish(self):
        if self.process.stdin and not self.process.stdin.closed:
            self.process.stdin.close()
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def wait_for(check, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.05)
    return check()


def read_log(folder):
    """All of the log in the folder (a terminal's own, or that of the terminals sharing it)."""
    names = [os.path.join(folder, name) for name in os.listdir(folder)]
    return b"".join(text for text in (read(name) or b"" for name in names if os.path.isfile(name))
                    if b"LOG START" in text)


class FileSharingTest(unittest.TestCase):
    def setUp(self):
        if os.environ.get("ORVANTO_NETNS"):
            subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        self.network = random.randint(100, 900)
        self.root = tempfile.mkdtemp(prefix="orvanto_net_files_")
        self.terminals = []

    def tearDown(self):
        for terminal in reversed(self.terminals):
            terminal.finish()
        shutil.rmtree(self.root, ignore_errors=True)

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.join(path, "temp"), exist_ok=True)
        os.makedirs(os.path.join(path, "files"), exist_ok=True)
        # Kept for the report of a failure.
        with open(os.path.join(path, "log.ini"), "w") as f:
            f.write("ClassNET=3\nClassORVNET=3\n[1]\nFileName=terminal.log\n")
        return path

    def start(self, folder, number, orvnet, *words):
        terminal = Terminal(folder, number, orvnet, *words, network=self.network)
        self.terminals.append(terminal)
        terminal.expect("ready")
        return terminal

    def check_change_reaches_everyone(self, orvnet):
        master_folder = self.folder("master")
        client_folders = [self.folder(f"client{n}") if orvnet else master_folder for n in (2, 3)]
        self.start(master_folder, 1, orvnet, "serve")
        listener = self.start(client_folders[1], 3, orvnet, "serve")
        changer = self.start(client_folders[0], 2, orvnet, "change", "files\\note.txt", "table image")
        changer.expect("done")
        self.assertNotIn("write failed", changer.lines)
        self.assertEqual(listener.expect("reloaded 12", timeout=10), "reloaded 12 table image")
        self.assertTrue(wait_for(lambda: read(os.path.join(master_folder, "temp", "orvt0012.000")) == b"table image"))
        self.assertEqual(read(os.path.join(master_folder, "files", "note.txt")), b"table image")
        if orvnet:
            # A client with a folder of its own keeps none of the shared files there.
            self.assertIsNone(read(os.path.join(client_folders[0], "files", "note.txt")))
            self.assertIsNone(read(os.path.join(client_folders[0], "temp", "orvt0012.000")))

    def test_a_change_reaches_the_master_and_the_other_clients_from_one_shared_folder(self):
        self.check_change_reaches_everyone(0)

    def test_a_change_reaches_the_master_and_the_other_clients_from_a_folder_each(self):
        self.check_change_reaches_everyone(1)

    def test_requests_on_handles_the_terminal_did_not_open_change_nothing(self):
        master_folder = self.folder("master")
        with open(os.path.join(master_folder, "victim.txt"), "wb") as f:
            f.write(b"keep")
        self.start(master_folder, 1, 1, "serve")
        holder = self.start(self.folder("client2"), 2, 1, "hold", "victim.txt")
        self.assertGreaterEqual(int(holder.expect("handle").split()[1]), 0)
        forger = self.start(self.folder("client3"), 3, 1, "forge", "FORGED")
        forger.expect("done")
        forger.finish()
        # The holder's own handle still works, after everything the forger sent.
        holder.say("KE")
        holder.expect("written")
        self.assertTrue(wait_for(lambda: read(os.path.join(master_folder, "victim.txt")) == b"KEep"),
                        read(os.path.join(master_folder, "victim.txt")))
        # Killed, the holder cannot close its file; the master does when the link drops, so terminal
        # 2 coming back cannot use the handle.
        holder.process.kill()
        holder.finish()
        self.assertTrue(wait_for(lambda: b"Drop client 2 and release resources" in read_log(master_folder)),
                        read_log(master_folder)[-3000:])
        again = self.start(self.folder("client2"), 2, 1, "forge", "FORGED")
        again.expect("done")
        again.finish()
        self.assertEqual(read(os.path.join(master_folder, "victim.txt")), b"KEep")

    def test_a_client_program_with_a_folder_of_its_own_starts_on_the_masters_files(self):
        with Site(network=True) as master_site, Site(network=True) as client_site:
            master_site.add_terminals(1, 2)
            master_site.write("files/data/orvtdata.000", "07/04/2026\r\n")
            os.makedirs(master_site.path("temp"), exist_ok=True)
            client_site.write("log.ini", "ClassFLOW=1\nClassORVNET=2\n[1]\nFileName=till.log\n")
            self.start(master_site.folder, 1, 1, "serve")
            result = client_site.run("127.0.0.1", "2", str(self.network), env={"ORVNET": "1"}, timeout=60)
            self.assertEqual(result.returncode, 1, result.stdout[-2000:])
            names = [os.path.join(client_site.folder, name) for name in os.listdir(client_site.folder)]
            logs = [read(name) or b"" for name in names if os.path.isfile(name)]
            log = b"".join(text for text in logs if b"LOG START" in text)
            self.assertIn(b"Startup complete", log)
            self.assertIn(b"received open reply", log)
            # Its tables and the rest of the shared files stayed on the master.
            self.assertFalse(os.path.exists(client_site.path("files")))
            self.assertFalse(os.path.exists(client_site.path("temp")))


if __name__ == "__main__":
    own_network_namespace()
    unittest.main()
