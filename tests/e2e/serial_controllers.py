"""Scripted terminal peripheral controllers on a pty: the driver opens the pty's slave side and the
controller speaks from its master side, recording every byte it receives."""

import os
import select
import threading
import time
import tty
import zlib

ACK = 0xFA
# What the Jarltech driver sends before its configuration block: two- and three-byte commands.
JARLTECH_START = 11 * 2 + 4 * 3 + 5 * 2
JARLTECH_BLOCK = 81


def key_card_number(key):
    """The card number the program makes of an employee key id."""
    crc = zlib.crc32(key.encode())
    return (crc & 0x3FFFFFFF) ^ (crc >> 30)


class PtyController:
    def __init__(self):
        self.master, slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(slave)
        self.slave_fd = slave
        self.slave = os.ttyname(slave)
        self.received = bytearray()
        self.lock = threading.Lock()
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def read_byte(self):
        """The next byte from the driver, or None once the test ends."""
        while not self.done.is_set():
            ready, _, _ = select.select([self.master], [], [], 0.2)
            if ready:
                try:
                    data = os.read(self.master, 1)
                except OSError:
                    return None
                with self.lock:
                    self.received += data
                return data[0]
        return None

    def write(self, data):
        os.write(self.master, data)

    def serve(self):
        try:
            self.talk()
            while self.read_byte() is not None:
                pass
        except (OSError, TypeError):
            pass

    def talk(self):
        pass

    def wait_for(self, data, start=0, timeout=30):
        """Whether the bytes from start on came to hold data within the time-out."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if bytes(data) in bytes(self.received[start:]):
                    return True
            time.sleep(0.05)
        return False

    def mark(self):
        with self.lock:
            return len(self.received)

    def close(self):
        self.done.set()
        self.thread.join(timeout=5)
        os.close(self.master)
        os.close(self.slave_fd)


class JarltechController(PtyController):
    """Takes the start commands, acknowledges each byte of the configuration block and the end."""

    def __init__(self):
        self.ready = threading.Event()
        self.block = bytearray()
        super().__init__()

    def talk(self):
        for _ in range(JARLTECH_START):
            if self.read_byte() is None:
                return
        for _ in range(JARLTECH_BLOCK):
            self.write(bytes([ACK]))
            byte = self.read_byte()
            if byte is None:
                return
            self.block.append(byte)
        self.write(bytes([ACK]))
        self.ready.set()


class BleepTs650Controller(PtyController):
    """Waits for the set-up bytes; the test then sends keys and card tracks."""

    def __init__(self):
        self.ready = threading.Event()
        super().__init__()

    def talk(self):
        while not self.received.endswith(b"\x1f\x14\x11"):
            if self.read_byte() is None:
                return
        self.ready.set()
