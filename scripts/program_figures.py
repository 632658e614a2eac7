#!/usr/bin/env python3
"""program_figures.py [--sales N] [--starts N] [--presses N] [--display N]

Figures of the real program on the sample restaurant, printed as lines that scripts/bench gathers:
    figure <name>|<value>|<bound>|<unit>
and, before them, what each one was made of.

The site is made by scripts/make-site (receipts into files, so that no receipt window waits on the
screen) in a temporary folder, and the program runs from it without the right to set the clock,
power off or touch ports and consoles, in a network namespace of its own with only loopback (so
that its terminal network, web and VNC servers meet nothing else), on an Xvfb display of its own.

  start       from starting the process to the log line "Startup complete", the median of several
              starts after the first (which imports the sample's data packet and is shown apart)
  memory      resident memory (VmRSS) once started, and again after N sales paid through the web
              server's hand-held calls (order and payment; every sale a registered document); the
              growth is set beside the growth of the day's table files, which are held in memory
  idle CPU    user and system time of the program over 5 s on the home screen, from /proc, the
              median of three such windows
  press       a press of the toolbar's "Cashier" button through the X server's test extension,
              timed until the damage that the program's drawing of the "Employees" window causes
              on its window has been quiet for 60 ms (bench/tools/press_repaint); Escape then closes
              the window and is timed the same way

The build is $ORVANTO_BUILD (default build/); press_repaint is taken from $ORVANTO_BENCH_BUILD
(default build-bench/); $ORVANTO_PROGRAM_WRAPPER, when set, is put before the program (a profiler that keeps
its process, such as valgrind);
the display is --display, else $ORVANTO_DISPLAY, else one that Xvfb picks. ORVANTO_KEEP_SITE=1
keeps the site folder afterwards for a look at its log and files.
"""

import argparse
import base64
import hashlib
import hmac
import os
import re
import shlex
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import xmlrpc.client

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(os.environ.get("ORVANTO_BUILD", os.path.join(ROOT, "build")))
BENCH_BUILD = os.path.abspath(os.environ.get("ORVANTO_BENCH_BUILD", os.path.join(ROOT, "build-bench")))
MAKE_SITE = os.path.join(ROOT, "scripts", "make-site")
SALE_TERMINAL = os.path.join(BUILD, "tools", "sale_terminal")
PRESS_REPAINT = os.path.join(BENCH_BUILD, "bench", "press_repaint")
SETPRIV = ["setpriv", "--bounding-set=-sys_time,-sys_boot,-sys_rawio,-sys_tty_config"]

WAITER, CASHIER = 1, 1
BEER, CASH = 10301, 1  # 2.00 a glass
CASHIER_BUTTON = (690, 310)  # the toolbar's "Cashier" on the 800 x 600 screen
HTTP_PORT = 8080


def figure(name, value, bound, unit):
    print(f"figure {name}|{value:.3f}|{bound}|{unit}", flush=True)


def note(text):
    print(text, file=sys.stderr, flush=True)


def in_own_network():
    """Runs this script again inside a network namespace of its own with only loopback."""
    if os.environ.get("ORVANTO_NETNS") or os.geteuid() != 0 or not shutil.which("unshare"):
        return
    os.environ["ORVANTO_NETNS"] = "1"
    os.execvp("unshare", ["unshare", "--net", "--", "sh", "-c", 'ip link set lo up && exec "$0" "$@"',
                          sys.executable, os.path.abspath(__file__), *sys.argv[1:]])


def start_xvfb(display):
    """Xvfb on the given display number, else on one it picks itself; (process, number)."""
    read_end, write_end = os.pipe()
    words = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp"]
    if display is not None:
        words.insert(1, f":{display}")
    process = subprocess.Popen(words, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as announcement:
        text = announcement.readline().strip()
    if not text.isdigit():
        process.kill()
        process.wait()
        raise SystemExit("program_figures: Xvfb did not start")
    return process, int(text)


class Program:
    """The site's program on the display; its log file read as it grows."""

    def __init__(self, site, display):
        self.site = site
        self.display = display
        self.process = None

    def log_path(self):
        names = sorted(n for n in os.listdir(self.site) if n.endswith("_orvanto.log"))
        return os.path.join(self.site, names[-1]) if names else None

    def start(self):
        """Starts the program and waits for "Startup complete"; the seconds that took."""
        # Each start writes the day's log afresh; the last start's is removed so as not to be read.
        while self.log_path():
            os.remove(self.log_path())
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "VNCEXCLUSIVE")}
        environment.update(DISPLAY=f":{self.display}", GEOMETRY="800x600+0+0", MOUSEPORT="-1")
        command = (SETPRIV if os.geteuid() == 0 else []) + shlex.split(os.environ.get("ORVANTO_PROGRAM_WRAPPER", ""))
        command.append(os.path.join(self.site, "orvanto"))
        started = time.monotonic()
        self.process = subprocess.Popen(command, cwd="/", env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for("Startup complete", 60)
        seconds = time.monotonic() - started
        self.wait_for("home screen", 30)
        return seconds

    def wait_for(self, text, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            path = self.log_path()
            if path:
                with open(path, "rb") as f:
                    if text.encode() in f.read():
                        return
            if self.process.poll() is not None:
                raise SystemExit(f"program_figures: the program ended ({self.process.returncode}) before {text!r}")
            time.sleep(0.002)
        raise SystemExit(f"program_figures: no {text!r} in the log within {timeout} s")

    def resident_kib(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=30)


class HandHeld:
    """Hand-held calls on "/RPC3", each carrying the answer to the last nonce under the site's key."""

    class Transport(xmlrpc.client.Transport):
        answer = None
        challenge = None

        def send_headers(self, connection, headers):
            super().send_headers(connection, headers)
            if self.answer:
                connection.putheader("X-ServiceAuthorization", self.answer)

        def parse_response(self, response):
            self.challenge = response.getheader("WWW-Authenticate")
            return super().parse_response(response)

    def __init__(self, settings, port):
        master = base64.b64decode(settings["ServiceMasterKey"])
        entry = base64.b64decode(settings["ServiceKeys28"])
        self.key = subprocess.run(["openssl", "enc", "-d", "-aes-128-ecb", "-nopad", "-K", master.hex()], input=entry,
                                  capture_output=True, check=True).stdout
        self.transport = HandHeld.Transport()
        login = f"{settings['HTTP_username']}:{settings['HTTP_password']}"
        self.proxy = xmlrpc.client.ServerProxy(f"http://{login}@127.0.0.1:{port}/RPC3", transport=self.transport)

    def nonce(self):
        match = re.fullmatch(r'ServiceAuth realm="Orvanto", nonce="([A-Za-z0-9+/=]+)"', self.transport.challenge or "")
        return base64.b64decode(match.group(1)) if match else None

    def __call__(self, method, *args):
        if not self.nonce():
            try:
                self.proxy.RequestServer.GetTableState(0, 0)
            except xmlrpc.client.ProtocolError as refused:
                self.transport.challenge = refused.headers.get("WWW-Authenticate")
        self.transport.answer = base64.b64encode(hmac.new(self.key, self.nonce(), hashlib.sha1).digest()).decode()
        self.transport.challenge = None
        return getattr(self.proxy.RequestServer, method)(*args)

    def sell(self, table, number):
        _, lines = self("InsertRequest", table, WAITER, 0, BEER, 1.0, [])
        self("Order", table, WAITER, lines)
        paid = self("ProcessPayment", table, WAITER, [{"paymethod_code": CASH, "amount": 2.0}], f"FIG-{number}")
        if paid != 1:
            raise SystemExit(f"program_figures: sale {number} answered {paid!r}")


def read_settings(site):
    values = {}
    with open(os.path.join(site, "orvanto.ini"), encoding="latin-1") as f:
        for line in f:
            key, sep, value = line.strip().partition("=")
            if sep and not key.startswith(";"):
                values.setdefault(key, value)
    return values


def make_site(parent):
    site = os.path.join(parent, "site")
    environment = dict(os.environ, ORVANTO_BUILD=BUILD)
    subprocess.run([sys.executable, MAKE_SITE, "--file-printers", site], env=environment, check=True,
                   capture_output=True, timeout=120)
    ini = os.path.join(site, "orvanto.ini")
    with open(ini, encoding="latin-1") as f:
        text = f.read()
    with open(ini, "w", encoding="latin-1", newline="") as f:
        f.write(f"HTTP_port={HTTP_PORT}\r\nno_backup=1\r\n" + text)
    return site


def open_till(site):
    """Opens the cashier and clocks the waiter in on the site's files, the program being stopped."""
    command = (SETPRIV if os.geteuid() == 0 else []) + [SALE_TERMINAL, "1", "0"]
    environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "ORVNET")}
    done = subprocess.run(command, cwd=site, env=environment, input=f"setup {WAITER} {CASHIER}\nquit\n",
                          capture_output=True, text=True, timeout=120)
    if "setup done" not in done.stdout:
        raise SystemExit(f"program_figures: the till was not opened: {done.stdout[-400:]} {done.stderr[-400:]}")


def day_files_kib(site):
    folder = os.path.join(site, "files", "data")
    return sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder)) / 1024


def wait_for_port(port, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise SystemExit(f"program_figures: nothing answers on port {port}")


def idle_cpu(program, windows=3, seconds=5.0):
    shares = []
    for _ in range(windows):
        before, started = program.cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        shares.append(100 * (program.cpu_seconds() - before) / (time.monotonic() - started))
    return statistics.median(shares), shares


def presses(display, count):
    environment = dict(os.environ, DISPLAY=f":{display}")
    done = subprocess.run([PRESS_REPAINT, str(CASHIER_BUTTON[0]), str(CASHIER_BUTTON[1]), str(count), "Escape"],
                          env=environment, capture_output=True, text=True, timeout=120 + count * 10)
    press, key = [], []
    for line in done.stdout.splitlines():
        words = line.split()
        if words and words[0] == "press" and len(words) == 6:
            press.append(float(words[1]))
            key.append(float(words[5]))
        elif line:
            note(f"  {line}")
    if done.returncode != 0 or not press:
        raise SystemExit(f"program_figures: press_repaint failed: {done.stdout[-400:]} {done.stderr[-400:]}")
    return press, key


def main():
    parser = argparse.ArgumentParser(description="Figures of the real program on the sample restaurant.")
    parser.add_argument("--sales", type=int, default=10000)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--presses", type=int, default=30)
    parser.add_argument("--display", type=int, default=os.environ.get("ORVANTO_DISPLAY"))
    options = parser.parse_args()
    for needed in (os.path.join(BUILD, "orvanto"), SALE_TERMINAL, PRESS_REPAINT):
        if not os.path.exists(needed):
            raise SystemExit(f"program_figures: {needed} is not built")
    in_own_network()

    parent = tempfile.mkdtemp(prefix="orvanto_figures_")
    xvfb, display = start_xvfb(options.display)
    program = None
    try:
        site = make_site(parent)
        program = Program(site, display)
        first = program.start()
        program.stop()
        open_till(site)
        starts = []
        for _ in range(options.starts):
            starts.append(program.start())
            program.stop()
        note(f"start: first (importing the sample) {first * 1000:.0f} ms; then "
             + ", ".join(f"{s * 1000:.0f}" for s in starts) + " ms")
        figure("start to \"Startup complete\"", statistics.median(starts) * 1000, "< 300", "ms")

        program.start()
        wait_for_port(HTTP_PORT)
        time.sleep(1)
        resident_start = program.resident_kib()
        figure("resident memory after start-up", resident_start / 1024, "< 48", "MiB")

        share, shares = idle_cpu(program)
        note("idle CPU: " + ", ".join(f"{s:.2f}" for s in shares) + " % of a core (5 s windows)")
        figure("idle CPU on the home screen", share, "< 2", "% of a core")

        press, key = presses(display, options.presses)
        note(f"press: median {statistics.median(press):.2f}, max {max(press):.2f} ms over {len(press)}; "
             f"Escape: median {statistics.median(key):.2f}, max {max(key):.2f} ms")
        figure("press to repainted screen (median)", statistics.median(press), "< 16", "ms")
        figure("press to repainted screen (slowest)", max(press), "< 16", "ms")
        figure("Escape key to repainted screen (median)", statistics.median(key), "< 16", "ms")

        hand = HandHeld(read_settings(site), HTTP_PORT)
        # The first sales bring in what every sale uses (templates, the web server's buffers, the
        # day's tables); the growth is counted from there.
        warm = min(100, options.sales)
        checkpoints = sorted({warm, options.sales // 10, options.sales // 2, options.sales} - {0})
        started = time.monotonic()
        resident, files = {0: resident_start}, {0: day_files_kib(site)}
        for number in range(1, options.sales + 1):
            hand.sell(1 + number % 20, number)
            if number in checkpoints:
                resident[number], files[number] = program.resident_kib(), day_files_kib(site)
                note(f"  {number} sales: {resident[number] / 1024:.1f} MiB resident, day's files "
                     f"{files[number] / 1024:.1f} MiB, {(time.monotonic() - started) / number * 1000:.1f} ms a sale")
        last = options.sales
        growth = (resident[last] - resident[warm]) / 1024
        grown = (files[last] - files[warm]) / 1024
        note(f"memory: {growth:.1f} MiB more from sale {warm} to sale {last}; the day's table files grew by "
             f"{grown:.1f} MiB")
        figure(f"resident memory after {last} sales", resident[last] / 1024, "< 48", "MiB")
        figure(f"memory growth from sale {warm} to {last}, over the day's files' growth", growth / max(grown, 1e-3),
               "<= 1.5", "times")
    finally:
        if program:
            program.stop()
        xvfb.terminate()
        xvfb.wait()
        if not os.environ.get("ORVANTO_KEEP_SITE"):
            shutil.rmtree(parent, ignore_errors=True)


if __name__ == "__main__":
    main()
