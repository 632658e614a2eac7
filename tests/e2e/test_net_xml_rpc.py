"""XML-RPC and JSON calls to the real program, made with Python's own xmlrpc client and urllib."""

import base64
import hashlib
import hmac
import json
import re
import shutil
import subprocess
import unittest
import urllib.error
import urllib.request
import xmlrpc.client

from http_site import HttpSite, TimedTransport


class ServiceKeyTransport(TimedTransport):
    """Sends the answer to a service-key challenge and keeps the challenge of every reply."""

    def __init__(self):
        super().__init__()
        self.answer = None
        self.challenge = None

    def send_headers(self, connection, headers):
        super().send_headers(connection, headers)
        if self.answer:
            connection.putheader("X-ServiceAuthorization", self.answer)

    def parse_response(self, response):
        self.challenge = response.getheader("WWW-Authenticate")
        return super().parse_response(response)


def site_service_key(settings):
    """The plain service key of the site: its stored entry deciphered under the master key."""
    master = base64.b64decode(settings["ServiceMasterKey"])
    entry = base64.b64decode(settings["ServiceKeys28"])
    done = subprocess.run(["openssl", "enc", "-d", "-aes-128-ecb", "-nopad", "-K", master.hex()], input=entry,
                          capture_output=True, check=True)
    return done.stdout


def nonce_of(challenge):
    match = re.fullmatch(r'ServiceAuth realm="Orvanto", nonce="([A-Za-z0-9+/=]+)"', challenge or "")
    return base64.b64decode(match.group(1)) if match else None


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed")
class XmlRpc(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The log shows every field of every request, but never a secret.
        cls.site = HttpSite(settings="SerialNumber=40417\n", http_log_level=4)
        # The audit line of every error box on the till's screen, and what outside calls did not show.
        with open(cls.site.path("log.ini")) as f:
            text = f.read()
        with open(cls.site.path("log.ini"), "w") as f:
            f.write("ClassCONTROL=1\n" + text)
        cls.site.start(ready="Orvanto integrated HTTP server started")
        cls.base = f"http://username:kelvinor@127.0.0.1:{cls.site.port}"

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()

    def proxy(self, path="/RPC3", transport=None):
        return xmlrpc.client.ServerProxy(self.base + path, transport=transport)

    def test_query_returns_names_types_and_rows_per_query(self):
        first, second = self.proxy().Query(["Select(paymentmethod,name)", "Filter(paymentmethod,code,=,2)"])
        self.assertEqual(first[0], ["name"])
        self.assertEqual(first[1], ["string"])
        self.assertIn(["Cash"], first[2:])
        self.assertEqual(second[0][:2], ["code", "name"])
        self.assertEqual(second[1][:2], ["integer", "string"])
        self.assertEqual([row[:2] for row in second[2:]], [[2, "Card"]])

    def test_query_hash_is_the_md5_of_every_field_text(self):
        names = [row[0] for row in self.proxy().Query(["Select(paymentmethod,name)"])[0][2:]]
        empty, listed = self.proxy().QueryHash(["Filter(paymentmethod,code,=,-5)", "Select(paymentmethod,name)"])
        self.assertEqual(empty, hashlib.md5(b"").hexdigest())
        self.assertEqual(listed, hashlib.md5("".join(names).encode("latin-1")).hexdigest())

    def test_faults_and_the_two_response_shapes(self):
        with self.assertRaises(xmlrpc.client.Fault) as caught:
            self.proxy().Query(["paymentmethod", 7])
        self.assertEqual(caught.exception.faultCode, 5)
        with self.assertRaises(xmlrpc.client.Fault) as caught:
            self.proxy().No.Such.Method()
        self.assertEqual((caught.exception.faultCode, caught.exception.faultString), (3, "Unknown method."))
        # The serial number without the "param" level on /RPC, with it on /RPC3.
        request = urllib.request.Request(self.base.replace("username:kelvinor@", "") + "/RPC",
                                         data=xmlrpc.client.dumps((), "_Server.GetSerialNumber").encode(),
                                         headers={"Authorization": "Basic dXNlcm5hbWU6a2Vsdmlub3I="})
        with urllib.request.urlopen(request, timeout=10) as reply:
            body = reply.read().decode()
        self.assertRegex(body, r"<params>\s*<value>\s*<i4>40417</i4>")
        self.assertEqual(self.proxy().__getattr__("_Server.GetSerialNumber")(), 40417)

    def test_a_bad_query_is_answered_to_the_caller_and_never_shown_on_the_till(self):
        for _ in range(3):
            with self.assertRaises(xmlrpc.client.Fault) as caught:
                self.proxy().Query(["Select(paymentmethod,name)", "Filter(nosuchtable,code,=,1"])
            self.assertEqual(caught.exception.faultCode, 5)
            self.assertNotEqual(caught.exception.faultString, "")
        with self.assertRaises(xmlrpc.client.Fault):
            self.post_json_rpc_query("Select(paymentmethod")
        self.site.wait_for_log("XML-RPC Query: error")
        # Calls after them are served as before, and by then the till would have shown its boxes.
        self.assertIn(["Cash"], self.proxy().Query(["Select(paymentmethod,name)"])[0][2:])
        self.proxy().Query(["Select(paymentmethod,name)"])
        log = self.site.log_text()
        self.assertGreaterEqual(log.count("XML-RPC Query: error"), 4, log)
        self.assertNotIn("[AUTO] ERROR", log)

    def post_rpc(self, body):
        request = urllib.request.Request(f"http://127.0.0.1:{self.site.port}/RPC3", data=body.encode(),
                                         headers={"Authorization": "Basic dXNlcm5hbWU6a2Vsdmlub3I="})
        with urllib.request.urlopen(request, timeout=10) as reply:
            return xmlrpc.client.loads(reply.read())[0][0]

    def test_a_malformed_body_is_a_fault_to_the_caller_and_never_a_box_on_the_till(self):
        body = '<?xml version="1.0"?><methodCall><methodName>Query</methodName><params>'
        for _ in range(5):
            with self.assertRaises(xmlrpc.client.Fault) as caught:
                self.post_rpc(body)
            self.assertEqual((caught.exception.faultCode, caught.exception.faultString), (1, "Error parsing XML."))
        self.site.wait_for_log("XML-RPC call not read: XML parsing: line ")
        # A call after them is served as before, and by then the till would have shown its boxes.
        self.assertIn(["Cash"], self.proxy().Query(["Select(paymentmethod,name)"])[0][2:])
        log = self.site.log_text()
        self.assertEqual(log.count("XML-RPC call not read"), 5, log)
        self.assertNotIn("Syntax Error", log)
        self.assertNotIn("[AUTO] ERROR", log)

    def test_character_references_in_a_call_read_as_the_characters(self):
        call = ('<?xml version="1.0"?><methodCall><methodName>Query</methodName><params><param><value><array><data>'
                '<value><string>Filter(p&#97;ymentmethod,code,=,&#x32;)</string></value>'
                '</data></array></value></param></params></methodCall>')
        result = self.post_rpc(call)
        self.assertEqual([row[:2] for row in result[0][2:]], [[2, "Card"]])

    def post_json_rpc_query(self, query):
        answer = self.post("/JSON/RPC", json.dumps({"methodName": "Query", "params": [[query]]}))
        if "fault" in answer:
            raise xmlrpc.client.Fault(answer["fault"]["faultCode"], answer["fault"]["faultString"])
        return answer

    def test_a_protected_call_needs_a_fresh_answer_under_the_site_key(self):
        key = site_service_key(self.site.settings())
        transport = ServiceKeyTransport()
        proxy = self.proxy(transport=transport)
        with self.assertRaises(xmlrpc.client.ProtocolError) as caught:
            proxy.RequestServer.GetTableState(1)
        self.assertEqual(caught.exception.errcode, 401)
        nonce = nonce_of(caught.exception.headers.get("WWW-Authenticate"))
        self.assertEqual(len(nonce), 16)
        transport.answer = base64.b64encode(hmac.new(key, nonce, hashlib.sha1).digest()).decode()
        # Past the key the method runs and finds its employee missing; the reply brings the next nonce.
        with self.assertRaises(xmlrpc.client.Fault) as caught:
            proxy.RequestServer.GetTableState(1)
        self.assertEqual(caught.exception.faultCode, 101)
        self.assertIsNotNone(nonce_of(transport.challenge))
        # The same answer again is a replay.
        with self.assertRaises(xmlrpc.client.ProtocolError) as caught:
            proxy.RequestServer.GetTableState(1)
        self.assertEqual(caught.exception.errcode, 401)
        # A wrong key never passes, and Query needs no key at all.
        transport.answer = base64.b64encode(hmac.new(b"x" * 16, nonce, hashlib.sha1).digest()).decode()
        with self.assertRaises(xmlrpc.client.ProtocolError):
            proxy.RequestServer.GetTableState(1)
        self.assertEqual(self.proxy().Query(["Filter(paymentmethod,code,=,1)"])[0][2][0], 1)

    def post(self, path, body):
        request = urllib.request.Request(f"http://127.0.0.1:{self.site.port}{path}", data=body.encode(),
                                         headers={"Authorization": "Basic dXNlcm5hbWU6a2Vsdmlub3I="})
        with urllib.request.urlopen(request, timeout=10) as reply:
            self.assertEqual(reply.headers["Content-Type"], "application/json")
            return json.loads(reply.read())

    def test_json_forms(self):
        answer = self.post("/JSON/RPC", json.dumps({"methodName": "Query",
                                                    "params": [["Filter(paymentmethod,code,=,1)"]]}))
        self.assertEqual(answer["params"][0][0][2][:2], [1, "Cash"])
        self.assertEqual(self.post("/JSON/RPC", "{broken"),
                         {"fault": {"faultCode": 1, "faultString": "Error parsing JSON."}})
        self.assertEqual(self.post("/JSON", '{"methodName": "Nothing"}'), {"error": "Unknown method."})
        with self.assertRaises(urllib.error.HTTPError) as caught:
            self.post("/JSON/RPC", json.dumps({"methodName": "RequestServer.Order", "params": []}))
        self.assertEqual(caught.exception.code, 401)
        # Without the payment service's file the methods are still listed, with a warning.
        answer = self.post("/JSON", '{"methodName": "Celupay.GetPayMethods"}')
        self.assertEqual(answer["warning"], "Config file for 'on demand' paymethods was not found.")
        self.assertIn({"id": "1", "name": "Cash", "on_demand": False}, answer["paymethods"])

    def test_the_log_masks_credentials(self):
        key = base64.b64encode(b"x" * 20).decode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.site.port}/RPC", data=b"<x/>",
                                         headers={"Authorization": "Basic dXNlcm5hbWU6a2Vsdmlub3I=",
                                                  "Cookie": "session=cookie-secret",
                                                  "X-ServiceAuthorization": key})
        urllib.request.urlopen(request, timeout=10).read()
        self.site.wait_for_log("  Cookie: ********")
        log = self.site.log_text()
        self.assertIn("  Authorization: ********", log)
        for secret in ("dXNlcm5hbWU6a2Vsdmlub3I=", "cookie-secret", key):
            self.assertNotIn(secret, log)


if __name__ == "__main__":
    unittest.main()
