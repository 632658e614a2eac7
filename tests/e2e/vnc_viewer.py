"""The viewer side of the remote-framebuffer protocol, enough to judge the program's VNC server: the
version and security handshake, pixel formats, raw and zlib rectangles, key and pointer events."""
import socket
import struct
import time
import zlib

# (bits per pixel, depth, big-endian, true colour, red, green, blue maxima, red, green, blue shifts)
FORMAT_16 = (16, 16, 0, 1, 31, 63, 31, 11, 5, 0)
FORMAT_32 = (32, 24, 0, 1, 255, 255, 255, 16, 8, 0)
ENCODING_RAW = 0
ENCODING_ZLIB = 6


class Viewer:
    def __init__(self, port, timeout=30):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.inflater = zlib.decompressobj()
        self.framebuffer = None
        self.bells = 0

    def close(self):
        self.sock.close()

    def read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise ConnectionError("the server closed the connection")
            data += chunk
        return data

    def handshake(self, version=b"RFB 003.003\n"):
        greeting = self.read(12)
        self.sock.sendall(version)
        security = struct.unpack(">I", self.read(4))[0]
        self.sock.sendall(b"\x01")  # shared
        self.width, self.height = struct.unpack(">HH", self.read(4))
        self.server_format = struct.unpack(">BBBBHHHBBB3x", self.read(16))
        name_length = struct.unpack(">I", self.read(4))[0]
        self.name = self.read(name_length)
        self.format = self.server_format
        self.framebuffer = [0] * (self.width * self.height)
        return greeting, security

    def set_pixel_format(self, fmt):
        self.sock.sendall(b"\x00\x00\x00\x00" + struct.pack(">BBBBHHHBBB3x", *fmt))
        self.format = fmt

    def set_encodings(self, *encodings):
        self.sock.sendall(struct.pack(">BxH", 2, len(encodings)) + b"".join(struct.pack(">i", e) for e in encodings))

    def request(self, incremental=False, x=0, y=0, width=None, height=None):
        width = self.width if width is None else width
        height = self.height if height is None else height
        self.sock.sendall(struct.pack(">BBHHHH", 3, 1 if incremental else 0, x, y, width, height))

    def key(self, keysym, pressed):
        self.sock.sendall(struct.pack(">BBxxI", 4, 1 if pressed else 0, keysym))

    def tap(self, keysym):
        self.key(keysym, True)
        self.key(keysym, False)

    def pointer(self, x, y, buttons):
        self.sock.sendall(struct.pack(">BBHH", 5, buttons, x, y))

    def click(self, x, y):
        self.pointer(x, y, 0)
        self.pointer(x, y, 1)
        self.pointer(x, y, 0)

    def read_message(self):
        """Reads one server message into the frame buffer; returns the rectangles of an update,
        or None for a bell."""
        kind = self.read(1)[0]
        if kind == 2:
            self.bells += 1
            return None
        if kind != 0:
            raise AssertionError("unexpected server message %d" % kind)
        count = struct.unpack(">xH", self.read(3))[0]
        size = self.format[0] // 8
        rects = []
        for _ in range(count):
            x, y, w, h, encoding = struct.unpack(">HHHHi", self.read(12))
            if encoding == ENCODING_RAW:
                data = self.read(w * h * size)
            elif encoding == ENCODING_ZLIB:
                length = struct.unpack(">I", self.read(4))[0]
                data = self.inflater.decompress(self.read(length))
                if len(data) != w * h * size:
                    raise AssertionError("zlib rectangle of %d bytes for %dx%d" % (len(data), w, h))
            else:
                raise AssertionError("unexpected encoding %d" % encoding)
            for row in range(h):
                for column in range(w):
                    at = (row * w + column) * size
                    self.framebuffer[(y + row) * self.width + x + column] = int.from_bytes(data[at:at + size], "little")
            rects.append((x, y, w, h, encoding))
        return rects

    def read_until_covered(self, timeout=60):
        """Reads updates until every pixel has been sent at least once (a full-screen request)."""
        covered = bytearray(self.width * self.height)
        left = self.width * self.height
        encodings = set()
        deadline = time.monotonic() + timeout
        while left > 0:
            if time.monotonic() > deadline:
                raise AssertionError("the screen was not covered in time")
            rects = self.read_message()
            for x, y, w, h, encoding in rects or []:
                encodings.add(encoding)
                for row in range(y, y + h):
                    for at in range(row * self.width + x, row * self.width + x + w):
                        if not covered[at]:
                            covered[at] = 1
                            left -= 1
        return encodings

    def rgb(self, x, y):
        """The pixel as 8-bit red, green and blue truncated to the viewer's maxima."""
        value = self.framebuffer[y * self.width + x]
        _, _, _, _, rmax, gmax, bmax, rs, gs, bs = self.format
        return ((value >> rs) & rmax, (value >> gs) & gmax, (value >> bs) & bmax)
