"""Wallet callbacks reaching two terminals of one site at once: the master and a client, both the real
program with their own web servers, each book the payments sent to it, and the master's
celupaytrans ends up with every one of them under a code of its own; none overwrites another."""

import json
import os
import shutil
import subprocess
import threading
import time
import unittest
import urllib.request

from http_site import HttpSite, free_port
from net_site import free_network, own_network_namespace
from payment_services import WalletService
from program_site import SETPRIV, Site
from test_api_request_server import dump
from test_payments_epay import CREDENTIALS, PLUGIN, wait_until

PER_TERMINAL = 12


def install_wallet(folder, wallet):
    os.makedirs(os.path.join(folder, "plugins"), exist_ok=True)
    os.symlink(PLUGIN, os.path.join(folder, "plugins", "obrowser"))
    os.makedirs(os.path.join(folder, "files", "epay"), exist_ok=True)
    with open(os.path.join(folder, "files", "epay", "walletpt.ini"), "w") as f:
        f.write(f"print_name=Wallet\nmerchant_id=1\nauth_key=terminal-key\npayment_method=2\n"
                f"verification_server={wallet.url('/verify')}\n")


class TwoTerminals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.master = cls.client_site = cls.client = cls.wallet = None
        try:
            cls.wallet = WalletService()
            net = free_network()
            cls.master = HttpSite(settings=f"NET={net}\n")
            ini = cls.master.path("orvanto.ini")
            with open(ini, encoding="latin-1", newline="") as f:
                text = f.read()
            with open(ini, "w", encoding="latin-1", newline="") as f:
                f.write(text.replace("DisableNet=1\r\n", "", 1))
            install_wallet(cls.master.folder, cls.wallet)
            cls.master.start(ready="Orvanto integrated HTTP server started")

            cls.client_port = free_port()
            cls.client_site = Site(network=True, main_loop=True)
            cls.client_site.write("orvanto.ini", f"HTTP_port={cls.client_port}\nHTTPS_port={free_port()}\n"
                                  "HTTP_username=username\nHTTP_password=kelvinor\n")
            cls.client_site.write("log.ini", "ClassFLOW=1\nClassHTTP=1\n[1]\nFileName=till.log\n")
            install_wallet(cls.client_site.folder, cls.wallet)
            environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "DISPLAY")}
            environment.update(VNCEXCLUSIVE="1", ORVNET="1")
            command = list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []
            cls.client = subprocess.Popen(command + [cls.client_site.path("orvanto"), "127.0.0.1", "2", str(net)],
                                          cwd="/", env=environment, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until(cls.client_log_has("Orvanto integrated HTTP server started"), timeout=90,
                       what="the client's web server")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def client_log_has(cls, text):
        def check():
            if cls.client.poll() is not None:
                raise AssertionError(f"the client ended ({cls.client.returncode})")
            # The log file's name is the day's, whatever log.ini says on a client.
            for name in os.listdir(cls.client_site.folder):
                path = cls.client_site.path(name)
                if os.path.isfile(path) and name not in ("orvanto", "orvanto.ini", "log.ini"):
                    with open(path, encoding="latin-1") as f:
                        if text in f.read():
                            return True
            return False
        return check

    @classmethod
    def tearDownClass(cls):
        if cls.client and cls.client.poll() is None:
            cls.client.kill()
            cls.client.wait(timeout=10)
        if cls.client_site:
            shutil.rmtree(cls.client_site.folder, ignore_errors=True)
        if cls.master:
            cls.master.stop()
        if cls.wallet:
            cls.wallet.stop()

    def callbacks(self, port, prefix):
        for i in range(PER_TERMINAL):
            body = json.dumps({"operation_id": f"{prefix}-{i}", "event": "COMPLETED",
                               "operation_status": "COMPLETED", "amount": 1 + i, "ext_invoiceid": "-1"}).encode()
            request = urllib.request.Request(f"http://127.0.0.1:{port}/walletpt/callback", data=body,
                                             headers={"Authorization": CREDENTIALS,
                                                      "Content-Type": "application/json"})
            with urllib.request.urlopen(request, timeout=60) as reply:
                self.assertEqual(reply.status, 200)

    def test_callbacks_at_once_on_two_terminals_keep_every_record(self):
        senders = [threading.Thread(target=self.callbacks, args=(port, prefix))
                   for port, prefix in ((self.master.port, "master"), (self.client_port, "client"))]
        for sender in senders:
            sender.start()
        for sender in senders:
            sender.join(timeout=120)
        expected = {f"{prefix}-{i}" for prefix in ("master", "client") for i in range(PER_TERMINAL)}

        def booked():
            rows = dump(self.master.folder, "celupaytrans")
            verified = [row for row in rows if row[12].strip() != "0"]
            return rows if {row[4].strip() for row in verified} >= expected else None

        rows = wait_until(booked, timeout=60, what="every payment on the master")
        self.assertEqual(sorted(row[4].strip() for row in rows), sorted(expected))
        self.assertEqual(len({row[0].strip() for row in rows}), len(rows))
        # Each kept its own amount: nothing was written over.
        for row in rows:
            self.assertEqual(float(row[8]), 1 + int(row[4].split("-")[1]), row)


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
