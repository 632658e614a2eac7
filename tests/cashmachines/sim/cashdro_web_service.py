"""A CashDro 3/5 web service on loopback for the driver's tests, over HTTPS with a certificate of a
CA made for the run. It keeps a ledger of the money taken in and given out in ledger.json, records
every query in queries.log, and behaves as scenario.json says (read at each request):

  insert             cents the guest puts in for a sale
  stock              change it can pay out
  wait_for_cancel    the sale runs ("E") until it is cancelled
  complete_on_cancel the sale finishes just as the cancel arrives (the service refuses the cancel)
  late_after_insert  after one answer with the money taken, status answers come after 4 s
  import_fails       the imported mark is refused
  running_once       the first status answer of a sale says it still runs, with the money in
  final              fields that replace those of the answer once the operation is finished

Usage: cashdro_web_service.py FOLDER; prints the port once it listens."""

import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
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
ledger = {"in": 0, "out": 0}
op = {"id": 0, "type": 0, "amount": 0, "in": 0, "out": 0, "state": "I", "asked": False}


def scenario():
    try:
        with open(path("scenario.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def save_ledger():
    with open(path("ledger.json.new"), "w") as f:
        json.dump(ledger, f)
    os.replace(path("ledger.json.new"), path("ledger.json"))


def complete():
    change = min(op["in"] - op["amount"], scenario().get("stock", 1000000))
    op["out"] = change
    ledger["out"] += change
    op["state"] = "F"
    save_ledger()


class Service(http.server.BaseHTTPRequestHandler):
    def answer(self, code, data):
        body = json.dumps({"code": code, "data": data}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with open(path("queries.log"), "a") as f:
            f.write(self.path + "\n")
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query, keep_blank_values=True)
        s = scenario()
        if query.get("name") != ["ann & co"] or query.get("password") != ["p=1&x"]:
            self.answer(-1, "")
            return
        operation = query["operation"][0]
        if operation == "askOperation" and s.get("late_after_insert") and op["asked"]:
            time.sleep(4)
        with lock:
            if operation == "startOperation":
                parameters = json.loads(query["parameters"][0].replace('\\"', '"'))
                op.update(id=op["id"] + 1, type=int(query["type"][0]), amount=int(parameters["amount"]), out=0,
                          asked=False, state="E")
                if op["type"] == 3:
                    op["in"] = 0
                    op["out"] = min(op["amount"], s.get("stock", 1000000))
                    ledger["out"] += op["out"]
                    op["state"] = "F"
                else:
                    op["in"] = s.get("insert", 0)
                    ledger["in"] += op["in"]
                    if op["in"] >= op["amount"] and not s.get("wait_for_cancel") and not s.get("complete_on_cancel") \
                            and not s.get("running_once"):
                        complete()
                save_ledger()
                self.answer(1, str(op["id"]))
            elif operation == "acknowledgeOperationId":
                self.answer(1 if query["operationId"] == [str(op["id"])] else -2, "")
            elif operation == "askOperation":
                first = not op["asked"]
                op["asked"] = True
                fields = {"state": op["state"], "total": str(op["amount"]), "totalin": str(op["in"]),
                          "totalout": str(-op["out"]), "withError": False}
                if s.get("running_once") and op["state"] == "E" and op["type"] == 4:
                    if not first:
                        complete()
                    fields.update(state=op["state"], totalout=str(-op["out"]))
                if op["state"] == "F":
                    for key, value in s.get("final", {}).items():
                        if value is None:
                            fields.pop(key, None)
                        else:
                            fields[key] = value
                text = json.dumps({"operation": fields})
                # The service writes the quotes of its operation text with a backslash each.
                self.answer(1, text.replace('"', '\\"'))
            elif operation == "setOperationImported":
                self.answer(-2 if s.get("import_fails") else 1, "")
            elif operation == "finishOperation":
                if s.get("complete_on_cancel"):
                    complete()
                    self.answer(-2, "")
                    return
                ledger["out"] += op["in"] - op["out"]
                op.update(out=op["in"], state="F")
                save_ledger()
                self.answer(1, "")
            elif operation == "doTest":
                self.answer(1, "")
            else:
                self.answer(0, "")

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
