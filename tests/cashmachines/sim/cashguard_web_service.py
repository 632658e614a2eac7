"""A CashGuard web service on loopback for the driver's tests, over HTTPS with a certificate of a
CA made for the run. It keeps a ledger of the money taken in and given out in ledger.json, records
every query it got in queries.log, and behaves as scenario.json says (read at each request):

  insert      cents the guest puts in for a sale
  stock       change it can pay out
  complete_on_regret   the sale completes just as the cancel arrives (the cancel is refused)
  cut_after_insert     after one answer with the money taken, every status question fails with 503
  errors      the machine's error list before the operation
  running_once         the first status answer of a sale says it still runs, with the money in
  final                fields that replace those of the status answer once the sale is done

Usage: cashguard_web_service.py FOLDER; prints the port once it listens."""

import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import urllib.parse

FOLDER = sys.argv[1]


def path(name):
    return os.path.join(FOLDER, name)


def openssl(*args):
    subprocess.run(["openssl", *args], cwd=FOLDER, check=True, capture_output=True, timeout=60)


def make_certificates():
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Test cash CA")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
            "/CN=localhost")
    with open(path("server.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
            "server.pem", "-days", "2", "-extfile", "server.ext")


lock = threading.Lock()
machine = {"taken_in": 0, "given_out": 0, "inserted": 0, "dispensed": 0, "status": 0, "amount": 0}


def scenario():
    try:
        with open(path("scenario.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def save_ledger():
    with open(path("ledger.json.new"), "w") as f:
        json.dump({"in": machine["taken_in"], "out": machine["given_out"]}, f)
    os.replace(path("ledger.json.new"), path("ledger.json"))


def complete():
    s = scenario()
    change = min(machine["inserted"] - machine["amount"], s.get("stock", 1000000))
    machine["dispensed"] = change
    machine["given_out"] += change
    machine["status"] = 3


class Service(http.server.BaseHTTPRequestHandler):
    def answer(self, body, code=200):
        data = body.encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        with open(path("queries.log"), "a") as f:
            f.write(self.path + "\n")
        s = scenario()
        with lock:
            name = url.path.rsplit("/", 1)[-1]
            if name == "Login":
                self.answer("cookie")
            elif name in ("loginCG", "logoutCG", "isAvailableCG"):
                self.answer("true")
            elif name == "getErrorCG":
                self.answer(json.dumps(s.get("errors", [])))
            elif name == "getLevelsCG":
                self.answer(json.dumps([{"Denomination": 500, "NumberOf": 2, "WarningType": 2}]))
            elif name == "balanceDueCG":
                amount = int(query["amount"][0])
                machine.update(inserted=0, dispensed=0, status=1, amount=amount, asked=False)
                if amount < 0:
                    machine["dispensed"] = -amount
                    machine["given_out"] += -amount
                    machine["status"] = 3
                else:
                    machine["inserted"] = s.get("insert", 0)
                    machine["taken_in"] += machine["inserted"]
                    machine["status"] = 2
                    if machine["inserted"] >= amount and not s.get("complete_on_regret") and not s.get("running_once"):
                        complete()
                save_ledger()
                self.answer("true")
            elif name == "askStatusCG":
                if s.get("cut_after_insert") and machine["status"] == 2 and machine.get("asked"):
                    self.answer("down", 503)
                    return
                if s.get("running_once") and machine["status"] == 2 and machine.get("asked"):
                    complete()
                    save_ledger()
                machine["asked"] = True
                fields = {"webStatus": 0, "externalStatus": machine["status"], "insertedAmount": machine["inserted"],
                          "changeDispensed": machine["dispensed"]}
                if machine["status"] == 3 and machine["amount"] > 0:
                    for key, value in s.get("final", {}).items():
                        if value is None:
                            fields.pop(key, None)
                        else:
                            fields[key] = value
                self.answer(json.dumps(fields))
            elif name == "regretCG":
                if s.get("complete_on_regret"):
                    complete()
                    save_ledger()
                    self.answer("false")
                    return
                machine["given_out"] += machine["inserted"]
                machine.update(inserted=0, status=0)
                save_ledger()
                self.answer("true")
            else:
                self.answer("", 404)

    do_GET = do_POST

    def log_message(self, *args):
        pass


make_certificates()
save_ledger()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(path("server.pem"), path("server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
