"""A client of the program's API server written from the wire format alone: requests and replies are
node trees, sent as compact tag text ended by the byte 0x03, or as binary frames after a 32-byte
opening block."""
import socket
import struct
import time

OPENING_MAGIC = 0xFA57DA7A
FRAME_MAGIC = 0xFA574EAD
TEXT_END = b"\x03"


class Node:
    """An element (children) or a value (text, bytes or None)."""

    def __init__(self, name, value=None, children=None):
        self.name = name
        self.value = value
        self.children = children if children is not None else ([] if value is None else None)

    def is_element(self):
        return self.children is not None

    def find(self, path):
        node = self
        for name in path.split("."):
            if not node.is_element():
                return None
            node = next((c for c in node.children if c.name == name), None)
            if node is None:
                return None
        return node

    def text(self, path):
        node = self.find(path)
        if node is None or node.is_element():
            return None
        return node.value.decode() if isinstance(node.value, bytes) else node.value


def element(name, *children):
    return Node(name, children=list(children))


# ---- compact tag text ----
ENTITIES = [("&", "&amp;"), ("<", "&lt;"), (">", "&gt;"), ("'", "&apos;"), ('"', "&quot;")]


def escape(text):
    for plain, entity in ENTITIES:
        text = text.replace(plain, entity)
    return text


def unescape(text):
    for plain, entity in reversed(ENTITIES):
        text = text.replace(entity, plain)
    return text


def write_compact(node, depth=0):
    pad = "  " * depth
    if node.is_element():
        inner = "".join(write_compact(c, depth + 1) for c in node.children)
        return f"{pad}<+{node.name}>\r\n{inner}{pad}<>\r\n"
    return f"{pad}<{node.name}>{escape(str(node.value))}<>\r\n"


def parse_compact(text):
    pos = 0

    def token():
        nonlocal pos
        while text[pos] <= " ":
            pos += 1
        assert text[pos] == "<", text[pos:pos + 40]
        end = text.index(">", pos)
        word = text[pos + 1:end].strip()
        pos = end + 1
        return word

    def node(word):
        nonlocal pos
        if word.startswith("+"):
            result = Node(word[1:], children=[])
            while True:
                word = token()
                if word == "":
                    return result
                result.children.append(node(word))
        lt = text.index("<", pos)
        value = unescape(text[pos:lt])
        pos = lt
        assert token() == ""
        return Node(word, value)

    return node(token())


# ---- BML ----
def write_bml(node):
    name = node.name.encode()
    if node.is_element():
        return b"\x01" + name + b"\x00" + b"".join(write_bml(c) for c in node.children) + b"0"
    if isinstance(node.value, bytes):
        return b"\x02" + name + b"\x00" + b"\x01" + struct.pack("<I", len(node.value)) + node.value
    return b"\x02" + name + b"\x00" + str(node.value).encode() + b"\x00"


def parse_bml(data):
    assert data[0] == 0
    pos = 1

    def zero_ended():
        nonlocal pos
        end = data.index(b"\x00", pos)
        chunk = data[pos:end]
        pos = end + 1
        return chunk

    def node():
        nonlocal pos
        kind = data[pos]
        pos += 1
        name = zero_ended().decode()
        if kind == 1:
            result = Node(name, children=[])
            while data[pos:pos + 1] != b"0":
                result.children.append(node())
            pos += 1
            return result
        if data[pos] == 1:
            (length,) = struct.unpack_from("<I", data, pos + 1)
            pos += 5 + length
            return Node(name, data[pos - length:pos])
        return Node(name, zero_ended().decode())

    return node()


class Client:
    """One connection; framing is "text" or "binary"."""

    def __init__(self, port, framing="text", timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise AssertionError(f"nothing listens on {port} within {timeout} s")
                time.sleep(0.1)
        self.framing = framing
        self.buffer = b""
        if framing == "binary":
            self.sock.sendall(struct.pack("<I", OPENING_MAGIC) + bytes(28))

    def close(self):
        self.sock.close()

    def send(self, object_id, method, params=(), void=False):
        pars = [Node("p", p) if not isinstance(p, Node) else p for p in params]
        data = [Node("object", str(object_id)), Node("method", method)]
        if params:
            data.append(element("pars", *pars))
        if void:
            data.append(Node("void", "1"))
        request = element("msg", element("data", *data))
        if self.framing == "binary":
            body = b"\x00" + write_bml(request)
            self.sock.sendall(struct.pack("<II", FRAME_MAGIC, len(body)) + body)
        else:
            self.sock.sendall(write_compact(request).encode("utf-8") + TEXT_END)

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise AssertionError("the server closed the connection")
        self.buffer += chunk

    def reply(self):
        """The next reply: (status, result node or None)."""
        if self.framing == "binary":
            while len(self.buffer) < 8:
                self._fill()
            magic, length = struct.unpack_from("<II", self.buffer)
            assert magic == FRAME_MAGIC
            while len(self.buffer) < 8 + length:
                self._fill()
            tree = parse_bml(self.buffer[8:8 + length])
            self.buffer = self.buffer[8 + length:]
        else:
            while TEXT_END not in self.buffer:
                self._fill()
            text, _, self.buffer = self.buffer.partition(TEXT_END)
            tree = parse_compact(text.decode("utf-8"))
        return int(tree.text("data.status")), tree.find("data.result")

    def call(self, object_id, method, *params):
        self.send(object_id, method, params)
        return self.reply()

    def value(self, object_id, method, *params):
        """The result text of a call that must succeed."""
        status, result = self.call(object_id, method, *params)
        if status != 0:
            raise AssertionError(f"{method} failed: {result.value if result is not None else None!r}")
        return None if result is None or result.is_element() else (
            result.value.decode() if isinstance(result.value, bytes) else result.value)

    def create(self, class_name, persist=0):
        return int(self.value(0, "CreateObject", class_name, str(persist)))
