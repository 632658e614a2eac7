"""The program's HTTP client against local Python servers: a chunked reply cut at any byte, a 100
before the 200 and a 204 are each delivered once; requests share a kept-alive connection; cookies
go back to their server and an image is served from the cache; an unknown authority or a wrong name
fails with 910 and a closed port with 905; a name given as an alias chain by dnsmasq resolves."""
import json
import os
import shutil
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time

from ports import free_port
from test_net_dns_resolver import a_query, free_udp_port

CHUNKED = (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
           b"7\r\nchunked\r\n1;note=x\r\n \r\nC\r\nreply, whole\r\n0\r\n\r\n")
CHUNKED_CONTENT = b"chunked reply, whole"
PNG = b"\x89PNG\r\n\x1a\n fake picture"


def free_tcp_port():
    return free_port()


def openssl(*words, folder):
    subprocess.run(["openssl", *words], cwd=folder, check=True, capture_output=True)


def make_certificates(folder):
    """A test authority with a server certificate for good.test, and a stranger's own certificate."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Orvanto test authority", "-addext", "basicConstraints=critical,CA:TRUE", folder=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "good.key", "-out", "good.csr", "-subj", "/CN=good.test",
            folder=folder)
    with open(os.path.join(folder, "good.ext"), "w") as ext:
        ext.write("subjectAltName=DNS:good.test\n")
    openssl("x509", "-req", "-in", "good.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
            "good.pem", "-days", "2", "-extfile", "good.ext", folder=folder)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "stranger.key", "-out", "stranger.pem",
            "-days", "2", "-subj", "/CN=good.test", "-addext", "subjectAltName=DNS:good.test", folder=folder)


class Replies(socketserver.ThreadingTCPServer):
    """Reads requests on kept-alive connections and answers by path."""
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, tls=None):
        super().__init__(("127.0.0.1", 0), Handler)
        self.tls = tls
        self.accepted = 0
        self.image_hits = 0
        self.cookies = []
        self.lock = threading.Lock()

    def port(self):
        return self.server_address[1]


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        connection = self.request
        if self.server.tls:
            try:
                connection = self.server.tls.wrap_socket(connection, server_side=True)
            except (ssl.SSLError, OSError):
                return
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with self.server.lock:
            self.server.accepted += 1
        pending = b""
        while True:
            while b"\r\n\r\n" not in pending:
                try:
                    data = connection.recv(65536)
                except (ssl.SSLError, OSError):
                    return
                if not data:
                    return
                pending += data
            head, pending = pending.split(b"\r\n\r\n", 1)
            lines = head.decode("latin-1").split("\r\n")
            headers = {}
            for line in lines[1:]:
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            length = int(headers.get("content-length", "0"))
            while len(pending) < length:
                pending += connection.recv(65536)
            pending = pending[length:]
            target = lines[0].split(" ")[1]
            self.answer(connection, target, headers)

    def answer(self, connection, target, headers):
        path, _, query = target.partition("?")
        if path == "/chunked":
            cut = int(query)
            connection.sendall(CHUNKED[:cut])
            # Lets the first part reach the client on its own.
            time.sleep(0.02)
            connection.sendall(CHUNKED[cut:])
        elif path == "/bytewise":
            for i in range(len(CHUNKED)):
                connection.sendall(CHUNKED[i:i + 1])
                time.sleep(0.002)  # a pause after each byte, so that the client reads them one by one
        elif path == "/continue":
            connection.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            # Lets the interim answer reach the client before the final one.
            time.sleep(0.02)
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nafter")
        elif path == "/nocontent":
            connection.sendall(b"HTTP/1.1 204 No Content\r\nX-Note: none\r\n\r\n")
        elif path == "/port":
            body = str(connection.getpeername()[1]).encode()
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body))
        elif path == "/login":
            connection.sendall(b"HTTP/1.1 200 OK\r\nSet-Cookie: till=42; Path=/\r\n"
                               b"Set-Cookie: secret=s3cr3t-cookie; Max-Age=600; Path=/\r\nContent-Length: 0\r\n\r\n")
        elif path.startswith("/shop/"):
            with self.server.lock:
                self.server.cookies.append(headers.get("cookie", ""))
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
        elif path == "/picture.png":
            with self.server.lock:
                self.server.image_hits += 1
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: %d\r\n\r\n%s" %
                               (len(PNG), PNG))
        else:
            connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")


def serve(tls=None):
    server = Replies(tls)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def tls_context(folder, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
    return context


def fetch(folder, *words, dns_port=None):
    tool = os.path.join(os.environ["ORVANTO_BUILD"], "tools", "http_fetch")
    options = ["--dir", os.path.join(folder, "site"), "--hosts", os.path.join(folder, "hosts"),
               "--resolv-conf", os.path.join(folder, "resolv.conf")]
    if dns_port:
        options += ["--dns-port", str(dns_port)]
    result = subprocess.run([tool, *options, *words], capture_output=True, timeout=120)
    assert result.returncode == 0, result
    assert result.stderr == b"", result.stderr
    lines = result.stdout.decode().splitlines()
    replies = [json.loads(line) for line in lines[:-2]]
    assert lines[-2].startswith("calls") and lines[-1].startswith("pool "), lines
    calls = [int(n) for n in lines[-2].split()[1:]]
    for reply in replies:
        reply["content"] = bytes.fromhex(reply["content"])
        reply["header"] = dict(reply["headers"])
    return replies, calls, int(lines[-1].split()[1])


def start_dnsmasq(port):
    server = subprocess.Popen(
        ["dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts", "--conf-file=/dev/null",
         "--listen-address=127.0.0.1", "--bind-interfaces", f"--port={port}", "--user=root", "--group=root",
         "--pid-file=", "--log-queries", "--log-facility=-", "--local-ttl=60", "--host-record=final.test,127.0.0.1",
         "--cname=alias.test,middle.test", "--cname=middle.test,final.test"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    # Ready once it answers a question of its own.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.settimeout(0.2)
        deadline = time.time() + 10
        while True:
            assert server.poll() is None, server.stdout.read()
            assert time.time() < deadline, "the name server never answered"
            probe.sendto(a_query("final.test"), ("127.0.0.1", port))
            try:
                probe.recvfrom(512)
                return server
            except socket.timeout:
                pass


def check_plain(folder, plain):
    base = f"http://127.0.0.1:{plain.port()}"
    cuts = list(range(1, len(CHUNKED)))
    words = []
    for cut in cuts:
        words += ["get", f"{base}/chunked?{cut}"]
    words += ["get", f"{base}/bytewise", "--partial", "get", f"{base}/bytewise", "post", f"{base}/continue", "a=1",
              "get", f"{base}/nocontent", "get", f"{base}/port", "get", f"{base}/port"]
    replies, calls, pool = fetch(folder, *words)
    partial_calls = calls.pop(len(cuts) + 1)
    assert calls == [1] * (len(cuts) + 5), calls
    for cut, reply in zip(cuts, replies):
        assert (reply["code"], reply["content"]) == (200, CHUNKED_CONTENT), (cut, reply)
    bytewise, partial, after, nocontent, port1, port2 = replies[len(cuts):]
    assert bytewise["content"] == CHUNKED_CONTENT, bytewise
    # With partial updates every piece is handed over, then one empty end.
    assert partial["content"] == CHUNKED_CONTENT and partial["pieces"] >= 3, partial
    assert partial_calls == partial["pieces"] + 1, (partial_calls, partial)
    assert (after["code"], after["content"]) == (200, b"after"), after
    assert (nocontent["code"], nocontent["content"], nocontent["header"]["X-Note"]) == (204, b"", "none"), nocontent
    # The requests went one after another over one kept-alive connection.
    assert port1["content"] == port2["content"], (port1, port2)
    assert plain.accepted == 1 and pool == 1, (plain.accepted, pool)


def check_cookies_and_cache(folder, plain):
    base = f"http://127.0.0.1:{plain.port()}"
    replies, calls, _ = fetch(folder, "get", f"{base}/login", "get", f"http://till:pa55word@127.0.0.1:{plain.port()}/shop/a", "get", f"{base}/picture.png",
                              "get", f"{base}/picture.png", "--cache-id", "other", "get", f"{base}/picture.png")
    assert calls == [1] * 5, calls
    # Everything the client logs, and nothing of the password or the cookies' values among it.
    logs = [name for name in os.listdir(os.path.join(folder, "site")) if name.endswith(".log")]
    assert logs, os.listdir(os.path.join(folder, "site"))
    text = b"".join(open(os.path.join(folder, "site", name), "rb").read() for name in logs)
    assert b"GET: http://till:*@127.0.0.1" in text and b"receives response" in text, text[-2000:]
    assert b"pa55word" not in text and b"s3cr3t" not in text and b"till=42" not in text, text
    assert plain.cookies[-1] == "till=42; $Path=/; secret=s3cr3t-cookie; $Path=/", plain.cookies
    first, cached, other = replies[2:]
    assert first["content"] == PNG and cached["content"] == PNG and other["content"] == PNG
    assert cached["header"]["content-cache-file"] == "temp/cache/127.0.0.1_picture.png", cached
    assert plain.image_hits == 2, plain.image_hits
    # The tool keeps its cookies in memory only; a second run starts without any.
    fetch(folder, "get", f"{base}/shop/b")
    assert plain.cookies[-1] == "", plain.cookies


def check_tls(folder, good, stranger):
    good_url = f"https://good.test:{good.port()}/port"
    replies, calls, pool = fetch(folder, "get", good_url, "get", good_url, "get",
                                 f"https://127.0.0.1:{good.port()}/port", "get", f"https://good.test:{stranger.port()}/port",
                                 "--no-verify", "get", f"https://good.test:{stranger.port()}/port")
    assert calls == [1] * 5, calls
    first, second, wrong_name, unknown, unverified = replies
    assert first["code"] == 200 and first["content"] == second["content"], (first, second)
    assert wrong_name["code"] == 910 and wrong_name["error"] == "SSL Server certificate not verified", wrong_name
    assert unknown["code"] == 910, unknown
    assert unverified["code"] == 200, unverified


def main():
    if shutil.which("dnsmasq") is None:
        print("dnsmasq is not installed (scripts/packages.txt)")
        return 1
    folder = tempfile.mkdtemp(prefix="orvanto-http-client-")
    servers = []
    name_server = None
    try:
        os.makedirs(os.path.join(folder, "site", "temp", "cache"))
        with open(os.path.join(folder, "site", "log.ini"), "w") as log_settings:
            log_settings.write("ClassHTTP=5\r\nClassNET=5\r\n[1]\r\nFileName=client.log\r\n")
        authorities = os.path.join(folder, "site", "files", "ssl", "client", "ca")
        os.makedirs(authorities)
        make_certificates(folder)
        shutil.copy(os.path.join(folder, "ca.pem"), authorities)
        with open(os.path.join(folder, "hosts"), "w") as hosts:
            hosts.write("127.0.0.1\tgood.test\n")
        with open(os.path.join(folder, "resolv.conf"), "w") as conf:
            conf.write("nameserver 127.0.0.1\n")

        plain = serve()
        good = serve(tls_context(folder, "good"))
        stranger = serve(tls_context(folder, "stranger"))
        servers = [plain, good, stranger]

        check_plain(folder, plain)
        check_cookies_and_cache(folder, plain)
        check_tls(folder, good, stranger)

        closed = free_tcp_port()
        replies, calls, _ = fetch(folder, "get", f"http://127.0.0.1:{closed}/")
        assert calls == [1] and replies[0]["code"] == 905, replies

        dns_port = free_udp_port()
        name_server = start_dnsmasq(dns_port)
        replies, calls, _ = fetch(folder, "get", f"http://alias.test:{plain.port()}/port", "get",
                                  f"http://nothing.test:{plain.port()}/port", dns_port=dns_port)
        assert calls == [1, 1], calls
        assert replies[0]["code"] == 200 and replies[0]["content"].isdigit(), replies[0]
        assert replies[1]["code"] == 901, replies[1]
    finally:
        for server in servers:
            server.shutdown()
            server.server_close()
        if name_server:
            name_server.terminate()
            name_server.communicate(timeout=10)
        shutil.rmtree(folder)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
