"""Terminals of one site as net_locks_terminal processes on loopback, each in a folder of its own."""

import os
import shutil
import subprocess
import sys
import tempfile

from line_process import LineProcess
from test_net_link_wire import SETPRIV, free_network  # noqa: F401  (free_network is for the tests)

BUILD = os.environ.get("ORVANTO_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
TOOL = os.path.join(os.path.abspath(BUILD), "tools", "net_locks_terminal")


def own_network_namespace(script):
    """Runs the script again inside a network namespace of its own with only loopback, when one can
    be made; otherwise the test stays on this machine's loopback."""
    if os.environ.get("ORVANTO_NETNS") or os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("ip"):
        return
    if subprocess.run(["unshare", "--net", "ip", "link", "set", "lo", "up"], capture_output=True).returncode != 0:
        return
    os.environ["ORVANTO_NETNS"] = "1"
    os.execvp("unshare", ["unshare", "--net", "--", "sh", "-c", 'ip link set lo up && exec "$0" "$1"',
                          sys.executable, os.path.abspath(script)])


class Terminal(LineProcess):
    """One terminal process. folder=None makes a new one."""

    def __init__(self, terminal, net, *words, folder=None):
        self.folder = folder or tempfile.mkdtemp(prefix="orvanto_locks_")
        command = list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "ORVNET")}
        environment["ORVNET"] = "1"
        super().__init__(command + [TOOL, str(terminal), str(net), *words], env=environment, cwd=self.folder)

    def wait_for(self, text, timeout=15):
        return super().wait_for(text, timeout)

    def silent_for(self, text, seconds):
        """True when no line with text arrives within seconds."""
        try:
            self.wait_for(text, seconds)
            return False
        except AssertionError:
            return True

    def command(self, line):
        self.send(line)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def stop(self, keep_folder=False):
        self.kill()
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except OSError:
                pass
        if not keep_folder:
            shutil.rmtree(self.folder, ignore_errors=True)
