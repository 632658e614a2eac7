"""A client of the program's API server, written apart from it: node trees in the compact text form
ended by 0x03, or as binary frames (an opening block, then a magic word, a length and the tree in its
binary form). A tree is a Node: a name with either a text value or a list of children."""

import socket
import struct

OPENING_MAGIC = 0xFA57DA7A
FRAME_MAGIC = 0xFA574EAD
TEXT_END = b"\x03"

ESCAPES = [("&", "&amp;"), ("<", "&lt;"), (">", "&gt;"), ("'", "&apos;"), ('"', "&quot;")]


class Node:
    def __init__(self, name, value=None, children=None):
        self.name = name
        self.value = value
        self.children = children if children is not None else ([] if value is None else None)

    def add(self, name, value=None):
        """A child; bytes stay bytes (a binary value, for binary frames), anything else becomes text."""
        child = Node(name, None if value is None else value if isinstance(value, bytes) else str(value))
        if value is None:
            child.children = []
        self.children.append(child)
        return child

    def find(self, path):
        node = self
        for part in path.split("."):
            if node.children is None:
                return None
            node = next((c for c in node.children if c.name.lower() == part.lower()), None)
            if node is None:
                return None
        return node

    def text(self, path, default=None):
        node = self.find(path)
        return default if node is None or node.value is None else node.value


def escape(text):
    for plain, escaped in ESCAPES:
        text = text.replace(plain, escaped)
    return text


def unescape(text):
    for plain, escaped in reversed(ESCAPES):
        text = text.replace(escaped, plain)
    return text


def to_compact(node, depth=0):
    pad = " " * (2 * depth)
    if node.children is not None:
        inner = "".join(to_compact(child, depth + 1) for child in node.children)
        return f"{pad}<+{node.name}>\r\n{inner}{pad}<>\r\n"
    if isinstance(node.value, bytes):
        raise TypeError("a binary value goes only in a binary frame")
    return f"{pad}<{node.name}>{escape(node.value)}<>\r\n"


def from_compact(text):
    """The tree of one compact text."""
    stack = [Node("", children=[])]
    at = 0
    while True:
        start = text.find("<", at)
        if start < 0:
            break
        end = text.index(">", start)
        tag = text[start + 1:end]
        if tag.startswith("+"):
            stack.append(stack[-1].add(tag[1:]))
            at = end + 1
        elif tag == "":
            stack.pop()
            at = end + 1
        else:
            close = text.index("<>", end + 1)
            stack[-1].children.append(Node(tag, unescape(text[end + 1:close])))
            at = close + 2
    return stack[0].children[0]


def to_bml(node):
    def one(n):
        if n.children is not None:
            return b"\x01" + n.name.encode() + b"\x00" + b"".join(one(c) for c in n.children) + b"0"
        if isinstance(n.value, bytes):
            return b"\x02" + n.name.encode() + b"\x00\x01" + struct.pack("<I", len(n.value)) + n.value
        return b"\x02" + n.name.encode() + b"\x00" + n.value.encode() + b"\x00"
    return b"\x00" + one(node)


def from_bml(data):
    assert data[0] == 0, "a binary tree starts with a zero byte"

    def one(at):
        kind = data[at]
        name_end = data.index(b"\x00", at + 1)
        name = data[at + 1:name_end].decode()
        at = name_end + 1
        if kind == 1:
            node = Node(name, children=[])
            while data[at] != ord("0"):
                child, at = one(at)
                node.children.append(child)
            return node, at + 1
        if kind == 2:
            if data[at] == 1:
                length = struct.unpack_from("<I", data, at + 1)[0]
                return Node(name, data[at + 5:at + 5 + length].decode("latin-1")), at + 5 + length
            value_end = data.index(b"\x00", at)
            return Node(name, data[at:value_end].decode()), value_end + 1
        return Node(name, ""), at
    return one(1)[0]


def request(obj, method, *pars, void=False, sender=None, command_id=None, with_pars=True):
    msg = Node("msg", children=[])
    if sender is not None:
        header = msg.add("header")
        header.add("from", sender)
    if command_id is not None:
        command = msg.add("command")
        command.add("id", command_id)
    data = msg.add("data")
    if void:
        data.add("void", 1)
    data.add("object", obj)
    data.add("method", method)
    if with_pars:
        holder = data.add("pars")
        for value in pars:
            if isinstance(value, Node):
                holder.children.append(value)
            else:
                holder.add("p", value)
    return msg


class Client:
    """One connection; binary picks the framing. source binds the local end to that address."""

    def __init__(self, port, binary=False, host="127.0.0.1", source=None, timeout=10):
        self.binary = binary
        self.sock = socket.socket()
        self.sock.settimeout(timeout)
        if source:
            self.sock.bind((source, 0))
        self.sock.connect((host, port))
        self.pending = b""
        if binary:
            self.sock.sendall(struct.pack("<I", OPENING_MAGIC) + bytes(28))

    def frame(self, tree):
        if self.binary:
            body = to_bml(tree)
            return struct.pack("<II", FRAME_MAGIC, len(body)) + body
        return to_compact(tree).encode() + TEXT_END

    def send(self, tree):
        self.sock.sendall(self.frame(tree))

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise ConnectionError("the server closed the connection")
        self.pending += chunk

    def receive(self):
        if self.binary:
            while True:
                at = self.pending.find(struct.pack("<I", FRAME_MAGIC))
                if at >= 0 and len(self.pending) >= at + 8:
                    length = struct.unpack_from("<I", self.pending, at + 4)[0]
                    if len(self.pending) >= at + 8 + length:
                        body = self.pending[at + 8:at + 8 + length]
                        self.pending = self.pending[at + 8 + length:]
                        return from_bml(body)
                self._fill()
        while TEXT_END not in self.pending:
            self._fill()
        text, _, self.pending = self.pending.partition(TEXT_END)
        return from_compact(text.decode())

    def call(self, obj, method, *pars, **options):
        """(status, result node) of one call."""
        self.send(request(obj, method, *pars, **options))
        reply = self.receive()
        return int(reply.text("data.status", "99")), reply.find("data.result")

    def ask(self, obj, method, *pars):
        """(status, result text)."""
        status, result = self.call(obj, method, *pars)
        return status, None if result is None else result.value

    def closed_by_server(self, timeout=10):
        """True when the server ends the connection within timeout."""
        self.sock.settimeout(timeout)
        try:
            while True:
                if not self.sock.recv(65536):
                    return True
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False

    def close(self):
        self.sock.close()
