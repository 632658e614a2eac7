"""The coffee machine on the real program: a machine written as a loopback listener on a Socket Port
takes the bar's orders in place of the bar printer. A beer typed on a table credits nothing; sent, it
credits exactly one pour of its class, the extra credit allowed goes below zero, and one more is
refused. The day close then prints the credits report and refuses to close over the negative credit;
once a second beer is sold the credits are back at zero and the close goes on to the open table."""
import os
import queue
import subprocess
import time
import unittest

import test_sales_screen as sales
from socket_peer import SocketPeer

DAY_BUTTON = (398, 264)
CONTINUE = (475, 389)  # of the error box

MACHINE = """[06060005]\r
DEV_ID=0x06060001\r
NAME=Coffee machine link\r
POSTO=1\r
ADDRESS=127.0.0.1\r
PORT={port}\r
[01010003]\r
DEV_ID=0x01010005\r
NAME=Bar coffee machine\r
POSTO=1\r
Match.0.1=1\r
Match.0.MaxCred=1\r
Match.0.Fillup=1\r
"""

STX, ETX, ACK, ETB = b"\x02", b"\x03", b"\x06", b"\x17"


def frame(body):
    check = 0
    for byte in body + ETX:
        check ^= byte
    return STX + body + ETX + b"%02X" % check + ETB


class Machine(SocketPeer):
    """The drinks machine: asks for a button and reads the till's answer."""

    def __init__(self):
        super().__init__()
        self.received = queue.Queue()

    def received_bytes(self, data):
        for byte in data:
            self.received.put(bytes([byte]))

    def ask(self, button, flag):
        """Asks whether button may pour; True for a pour, False for a refusal."""
        self.connection.sendall(frame(b"I%03d%d" % (button, flag)))
        answer = b""
        deadline = time.monotonic() + sales.TIMEOUT
        while not answer.endswith(ETB):
            answer += self.received.get(timeout=max(0.1, deadline - time.monotonic()))
        if answer == ACK + frame(b"I1"):
            return True
        if answer == ACK + frame(b"I0"):
            return False
        raise AssertionError("unexpected answer %r" % answer)

    def stop(self):
        self.listener.close()
        if self.connected.is_set():
            self.connection.close()


class BeverageDispenser(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        super().setUp()
        self.machine = Machine()
        self.machine.start()
        self.addCleanup(self.machine.stop)
        drivers = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(drivers, newline="") as f:
            text = f.read()
        # The bar printer's place goes to the coffee machine, on the socket port instead of the file.
        text = text.replace("0106030003=0101010003\r\n", "0106060005=0101010003\r\n")
        start = text.index("[01010003]")
        text = text[:start]
        with open(drivers, "w", newline="") as f:
            f.write(text + MACHINE.format(port=self.machine.port))
        # The credits report goes to the till's system printer, the receipt printer.
        with open(os.path.join(self.site, "config", "orvtsc01.000"), "a", newline="") as f:
            f.write("%6d%-6s%-20s%2d\r\n" % (1, "IMPSIS", "", 1))

    def poured(self, flag=1):
        return self.machine.ask(1, flag)

    def wait_credited(self):
        # Flag 0 pours without spending once the class has a credits record.
        deadline = time.monotonic() + sales.TIMEOUT
        while not self.poured(flag=0):
            if time.monotonic() > deadline:
                self.fail("the sale never reached the coffee machine")
            time.sleep(0.1)

    def close_the_day(self):
        self.press(sales.ESCAPE_BAR, "escape bar pressed")
        self.press(sales.CASHIER_TOOL, 'window show "Cashier operations"')
        self.press(DAY_BUTTON, 'window show "Confirmation"')
        self.key("Return", 'window close "Confirmation"')

    def key(self, name, then):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=30)
        return self.wait_for(then)

    def dismiss(self, count, title="Error Message"):
        """Continues on count boxes of that title, which take no press in their first moments."""
        def click():
            subprocess.run(["xdotool", "mousemove", str(CONTINUE[0]), str(CONTINUE[1]), "click", "1"],
                           env=self.env, check=True, timeout=30)
        for _ in range(count):
            self.seen.extend(self.press_until_closed(click, title, sales.TIMEOUT))

    def test_sold_drinks_credit_the_machine_and_the_day_close_checks_them(self):
        self.start()
        self.assertTrue(self.machine.connected.wait(60))
        self.open_the_day()
        # Nothing sold yet: a metered button is refused even without spending.
        self.assertFalse(self.poured(flag=0))
        self.take_order(2, [("Drinks", "Beer", [])])
        # Typed but not sent: still nothing to pour.
        self.assertFalse(self.poured(flag=0))
        self.press(sales.REQUEST_BUTTON, "code 8, state 0")
        self.wait_credited()
        # The beer paid for, one extra allowed, then the limit.
        self.assertTrue(self.poured())
        self.assertTrue(self.poured())
        self.assertFalse(self.poured())
        # The extra credit used and the limit reached are each told in a box of their own.
        self.wait_for('window show "Error Message"')
        self.wait_for('window show "Error Message"')
        self.screenshot("dispenser_extra_credits")
        self.dismiss(2)

        receipt = self.size("receipt.prn")
        self.close_the_day()
        self.wait_for('window show "Warning"')
        self.screenshot("dispenser_day_refused")
        self.dismiss(1, "Warning")
        self.printed("receipt.prn", receipt,
                     [r"Beverage Credits", r"Device: Bar coffee machine\n\s*Class:0 Credits:-1\n"])

        # A second beer pays the extra back: the report shows 0 and the close goes on to the open table.
        self.press(sales.ESCAPE_BAR, "home screen")
        self.press(sales.SALES_TOOL, 'window show "Employees clocked-in"')
        self.press(sales.FIRST_EMPLOYEE, "main mode 3 for employee 1")
        self.take_order(2, [("Drinks", "Beer", [])])
        self.press(sales.REQUEST_BUTTON, "code 8, state 0")
        receipt = self.size("receipt.prn")
        self.close_the_day()
        self.printed("receipt.prn", receipt, [r"Device: Bar coffee machine\n\s*Class:0 Credits:0\n"])
        self.wait_for('window show "Confirmation"')
        self.screenshot("dispenser_day_goes_on")


if __name__ == "__main__":
    unittest.main()
