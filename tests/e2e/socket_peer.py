"""A scripted device on a loopback socket port: it listens on a free port of 127.0.0.1, takes the
program's one connection and hands each piece it reads to received_bytes, until the program closes
the connection."""
import socket
import threading


class SocketPeer(threading.Thread):
    def __init__(self, accept_timeout=60):
        super().__init__(daemon=True)
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(accept_timeout)
        self.port = self.listener.getsockname()[1]
        self.connected = threading.Event()
        self.connection = None

    def run(self):
        try:
            self.connection, _ = self.listener.accept()
        except socket.timeout:
            return
        self.connected.set()
        while True:
            try:
                data = self.connection.recv(4096)
            except OSError:
                return
            if not data:
                return
            self.received_bytes(data)

    def received_bytes(self, data):
        """What the device does with bytes the program sent; subclasses say."""
        raise NotImplementedError
