"""The resolver against a real name server on loopback: an alias chain ends in its address, a mail
exchanger reads as a host name, an answer with a time-to-live is served from the cache, a refusal is
asked afresh, and an answer planted from another port is not taken."""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from ports import free_port

FINAL = "10.9.8.7"
PLANTED = "10.66.66.66"


def free_udp_port():
    return free_port(udp=True)


def a_query(name, identifier=0x1234):
    question = b"".join(bytes([len(label)]) + label.encode() for label in name.split(".")) + b"\0"
    return identifier.to_bytes(2, "big") + b"\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00" + question + b"\x00\x01\x00\x01"


def start_name_server(port):
    server = subprocess.Popen(
        ["dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts", "--conf-file=/dev/null",
         "--listen-address=127.0.0.1", "--bind-interfaces", f"--port={port}", "--user=root", "--group=root",
         "--pid-file=", "--log-queries", "--log-facility=-", "--local-ttl=60",
         f"--host-record=final.test,{FINAL}", "--cname=alias.test,middle.test", "--cname=middle.test,final.test",
         "--address=/plain.test/10.1.1.1", "--mx-host=mail.test,mx.final.test,10"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    # Ready once it answers a question of its own.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.settimeout(0.2)
        deadline = time.time() + 10
        while True:
            assert server.poll() is None, server.stdout.read()
            assert time.time() < deadline, "the name server never answered"
            probe.sendto(a_query("plain.test"), ("127.0.0.1", port))
            try:
                probe.recvfrom(512)
                return server
            except socket.timeout:
                pass


class PlantingRelay(threading.Thread):
    """Stands between the resolver and the name server: to each query it first sends a forged answer
    (same identifier and question) from another port, then passes on the server's true reply."""

    def __init__(self, server_port):
        super().__init__(daemon=True)
        self.server_port = server_port
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.front.settimeout(0.2)
        self.forger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.forger.bind(("127.0.0.1", 0))
        self.upstream = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.upstream.settimeout(5)
        self.planted = 0
        self.stop = False

    def port(self):
        return self.front.getsockname()[1]

    def run(self):
        while not self.stop:
            try:
                query, resolver = self.front.recvfrom(2048)
            except socket.timeout:
                continue
            forged = (query[:2] + b"\x81\x80\x00\x01\x00\x01\x00\x00\x00\x00" + query[12:] +
                      b"\xc0\x0c\x00\x01\x00\x01\x00\x00\x0e\x10\x00\x04" + socket.inet_aton(PLANTED))
            self.forger.sendto(forged, resolver)
            self.planted += 1
            self.upstream.sendto(query, ("127.0.0.1", self.server_port))
            reply, _ = self.upstream.recvfrom(2048)
            self.front.sendto(reply, resolver)


def resolve(tool, folder, port, *names):
    result = subprocess.run([tool, os.path.join(folder, "resolv.conf"), os.path.join(folder, "hosts"), str(port),
                             *names], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result
    lines = result.stdout.splitlines()
    assert lines[0].startswith("port "), lines
    return [line.split(" ", 2) for line in lines[1:]]


def main():
    tool = os.path.join(os.environ["ORVANTO_BUILD"], "tools", "resolve_names")
    if shutil.which("dnsmasq") is None:
        print("dnsmasq is not installed (scripts/packages.txt)")
        return 1
    folder = tempfile.mkdtemp(prefix="orvanto-dns-")
    port = free_udp_port()
    server = start_name_server(port)
    try:
        with open(os.path.join(folder, "resolv.conf"), "w") as conf:
            conf.write("# loopback only\nnameserver 127.0.0.1\n")
        with open(os.path.join(folder, "hosts"), "w") as hosts:
            hosts.write("10.5.5.5\tpos-printer\n")

        answers = resolve(tool, folder, port, "alias.test", "ALIAS.Test", "mx:mail.test", "nothing.test",
                          "nothing.test", "pos-printer", "10.2.3.4")
        assert answers == [["alias.test", "0", FINAL], ["ALIAS.Test", "0", FINAL], ["mx:mail.test", "0", "mx.final.test"],
                           ["nothing.test", "1", "-"], ["nothing.test", "1", "-"], ["pos-printer", "0", "10.5.5.5"],
                           ["10.2.3.4", "0", "10.2.3.4"]], answers

        relay = PlantingRelay(port)
        relay.start()
        answers = resolve(tool, folder, relay.port(), "final.test")
        relay.stop = True
        relay.join(5)
        assert relay.planted == 1, relay.planted
        assert answers == [["final.test", "0", FINAL]], answers
    finally:
        server.terminate()
        log, _ = server.communicate(timeout=10)
        shutil.rmtree(folder)
    asked = [line.split("query[", 1)[1] for line in log.splitlines() if "query[" in line]
    # The second alias.test came from the cache; the refusal was asked twice; hosts and addresses never.
    expected = ["A] plain.test from 127.0.0.1", "A] alias.test from 127.0.0.1", "MX] mail.test from 127.0.0.1",
                "A] nothing.test from 127.0.0.1", "A] nothing.test from 127.0.0.1", "A] final.test from 127.0.0.1"]
    assert asked[-6:] == expected and all(line == expected[0] for line in asked[:-6]), asked
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
