#!/usr/bin/env python3
"""program_figures.py [--sales N] [--whole-sales N] [--runs N] [--starts N] [--presses N] [--display N]

Figures of the real program on the sample restaurant, printed as lines that scripts/bench gathers:
    figure <name>|<value>|<bound>|<unit>
and, before them, what each one was made of.

The site is made by scripts/make-site (receipts into files, so that no receipt window waits on the
screen) in a temporary folder, and the program runs from it without the right to set the clock,
power off or touch ports and consoles, in a network namespace of its own with only loopback (so
that its terminal network, web and VNC servers meet nothing else), on an Xvfb display of its own.

  start       from starting the process to the log line "Startup complete", the fastest of several
              starts after the first (which imports the sample's data packet and is shown apart)
  memory      resident memory (VmRSS) once started, and again after N sales paid through the web
              server's hand-held calls (order and payment; every sale a registered document); the
              growth is set beside the growth of the day's table files, which are held in memory
  idle CPU    user and system time of the program over 5 s on the home screen, from /proc, the
              quietest of five such windows; on the site with a dozen devices on real ports, five
              windows of 10 s taken after the links have been up for 15 s
  idle wake-ups  the times a second that the program's process is woken on the home screen (its
              voluntary and involuntary context switches from /proc) over 10 s, beside the system
              calls it makes there (strace -c)
  whole sale  on a second site, started afresh after the others: a sale of three lines paid in
              two cash payments through the hand-held calls (three
              "InsertRequest", "Order" and "ProcessPayment" on one kept-alive connection, as a client
              does), timed against SQLite (synchronous=FULL, rollback journal, in the site's data
              folder) committing that sale's records in one transaction; the sales are made by a lean
              client (bench/tools/handheld_sales, which builds each call, answers the nonce and reads
              each answer as a hand-held does) and, beside it, by this script's own Python client,
              the three taken in turns; in blocks of 25 such turns, the ratio of each block's
              medians and the figure the median of the blocks' ratios (the lean client's is the
              figure, the Python client's is shown beside it, with that client's own CPU time a
              sale), the program's CPU time per sale (/proc/<pid>/schedstat) in the fastest block
              (the median block and the average over all beside it), and
              the syncs per sale that strace counts over a further batch of sales (fsync and
              fdatasync; the writes started with sync_file_range, the files opened and the
              truncations are shown beside them); --runs times (default $ORVANTO_BENCH_RUNS or 3),
              the medians, like the idle wake-ups
  press       a press of the toolbar's "Cashier" button through the X server's test extension,
              timed until the damage that the program's drawing of the "Employees" window causes
              on its window has been quiet for 60 ms (bench/tools/press_repaint); Escape then closes
              the window and is timed the same way

The build is $ORVANTO_BUILD (default build/); press_repaint and handheld_sales are taken from $ORVANTO_BENCH_BUILD
(default build-bench/); $ORVANTO_PROGRAM_WRAPPER, when set, is put before the program (a profiler that keeps
its process, such as valgrind, or one that runs the program as its child, such as perf record; the wrapper
and the program then run in a session of their own, and each stop sends the whole group SIGINT, so that the
wrapper writes its output, and then SIGKILL to whatever of it is left);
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
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import sqlite3
import xmlrpc.client

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(os.environ.get("ORVANTO_BUILD", os.path.join(ROOT, "build")))
BENCH_BUILD = os.path.abspath(os.environ.get("ORVANTO_BENCH_BUILD", os.path.join(ROOT, "build-bench")))
MAKE_SITE = os.path.join(ROOT, "scripts", "make-site")
SALE_TERMINAL = os.path.join(BUILD, "tools", "sale_terminal")
PRESS_REPAINT = os.path.join(BENCH_BUILD, "bench", "press_repaint")
HANDHELD_SALES = os.path.join(BENCH_BUILD, "bench", "handheld_sales")
SETPRIV = ["setpriv", "--bounding-set=-sys_time,-sys_boot,-sys_rawio,-sys_tty_config"]

WAITER, CASHIER = 1, 1
BEER, CASH = 10301, 1  # 2.00 a glass
# The whole sale: a tapa for the kitchen, a beer and a water for the bar (5.50 + 2.00 + 2.00), paid
# 4.00 and 5.50 in cash.
WHOLE_PRODUCTS = (20101, 10301, 10202)
WHOLE_PAYMENTS = (4.0, 5.5)
WHOLE_PRICES = {20101: 5.5, 10301: 2.0, 10202: 2.0}
CASHIER_BUTTON = (690, 310)  # the toolbar's "Cashier" on the 800 x 600 screen
HTTP_PORT = 8080


def dirty_kib():
    """The machine's data waiting to be written to disk, in KiB."""
    with open("/proc/meminfo") as f:
        return sum(int(line.split()[1]) for line in f if line.startswith(("Dirty:", "Writeback:")))


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def figure(name, value, bound, unit, load=None):
    """One figure, with the load average (1, 5, 15 min) of the machine while it was measured."""
    print(f"figure {name}|{value:.3f}|{bound}|{unit}|{load or load_average()}", flush=True)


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
        self.wrapped = False
        self.pid = None  # the program's own process, which a wrapper may have as its child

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
        wrapper = shlex.split(os.environ.get("ORVANTO_PROGRAM_WRAPPER", ""))
        command = (SETPRIV if os.geteuid() == 0 else []) + wrapper
        command.append(os.path.join(self.site, "orvanto"))
        self.wrapped = bool(wrapper)
        started = time.monotonic()
        self.process = subprocess.Popen(command, cwd="/", env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=self.wrapped)
        self.wait_for("Startup complete", 60)
        seconds = time.monotonic() - started
        self.pid = self.program_pid()
        self.wait_for("home screen", 30)
        return seconds

    def program_pid(self):
        """The process that runs the program: the one started, or under a wrapper the process of its
        group that runs the site's program file."""
        if not self.wrapped:
            return self.process.pid
        program = os.path.realpath(os.path.join(self.site, "orvanto"))
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                if os.getpgid(int(name)) == self.process.pid and \
                        os.path.realpath(f"/proc/{name}/exe") == program:
                    return int(name)
            except OSError:
                pass
        # A wrapper that keeps its process (valgrind) runs the program in it.
        return self.process.pid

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
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def cpu_nanoseconds(self):
        """Time on a CPU of every thread of the process, from the scheduler's own count."""
        total = 0
        for task in os.listdir(f"/proc/{self.pid}/task"):
            with open(f"/proc/{self.pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        return total

    def context_switches(self):
        total = 0
        for task in os.listdir(f"/proc/{self.pid}/task"):
            with open(f"/proc/{self.pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        total += int(line.split()[1])
        return total

    def stop(self):
        """Ends the program at once, as a power cut would. A wrapper may run the program as a child of
        its own, or beside it: the group is asked to end (SIGINT, on which a profiler writes its output
        and ends its child) and whatever of it is still there after a while is killed."""
        if not self.process:
            return
        if not self.wrapped:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait(timeout=30)
            return
        group = self.process.pid
        try:
            os.killpg(group, signal.SIGINT)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            self.process.poll()
            try:
                os.killpg(group, 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)
        try:
            os.killpg(group, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait(timeout=30)


class HandHeld:
    """Hand-held calls on "/RPC3", each carrying the answer to the last nonce under the site's key."""

    class Transport(xmlrpc.client.Transport):
        answer = None
        challenge = None

        def send_headers(self, connection, headers):
            super().send_headers(connection, headers)
            # A hand-held keeps its connection for the calls that follow.
            connection.putheader("Connection", "Keep-Alive")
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

    def sell_whole(self, table, number):
        """The three products composed one by one, ordered, and paid in two cash payments."""
        lines = []
        for product in WHOLE_PRODUCTS:
            _, lines = self("InsertRequest", table, WAITER, len(lines) - 1, product, 1.0, lines)
        self("Order", table, WAITER, lines)
        payments = [{"paymethod_code": CASH, "amount": amount} for amount in WHOLE_PAYMENTS]
        paid = self("ProcessPayment", table, WAITER, payments, f"WHOLE-{number}")
        if paid != 1:
            raise SystemExit(f"program_figures: whole sale {number} answered {paid!r}")


class LeanHandHeld:
    """The same whole sale made by bench/tools/handheld_sales, which times it itself."""

    def __init__(self, hand, settings, port):
        login = f"{settings['HTTP_username']}:{settings['HTTP_password']}"
        self.tool = subprocess.Popen([HANDHELD_SALES, str(port), login, hand.key.hex()], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)

    def sell_whole(self, table, number):
        """The seconds that the sale took, from the first byte sent to the payment's answer."""
        products = ",".join(str(p) for p in WHOLE_PRODUCTS)
        amounts = ",".join(f"{a:.2f}" for a in WHOLE_PAYMENTS)
        self.tool.stdin.write(f"sell {table} {WAITER} {products} {amounts} WHOLE-{number}\n")
        self.tool.stdin.flush()
        words = self.tool.stdout.readline().split(None, 1)
        if not words or words[0] != "sold":
            raise SystemExit(f"program_figures: whole sale {number}: {' '.join(words) or 'no answer'}")
        return float(words[1]) / 1000

    def close(self):
        self.tool.stdin.close()
        self.tool.wait(timeout=30)


class SqliteSale:
    """The records of that sale committed by SQLite in one transaction, durably, on the same disk."""

    def __init__(self, folder, run=0):
        self.db = sqlite3.connect(os.path.join(folder, f"yardstick{run}.db"), isolation_level=None)
        self.db.executescript(
            "pragma journal_mode=delete; pragma synchronous=full;"
            "create table fdocdetail (process int, seq int, product int, description text, qnt real, "
            "price real, tax real, primary key (process, seq));"
            "create table fdocheader (process int primary key, number int, type int, tbl int, total real);"
            "create table fdocfooter (process int, seq int, value real, method int, primary key (process, seq));"
            "create table fdochash (process int primary key, code text, series text, number text);"
            "create table cashier (type int, number int, seq int, method int, value real, "
            "primary key (type, number, seq));"
            "create table tablefile (number int primary key, image blob);"
            "create table doccounter (kind int, series text, value int, primary key (kind, series));")

    def sell(self, table, process):
        started = time.perf_counter()
        db = self.db
        db.execute("begin")
        db.executemany("insert into fdocdetail values (?,?,?,?,?,?,?)",
                       [(process, seq, product, f"Product {product}", 1.0, WHOLE_PRICES[product], 10.0)
                        for seq, product in enumerate(WHOLE_PRODUCTS, 1)])
        db.execute("insert into fdocheader values (?, ?, 13, ?, ?)", (process, process, table, sum(WHOLE_PAYMENTS)))
        db.executemany("insert into fdocfooter values (?,?,?,?)",
                       [(process, seq, amount, CASH) for seq, amount in enumerate(WHOLE_PAYMENTS, 1)])
        db.execute("insert into fdochash values (?, 'FS', '002', ?)", (process, str(process)))
        db.executemany("insert into cashier values (25, ?, ?, ?, ?)",
                       [(process, seq, CASH, amount) for seq, amount in enumerate(WHOLE_PAYMENTS, 1)])
        db.execute("insert or replace into tablefile values (?, randomblob(900))", (table,))
        db.execute("insert or replace into doccounter values (15, '002', ?)", (process,))
        db.execute("commit")
        return time.perf_counter() - started

    def close(self):
        self.db.close()


def strace_counts(pid, during, calls):
    """Runs during() with strace counting the given system calls of the process: {call: count}."""
    summary = tempfile.NamedTemporaryFile(prefix="orvanto_strace_", suffix=".txt", delete=False)
    summary.close()
    tracer = subprocess.Popen(["strace", "-f", "-c", "-e", "trace=" + ",".join(calls), "-o", summary.name,
                               "-p", str(pid)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    # strace says on its error stream when it has attached to each thread.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and "attached" not in tracer.stderr.readline():
        pass
    try:
        during()
    finally:
        tracer.send_signal(2)
        tracer.communicate(timeout=30)
    counts = {}
    with open(summary.name) as f:
        for line in f:
            words = line.split()
            if len(words) >= 5 and words[-1] in calls and words[3].isdigit():
                counts[words[-1]] = int(words[3])
    os.remove(summary.name)
    return counts


SYNC_CALLS = ("fsync", "fdatasync", "syncfs", "msync", "sync_file_range")


def log_bytes(site):
    log = os.path.join(site, "temp", "transact.log")
    return os.path.getsize(log) if os.path.exists(log) else 0


def sell_to_checkpoint(site, sell, limit=5000):
    """Sells back to back until a sale's commit brings the journal's checkpoint (the log shrinks);
    the number of sales."""
    for number in range(1, limit + 1):
        before = log_bytes(site)
        sell(number)
        if log_bytes(site) < before:
            return number
    raise SystemExit(f"program_figures: no checkpoint in {limit} sales")


def traced_syncs(program, site, during):
    """Syncs of every kind that during() causes, and the counts of every call traced; during returns
    the number of sales it made, and whether a checkpoint fell among them."""
    calls = list(SYNC_CALLS) + ["openat", "creat", "ftruncate"]
    made = []
    counts = strace_counts(program.pid, lambda: made.append(during()), calls)
    return sum(counts.get(c, 0) for c in SYNC_CALLS), counts, made[0]


def sale_syncs(program, site, sell, paced=20, pace=1.5, own=50):
    """Syncs per sale: back to back over a whole run of sales from one checkpoint to the next; and at a
    till's pace, a sale's own syncs over sales pace seconds apart plus its share of the checkpoint
    (what the checkpoint of the whole run added beyond the back-to-back sales' own syncs). The
    checkpoint comes with the log's size, whatever the pace, so its share does not depend on it."""
    sell_to_checkpoint(site, sell)
    cycle, cycle_counts, cycle_sales = traced_syncs(program, site, lambda: sell_to_checkpoint(site, sell))

    def window(count, gap):
        before = log_bytes(site)
        for number in range(count):
            started = time.monotonic()
            sell(number)
            if gap:
                time.sleep(max(0.0, gap - (time.monotonic() - started)))
        return count, log_bytes(site) < before

    # The own syncs of sales right after a checkpoint, where the next one is hundreds of sales away.
    sell_to_checkpoint(site, sell)
    b2b, _, (b2b_sales, b2b_checkpoint) = traced_syncs(program, site, lambda: window(own, 0))
    sell_to_checkpoint(site, sell)
    slow, slow_counts, (slow_sales, slow_checkpoint) = traced_syncs(program, site, lambda: window(paced, pace))
    if b2b_checkpoint or slow_checkpoint:
        note("  a checkpoint fell among the sales counted for their own syncs")
    share = max(0.0, cycle / cycle_sales - b2b / b2b_sales)
    note(f"  back to back, {cycle_sales} sales from one checkpoint to the next: " +
         ", ".join(f"{c} {n / cycle_sales:.2f}" for c, n in sorted(cycle_counts.items())) +
         f" a sale; their own syncs {b2b / b2b_sales:.2f} a sale, the checkpoint's share {share:.3f}")
    note(f"  {slow_sales} sales {pace} s apart: " +
         ", ".join(f"{c} {n / slow_sales:.2f}" for c, n in sorted(slow_counts.items())) + " a sale")
    return cycle / cycle_sales, slow / slow_sales + share


kBlockSales = 25


def whole_sales(program, hand, lean, site, sales=200, run=0):
    """Times sales of both clients against SQLite's; run numbers the sales."""
    base = 900000 + run * 100000
    yardstick = SqliteSale(os.path.join(site, "files", "data"), run)
    # Both sides wait for the same disk. Data other work left unwritten (the kernel holds it for up
    # to ten minutes here) goes out in bursts that hold up whichever commit meets them, and SQLite's
    # more numerous syncs meet them more often; writing it out first starts every run alike.
    dirty = dirty_kib()
    os.sync()
    ours, python, theirs = [], [], []
    client_cpu = 0.0
    block_cpu = []  # the program's CPU a sale in each block of kBlockSales turns
    try:
        for number in range(1, 11):  # the first sales bring in what every sale uses
            lean.sell_whole(1 + number % 20, base + number)
            hand.sell_whole(1 + number % 20, base + 100 + number)
            yardstick.sell(1 + number % 20, base + number)
        cpu = block_start = program.cpu_nanoseconds()
        for number in range(1, sales + 1):
            ours.append(lean.sell_whole(1 + number % 20, base + 10000 + number))
            started, client = time.perf_counter(), time.process_time()
            hand.sell_whole(1 + number % 20, base + 30000 + number)
            python.append(time.perf_counter() - started)
            client_cpu += time.process_time() - client
            theirs.append(yardstick.sell(1 + number % 20, base + 10000 + number))
            if number % kBlockSales == 0:
                now = program.cpu_nanoseconds()
                block_cpu.append((now - block_start) / (2 * kBlockSales) / 1e6)
                block_start = now
        all_cpu = (program.cpu_nanoseconds() - cpu) / (2 * sales) / 1e6
    finally:
        yardstick.close()

    # Each block of sales taken in turns gives a ratio of its medians, and the figure is the median
    # of the blocks' ratios: a burst of the machine's other work falls on both sides of one block
    # and leaves the others alone. The program's CPU a sale is that of the block the other work
    # disturbed least (the fastest): it only ever adds CPU time, by slowing the shared cores and
    # caches, so the fastest block is the nearest to the program's own cost; the median block and
    # the average over all sales are noted beside it.
    def block_ratio(side):
        ratios = [statistics.median(side[i:i + kBlockSales]) / statistics.median(theirs[i:i + kBlockSales])
                  for i in range(0, len(side) - kBlockSales + 1, kBlockSales)]
        return statistics.median(ratios) if ratios else statistics.median(side) / statistics.median(theirs)
    ratio, python_ratio = block_ratio(ours), block_ratio(python)
    cpu_per_sale = min(block_cpu) if block_cpu else all_cpu
    note(f"whole sale: {statistics.median(ours) * 1000:.2f} ms (fastest {min(ours) * 1000:.2f}, slowest "
         f"{max(ours) * 1000:.2f}) by the lean client, {statistics.median(python) * 1000:.2f} ms by the Python "
         f"client (its own CPU {client_cpu / sales * 1000:.2f} ms a sale), SQLite "
         f"{statistics.median(theirs) * 1000:.2f} ms, medians of {sales} each taken in turns; program CPU "
         f"{cpu_per_sale:.2f} ms a sale in the fastest block of {kBlockSales}, "
         f"{statistics.median(block_cpu) if block_cpu else all_cpu:.2f} in the median block, {all_cpu:.2f} over "
         f"all; {dirty / 1024:.0f} MiB unwritten on the machine before the run; load average {load_average()}")
    return ratio, cpu_per_sale, python_ratio


def idle_wakeups(program, seconds=10.0):
    """Wake-ups a second and the system calls a second of the idle program."""
    before, started = program.context_switches(), time.monotonic()
    time.sleep(seconds)
    wakeups = (program.context_switches() - before) / (time.monotonic() - started)
    calls = ["poll", "ppoll", "select", "epoll_wait", "read", "write", "recvfrom", "sendto", "clock_gettime"]
    counts = strace_counts(program.pid, lambda: time.sleep(5.0), calls)
    note("idle: " + f"{wakeups:.1f} wake-ups a second; system calls a second under strace: " +
         ", ".join(f"{c} {n / 5.0:.1f}" for c, n in sorted(counts.items())))
    return wakeups


def read_settings(site):
    values = {}
    with open(os.path.join(site, "orvanto.ini"), encoding="latin-1") as f:
        for line in f:
            key, sep, value = line.strip().partition("=")
            if sep and not key.startswith(";"):
                values.setdefault(key, value)
    return values


def make_site(parent, name="site"):
    site = os.path.join(parent, name)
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


def idle_cpu(program, windows=5, seconds=5.0):
    """The program's CPU share in the quietest of the windows, and every window's share. The
    machine's other work only adds to the program's CPU time (each wake-up finds the caches
    shared), so the quietest window is the nearest to the program's own idle cost."""
    shares = []
    for _ in range(windows):
        before, started = program.cpu_nanoseconds(), time.monotonic()
        time.sleep(seconds)
        shares.append(100 * (program.cpu_nanoseconds() - before) / 1e9 / (time.monotonic() - started))
    return min(shares), shares


# A site whose devices are on real ports: three printers on socket ports (to listeners of this
# script), three on server socket ports (a client of this script connected to each), two on serial
# lines (pseudo-terminals whose far ends this script holds), and a cash drawer behind each of the
# serial printers, one of them asking its printer for the drawer's state every 2 s.
PORTS_SOCKET_FIRST, PORTS_SERVER_FIRST = 9310, 9320
PORTS_SETTLE_SECONDS, IDLE_WINDOW_SECONDS = 15.0, 10.0
PRINTER_SETTINGS = "STATUS=0\r\nCOPIAS=1\r\nBACKLOG=2\r\nCODEPAGE=ascii\r\nCOLUMNS=40\r\n"


class PortsPeers:
    """The far ends of the ports site's devices, held open while the program runs."""

    def __init__(self):
        import pty
        self.listeners, self.clients, self.ptys, self.accepted = [], [], [], []
        self.ended = set()
        for n in range(3):
            listener = socket.socket()
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind(("127.0.0.1", PORTS_SOCKET_FIRST + n))
            listener.listen(4)
            listener.setblocking(False)
            self.listeners.append(listener)
        for _ in range(2):
            far, line = pty.openpty()
            self.ptys.append((far, line, os.ttyname(line)))

    def drivers_file(self):
        sections, connections = [], []
        number = 0

        def device(type_id, name, settings):
            nonlocal number
            number += 1
            instance = f"{type_id >> 16:04x}{number:04x}"
            sections.append(f"[{instance}]\r\nDEV_ID=0x{type_id:08x}\r\nNAME={name}\r\nPOSTO=1\r\n{settings}")
            return instance

        for n in range(3):
            port = device(0x06060001, f"Socket {n + 1}", f"ADDRESS=127.0.0.1\r\nPORT={PORTS_SOCKET_FIRST + n}\r\n")
            printer = device(0x01010001, f"Network printer {n + 1}", PRINTER_SETTINGS)
            connections.append(f"01{port}=01{printer}")
        for n in range(3):
            port = device(0x06060002, f"Server socket {n + 1}", f"PORT={PORTS_SERVER_FIRST + n}\r\n")
            printer = device(0x01010001, f"Listening printer {n + 1}", PRINTER_SETTINGS)
            connections.append(f"01{port}=01{printer}")
        for n, (_, _, path) in enumerate(self.ptys):
            port = device(0x06020004, f"Serial {n + 1}", f"PORT={path}\r\nBAUDRATE=9600\r\nTIMEOUT=10\r\n")
            printer = device(0x01010001, f"Serial printer {n + 1}", PRINTER_SETTINGS)
            drawer = device(0x07010001, f"Drawer {n + 1}", f"TERMINAL={1 if n == 0 else 0}\r\nINVERT=0\r\nPOLL=0\r\n")
            connections.append(f"01{port}=01{printer}")
            connections.append(f"01{printer}=01{drawer}")
        return "[CONNECTIONS]\r\n" + "".join(c + "\r\n" for c in connections) + "".join(sections)

    def serve(self, seconds):
        """Accepts the socket ports' connections, connects to the server sockets and drains every far
        end for the given time. It waits on the far ends rather than looking at them in turns, so that
        once everything is connected it runs only when the program sends something."""
        import selectors
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            if len(self.clients) < 3:
                self.connect_clients()
            with selectors.DefaultSelector() as selector:
                for listener in self.listeners:
                    selector.register(listener, selectors.EVENT_READ, "listener")
                for peer in self.accepted + self.clients:
                    if peer not in self.ended:
                        selector.register(peer, selectors.EVENT_READ, "peer")
                for far, _, _ in self.ptys:
                    os.set_blocking(far, False)
                    selector.register(far, selectors.EVENT_READ, "pty")
                # While a server socket is not connected yet, it is tried again every 20 ms.
                ready = selector.select(min(left, 0.02) if len(self.clients) < 3 else left)
            for key, _ in ready:
                if key.data == "listener":
                    try:
                        accepted, _ = key.fileobj.accept()
                        accepted.setblocking(False)
                        self.accepted.append(accepted)
                    except BlockingIOError:
                        pass
                elif key.data == "peer":
                    try:
                        if not key.fileobj.recv(4096):
                            # Closed by the program: no longer watched, or it would be ready for ever.
                            self.ended.add(key.fileobj)
                    except BlockingIOError:
                        pass
                    except OSError:
                        self.ended.add(key.fileobj)
                else:
                    try:
                        # The drawer's printer asks for the drawer's state: the printer answers "closed".
                        if os.read(key.fileobj, 4096):
                            os.write(key.fileobj, b"\x00")
                    except (BlockingIOError, OSError):
                        pass
        return len(self.accepted), len(self.clients)

    def connect_clients(self):
        """Connects a client to each server socket port, all three or none."""
        self.clients = []
        for n in range(3):
            client = socket.socket()
            client.settimeout(5)
            if client.connect_ex(("127.0.0.1", PORTS_SERVER_FIRST + n)) != 0:
                client.close()
                for other in self.clients:
                    other.close()
                self.clients = []
                return
            client.setblocking(False)
            self.clients.append(client)

    def close(self):
        for peer in self.listeners + self.accepted + self.clients:
            peer.close()
        for far, line, _ in self.ptys:
            os.close(far)
            os.close(line)


def ports_idle(parent, display, runs):
    """Idle wake-ups and CPU of the program with a dozen devices on real ports; (wake-ups, CPU share)."""
    site = make_site(parent, "ports")
    peers = PortsPeers()
    with open(os.path.join(site, "files", "data", "orvtdrvs.orv"), "w", encoding="latin-1", newline="") as f:
        f.write(peers.drivers_file())
    program = Program(site, display)
    try:
        program.start()
        connected = peers.serve(3.0)
        note(f"ports site: {connected[0]} socket ports and {connected[1]} server socket ports connected, "
             f"two serial lines on {', '.join(p[2] for p in peers.ptys)}")
        import threading
        stop = threading.Event()
        server = threading.Thread(target=lambda: [peers.serve(0.5) for _ in iter(stop.is_set, True)], daemon=True)
        server.start()
        try:
            # The first seconds after the links come up still carry their start (first status
            # enquiries, the screen's first drawing); the windows are long enough to hold every
            # periodic step of the site a few times over (the drawer's query every 2 s, the import
            # folder's look every few seconds), so that the quietest of them shows it.
            time.sleep(PORTS_SETTLE_SECONDS)
            share, shares = idle_cpu(program, windows=5, seconds=IDLE_WINDOW_SECONDS)
            note("ports site, idle CPU: " + ", ".join(f"{s:.3f}" for s in shares) +
                 f" % of a core ({IDLE_WINDOW_SECONDS:.0f} s windows after {PORTS_SETTLE_SECONDS:.0f} s settling)")
            wakeups = [idle_wakeups(program) for _ in range(runs)]
        finally:
            stop.set()
            server.join(timeout=5)
        return statistics.median(wakeups), share
    finally:
        program.stop()
        peers.close()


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
    parser.add_argument("--whole-sales", type=int, default=200)
    parser.add_argument("--runs", type=int, default=int(os.environ.get("ORVANTO_BENCH_RUNS", 3)))
    parser.add_argument("--starts", type=int, default=11)
    parser.add_argument("--presses", type=int, default=30)
    parser.add_argument("--display", type=int, default=os.environ.get("ORVANTO_DISPLAY"))
    parser.add_argument("--only", choices=("sample", "ports", "memory", "whole"), action="append",
                        help="measure only these parts (repeatable); all by default")
    options = parser.parse_args()
    parts = set(options.only or ("sample", "ports", "memory", "whole"))
    for needed in (os.path.join(BUILD, "orvanto"), SALE_TERMINAL, HANDHELD_SALES) + \
            ((PRESS_REPAINT,) if options.presses else ()):
        if not os.path.exists(needed):
            raise SystemExit(f"program_figures: {needed} is not built")
    in_own_network()

    parent = tempfile.mkdtemp(prefix="orvanto_figures_")
    xvfb, display = start_xvfb(options.display)
    program = None
    try:
        if parts & {"sample", "memory"}:
            site = make_site(parent)
            program = Program(site, display)
            first = program.start()
            program.stop()
            open_till(site)
        if "sample" in parts:
            starts = []
            for _ in range(options.starts):
                starts.append(program.start())
                program.stop()
            note(f"start: first (importing the sample) {first * 1000:.0f} ms; then "
                 + ", ".join(f"{s * 1000:.0f}" for s in starts) + " ms")
            # The fastest start: the machine's other work only ever makes a start slower.
            figure("start to \"Startup complete\"", min(starts) * 1000, "< 300", "ms")

        if parts & {"sample", "memory"}:
            program.start()
            wait_for_port(HTTP_PORT)
            time.sleep(1)
            resident_start = program.resident_kib()
        if "sample" in parts:
            figure("resident memory after start-up", resident_start / 1024, "< 48", "MiB")
            # Windows of 10 s, as on the ports site: one of 5 s could miss a step the idle program
            # takes every 5 s (the look into the import folder), and the quietest would leave it out.
            share, shares = idle_cpu(program, windows=5, seconds=IDLE_WINDOW_SECONDS)
            note("idle CPU: " + ", ".join(f"{s:.3f}" for s in shares) +
                 f" % of a core ({IDLE_WINDOW_SECONDS:.0f} s windows)")
            figure("idle CPU on the home screen", share, "<= 0.3", "% of a core")
            wakeups = [idle_wakeups(program) for _ in range(options.runs)]
            figure(f"idle wake-ups on the home screen (median of {len(wakeups)})", statistics.median(wakeups),
                   "<= 20", "a second")

            if options.presses:
                press, key = presses(display, options.presses)
                note(f"press: median {statistics.median(press):.2f}, max {max(press):.2f} ms over {len(press)}; "
                     f"Escape: median {statistics.median(key):.2f}, max {max(key):.2f} ms")
                figure("press to repainted screen (median)", statistics.median(press), "< 16", "ms")
                figure("press to repainted screen (slowest)", max(press), "< 16", "ms")
                figure("Escape key to repainted screen (median)", statistics.median(key), "< 16", "ms")

        if "memory" in parts:
            hand = HandHeld(read_settings(site), HTTP_PORT)
            # The first sales bring in what every sale uses (templates, the web server's buffers, the
            # day's tables); the growth is counted from there.
            warm = min(100, options.sales)
            checkpoints = sorted({warm, options.sales // 10, options.sales // 2, options.sales} - {0})
            started = time.monotonic()
            resident, files = {0: resident_start}, {0: day_files_kib(site)}
            for number in range(1, options.sales + 1):
                hand.sell_whole(1 + number % 20, number)
                if number in checkpoints:
                    resident[number], files[number] = program.resident_kib(), day_files_kib(site)
                    note(f"  {number} sales: {resident[number] / 1024:.1f} MiB resident, day's files "
                         f"{files[number] / 1024:.1f} MiB, {(time.monotonic() - started) / number * 1000:.1f} ms "
                         "a sale")
            last = options.sales
            growth = (resident[last] - resident[warm]) / 1024
            grown = (files[last] - files[warm]) / 1024
            note(f"memory: {growth:.1f} MiB more from sale {warm} to sale {last}; the day's table files grew by "
                 f"{grown:.1f} MiB")
            figure(f"resident memory after {last} three-line sales", resident[last] / 1024, "<= 48", "MiB")
            figure(f"memory growth from sale {warm} to {last}, over the day's files' growth",
                   growth / max(grown, 1e-3), "<= 1.5", "times")
        if program:
            program.stop()

        if "ports" in parts:
            woken, share = ports_idle(parent, display, options.runs)
            figure(f"a dozen devices on serial, socket and server socket ports: idle wake-ups (median of "
                   f"{options.runs})", woken, "<= 20", "a second")
            figure("a dozen devices on serial, socket and server socket ports: idle CPU", share, "<= 0.3",
                   "% of a core")

        if "whole" in parts:
            # The whole sales run on a site of their own, so that the figures above keep their day, and
            # on an X server of their own: after a long day of sales the first one has been seen not to
            # answer a new program's connection.
            xvfb.terminate()
            xvfb.wait()
            xvfb, display = start_xvfb(options.display)
            whole_site = make_site(parent, "whole")
            program = Program(whole_site, display)
            program.start()
            program.stop()
            open_till(whole_site)
            program.start()
            wait_for_port(HTTP_PORT)
            settings = read_settings(whole_site)
            hand = HandHeld(settings, HTTP_PORT)
            lean = LeanHandHeld(hand, settings, HTTP_PORT)
            try:
                # The timed sales of every run come first: the thousands of sales that the syncs are
                # counted over would otherwise make each run's day longer than the one before.
                runs = []
                for run in range(options.runs):
                    runs.append(whole_sales(program, hand, lean, whole_site, options.whole_sales, run) +
                                (load_average(),))
                counter = iter(range(2000000, 3000000))

                def sell(_):
                    number = next(counter)
                    lean.sell_whole(1 + number % 20, number)

                counted = [sale_syncs(program, whole_site, sell) for _ in range(options.runs)]
            finally:
                lean.close()
            runs = [(ratio, syncs, cpu, python_ratio, paced, load)
                    for (ratio, cpu, python_ratio, load), (syncs, paced) in zip(runs, counted)]
            for run, (ratio, syncs, cpu, python_ratio, paced, load) in enumerate(runs, 1):
                note(f"whole sale, run {run}: {ratio:.2f} times SQLite ({python_ratio:.2f} by the Python client), "
                     f"{cpu:.2f} ms of CPU a sale, {syncs:.2f} syncs a sale back to back and {paced:.2f} 1.5 s "
                     f"apart; load average {load}")
                suffix = f", run {run}"
                figure("whole hand-held sale vs SQLite (synchronous=FULL)" + suffix, ratio, "<= 1.3", "times", load)
                figure("whole hand-held sale by the Python client vs SQLite" + suffix, python_ratio, "(1.3)", "times",
                       load)
                figure("program CPU per whole hand-held sale" + suffix, cpu, "<= 1.5", "ms", load)
                figure("syncs per whole hand-held sale, back to back" + suffix, syncs, "<= 4", "a sale", load)
                figure("syncs per whole hand-held sale, 1.5 s apart" + suffix, paced, "<= 4", "a sale", load)
    finally:
        if program:
            program.stop()
        xvfb.terminate()
        xvfb.wait()
        if not os.environ.get("ORVANTO_KEEP_SITE"):
            shutil.rmtree(parent, ignore_errors=True)


if __name__ == "__main__":
    main()
