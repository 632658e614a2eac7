"""A serial CashGuard on a pty, for the real program's tests: the driver opens the pty's slave side
through a Serial Port and the machine speaks from its master side. It answers the driver's frames,
bids for the line to send its status and payout messages, reports its status on its own every half
second, and counts every cent it takes in and gives out. The test puts the guest's money in with
insert()."""

import os
import select
import threading
import time
import tty

STX, ETX, EOT, ENQ, ACK, NAK = 0x02, 0x03, 0x04, 0x05, 0x06, 0x15
# A bid or a frame the driver leaves unanswered this long is given up, as a driver that was
# stopped in the middle of a turn never answers it.
ANSWER_SECONDS = 5.0


def frame(message):
    check = ETX
    for byte in message:
        check ^= byte
    return bytes([STX]) + message + bytes([ETX, check])


class PtyCashGuard:
    def __init__(self):
        self.taken_in = self.given_out = 0
        self.inserted = 0
        self.open = False
        self.commands = []
        # The machine's own journal, as its screen lists it: each sale it finished ("V", with what was
        # due, taken in and paid back) or gave back ("KO"), and each payout ("P").
        self.ledger = []
        self.silent = False  # a machine that went quiet: it reads the line and answers nothing
        # Called once, with the lock held, when the driver next grants the machine the line and
        # before the machine's frame goes out: a test stops the till there.
        self.on_grant = None
        self.changed = threading.Condition()
        self.outbox = []
        self.awaiting_grant = self.turn = self.driver_turn = self.crossed = False
        self.in_frame = self.after_etx = False
        self.message = b""
        self.asked_at = self.heard_at = 0.0
        self.master, self.slave_fd = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave_fd)
        self.slave = os.ttyname(self.slave_fd)
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def close(self):
        self.done.set()
        self.thread.join(timeout=5)
        os.close(self.master)
        os.close(self.slave_fd)

    def insert(self, cents):
        with self.changed:
            if self.silent:
                return
            self.inserted += cents
            self.taken_in += cents
            self.status()
            self.bid()

    def wait_until(self, test, timeout):
        with self.changed:
            return self.changed.wait_for(lambda: test(self), timeout)

    def status(self):
        self.outbox.append(b"a%08d0%d" % (self.inserted, 1 if self.open else 0))

    def send(self, data):
        os.write(self.master, data)

    def bid(self):
        # The machine asks for the line only when neither side holds it.
        if not self.turn and not self.driver_turn and self.outbox and not self.awaiting_grant:
            self.send(bytes([ENQ]))
            self.awaiting_grant = True
            self.asked_at = time.monotonic()

    def give_up_stale_turns(self):
        now = time.monotonic()
        if (self.awaiting_grant or self.turn) and now - self.asked_at > ANSWER_SECONDS:
            if self.turn:
                self.send(bytes([EOT]))  # the frame stays in the outbox and goes out next turn
            self.awaiting_grant = self.turn = self.crossed = False
        if self.driver_turn and now - self.heard_at > ANSWER_SECONDS:
            self.driver_turn = self.in_frame = self.after_etx = False

    def grant(self):
        self.awaiting_grant = self.turn = self.crossed = False
        self.in_frame = self.after_etx = False
        self.send(bytes([ACK]))
        self.driver_turn = True

    def serve(self):
        while not self.done.is_set():
            ready, _, _ = select.select([self.master], [], [], 0.5)
            try:
                data = os.read(self.master, 4096) if ready else b""
            except OSError:
                return
            with self.changed:
                if self.silent:
                    continue
                if not ready and not self.outbox:
                    self.status()
                if data:
                    self.heard_at = time.monotonic()
                for byte in data:
                    self.feed(byte)
                self.give_up_stale_turns()
                self.bid()
                self.changed.notify_all()

    def handle(self, command):
        self.commands.append(command.decode("latin-1"))
        kind = command[:1]
        if kind == b"A":
            self.open = True
            self.status()
        elif kind == b"B":
            self.open = False
            self.status()
        elif kind == b"D":
            self.outbox.append(b"c%08d00" % 0)
        elif kind == b"F":
            change, received = int(command[1:9]), int(command[9:17] or 0)
            self.given_out += change
            self.ledger.append({"function": "V" if received else "P", "asked": received - change if received
                                else change, "taken": received, "paid_out": change, "answer": "OK"})
            self.inserted = 0
            self.outbox.append(b"c%08d10" % 0)
            self.status()
        elif kind == b"E":
            if command == b"E4":
                if self.inserted:
                    self.ledger.append({"function": "V", "asked": 0, "taken": self.inserted,
                                        "paid_out": self.inserted, "answer": "KO"})
                self.given_out += self.inserted
                self.inserted = 0
            self.status()

    def feed(self, byte):
        if self.awaiting_grant:
            # The driver's own end of turn may come before its answer to the bid.
            if byte != ENQ:
                self.crossed = False
            if byte == ACK:
                if self.on_grant:
                    self.on_grant, granted = None, self.on_grant
                    granted()
                self.awaiting_grant = False
                self.turn = True
                self.asked_at = time.monotonic()
                self.send(frame(self.outbox[0]))
            elif byte == NAK:
                # Refused: the driver bids itself next, and is granted the line below.
                self.awaiting_grant = False
            elif byte == ENQ and not self.crossed:
                # The bids crossed. The driver backs off and grants the line to the machine's next
                # ENQ, so the machine bids again instead of waiting for an end of turn that never
                # comes.
                self.crossed = True
                self.asked_at = time.monotonic()
                self.send(bytes([ENQ]))
            elif byte == ENQ:
                # The driver bids again over the machine's second bid: it never saw the first (it
                # was stopped and started again), so the machine gives way, and bids after its turn.
                self.grant()
            return
        if self.turn:
            if byte == ACK:
                self.outbox.pop(0)
                if self.outbox:
                    self.asked_at = time.monotonic()
                    self.send(frame(self.outbox[0]))
                else:
                    self.send(bytes([EOT]))
                    self.turn = False
            elif byte == ENQ:
                # A driver that asks for the line never got this frame: it goes out again later.
                self.grant()
            return
        if self.in_frame:
            # The byte after ETX is always the check byte, whatever its value.
            if self.after_etx:
                self.in_frame = self.after_etx = False
                if frame(self.message)[-1] != byte:
                    self.send(bytes([NAK]))
                    return
                self.send(bytes([ACK]))
                self.handle(self.message)
                return
            if byte == ETX:
                self.after_etx = True
                return
            if byte not in (STX, ENQ, EOT):
                self.message += bytes([byte])
                return
            # A control byte inside a frame: the frame was cut off, and this byte starts afresh.
            self.in_frame = False
        if byte == ENQ:
            self.grant()
        elif byte == EOT:
            self.driver_turn = False
        elif byte == STX:
            self.in_frame = True
            self.message = b""
