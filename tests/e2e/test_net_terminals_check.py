"""The start-up's network check with real processes on loopback: a master whose site lists a required
client waits in the "Network" window until that client is connected, and then starts up by itself;
a site whose other terminals are not watched starts without waiting."""

import os
import shutil
import subprocess
import time
import unittest

from net_site import Terminal, free_network, own_network_namespace
from program_site import SETPRIV, Site

LOG_INI = "ClassFLOW=2\n[1]\nFileName=till.log\n"


class TerminalsCheck(unittest.TestCase):
    def start_master(self, site, network):
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "ORVNET")}
        environment["VNCEXCLUSIVE"] = "1"
        command = list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []
        command += [site.path("orvanto"), "1", str(network)]
        return subprocess.Popen(command, cwd="/", env=environment, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def log(self, site):
        """The log file, named after the day it was started."""
        text = b""
        for name in os.listdir(site.folder):
            if name.endswith("till.log"):
                with open(site.path(name), "rb") as f:
                    text += f.read()
        return text.decode(errors="replace")

    def wait_in_log(self, site, text, process, timeout=30):
        deadline = time.monotonic() + timeout
        while text not in self.log(site):
            if process.poll() is not None or time.monotonic() > deadline:
                self.fail(f"no {text!r} in the log:\n{self.log(site)[-3000:]}")
            time.sleep(0.05)

    def test_the_master_waits_for_a_required_client_and_goes_on_once_it_is_connected(self):
        network = free_network()
        with Site(network=True) as site:
            site.add_terminals(1, 2, kind=0)
            site.write("log.ini", LOG_INI)
            master = self.start_master(site, network)
            client = None
            try:
                self.wait_in_log(site, "network terminals check", master)
                # Terminal 2 is missing: the window has counted it as such and stays.
                self.wait_in_log(site, "network window: 1 of 2 terminals connected", master)
                self.assertIsNone(master.poll())
                self.assertNotIn("Startup complete", self.log(site))
                client = Terminal(2, network, "127.0.0.1")
                client.wait_for("ready")
                self.assertEqual(master.wait(timeout=30), 1)
                self.assertIn("Startup complete", self.log(site))
            finally:
                if master.poll() is None:
                    master.kill()
                    master.wait()
                if client:
                    client.stop()

    def test_terminals_that_are_not_watched_are_not_waited_for(self):
        network = free_network()
        with Site(network=True) as site:
            site.add_terminals(1, 2, 3)
            site.write("log.ini", LOG_INI)
            master = self.start_master(site, network)
            try:
                self.assertEqual(master.wait(timeout=60), 1)
            finally:
                if master.poll() is None:
                    master.kill()
                    master.wait()
            log = self.log(site)
            self.assertIn("network terminals check", log)
            self.assertIn("Startup complete", log)


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
