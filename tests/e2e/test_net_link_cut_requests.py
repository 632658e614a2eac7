"""Two terminals, each in a network namespace of its own, joined by a veth pair that the test takes
down while the link is idle. Requests made on the client during the cut (a lock, and a number asked
inside the lock's wait) are answered once the master has taken the link back, the client answers
its other commands, and the counter's numbers stay continuous."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from line_process import LineProcess
from net_site import SETPRIV, TOOL, free_network, own_network_namespace

CUT_SECONDS = 30  # longer than the master's keep-alive time-out (about 13 s): it drops the connection
MASTER_ADDRESS = "10.77.0.1"
CLIENT_ADDRESS = "10.77.0.2"


def run(*command):
    subprocess.run(command, check=True, capture_output=True, timeout=10)


class NetworkNamespace:
    """A namespace held by a sleeping process; commands run in it through nsenter."""

    def __init__(self):
        self.holder = subprocess.Popen(["unshare", "--net", "sleep", "600"])
        own = os.readlink("/proc/self/ns/net")
        deadline = time.monotonic() + 5
        while os.readlink(f"/proc/{self.holder.pid}/ns/net") == own:
            if time.monotonic() > deadline:
                raise AssertionError("no namespace was made")
            time.sleep(0.01)
        self.enter = ["nsenter", f"--net=/proc/{self.holder.pid}/ns/net"]

    def run(self, *command):
        run(*self.enter, *command)

    def close(self):
        self.holder.kill()
        self.holder.wait()


class NetTerminal(LineProcess):
    def __init__(self, terminal, net, *words, prefix=()):
        self.folder = tempfile.mkdtemp(prefix="orvanto_cut_")
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "ORVNET")}
        environment["ORVNET"] = "1"
        command = [*prefix, *SETPRIV, TOOL, str(terminal), str(net), *words]
        super().__init__(command, env=environment, cwd=self.folder)

    def close(self):
        self.kill()
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def can_join_namespaces():
    # Only inside a namespace of the test's own: the links it makes and cuts are nobody else's.
    return os.environ.get("ORVANTO_NETNS") and os.geteuid() == 0 and all(shutil.which(tool) for tool in ("unshare", "nsenter", "ip", "setpriv"))


class RequestsSurviveACutOfAnIdleLink(unittest.TestCase):
    def setUp(self):
        if not can_join_namespaces():
            self.skipTest("needs root, unshare, nsenter and ip to join two namespaces")
        self.master_side = NetworkNamespace()
        self.addCleanup(self.master_side.close)
        run("ip", "link", "add", "cut0", "type", "veth", "peer", "name", "cut1")
        self.addCleanup(subprocess.run, ["ip", "link", "del", "cut0"], capture_output=True)
        run("ip", "link", "set", "cut1", "netns", str(self.master_side.holder.pid))
        self.master_side.run("ip", "link", "set", "lo", "up")
        self.master_side.run("ip", "addr", "add", MASTER_ADDRESS + "/24", "dev", "cut1")
        self.master_side.run("ip", "link", "set", "cut1", "up")
        run("ip", "addr", "add", CLIENT_ADDRESS + "/24", "dev", "cut0")
        run("ip", "link", "set", "cut0", "up")

    def test_requests_made_during_the_cut_are_answered_once(self):
        net = free_network()
        master = NetTerminal(1, net, "known=2", "ReconnectTimeout=300", prefix=self.master_side.enter)
        self.addCleanup(master.close)
        master.wait_for("ready")
        client = NetTerminal(2, net, MASTER_ADDRESS, "ReconnectTimeout=300")
        self.addCleanup(client.close)
        client.wait_for("ready", timeout=30)

        client.send("draw 1")
        first = int(client.wait_for("number ").split()[1])
        client.send("lock MESA7")
        client.wait_for("locked MESA7")
        time.sleep(5)  # the link idle

        run("ip", "link", "set", "cut0", "down")
        client.send("try MESA12")
        client.send("draw 1")  # asked inside the lock's wait
        time.sleep(CUT_SECONDS)
        run("ip", "link", "set", "cut0", "up")

        client.wait_for("try MESA12 granted", timeout=120)
        numbers = [int(line.split()[1]) for line in client.all_lines if line.startswith("number ")]
        if len(numbers) < 2:
            numbers.append(int(client.wait_for("number ", timeout=30).split()[1]))
        # The client answers its other commands, and still holds the lock it held before the cut.
        client.send("lock OTHER")
        client.wait_for("locked OTHER", timeout=30)
        client.send("try MESA7")
        client.wait_for("try MESA7 long", timeout=30)
        client.send("draw 1")
        client.wait_for("number %d" % (first + 2), timeout=30)
        numbers = [int(line.split()[1]) for line in client.all_lines if line.startswith("number ")]
        self.assertEqual(numbers, [first, first + 1, first + 2])


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
