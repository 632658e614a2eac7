"""A site made by scripts/make-site whose program runs headless with its web server on free loopback
ports, for tests that talk to it with curl or Python's own clients."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xmlrpc.client

from ports import free_port, free_ports, release  # noqa: F401  (free_port is for the tests)
from program_site import BUILD, SETPRIV

MAKE_SITE = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "make-site")
# How long the program may take to start on a loaded machine; a program that starts well ends the
# wait at once.
START_TIMEOUT = 120
# How long a call to the program may wait for its answer: a call that hangs fails its test with what it
# saw, instead of holding it for ever. A payment waits for its device, so this is generous.
CALL_TIMEOUT = 120
# What the web server logs when its port is held by another program.
PORT_TAKEN = re.compile(r"Error starting HTTPS? server: port (\d+) already in use")


class TimedTransport(xmlrpc.client.Transport):
    """Python's XML-RPC transport whose connections give up on a server silent for timeout seconds."""

    def __init__(self, timeout=CALL_TIMEOUT):
        super().__init__()
        self.timeout = timeout

    def make_connection(self, host):
        connection = super().make_connection(host)
        connection.timeout = self.timeout
        return connection


def xml_rpc(url, timeout=CALL_TIMEOUT):
    """Python's own XML-RPC client on url, with a time limit on every call."""
    return xmlrpc.client.ServerProxy(url, transport=TimedTransport(timeout))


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
        # The log as it stood when the program last started: what it has written since is its own.
        self.log_before_start = ""

    def move_ports(self):
        """Gives the site's web server fresh ports, for a start that found its ports taken."""
        old = {"HTTP_port": self.port, "HTTPS_port": self.https_port}
        release(self.port)
        release(self.https_port)
        self.port, self.https_port = free_ports(2)
        new = {"HTTP_port": self.port, "HTTPS_port": self.https_port}
        ini = self.path("orvanto.ini")
        with open(ini, encoding="latin-1") as f:
            text = f.read()
        for key in old:
            text = text.replace(f"{key}={old[key]}\r\n", f"{key}={new[key]}\r\n", 1)
        with open(ini, "w", encoding="latin-1", newline="") as f:
            f.write(text)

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

    def start(self, ready="Startup complete", timeout=START_TIMEOUT):
        """Starts the program headless and waits for the ready line of this start."""
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "DISPLAY")}
        environment["VNCEXCLUSIVE"] = "1"
        command = (list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else [])
        self.launch(command + [self.path("orvanto")], environment, ready, timeout)

    def launch(self, command, env, ready="Orvanto integrated HTTP server started", timeout=START_TIMEOUT,
               output=subprocess.DEVNULL):
        """Starts the program by command (its output into output, dropped by default) and waits for the
        ready line in what this start logs. Should another program hold a port of the web server, the
        program is started again on fresh ones."""
        for _ in range(5):
            self.log_before_start = self.log_text()
            self.program = subprocess.Popen(command, cwd="/", env=env, stdin=subprocess.DEVNULL, stdout=output,
                                            stderr=subprocess.STDOUT if output != subprocess.DEVNULL else output)
            if not self.wait_for_start(ready, timeout):
                return
            self.program.kill()
            self.program.wait(timeout=30)
            self.move_ports()
        raise AssertionError("the web server found its ports taken at every start")

    def log_since_start(self):
        """What the log gained since the program's latest start; all of it when the program began the
        file anew."""
        text = self.log_text()
        before = self.log_before_start
        return text[len(before):] if text.startswith(before) else text

    def wait_for_start(self, ready, timeout=START_TIMEOUT):
        """Waits for the ready line among the lines of the program's latest start; True when the web
        server found a port of its own taken instead."""
        deadline = time.monotonic() + timeout
        while True:
            text = self.log_since_start()
            taken = PORT_TAKEN.search(text)
            if taken and int(taken.group(1)) in (self.port, self.https_port):
                return True
            if ready in text:
                return False
            if self.program.poll() is not None:
                raise AssertionError(f"the program ended ({self.program.returncode}) before {ready!r}")
            if time.monotonic() > deadline:
                raise AssertionError(f"no {ready!r} in the log within {timeout} s")
            time.sleep(0.05)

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
