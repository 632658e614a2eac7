"""A scripted card payment service on a loopback listener for the fixed record link: every request is a
263-byte record (kind, sub-code, eight-digit amount in cents, a zero byte, 22 data characters, zeros) and is
answered by one 5128-byte reply record (little-endian return code and receipt length, the receipt, a big-endian
data length and items of tag, length byte and value), written in pieces of a chosen size."""

import socket
import struct
import threading

REQUEST_SIZE = 263
REPLY_SIZE = 5128


def reply_record(code, receipt=b"", items=(), receipt_length=None):
    data = b"".join(tag + bytes([len(value)]) + value for tag, value in items)
    record = struct.pack("<iI", code, len(receipt) if receipt_length is None else receipt_length)
    record += receipt + struct.pack(">H", len(data)) + data
    return record.ljust(REPLY_SIZE, b"\0")[:REPLY_SIZE]


class SvdiService:
    def __init__(self, answer, piece=7):
        """answer: function(request record) -> list of reply records (none for silence)."""
        self.answer = answer
        self.piece = piece
        self.requests = []
        self.done = threading.Event()
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        self.listener.settimeout(0.2)
        while not self.done.is_set():
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with connection:
                connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                connection.settimeout(0.2)
                self.talk(connection)

    def talk(self, connection):
        buffer = b""
        while not self.done.is_set():
            try:
                chunk = connection.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            if not chunk:
                return
            buffer += chunk
            while len(buffer) >= REQUEST_SIZE:
                request, buffer = buffer[:REQUEST_SIZE], buffer[REQUEST_SIZE:]
                self.requests.append(request)
                for reply in self.answer(request):
                    for at in range(0, len(reply), self.piece):
                        connection.sendall(reply[at:at + self.piece])
                        # Each piece its own segment, so that the till reads the record over many polls.
                        self.done.wait(0.0005)

    def close(self):
        self.done.set()
        self.listener.close()
