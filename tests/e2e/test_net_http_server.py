"""The built-in web server of the real program, judged by curl and plain sockets on loopback."""

import gzip
import hashlib
import os
import shutil
import socket
import subprocess
import unittest

from http_site import HttpSite

LOGIN = ["-u", "username:kelvinor"]


def curl(*words, timeout=15):
    """(status code, headers and body as bytes) of one curl run."""
    done = subprocess.run(["curl", "-s", "-i", "-m", str(timeout), *words], capture_output=True, timeout=timeout + 5)
    head, _, body = done.stdout.partition(b"\r\n\r\n")
    status = int(head.split(b" ")[1]) if head.startswith(b"HTTP/") else 0
    return status, head.decode("latin-1"), body


@unittest.skipUnless(shutil.which("curl") and shutil.which("openssl"), "curl and openssl are needed")
class HttpServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = HttpSite()
        # A throwaway certificate for the HTTPS listener, in a PKCS#12 bundle under a password.
        key, cert, bundle = (cls.site.path(n) for n in ("key.pem", "cert.pem", "server.p12"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"],
                       check=True, capture_output=True)
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", bundle,
                        "-passout", "pass:bundle-pw"], check=True, capture_output=True)
        cls.cert = cert
        ini = cls.site.path("orvanto.ini")
        with open(ini, encoding="latin-1") as f:
            text = f.read()
        with open(ini, "w", encoding="latin-1", newline="") as f:
            f.write("HTTPS_active=1\r\nHTTPS_certificate=server.p12\r\nHTTPS_certificate_password=bundle-pw\r\n" + text)
        os.makedirs(cls.site.path("www"))
        with open(cls.site.path("www/menu.txt"), "w") as f:
            f.write("soup of the day " * 160)
        cls.site.start(ready="Orvanto integrated HTTPS server started")
        cls.base = f"http://127.0.0.1:{cls.site.port}"

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()

    def test_every_request_but_options_needs_the_whole_login(self):
        status, head, _ = curl(f"{self.base}/menu.txt")
        self.assertEqual(status, 401)
        self.assertIn('WWW-Authenticate: Basic realm="Orvanto"', head)
        # A password that only begins with the right one is as wrong as any other.
        for login in ("username:kelvinorX", "username:kelvino", "username:KELVINOR"):
            self.assertEqual(curl("-u", login, f"{self.base}/menu.txt")[0], 401, login)
        status, head, _ = curl("-X", "OPTIONS", "-H", "Origin: http://pad", f"{self.base}/menu.txt")
        self.assertEqual(status, 200)
        self.assertIn("Access-Control-Allow-Origin: http://pad", head)
        self.assertEqual(curl(*LOGIN, f"{self.base}/menu.txt")[0], 200)

    def test_root_redirects_to_the_panel_and_a_missing_file_is_404(self):
        status, head, _ = curl(*LOGIN, f"{self.base}/")
        self.assertEqual(status, 302)
        self.assertIn("Location: /_internal/nrp.html", head)
        status, head, body = curl(*LOGIN, f"{self.base}/nothing.html")
        self.assertEqual(status, 404)
        self.assertEqual(body, b"<html><head><title>Not Found</title></head><body>Error 404: Not Found</body></html>")

    def test_text_is_gzipped_for_a_client_that_asks(self):
        done = subprocess.run(["curl", "-s", "-D", "-", "-o", "-", "-H", "Accept-Encoding: gzip", *LOGIN,
                               f"{self.base}/menu.txt"], capture_output=True, timeout=20)
        head, _, body = done.stdout.partition(b"\r\n\r\n")
        self.assertIn(b"Content-Encoding: gzip", head)
        self.assertEqual(gzip.decompress(body), b"soup of the day " * 160)
        self.assertLess(len(body), 200)

    def test_411_414_and_a_huge_announced_length(self):
        self.assertEqual(curl(*LOGIN, "-X", "POST", f"{self.base}/menu.txt")[0], 411)
        self.assertEqual(curl(*LOGIN, f"{self.base}/{'a' * 9000}")[0], 414)
        before = self.site.resident_kib()
        status, _, _ = curl(*LOGIN, "-X", "POST", "-H", "Content-Length: 2000000000", "--data-binary", "abc",
                            f"{self.base}/menu.txt")
        self.assertEqual(status, 400)
        self.assertIsNone(self.site.program.poll())
        self.assertLess(self.site.resident_kib() - before, 16 * 1024)
        self.assertEqual(curl(*LOGIN, f"{self.base}/menu.txt")[0], 200)

    def test_targets_outside_the_document_root_touch_nothing(self):
        ini = self.site.path("orvanto.ini")

        def fingerprint():
            with open(ini, "rb") as f:
                return hashlib.sha256(f.read()).hexdigest(), os.stat(ini).st_mtime_ns

        before = fingerprint()
        for target in ("/../orvanto.ini", "/..\\orvanto.ini", "/www/../../orvanto.ini", "/@orvanto.ini"):
            for method, expected in (("GET", 404), ("PUT", 400), ("DELETE", 400)):
                status, _, body = curl(*LOGIN, "--path-as-is", "-X", method, "--data-binary", "HTTP_password=x",
                                       self.base + target)
                self.assertEqual(status, expected, (method, target))
                self.assertNotIn(b"HTTP_password", body)
        self.assertEqual(fingerprint(), before)
        self.assertIsNone(self.site.program.poll())
        # Inside the root PUT and DELETE do their work.
        self.assertEqual(curl(*LOGIN, "-X", "PUT", "--data-binary", "new", f"{self.base}/note.txt")[0], 200)
        with open(self.site.path("www/note.txt")) as f:
            self.assertEqual(f.read(), "new")
        self.assertEqual(curl(*LOGIN, "-X", "DELETE", f"{self.base}/note.txt")[0], 200)
        self.assertFalse(os.path.exists(self.site.path("www/note.txt")))

    def test_https_with_the_configured_certificate(self):
        status, _, body = curl("--cacert", self.cert, *LOGIN, f"https://localhost:{self.site.https_port}/menu.txt")
        self.assertEqual(status, 200)
        self.assertEqual(body, b"soup of the day " * 160)

    def test_pipelined_keep_alive_requests_and_close_after_the_reply(self):
        login = "Authorization: Basic dXNlcm5hbWU6a2Vsdmlub3I=\r\n"
        two = (f"GET /menu.txt HTTP/1.1\r\nConnection: Keep-Alive\r\n{login}\r\n"
               f"GET /nothing HTTP/1.1\r\n{login}\n").encode()
        with socket.create_connection(("127.0.0.1", self.site.port), timeout=10) as s:
            s.sendall(two)
            received = b""
            while chunk := s.recv(65536):
                received += chunk
        # Both answered in order; the second, without keep-alive, ends the connection.
        self.assertTrue(received.startswith(b"HTTP/1.1 200 OK\r\n"))
        self.assertIn(b"HTTP/1.1 404 Not Found\r\n", received)
        self.assertLess(received.index(b"soup"), received.index(b"404 Not Found"))


if __name__ == "__main__":
    unittest.main()
