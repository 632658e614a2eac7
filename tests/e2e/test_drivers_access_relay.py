"""The door on the real program: a bar code reader and an HTTP relay board, each written as a
loopback listener on a Socket Port. A meal ticket of today read at the door pulses the door's relay
once, on and off, each step confirmed by the board's status page; the same ticket read again is
refused and the relay stays still; another ticket of today opens it once more."""
import datetime
import os
import re
import socket
import threading
import time
import unittest

import test_sales_screen as sales

DRIVERS = """[06060005]\r
DEV_ID=0x06060001\r
NAME=Door scanner link\r
POSTO=1\r
ADDRESS=127.0.0.1\r
PORT={scanner}\r
[02020001]\r
DEV_ID=0x02020001\r
NAME=Door reader\r
POSTO=1\r
PREFIX=\r
TERMSTR=\\x0A\r
NUMERIC=1\r
TIMEOUT=200\r
CARD_MODE=1\r
UIDCODE={key}\r
FORMAT=C557D0\r
UIDVALIDITY=0\r
UIDDEV=4\r
[06060006]\r
DEV_ID=0x06060001\r
NAME=Door relay link\r
POSTO=1\r
ADDRESS=127.0.0.1\r
PORT={relay}\r
[01010004]\r
DEV_ID=0x01010006\r
NAME=Door relay\r
POSTO=1\r
"""

SCRAMBLE_KEY = 0x5A17C3E9
EPOCH_DAY_NUMBER = 25202  # 1970-01-01 as the program counts days
# The ticket format C557D0: 12 digits, day multiplier 5; 5 product, 7 zone and 13 key bits, no extra
# field, the sequence number in the 14 bits left of the 39.
WIDTH, PRODUCT_BITS, ZONE_BITS, KEY_BITS, SEQUENCE_BITS = 39, 5, 7, 13, 14


def substitution(key, bits):
    size = 1 << bits
    table = list(range(size))
    index = 0
    for round_ in range(3):
        for i in range(size):
            shift = (3 * (i + round_ * size)) % 64
            key_byte = ((key >> shift) | (key << (64 - shift))) & 0xFF if shift else key & 0xFF
            index = (index + table[i] + key_byte) % size
            table[i], table[index] = table[index], table[i]
    return table


def scramble(value, width, key):
    table = substitution(key, min(width, 8))
    bits = min(width, 8)
    for k in range(4 * ((width + 5) // 6)):
        start = k * 6 % width
        window = sum(((value >> ((start + b) % width)) & 1) << b for b in range(bits))
        replaced = table[window]
        for b in range(bits):
            position = (start + b) % width
            value = (value & ~(1 << position)) | (((replaced >> b) & 1) << position)
    return value


def ticket(business_day, sequence, zone=1):
    """A meal ticket of the business day, as the till prints it: no product, the store zone."""
    day_key = (business_day * 5) % ((1 << KEY_BITS) - 1) + 1
    value = ((0 << ZONE_BITS | zone) << KEY_BITS | day_key) << SEQUENCE_BITS | sequence
    return b"%012d" % scramble(value, WIDTH, SCRAMBLE_KEY)


class Peer(threading.Thread):
    """A listener that the program connects to; answer(data) gives the reply to what it received."""

    def __init__(self, answer=None):
        super().__init__(daemon=True)
        self.answer = answer
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(60)
        self.port = self.listener.getsockname()[1]
        self.connected = threading.Event()
        self.requests = []

    def run(self):
        try:
            self.connection, _ = self.listener.accept()
        except socket.timeout:
            return
        self.connected.set()
        pending = b""
        while True:
            try:
                data = self.connection.recv(4096)
            except OSError:
                return
            if not data:
                return
            if not self.answer:
                continue
            pending += data
            # Requests come without a line end, one at a time: each waits for its answer.
            match = re.fullmatch(rb"GET /(CHECKSTATUS\.CGI|[34]\?\d)", pending)
            if match:
                self.requests.append(pending.decode())
                self.connection.sendall(self.answer(pending.decode()))
                pending = b""

    def send(self, data):
        self.connection.sendall(data)

    def stop(self):
        self.listener.close()
        if self.connected.is_set():
            self.connection.close()


class RelayBoard:
    """The board's four relays 0, 1, 4 and 5, reported as the inputs IO1 to IO4 of its status page."""

    RELAYS = {0: 1, 1: 2, 4: 3, 5: 4}

    def __init__(self):
        self.on = set()

    def __call__(self, request):
        if request == "GET /CHECKSTATUS.CGI":
            states = "".join("IO%d=%s<BR>" % (n, "ON" if n in self.on else "OFF") for n in range(1, 9))
            return ("<html>%s</html>" % states).encode()
        command, relay = request[5:].split("?")
        number = self.RELAYS[int(relay)]
        (self.on.add if command == "3" else self.on.discard)(number)
        return b"<html>ACK</html>"


PULSE = ["GET /3?0", "GET /CHECKSTATUS.CGI", "GET /4?0", "GET /CHECKSTATUS.CGI"]
DONE = "relay board: pulse of output 0 done"


class DoorRelay(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        super().setUp()
        self.scanner = Peer()
        self.board = RelayBoard()
        self.relay = Peer(self.board)
        for peer in (self.scanner, self.relay):
            peer.start()
            self.addCleanup(peer.stop)
        drivers = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(drivers, newline="") as f:
            text = f.read()
        links = "0106060005=0102020001\r\n0106060006=0101010004\r\n"
        text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + links, 1)
        with open(drivers, "w", newline="") as f:
            f.write(text + DRIVERS.format(scanner=self.scanner.port, relay=self.relay.port, key=SCRAMBLE_KEY))
        with open(os.path.join(self.site, "log.ini"), "a") as f:
            f.write("ClassCONTROL=1\nClassDEVICE=2\n")
        with open(os.path.join(self.site, "files", "data", "orvtdata.000")) as f:
            day = datetime.datetime.strptime(f.read().strip(), "%m/%d/%Y").date()
        self.business_day = EPOCH_DAY_NUMBER + (day - datetime.date(1970, 1, 1)).days

    def wait_requests(self, count):
        deadline = time.monotonic() + sales.TIMEOUT
        while len(self.relay.requests) < count:
            if time.monotonic() > deadline:
                self.fail("the relay got only %r" % self.relay.requests)
            time.sleep(0.05)

    def test_a_ticket_opens_the_door_once(self):
        self.start()
        self.assertTrue(self.scanner.connected.wait(60))
        self.assertTrue(self.relay.connected.wait(60))
        self.wait_for("home screen")
        first, second = ticket(self.business_day, 7), ticket(self.business_day, 8)
        self.scanner.send(first + b"\n")
        self.wait_for("ACCESS_GRANTED")
        self.wait_requests(4)
        self.assertIn("0 waiting", self.wait_for(DONE))
        self.assertEqual(self.relay.requests, PULSE)
        self.assertEqual(self.board.on, set())
        # The ticket is used now.
        self.scanner.send(first + b"\n")
        self.assertIn("error_type:6", self.wait_for("ACCESS_DENIED"))
        # Another ticket shows that nothing was queued for the refused one: a single pulse follows.
        self.scanner.send(second + b"\n")
        self.wait_for("ACCESS_GRANTED")
        self.wait_requests(8)
        # The board has no pulse left once this one is done; one queued for the refused ticket would
        # still wait here.
        self.assertIn("0 waiting", self.wait_for(DONE))
        self.assertEqual(self.relay.requests, PULSE * 2)


if __name__ == "__main__":
    unittest.main()
