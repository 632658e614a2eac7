"""Stand-ins for the outside payment services, on loopback, each in a thread of its own: a wallet
service that answers the till's verification requests, and a phone payment service that takes bill
announcements and payment requests, hands out queued payments to the till's polling and records the
till's confirmations. Each keeps what it received, for the tests to judge."""

import http.server
import json
import threading
import urllib.parse

from http_site import free_port


class _Server:
    def __init__(self):
        self.port = free_port()
        self.lock = threading.Lock()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length)
                status, reply = owner.answer(self.path, dict(self.headers), body)
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            do_GET = do_POST

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class WalletService(_Server):
    """Confirms every verification request with the body "true"; keeps (path, headers, body)."""

    def __init__(self):
        self.requests = []
        super().__init__()

    def answer(self, path, headers, body):
        with self.lock:
            self.requests.append((path, headers, body))
        return 200, b"true"


class PhonePaymentService(_Server):
    """A bill request without payMethod_code is an announcement: the answer gives the document id
    "DOC-<localDocumentID>" and print lines. One with payMethod_code asks for a payment: refuse(form)
    decides whether it is refused (result 0) or made (result 1, reference "REF-<n>"). Polls get the
    next queued answer (or no documents); confirmations are kept by paymentID."""

    def __init__(self):
        self.bills = []  # the forms of bill requests, decoded
        self.raw_bills = []  # their bodies as they came
        self.confirmations = []
        self.polls = 0
        self.queued = []
        self.refuse = lambda form: False
        self.references = 0
        super().__init__()

    def queue_payments(self, documents):
        with self.lock:
            self.queued.append({"documents": documents})

    def answer(self, path, headers, body):
        form = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("latin-1"), keep_blank_values=True).items()}
        with self.lock:
            if path.endswith("/getPayments.php"):
                self.polls += 1
                reply = self.queued.pop(0) if self.queued else {"documents": []}
            elif path.endswith("/confirmPayment.php"):
                self.confirmations.append(form.get("paymentID"))
                reply = {"status": "OK"}
            else:
                self.bills.append(form)
                self.raw_bills.append(body)
                if "payMethod_code" not in form:
                    reply = {"documentID": "DOC-" + form.get("localDocumentID", ""),
                             "print": ["<s2>Pay by phone</s2>", "Document DOC-" + form.get("localDocumentID", "")]}
                elif form.get("status") != "0":
                    reply = {"status": "OK"}
                elif self.refuse(form):
                    reply = {"result": 0, "reference": ""}
                else:
                    self.references += 1
                    reply = {"result": 1, "reference": f"REF-{self.references}"}
        return 200, json.dumps(reply).encode()
