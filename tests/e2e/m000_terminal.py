"""Scripted card terminals for the terminals of the "M000/P051" link (STX, message, ETX, XOR of message and
ETX; ACK and NAK alone) on a loopback listener or a pty, and for the S900's length-prefixed frames on a
loopback listener. Every good frame is acknowledged and a handler chosen by the message's first four
characters gives the answers; the messages received are kept in order."""

import os
import select
import socket
import struct
import threading
import tty

STX, ETX, ACK, NAK = 0x02, 0x03, 0x06, 0x15


def m000_frame(message):
    check = ETX
    for byte in message:
        check ^= byte
    return bytes([STX]) + message + bytes([ETX, check])


class _Channel:
    """A listener accepting one connection after another, or a pty's master side."""

    def __init__(self, pty=False, port=None):
        self.pty = pty
        self.done = threading.Event()
        if pty:
            self.master, self.slave_fd = os.openpty()
            tty.setraw(self.master)
            self.slave = os.ttyname(self.slave_fd)
            return
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port or 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]

    def serve(self, talk):
        if self.pty:
            talk(lambda: self._read_fd(self.master), lambda data: os.write(self.master, data))
            return
        self.listener.settimeout(0.2)
        while not self.done.is_set():
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with connection:
                connection.settimeout(0.2)
                talk(lambda: self._read_socket(connection), connection.sendall)

    def _read_fd(self, fd):
        ready, _, _ = select.select([fd], [], [], 0.2)
        if not ready:
            return b""
        try:
            return os.read(fd, 4096)
        except OSError:
            return None

    def _read_socket(self, connection):
        try:
            chunk = connection.recv(4096)
        except socket.timeout:
            return b""
        except OSError:
            return None
        return chunk if chunk else None

    def close(self):
        self.done.set()
        if self.pty:
            os.close(self.slave_fd)
            os.close(self.master)
        else:
            self.listener.close()


class M000Terminal(_Channel):
    def __init__(self, answers, pty=False):
        """answers: {first four characters: function(message) -> list of messages to send back}."""
        super().__init__(pty=pty)
        self.answers = answers
        self.messages = []
        self.thread = threading.Thread(target=self.serve, args=(self.talk,), daemon=True)
        self.thread.start()

    def talk(self, read, write):
        buffer = b""
        while not self.done.is_set():
            chunk = read()
            if chunk is None:
                return
            buffer += chunk
            while True:
                start = buffer.find(bytes([STX]))
                if start < 0:
                    buffer = b""
                    break
                end = buffer.find(bytes([ETX]), start)
                if end < 0 or end + 1 >= len(buffer):
                    buffer = buffer[start:]
                    break
                message, buffer = buffer[start + 1:end], buffer[end + 2:]
                self.messages.append(message)
                write(bytes([ACK]))
                answer = self.answers.get(message[:4])
                for reply in (answer(message) if answer else []):
                    write(m000_frame(echo_control(message, reply)))


class Raw(bytes):
    """A reply sent as it stands, its control number not replaced by its request's."""


def echo_control(request, reply):
    """A reply with the head of its request carries the request's control number at offset 7."""
    if isinstance(reply, Raw) or len(request) < 10 or len(reply) < 10 or reply[:1] == b"M":
        return reply
    return reply[:7] + request[7:10] + reply[10:]


class S900Terminal(_Channel):
    def __init__(self, answer, port=None):
        """answer: function(letter, body) -> list of answer bodies."""
        super().__init__(port=port)
        self.answer = answer
        self.bodies = []
        self.thread = threading.Thread(target=self.serve, args=(self.talk,), daemon=True)
        self.thread.start()

    def talk(self, read, write):
        buffer = b""
        while not self.done.is_set():
            chunk = read()
            if chunk is None:
                return
            buffer += chunk
            while len(buffer) >= 4:
                (length,) = struct.unpack("<I", buffer[:4])
                if len(buffer) < 4 + length:
                    break
                body, buffer = buffer[4:4 + length], buffer[4 + length:]
                self.bodies.append(body)
                letter = chr(body.split(b"\x1e")[1][0]) if b"\x1e" in body else "?"
                for reply in self.answer(letter, body):
                    write(struct.pack("<I", len(reply)) + reply)
