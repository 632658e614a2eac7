"""A simulated SafePay note and coin recycler on a pty, for the driver that sits on a Serial Port: it
answers the driver's frames (STX 05 seq letter 00 code [value] CRC ETX, DLE before STX, ETX and DLE
from the letter on), holds a deposit until it is fixed, gives an unfixed deposit back at EndDeposit,
pays change from a limited stock and keeps a ledger of every cent in and out."""

import os
import select
import threading
import time
import tty

STX, ETX, DLE = 0x02, 0x03, 0x10


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def stuffed(frame):
    crc = crc16(frame)
    body = bytes(frame) + bytes([crc >> 8, crc & 0xFF])
    out = bytearray(body[:3])
    for byte in body[3:]:
        if byte in (STX, ETX, DLE):
            out.append(DLE)
        out.append(byte)
    return bytes(out) + bytes([ETX])


class SafePayMachine:
    """Behaviour: stock (cents of change it holds), busy_dispense (seconds a dispense is answered busy
    before it is taken), byte_at_a_time, silent (a cut link: nothing read or answered)."""

    def __init__(self, stock=1000000, busy_dispense=0, byte_at_a_time=False):
        self.stock = stock
        self.busy_dispense = busy_dispense
        self.byte_at_a_time = byte_at_a_time
        self.silent = False
        self.pause = {}  # command code -> seconds its answer is held back (still within a second)
        self.deposit_counts = ""  # the DepositCashCount text of the money in a replenish
        self.taken_in = self.given_out = 0
        self.log = []  # "C2", "R16", "W8:50:2,200:1" as received
        self.lock = threading.Lock()
        self.deposit_open = False
        self.fixed = False
        self.escrow = 0
        self.dispense_amount = 0
        self.dispensed = 0
        self.busy_until = 0
        self.busy_started = False
        self.sequence = 0
        self.master, slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(slave)
        self.slave_fd = slave
        self.slave = os.ttyname(slave)
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def insert(self, cents, counts=None):
        """The guest puts money in; only an open deposit takes it. counts: its coins and notes as the
        machine reads them out ("50:2,200:1;500:1")."""
        with self.lock:
            if counts is not None and self.deposit_open:
                self.deposit_counts = counts
            if not self.deposit_open:
                return False
            self.escrow += cents
            self.taken_in += cents
            return True

    def count(self, entry):
        with self.lock:
            return self.log.count(entry)

    def wait_for(self, entry, timeout=60, count=1):
        deadline = time.monotonic() + timeout
        while self.count(entry) < count:
            if time.monotonic() > deadline:
                raise AssertionError("the driver never sent %s (log %s)" % (entry, self.log[-20:]))
            time.sleep(0.05)

    def close(self):
        self.done.set()
        self.thread.join(timeout=5)
        os.close(self.master)
        os.close(self.slave_fd)

    def serve(self):
        frame = None
        after_dle = False
        try:
            while not self.done.is_set():
                ready, _, _ = select.select([self.master], [], [], 0.1)
                if not ready:
                    continue
                data = os.read(self.master, 4096)
                if self.silent:
                    continue
                for byte in data:
                    if frame is None:
                        if byte == STX:
                            frame = bytearray([byte])
                        continue
                    if after_dle:
                        frame.append(byte)
                        after_dle = False
                        continue
                    if byte == DLE:
                        after_dle = True
                        continue
                    frame.append(byte)
                    if byte == ETX:
                        body = bytes(frame[:-3])
                        crc = crc16(body)
                        if frame[-3] == crc >> 8 and frame[-2] == crc & 0xFF:
                            reply = self.handle(body)
                            if chr(body[3]) == "C" and body[5] in self.pause:
                                # The machine answers late on purpose: the till's step runs meanwhile.
                                time.sleep(self.pause[body[5]])
                            self.answer(reply)
                        frame = None
        except OSError:
            pass

    def answer(self, data):
        if self.byte_at_a_time:
            for byte in data:
                os.write(self.master, bytes([byte]))
                time.sleep(0.003)  # lets the till read each byte apart
        else:
            os.write(self.master, data)

    def reply(self, letter, code, value=b""):
        self.sequence ^= 1
        return stuffed(bytes([STX, 0x05, self.sequence, ord(letter), 0, code]) + value)

    def result(self, code):
        return self.reply("X", 0, bytes([code >> 8, code & 0xFF]))

    def handle(self, frame):
        letter, code, value = chr(frame[3]), frame[5], frame[6:]
        with self.lock:
            if letter == "W" and code == 8:
                self.log.append("W8:" + value.rstrip(b"\0").decode())
            elif letter == "W" and code == 24:
                self.log.append("W24:%d" % value[1])
            else:
                self.log.append(letter + str(code))
            if time.monotonic() < self.busy_until:
                return self.result(3)
            if letter == "C":
                return self.command(code)
            if letter == "W":
                if code == 15:
                    self.dispense_amount = int.from_bytes(value[:4], "big")
                return self.reply("A", code)
            if code == 16:
                return self.reply("W", 16, self.escrow.to_bytes(4, "big"))
            if code == 15:
                return self.reply("W", 15, self.dispensed.to_bytes(4, "big"))
            if code == 12:
                return self.reply("W", 12, b"\0\0\0")
            if code == 14:
                return self.reply("W", 14, b"\0")
            if code == 7:
                return self.reply("W", 7, self.deposit_counts.encode() + b"\0")
            if code == 27:
                return self.reply("W", 27, b"000000" + b"50,10:200,7:500,3:2000,1\0")
            return self.result(0)

    def command(self, code):
        if code == 4:  # BeginDeposit
            self.deposit_open, self.fixed, self.escrow = True, False, 0
        elif code == 5:  # FixDeposit
            self.fixed = True
        elif code == 6:  # EndDeposit: an unfixed deposit goes back
            if self.deposit_open and not self.fixed:
                self.given_out += self.escrow
            self.deposit_open = False
        elif code == 2:  # DispenseChange
            if self.busy_dispense and not self.busy_started:
                self.busy_started = True
                self.busy_until = time.monotonic() + self.busy_dispense
                return self.result(3)
            paid = min(self.dispense_amount, self.stock)
            self.stock -= paid
            self.given_out += paid
            self.dispensed = paid
        elif code == 1:  # DispenseCash: the exchange mix
            self.given_out += self.escrow
        return self.result(0)
