"""A tunnel server written apart from the program, for its secure control connection.

The curve B-163 is computed here in plain Python (binary field, affine points); AES comes from the
cryptography package and the digests from hashlib. Run as a program it listens on 127.0.0.1, prints
"port N", serves one client and prints what it sees, one line per event:
    python3 tunnel_peer.py <mode> <server scalar hex> <key id hex> <device x hex> <device y hex>
Modes: normal, bad_signature, bad_check, wrong_order, flip_mac, flip_cipher, replay, long:<n>, and
"requests" followed by JSON requests to send one by one (see serve_requests).
"""

import hashlib
import hmac
import json
import secrets
import select
import socket
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

M = 163
F = (1 << 163) | (1 << 7) | (1 << 6) | (1 << 3) | 1
B = 0x20A601907B8C953CA1481EB10512F78744A3205FD
GX = 0x3F0EBA16286A2D57EA0991168D4994637E8343E36
GY = 0x0D51FBC6C71A0094FA2CDD545B11C5C0C797324F1
N = 0x40000000000000000000292FE77E70C12A4234C33
G = (GX, GY)
TERMINATOR = b'"""'


def fmul(a, b):
    r = 0
    while b:
        if b & 1:
            r ^= a
        b >>= 1
        a <<= 1
        if a >> M:
            a ^= F
    return r


def fdeg(a):
    return a.bit_length() - 1


def finv(a):
    if a == 0:
        raise ZeroDivisionError
    u, v, g1, g2 = a, F, 1, 0
    while u != 1:
        j = fdeg(u) - fdeg(v)
        if j < 0:
            u, v, g1, g2 = v, u, g2, g1
            j = -j
        u ^= v << j
        g1 ^= g2 << j
    return g1


def on_curve(p):
    x, y = p
    return fmul(y, y) ^ fmul(x, y) == fmul(fmul(x, x), x) ^ fmul(x, x) ^ B


def add(p, q):
    if p is None:
        return q
    if q is None:
        return p
    x1, y1 = p
    x2, y2 = q
    if x1 == x2:
        if y1 ^ y2 == x1 or x1 == 0:  # q = -p (or the point of order two doubled)
            return None
        lam = x1 ^ fmul(y1, finv(x1))
        x3 = fmul(lam, lam) ^ lam ^ 1
        return x3, fmul(x1, x1) ^ fmul(lam ^ 1, x3)
    lam = fmul(y1 ^ y2, finv(x1 ^ x2))
    x3 = fmul(lam, lam) ^ lam ^ x1 ^ x2 ^ 1
    return x3, fmul(lam, x1 ^ x3) ^ x3 ^ y1


def mul(k, p):
    r = None
    while k:
        if k & 1:
            r = add(r, p)
        p = add(p, p)
        k >>= 1
    return r


def words(value):
    """24 bytes: six 32-bit little-endian words, least significant first."""
    return value.to_bytes(24, "little")


def number(data):
    return int.from_bytes(data, "little")


def aes_block(key, block):
    encryptor = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return encryptor.update(block) + encryptor.finalize()


CHAIN_A = bytes.fromhex("6a09e667bb67ae853c6ef372a54ff53a")
CHAIN_B = bytes.fromhex("510e527f9b05688c1f83d9ab5be0cd19")


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def signature_number(message, key_id):
    a, b = CHAIN_A, CHAIN_B
    for i in range(4):
        m = message[16 * i:16 * i + 16]
        a = xor(aes_block(a, m), m)
        b = xor(aes_block(m, b), b)
    e = number(a + b[:8]) & ((1 << 163) - 1)
    for i in range(5):
        e ^= key_id << (32 * i)
    return e % N


def sign(d, message, key_id):
    e = signature_number(message, key_id)
    while True:
        k = secrets.randbelow(N - 1) + 1
        r = mul(k, G)[0] % N
        s = pow(k, -1, N) * (e + d * r) % N
        if r and s:
            return r, s


def verify(q, message, key_id, r, s):
    if not (0 < r < N and 0 < s < N):
        return False
    e = signature_number(message, key_id)
    w = pow(s, -1, N)
    p = add(mul(e * w % N, G), mul(r * w % N, q))
    return p is not None and p[0] % N == r


def sqrt(a):
    for _ in range(M - 1):
        a = fmul(a, a)
    return a


ORDER_TWO = (0, sqrt(B))


def transcript(first, second):
    return hashlib.sha512(words(first[0]) + words(first[1]) + words(second[0]) + words(second[1])).digest()


class RecordChannel:
    def __init__(self, aes_key, iv, mac_key):
        self.cipher = aes_key
        self.iv = iv[:8]
        self.mac_key = mac_key
        self.block = 0
        self.number = 0

    def stream(self):
        out = b""
        for _ in range(15):
            out += aes_block(self.cipher, self.iv + struct.pack("<Q", self.block))
            self.block += 1
        return out

    def mac(self, ciphertext):
        numbered = struct.pack("<II", self.number & 0xFFFFFFFF, self.number >> 32)
        return hmac.new(self.mac_key, numbered + ciphertext, hashlib.sha256).digest()[:16]

    def seal(self, payload):
        assert 1 <= len(payload) <= 239
        area = bytes([len(payload)]) + payload + bytes(239 - len(payload))
        ciphertext = xor(area, self.stream())
        record = ciphertext + self.mac(ciphertext)
        self.number += 1
        return record

    def open(self, record):
        ciphertext, mac = record[:240], record[240:]
        if not hmac.compare_digest(mac, self.mac(ciphertext)):
            raise ValueError("bad record MAC")
        area = xor(ciphertext, self.stream())
        self.number += 1
        length = area[0]
        if not 1 <= length <= 239:
            raise ValueError("bad record length")
        return area[1:1 + length]


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def say(*words_):
    print(*words_, flush=True)


def handshake(connection, mode, server_key, key_id, device_point):
    """Announce and handshake; the two record channels (to the client, from the client)."""
    announce = b""
    while not announce.endswith(TERMINATOR):
        announce += read_exactly(connection, 1)
    say("announce", json.dumps(json.loads(announce[:-3]), sort_keys=True))

    hello = read_exactly(connection, 48)
    client_point = (number(hello[:24]), number(hello[24:]))
    assert on_curve(client_point) and mul(N, client_point) is None, "client point not in the group"
    d = secrets.randbelow(N - 1) + 1
    server_point = mul(d, G)
    if mode == "wrong_order":
        server_point = add(server_point, ORDER_TWO)
    shared = mul(2 * d, client_point)
    master = hashlib.md5(words(shared[0])).digest()
    keys = [aes_block(master, bytes(15) + bytes([i])) for i in range(7)]

    digest = transcript(server_point, client_point)
    r, s = sign(server_key, digest, key_id)
    if mode == "bad_signature":
        s = s ^ 1
    check = hmac.new(keys[0], digest, hashlib.sha256).digest()[:4]
    if mode == "bad_check":
        check = bytes([check[0] ^ 0x80]) + check[1:]
    connection.sendall(words(server_point[0]) + words(server_point[1]) + words(r) + words(s) + check + bytes(28))

    proof = read_exactly(connection, 80)
    client_digest = transcript(client_point, server_point)
    r_c, s_c = number(proof[:24]), number(proof[24:48])
    assert hmac.compare_digest(proof[48:], hmac.new(keys[0], client_digest, hashlib.sha256).digest()), "client MAC"
    assert verify(device_point, client_digest, key_id, r_c, s_c), "client signature"
    say("client verified")

    return RecordChannel(keys[5], keys[4], keys[6]), RecordChannel(keys[2], keys[1], keys[3])


def send_message(connection, to_client, data):
    data += TERMINATOR
    for i in range(0, len(data), 239):
        connection.sendall(to_client.seal(data[i:i + 239]))


def read_message(connection, from_client):
    data = b""
    while not data.endswith(TERMINATOR):
        data += from_client.open(read_exactly(connection, 256))
    return json.loads(data[:-3])


def serve(connection, mode, server_key, key_id, device_point):
    to_client, from_client = handshake(connection, mode, server_key, key_id, device_point)

    def send_message_(data):
        send_message(connection, to_client, data)

    if mode in ("flip_mac", "flip_cipher", "replay"):
        record = bytearray(to_client.seal(b'{"a":1}' + TERMINATOR))
        if mode == "flip_mac":
            record[250] ^= 0x04
        elif mode == "flip_cipher":
            record[3] ^= 0x01
        connection.sendall(bytes(record))
        if mode == "replay":
            connection.sendall(bytes(record))
        say("peer closed" if connection.recv(1) == b"" else "peer kept the channel")
        return
    data, lengths = b"", []
    while not data.endswith(TERMINATOR):
        payload = from_client.open(read_exactly(connection, 256))
        lengths.append(len(payload))
        data += payload
    if mode.startswith("long:"):
        size = int(mode[5:])
        text = ('{"t":"' + "x" * (size - 8) + '"}').encode()
        send_message_(text)
        say("peer closed" if connection.recv(1) == b"" else "peer answered")
        return

    # normal: report the first message and its record lengths, answer and end the connection.
    say("lengths", " ".join(map(str, lengths)))
    say("received", json.dumps(json.loads(data[:-3]), sort_keys=True))
    send_message_(json.dumps({"code": 2, "content": {"port": 65536}}).encode())
    # A second message in the same stream as the first one's end checks the reader's framing.
    send_message_(b'{"code":1,"content":"\\"quoted\\""}')


def relay(first, second):
    """Copies bytes both ways until either side ends; both are closed then."""
    sockets = [first, second]
    try:
        while True:
            ready, _, _ = select.select(sockets, [], [], 30)
            if not ready:
                raise TimeoutError("relay idle")
            for side in ready:
                data = side.recv(65536)
                if not data:
                    return
                (second if side is first else first).sendall(data)
    finally:
        first.close()
        second.close()


def serve_requests(connection, listener, requests, server_key, key_id, device_point):
    """Sends each request and reports the reply; an opened tunnel is accepted on the listener and
    joined to a new local listener ("curl port N") for one client. Ends with a record whose MAC has
    one bit flipped."""
    to_client, from_client = handshake(connection, "normal", server_key, key_id, device_point)
    for request in requests:
        send_message(connection, to_client, json.dumps(request).encode())
        reply = read_message(connection, from_client)
        say("reply", json.dumps(reply, sort_keys=True))
        if request.get("code") != 2 or reply.get("code") != 0:
            continue
        tunnel, _ = listener.accept()
        tunnel.settimeout(30)
        announce = b""
        while not announce.endswith(TERMINATOR):
            announce += read_exactly(tunnel, 1)
        say("tunnel announce", json.dumps(json.loads(announce[:-3]), sort_keys=True))
        outside = socket.socket()
        outside.bind(("127.0.0.1", 0))
        outside.listen(1)
        outside.settimeout(30)
        say("curl port", outside.getsockname()[1])
        client, _ = outside.accept()
        outside.close()
        relay(client, tunnel)
        say("tunnel closed")
    record = bytearray(to_client.seal(b'{"code":1,"content":null}' + TERMINATOR))
    record[250] ^= 0x04
    connection.sendall(bytes(record))
    say("peer closed" if connection.recv(1) == b"" else "peer kept the channel")


def main():
    mode, server_key, key_id, device_x, device_y = sys.argv[1:6]
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)
    say("port", listener.getsockname()[1])
    connection, _ = listener.accept()
    connection.settimeout(30)
    keys = int(server_key, 16), int(key_id, 16), (int(device_x, 16), int(device_y, 16))
    try:
        if mode == "requests":
            serve_requests(connection, listener, [json.loads(r) for r in sys.argv[6:]], *keys)
        else:
            serve(connection, mode, *keys)
    except (EOFError, ConnectionResetError):
        say("peer closed")
    except AssertionError as failure:
        say("refused", failure)
    connection.close()


if __name__ == "__main__":
    main()
