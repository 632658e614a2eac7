"""A scripted card terminal on a loopback TCP listener, for the card terminals that sit on a Socket Port.
It speaks the DLE-framed link (DLE STX, message with DLE doubled, DLE ETX, XOR check): every good frame
is acknowledged, and a handler chosen by the message's first bytes gives the answers."""

import socket
import threading

DLE, STX, ETX, ACK, NAK = 0x10, 0x02, 0x03, 0x06, 0x15


def dle_frame(message):
    body = message.replace(bytes([DLE]), bytes([DLE, DLE]))
    check = DLE ^ ETX
    for byte in message:
        check ^= byte
    return bytes([DLE, STX]) + body + bytes([DLE, ETX, check])


class DleTerminal:
    def __init__(self, answers):
        """answers: {message prefix: function(message) -> list of messages to send back}."""
        self.answers = answers
        self.messages = []
        self.raw = b""
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        self.listener.settimeout(60)
        try:
            connection, _ = self.listener.accept()
        except OSError:
            return
        with connection:
            self.talk(connection)

    def talk(self, connection):
        connection.settimeout(0.2)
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
            self.raw += chunk
            buffer += chunk
            while True:
                message, buffer = self.take_frame(buffer)
                if message is None:
                    break
                self.messages.append(message)
                connection.sendall(bytes([ACK]))
                for prefix, answer in self.answers.items():
                    if message.startswith(prefix):
                        for reply in answer(message):
                            connection.sendall(dle_frame(reply))
                        break

    @staticmethod
    def take_frame(buffer):
        start = buffer.find(bytes([DLE, STX]))
        if start < 0:
            return None, b""
        message = bytearray()
        i = start + 2
        while i + 1 < len(buffer):
            if buffer[i] == DLE:
                if buffer[i + 1] == DLE:
                    message.append(DLE)
                    i += 2
                    continue
                if buffer[i + 1] == ETX:
                    if i + 2 >= len(buffer):
                        return None, buffer
                    return bytes(message), buffer[i + 3:]
            message.append(buffer[i])
            i += 1
        return None, buffer

    def close(self):
        self.done.set()
        self.listener.close()


def stx_frame(body):
    """STX, body, ETX, LRC (XOR of body and ETX): the link of the terminals with four-character ids."""
    check = ETX
    for byte in body:
        check ^= byte
    return bytes([STX]) + body + bytes([ETX, check])


class StxTerminal(DleTerminal):
    """The same scripted terminal on the STX..ETX link without stuffing: every good frame is ACKed and
    the handler of its first bytes gives the answers; our ACKs of its answers are kept in raw."""

    def talk(self, connection):
        connection.settimeout(0.2)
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
            self.raw += chunk
            buffer += chunk
            while True:
                start = buffer.find(bytes([STX]))
                end = buffer.find(bytes([ETX]), start + 1) if start >= 0 else -1
                if start < 0 or end < 0 or end + 1 >= len(buffer):
                    break
                body, buffer = buffer[start + 1:end], buffer[end + 2:]
                self.messages.append(body)
                connection.sendall(bytes([ACK]))
                for prefix, answer in self.answers.items():
                    if body.startswith(prefix):
                        for reply in answer(body):
                            connection.sendall(stx_frame(reply))
                        break
