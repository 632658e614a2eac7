"""A whole business day through the real program on the sample restaurant, under Xvfb and xdotool,
with the real program as a client terminal on the master's files: the till opens with a fund of 50,
a table is sold and paid, another is left open, and the day is closed from the cashier operations
menu, the open table closed on the way, the till counted and 50 carried forward. The day's export
files then hold the documents, the session operations and the till movements; the live day tables
are empty, the business day is the next one and the till's movements balance to 0; the program has
ended on both terminals. The next start opens the till with the carried fund. With ORVANTO_SHOTS
set, the screens are saved there."""
import datetime
import glob
import os
import shutil
import subprocess
import unittest

import test_closing_cashier_close as closing
from net_site import free_network
from program_site import BUILD, FAKETIME_LIBRARY, SETPRIV, Site, faked_clock
import test_sales_screen as sales

DAY_BUTTON = (398, 264)
OPENING_BALANCE = (445, 167)
TRANSPORT_FIELD = (456, 166)
COUNT_VALUE = (270, 367)
COUNT_OK = (235, 504)
NEXT_DAY = (134, 210)
COUNT_KEYS = {"5": (200, 160), "9": (260, 100), ".": (260, 280), "\r": (380, 250)}
BALANCE_KEYS = {"5": (380, 310), "0": (350, 430), "\r": (560, 400)}
CLOCK_OUT_OK = (158, 314)
# Fields of the exported day tables, in file order: (name, width).
SESSION_FIELDS = [("abs_number", 9), ("session_date", 10), ("session_hour", 5), ("cashier_code", 2),
                  ("shift_number", 2), ("operation_type", 2), ("employee_code", 6)]
MOVEMENT_FIELDS = [("doc_type", 2), ("doc_number", 9), ("abs_number", 9), ("cashier_date", 10),
                   ("cashier_hour", 5), ("debt_entity_type", 2), ("debt_entity_number", 6),
                   ("credit_entity_type", 2), ("credit_entity_number", 6), ("pay_method", 2),
                   ("cashier_value", 10), ("description", 18), ("nif", 32)]
CASHIER_ENDPOINT = 0
SITE_DATA = os.path.join(BUILD, "tools", "site_data")


def parameter_line(terminal, code, text, value):
    return f"{terminal:6d}{code:<6}{text:<20}{value:2d}\r\n"


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode(errors="replace")


def fixed_width(line, fields):
    record, at = {}, 0
    for name, width in fields:
        record[name] = line[at:at + width].strip()
        at += width
    return record


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS) and os.path.exists(FAKETIME_LIBRARY),
                     "Xvfb, xdotool, xwd and libfaketime are needed")
class DayClose(closing.CashierClose):
    test_close_the_cashier_from_the_cashier_menu = None

    def setUp(self):
        super().setUp()
        # Closing a till asks for its count.
        with open(os.path.join(self.site, "config", "orvtsc01.000"), "a", newline="") as f:
            f.write(parameter_line(0, "CXCONT", "", 1))
        # The terminal network is on, on a network number of its own, for a client program.
        settings = os.path.join(self.site, "orvanto.ini")
        with open(settings, newline="") as f:
            text = f.read().replace("DisableNet=1\r\n", "")
        with open(settings, "w", newline="") as f:
            f.write(text)
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write(sales.LOG_INI + "ClassNET=2\n")
        self.network = free_network()
        self.env["NET"] = str(self.network)

    def start_client(self):
        """The real program as the dining room's terminal (2), in a folder of its own on the master's
        files, with no screen of its own."""
        site = Site(network=True, main_loop=True)
        self.addCleanup(site.remove)
        site.write("log.ini", "ClassFLOW=2\n[1]\nFileName=till.log\n")
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER")}
        environment.update(VNCEXCLUSIVE="1", ORVNET="1")
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [site.path("orvanto"), "127.0.0.1", "2",
                                                                   str(self.network)]
        client = subprocess.Popen(command, cwd="/", env=environment, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(client.wait)
        self.addCleanup(lambda: client.poll() is None and client.kill())
        return client, site

    def client_log(self, site):
        texts = [read_text(site.path(name)) for name in os.listdir(site.folder) if os.path.isfile(site.path(name))]
        return "".join(text for text in texts if "LOG START" in text)

    def lines_of(self, pattern):
        """The records of the one export file matching pattern, as text lines."""
        paths = glob.glob(os.path.join(self.site, "files", "export", pattern))
        self.assertEqual(len(paths), 1, (pattern, os.listdir(os.path.join(self.site, "files", "export"))))
        with open(paths[0], encoding="latin-1", newline="") as f:
            return [line.rstrip("\r\n") for line in f if line.strip()]

    def cashier_menu(self):
        self.press(sales.CASHIER_TOOL, 'window show "Employees"')
        self.press(sales.FIRST_EMPLOYEE, "main mode 5 for employee 1")
        self.wait_for('window show "Cashier operations"')

    def test_a_whole_day_opened_sold_counted_and_closed(self):
        with open(os.path.join(self.site, "files", "data", "orvtdata.000")) as f:
            day = datetime.datetime.strptime(f.read().strip(), "%m/%d/%Y").date()
        self.start()
        self.wait_for("home screen")
        client, client_site = self.start_client()
        self.wait_for("terminal 2 (", timeout=60)
        self.cashier_menu()
        self.press(sales.OPENING_BUTTON, 'window show "Cashier Opening"')
        # A fund of 50 typed on the keyboard that opens beside the balance.
        self.press(OPENING_BALANCE, 'window show "Keyboard"')
        for key in "50":
            self.press(BALANCE_KEYS[key], "pressed")
        self.press(BALANCE_KEYS["\r"], 'window close "Keyboard"')
        self.screenshot("day_opening")
        self.press(sales.OPENING_OK, 'window close "Cashier Opening"')
        # Everybody clocks in, the first of the list each time.
        for _ in range(3):
            self.press(sales.CLOCK_IN_BUTTON, 'window show "Clock-in"')
            self.press(sales.CLOCK_IN_OK, 'window close "Clock-in"')
        self.press(sales.SALES_TOOL, "main mode 3 for employee 1")
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.send_bill_and_pay(2, "7.50", "10")
        self.press(sales.ESCAPE_BAR, "escape bar pressed")
        # A beer ordered on table 3 is still open when the day closes.
        self.press(sales.SALES_TOOL, "main mode 3 for employee 1")
        self.take_order(3, [("Drinks", "Beer", [])])
        self.press(sales.REQUEST_BUTTON, "code 8, state 0")
        self.press(sales.ESCAPE_BAR, "escape bar pressed")

        # The waiter is still the current employee: the menu opens at once.
        self.press(sales.CASHIER_TOOL, 'window show "Cashier operations"')
        self.screenshot("day_menu")
        self.press(DAY_BUTTON, 'window show "Confirmation"')
        self.screenshot("day_confirm")
        self.key("Return", 'window close "Confirmation"')
        # The open table is closed, paid in cash, once the user agrees.
        self.wait_for('window show "Confirmation"')
        self.screenshot("day_open_table")
        self.key("Return", 'window show "Clock-Out"')
        # Each of the three is clocked out in turn, with the question and the box of the clock-out.
        for turn in range(3):
            if turn:
                self.wait_for('window show "Clock-Out"')
            self.press(CLOCK_OUT_OK, 'window show "Confirmation"')
            self.key("Return", 'window show "Warning"')
            self.key("Return", 'window close "Warning"')
        self.wait_for('window show "Closing of Cashier"')
        # 50 stays in the till for the next opening.
        self.press(TRANSPORT_FIELD, 'window show "Keyboard"')
        for key in "50":
            self.press(BALANCE_KEYS[key], "pressed")
        self.press(BALANCE_KEYS["\r"], 'window close "Keyboard"')
        self.screenshot("day_cashier_close")
        self.press(closing.CLOSE_OK, 'window show "Confirmation"')
        self.key("Return", 'window close "Confirmation"')
        self.wait_for('window show "Main till"')
        # The till holds the fund and the sales: 59.50 in cash.
        self.press(COUNT_VALUE, 'window show "Keyboard"')
        for key in "59.5":
            self.press(COUNT_KEYS[key], "pressed")
        self.press(COUNT_KEYS["\r"], 'window close "Keyboard"')
        self.screenshot("day_count")
        self.press(COUNT_OK, 'window show "Confirmation"')
        self.key("Return", 'window close "Main till"')
        self.wait_for('window show "Cashier Date Actualization"')
        self.screenshot("day_next_day")
        self.press(NEXT_DAY, 'window close "Cashier Date Actualization"')
        self.wait_for('window show "Warning"', timeout=60)
        self.screenshot("day_shut_off")
        self.key("Return", "Program end")
        self.assertEqual(self.program.wait(timeout=sales.TIMEOUT), 1)
        # The client ended on the broadcast of the close.
        self.assertEqual(client.wait(timeout=sales.TIMEOUT), 1)
        self.assertIn("Program end", self.client_log(client_site))
        self.check_the_closed_day(day)

        # The next start, a day later by the program's clock, opens the new day with the fund carried
        # forward.
        self.env.update(faked_clock(FAKETIME="+1d", FAKETIME_DONT_FAKE_MONOTONIC="1"))
        self.start()
        self.wait_for("home screen")
        self.cashier_menu()
        self.press(sales.OPENING_BUTTON, 'window show "Cashier Opening"')
        self.screenshot("next_day_opening")
        self.press(sales.OPENING_OK, 'window close "Cashier Opening"')
        # Whatever a commit has written survives the end of the program.
        self.program.kill()
        self.program.wait(timeout=sales.TIMEOUT)
        opening = self.live_records("cashier")
        self.assertEqual([(m["doc_type"], m["cashier_value"]) for m in opening], [("33", "50.00")], opening)
        self.assertEqual(opening[0]["cashier_date"], (day + datetime.timedelta(days=1)).isoformat())

    def live_records(self, table):
        """The records of a live table as the program reads it, field by field."""
        dumped = subprocess.run([SITE_DATA, self.site, "dump", table], capture_output=True, text=True, timeout=30)
        self.assertEqual(dumped.returncode, 0, dumped.stderr)
        names = [name for name, _ in {"cashier": MOVEMENT_FIELDS}.get(table, [])]
        return [dict(zip(names, line.split("|"))) if names else line.split("|") for line in dumped.stdout.splitlines()
                if line]

    def check_the_closed_day(self, day):
        stamp = day.strftime("%y%m%d")
        documents = self.lines_of("c%s0.*" % stamp)
        self.assertEqual(len(documents), 2, documents)
        self.assertEqual(len({line[:9] for line in documents}), 2, documents)
        self.assertRegex(documents[0] + documents[1], r" 7\.50 [\s\S]* 2\.00 | 2\.00 [\s\S]* 7\.50 ")
        operations = [fixed_width(line, SESSION_FIELDS)["operation_type"] for line in self.lines_of("s%s0.*" % stamp)]
        self.assertEqual(operations, ["21", "31", "31", "31", "32", "32", "32", "22"])
        movements = [fixed_width(line, MOVEMENT_FIELDS) for line in self.lines_of("x%s0.*" % stamp)]
        self.assertEqual(sorted(m["doc_type"] for m in movements), ["25", "25", "33", "34", "34", "35"])
        balance = 0.0
        for m in movements:
            till = str(CASHIER_ENDPOINT), "1"
            if (m["debt_entity_type"], m["debt_entity_number"]) == till:
                balance += float(m["cashier_value"])
            if (m["credit_entity_type"], m["credit_entity_number"]) == till:
                balance -= float(m["cashier_value"])
        self.assertAlmostEqual(balance, 0.0, places=6)
        # The live day tables are empty and the business day is the next one.
        for table in ("fdocheader", "fdocdetail", "cashier", "session"):
            self.assertEqual(self.live_records(table), [], table)
        with open(os.path.join(self.site, "files", "data", "orvtdata.000")) as f:
            self.assertEqual(f.read().strip(), (day + datetime.timedelta(days=1)).strftime("%m/%d/%Y"))

if __name__ == "__main__":
    unittest.main()
