"""A site made by scripts/make-site whose program runs headless with its web server on free loopback
ports, for tests that talk to it with curl or Python's own clients."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from program_site import BUILD, SETPRIV

MAKE_SITE = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "make-site")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def free_ports(count):
    """count different free ports: each probe stays bound until all are taken, so that two calls in
    a row cannot return the same port."""
    probes = [socket.socket() for _ in range(count)]
    try:
        for probe in probes:
            probe.bind(("127.0.0.1", 0))
        return [probe.getsockname()[1] for probe in probes]
    finally:
        for probe in probes:
            probe.close()


class HttpSite:
    def __init__(self, settings="", http_log_level=1, make_site_options=(), source=None):
        """settings: more lines for the top of orvanto.ini (before its sections); make_site_options:
        words for scripts/make-site before the folder (e.g. "--file-printers"); source: the folder of
        tables delivered to the site instead of the sample restaurant."""
        self.parent = tempfile.mkdtemp(prefix="orvanto_http_")
        self.folder = os.path.join(self.parent, "site")
        environment = dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD))
        made = subprocess.run([sys.executable, MAKE_SITE, *make_site_options, self.folder, *([source] if source else [])], env=environment, capture_output=True,
                              text=True, timeout=60)
        if made.returncode != 0:
            raise AssertionError(made.stderr)
        self.port, self.https_port = free_ports(2)
        ini = self.path("orvanto.ini")
        with open(ini, encoding="latin-1") as f:
            text = f.read()
        top = f"DisableNet=1\r\nno_backup=1\r\nHTTP_port={self.port}\r\nHTTPS_port={self.https_port}\r\n"
        with open(ini, "w", encoding="latin-1", newline="") as f:
            f.write(top + settings.replace("\n", "\r\n") + text)
        with open(self.path("log.ini"), "w") as f:
            f.write(f"ClassFLOW=1\nClassHTTP={http_log_level}\n[1]\nFileName=orvanto.log\n")
        self.program = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def settings(self):
        values = {}
        with open(self.path("orvanto.ini"), encoding="latin-1") as f:
            for line in f:
                key, sep, value = line.strip().partition("=")
                if sep:
                    values.setdefault(key, value)
        return values

    def log_text(self):
        names = [n for n in os.listdir(self.folder) if n.endswith("_orvanto.log")]
        if not names:
            return ""
        with open(self.path(names[0]), encoding="latin-1") as f:
            return f.read()

    def start(self, ready="Startup complete", timeout=30):
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "DISPLAY")}
        environment["VNCEXCLUSIVE"] = "1"
        command = (list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else [])
        command.append(self.path("orvanto"))
        self.program = subprocess.Popen(command, cwd="/", env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for_log(ready, timeout)

    def wait_for_log(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.log_text():
                return
            if self.program.poll() is not None:
                raise AssertionError(f"the program ended ({self.program.returncode}) before {text!r}")
            time.sleep(0.05)
        raise AssertionError(f"no {text!r} in the log within {timeout} s")

    def resident_kib(self):
        with open(f"/proc/{self.program.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait(timeout=10)
        shutil.rmtree(self.parent, ignore_errors=True)
