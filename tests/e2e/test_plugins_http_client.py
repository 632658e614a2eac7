"""The shipped web-request plug-in (build/plugins/http_client) against a Python HTTPS server on
loopback whose certificate comes from a CA made for the test: trusted only once the CA lies in the
site's files/ssl/client/ca/, refused for a certificate naming another host; a body of every byte value
goes out and comes back exactly; a cookie set by one run goes with the next; and the node tree
reports the status, the content and a failure."""

import http.server
import os
import shutil
import ssl
import subprocess
import tempfile
import threading
import unittest

from program_site import BUILD

PLUGIN = os.path.join(os.path.abspath(BUILD), "plugins", "http_client")


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True, timeout=60)


def make_certificates(folder):
    """ca.pem, and good.pem/good.key for "localhost" and other.pem/other.key for another host."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Test site CA", cwd=folder)
    for name, host in (("good", "localhost"), ("other", "other.example")):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.csr",
                "-subj", f"/CN={host}", cwd=folder)
        with open(os.path.join(folder, f"{name}.ext"), "w") as f:
            f.write(f"subjectAltName=DNS:{host}\n")
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", f"{name}.pem", "-days", "2", "-extfile", f"{name}.ext", cwd=folder)


class Echo(http.server.BaseHTTPRequestHandler):
    """Answers with the request's body (or "cookie=<its Cookie header>" for a GET) and sets a cookie."""

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if self.command == "GET":
            body = ("cookie=" + str(self.headers.get("Cookie"))).encode()
        self.send_response(200)
        self.send_header("Set-Cookie", "session=s3cr3t-cookie")
        self.send_header("Content-Type", self.headers.get("Content-Type") or "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = do_POST

    def log_message(self, *args):
        pass


class HttpsServer:
    def __init__(self, folder, name):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Echo)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, f"{name}.pem"), os.path.join(folder, f"{name}.key"))
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class ShippedPlugin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="orvanto_http_client_")
        cls.certificates = os.path.join(cls.folder, "certificates")
        os.mkdir(cls.certificates)
        make_certificates(cls.certificates)
        cls.site = os.path.join(cls.folder, "site")
        os.makedirs(os.path.join(cls.site, "plugins"))
        os.symlink(PLUGIN, os.path.join(cls.site, "plugins", "qps"))
        cls.good = HttpsServer(cls.certificates, "good")
        cls.other = HttpsServer(cls.certificates, "other")

    @classmethod
    def tearDownClass(cls):
        cls.good.stop()
        cls.other.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_plugin(self, *args):
        return subprocess.run([os.path.join("plugins", "qps"), *args], cwd=self.site, capture_output=True,
                              timeout=60)

    def trust(self, trusted):
        ca_folder = os.path.join(self.site, "files", "ssl", "client", "ca")
        os.makedirs(ca_folder, exist_ok=True)
        path = os.path.join(ca_folder, "site-ca.pem")
        if trusted:
            shutil.copy(os.path.join(self.certificates, "ca.pem"), path)
        elif os.path.exists(path):
            os.remove(path)

    def test_a_site_trusts_its_own_ca_and_names_are_checked(self):
        url = f"https://localhost:{self.good.port}/pay"
        self.trust(False)
        refused = self.run_plugin(url, "-p", "x", "--sml", "-s", "--timeout", "20000")
        self.assertEqual(refused.returncode, 1)
        self.assertIn(b"<error>", refused.stdout)
        self.assertEqual(refused.stderr, b"")  # -s
        self.trust(True)
        try:
            every_byte = bytes(range(256)) * 4
            with open(os.path.join(self.site, "body.bin"), "wb") as f:
                f.write(every_byte)
            done = self.run_plugin(url, "-f", "body.bin", "--content-type", "application/octet-stream",
                                   "--timeout", "20000")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stdout, every_byte)
            # The binary tree form carries it too.
            tree = self.run_plugin(url, "-f", "body.bin", "--sml")
            self.assertEqual(tree.returncode, 0, tree.stderr)
            self.assertEqual(tree.stdout[:1], b"\0")
            self.assertIn(every_byte, tree.stdout)
            # Arguments reach the service as they are, one each.
            text = self.run_plugin(url, "-p", 'a=1&b="2" $(id) \\" -f x', "--sml", "--no-oserver",
                                   "--ignore-mime-settings", "-v")
            self.assertIn(b"<HTTP-code>200</HTTP-code>", text.stdout)
            self.assertIn(b"<content>a=1&amp;b=&quot;2&quot; $(id) \\&quot; -f x</content>", text.stdout)
            self.assertNotIn(b"s3cr3t-cookie", text.stdout)
            # The cookie of the earlier runs goes with the next one.
            cookie = self.run_plugin(url)
            self.assertIn(b"session=s3cr3t-cookie", cookie.stdout)
            # A certificate of the trusted CA that names another host is refused.
            wrong = self.run_plugin(f"https://localhost:{self.other.port}/pay", "-p", "x", "--sml", "-s")
            self.assertEqual(wrong.returncode, 1)
            self.assertIn(b"<error>", wrong.stdout)
        finally:
            self.trust(False)

    def test_wrong_arguments_are_refused(self):
        for args in ((), ("--bogus", "https://localhost/"), ("ftp://localhost/",), ("--timeout", "soon", "https://x/")):
            self.assertEqual(self.run_plugin(*args).returncode, 2, args)


if __name__ == "__main__":
    unittest.main()
