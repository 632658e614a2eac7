"""With every log category at its most detailed level, the real program on the sample restaurant
keeps its secrets out of the log: the web server's password (right and wrong, clear and as sent),
an employee's password used to log in over XML-RPC, a query parameter's value and a header of the
client's own, the ZIP password of the audit-file download,
the HTTPS bundle's password and the document-signing key."""

import base64
import glob
import hashlib
import os
import re
import secrets
import shutil
import subprocess
import tempfile
import unittest
import urllib.error
import urllib.request

from http_site import HttpSite
from program_site import BUILD

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SAFT_TOOL = os.path.join(BUILD, "tools", "saft_month")
CATEGORIES = ["", "FILE", "FLOW", "DATA", "RADIO", "NET", "DELIV", "ORVNET", "OSERVER", "DEBUG", "GUI", "VNC",
              "HTTP", "DEVICE", "CONTROL", "CTRLEMPLOYEE", "TUNNELCLIENT", "DATAINTEGRATION"]
SALT = "RtyubWqpeLozaGmeTicaDurpoQwelA"
HTTP_USER = "till"
HTTP_PASSWORD = "Hq7Vw2Lr9Xz4"
WRONG_PASSWORD = "Wk3Jd8Np5Tb6"
EMPLOYEE_PASSWORD = "5812093"
ZIP_PASSWORD = "Zp4Mc7Rq2Yf8"
BUNDLE_PASSWORD = "Bx6Gt1Ks8Dn3"
QUERY_TOKEN = "Qt5Hn2Wc8Ls1"
HEADER_TOKEN = "Hd3Kp9Vs6Mg4"


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def report_list(user, token, digest):
    values = "".join(f"<param><value>{v}</value></param>" for v in (user, token, digest))
    return (f"<?xml version=\"1.0\"?><methodCall><methodName>ReportServer.GetReportList</methodName>"
            f"<params>{values}</params></methodCall>").encode()


def stored_password(password, filler=1):
    """The employee table's form of a password of up to seven digits (the program's own scramble)."""
    order, digit = (2, 0, 3, 1), "0739185264"

    def transform(block):
        return "".join(digit[int(block[order[i]])] for i in range(4))

    high = transform(f"{filler}{password // 10000:03d}") if password > 9999 else "0000"
    return int(high + transform(f"{password % 10000:04d}"))


def basic(user, password):
    return "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()


@unittest.skipUnless(shutil.which("openssl") and os.path.exists(SAFT_TOOL), "openssl and the saft_month tool")
class SecretsStayOutOfTheLog(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="orvanto_secrets_")
        self.addCleanup(shutil.rmtree, self.work, True)
        # The sample restaurant, with Carmen given a password.
        source = os.path.join(self.work, "source")
        shutil.copytree(os.path.join(ROOT, "demo"), source)
        employees = os.path.join(source, "employees.table")
        with open(employees) as f:
            text = f.read()
        text, changed = re.subn(r"^(3 \| Carmen Vidal Roig  \| Carmen  \| 1 \| )0 ", rf"\g<1>{stored_password(int(EMPLOYEE_PASSWORD))} ",
                                text, flags=re.M)
        self.assertEqual(changed, 1)
        with open(employees, "w") as f:
            f.write(text)

        self.site = HttpSite(source=source)
        self.addCleanup(self.site.stop)
        folder = self.site.folder
        key, cert, bundle = (self.site.path(n) for n in ("key.pem", "cert.pem", "server.p12"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=localhost"], check=True, capture_output=True)
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", bundle, "-passout",
                        f"pass:{BUNDLE_PASSWORD}"], check=True, capture_output=True)
        ini = self.site.path("orvanto.ini")
        with open(ini, encoding="latin-1") as f:
            text = f.read()
        text = text.replace("HTTP_username=username", f"HTTP_username={HTTP_USER}")
        text = text.replace("HTTP_password=kelvinor", f"HTTP_password={HTTP_PASSWORD}")
        top = (f"HTTPS_active=1\r\nHTTPS_certificate=server.p12\r\nHTTPS_certificate_password={BUNDLE_PASSWORD}\r\n"
               f"DocSignKeyFile={folder}/docsign.key\r\nDocSignPublicKeyFile={folder}/docsign.pub\r\n")
        with open(ini, "w", encoding="latin-1", newline="") as f:
            f.write(top + text)
        with open(self.site.path("log.ini"), "w") as f:
            f.write("".join(f"Class{name}=5\n" for name in CATEGORIES) + "[1]\nFileName=orvanto.log\n")
        done = subprocess.run([SAFT_TOOL, folder, "param", "ZIPPWD", ZIP_PASSWORD], capture_output=True, text=True,
                              timeout=120, env=dict(os.environ, ORVANTO_CONFIG_DIR=self.site.path("config")))
        self.assertEqual(done.returncode, 0, done.stderr)

    def request(self, path, authorization, body=None, headers=None):
        request = urllib.request.Request(f"http://127.0.0.1:{self.site.port}{path}", data=body,
                                         headers={"Authorization": authorization, "Content-Type": "text/xml",
                                                  **(headers or {})})
        try:
            with urllib.request.urlopen(request, timeout=60) as reply:
                return reply.status, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def logs(self):
        """Every log file the program wrote, by name."""
        texts = {}
        for path in glob.glob(os.path.join(self.site.folder, "**", "*.log"), recursive=True):
            if os.path.basename(path) == "transact.log":
                continue  # the crash journal of the tables, not a log
            with open(path, "rb") as f:
                texts[os.path.relpath(path, self.site.folder)] = f.read()
        return texts

    def test_no_secret_reaches_any_log(self):
        self.site.start(ready="Orvanto integrated HTTPS server started", timeout=60)
        self.site.wait_for_log("Startup complete", timeout=60)
        right, wrong = basic(HTTP_USER, HTTP_PASSWORD), basic(HTTP_USER, WRONG_PASSWORD)
        self.assertEqual(self.request("/nothing.html", wrong)[0], 401)
        self.assertEqual(self.request("/nothing.html", right)[0], 404)
        self.assertEqual(self.request(f"/nothing.html?api_key={QUERY_TOKEN}&x=1", right,
                                      headers={"X-Api-Token": HEADER_TOKEN})[0], 404)

        # Carmen logs in with her password, once rightly and once wrongly.
        token = secrets.token_hex(8)
        status, body = self.request("/RPC", right, report_list("Carmen", token, md5(f"Carmen{EMPLOYEE_PASSWORD}{token}{SALT}")))
        self.assertEqual(status, 200)
        self.assertIn(b"<params>", body, "the right password logs in")
        token = secrets.token_hex(8)
        status, body = self.request("/RPC", right, report_list("Carmen", token, md5(f"Carmen1{token}{SALT}")))
        self.assertNotIn(b"<params>", body)

        # The audit file is made and packed under the ZIP password.
        status, body = self.request("/saf-t/generate.zip?start_date=2026-01-01&end_date=2026-01-31&exempt_tax=0"
                                    "&reduced_tax=6&medium_tax=13&normal_tax=23&other_tax=&tax_region=PT", right)
        self.assertIn(status, (200, 400, 500))
        self.site.program.kill()
        self.site.program.wait(timeout=10)

        with open(self.site.path("docsign.key")) as f:
            key_lines = [line.strip() for line in f if line.strip() and not line.startswith("-----")]
        self.assertTrue(key_lines, "the program made its signing key")
        logs = self.logs()
        self.assertTrue(any(b"Startup complete" in text for text in logs.values()), logs.keys())
        detailed = b"".join(logs.values())
        self.assertIn(b"HTTP", detailed)
        secrets_by_name = {
            "web password": HTTP_PASSWORD, "wrong web password": WRONG_PASSWORD,
            "web credentials as sent": right[6:], "wrong credentials as sent": wrong[6:],
            "employee password": EMPLOYEE_PASSWORD, "ZIP password": ZIP_PASSWORD,
            "HTTPS bundle password": BUNDLE_PASSWORD, "signing key": key_lines[1],
            "query parameter": QUERY_TOKEN, "client's own header": HEADER_TOKEN,
        }
        for what, secret in secrets_by_name.items():
            for name, text in logs.items():
                self.assertNotIn(secret.encode(), text, f"{what} in {name}")


if __name__ == "__main__":
    unittest.main()
