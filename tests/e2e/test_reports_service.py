"""The report service of the real program on the sample restaurant, over XML-RPC with Python's own
HTTP client: the service login (blank user, MD5 of token and salt) and an employee's login (user,
password digits, token, salt) list the site's report definitions; a token presented a second time is
refused, even after a failed hash; the product listing comes back as text whose rows are the site's
products other than add-ons (site_data dump) and as an HTML page; a report id outside the list gets no reply."""

import base64
import hashlib
import os
import re
import secrets
import unittest
import urllib.request
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

from http_site import HttpSite
from test_sales_registration_terminals import dump

SALT = "RtyubWqpeLozaGmeTicaDurpoQwelA"
CREDENTIALS = "Basic dXNlcm5hbWU6a2Vsdmlub3I="
DEFINITIONS = {"product_listing.rtm", "sales_by_employee.rtm", "sales_by_family.rtm", "sales_by_product.rtm"}


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def value(text):
    return f"<param><value>{escape(text)}</value></param>"


def call(method, user, token, digest, *rest):
    return (f"<?xml version=\"1.0\"?><methodCall><methodName>{method}</methodName><params>"
            + value(user) + value(token) + value(digest) + "".join(rest) + "</params></methodCall>")


def report_id(name):
    return f"<param><value><int>{name}</int></value></param>"


def members(**values):
    inner = "".join(f"<member><name>{k}</name><value><string>{escape(v)}</string></value></member>"
                    for k, v in values.items())
    return f"<param><value><struct>{inner}</struct></value></param>"


class ReportService(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = HttpSite()
        cls.site.start(ready="Orvanto integrated HTTP server started")
        cls.base = f"http://127.0.0.1:{cls.site.port}/RPC"

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()

    def post(self, body):
        request = urllib.request.Request(self.base, data=body.encode(), headers={"Authorization": CREDENTIALS,
                                                                                  "Content-Type": "text/xml"})
        with urllib.request.urlopen(request, timeout=30) as reply:
            self.assertEqual(reply.status, 200)
            body = reply.read()
        # A refused call leaves the method response empty: the reply holds only the XML declaration.
        if b"<methodResponse" not in body:
            return ET.Element("methodResponse")
        return ET.fromstring(body)

    def service_login(self):
        token = secrets.token_hex(8)
        return "", token, md5(token + SALT)

    def listed(self, response):
        ids = set()
        for structure in response.iter("struct"):
            for member in structure.findall("member"):
                if member.findtext("name") == "ID":
                    ids.add(member.findtext("value/string"))
        return ids

    def test_logins_list_the_reports_and_a_token_is_good_once(self):
        user, token, digest = self.service_login()
        self.assertEqual(self.listed(self.post(call("ReportServer.GetReportList", user, token, digest))), DEFINITIONS)
        replay = self.post(call("ReportServer.GetReportList", user, token, digest))
        self.assertIsNone(replay.find("params"), "a replayed token is refused")

        # Lucia has no password: its digits are "0".
        token = secrets.token_hex(8)
        lucia = self.post(call("ReportServer.GetReportList", "Lucia", token, md5("Lucia0" + token + SALT)))
        self.assertEqual(self.listed(lucia), DEFINITIONS)
        token = secrets.token_hex(8)
        wrong = self.post(call("ReportServer.GetReportList", "Lucia", token, md5("Lucia1" + token + SALT)))
        self.assertIsNone(wrong.find("params"))
        # The failed try used the token up.
        again = self.post(call("ReportServer.GetReportList", "Lucia", token, md5("Lucia0" + token + SALT)))
        self.assertIsNone(again.find("params"))
        token = secrets.token_hex(8)
        salted = self.post(call("ReportServer.GetReportList", "", token, md5(token + SALT[:-1] + "x")))
        self.assertIsNone(salted.find("params"), "a wrong salt fails the service login")

    def report(self, name, mime):
        user, token, digest = self.service_login()
        response = self.post(call("ReportServer.GetReport", user, token, digest, report_id(name), value(mime),
                                  members(_document_width="40")))
        encoded = response.findtext("params/param/value/base64")
        self.assertIsNotNone(encoded, ET.tostring(response))
        return base64.b64decode(encoded).decode("utf-8")

    def test_the_product_listing_as_text_and_html_and_its_form(self):
        text = self.report("product_listing.rtm", "text/text")
        self.assertIn("PRODUCTS\n", text)
        printed = {int(m.group(1)) for m in re.finditer(r"^ *(\d{5}) ", text, re.M)}
        html = self.report("product_listing.rtm", "text/html")
        self.assertIn("PRODUCTS", html)
        self.assertRegex(html, r"(?i)<html")

        user, token, digest = self.service_login()
        form = self.post(call("ReportServer.GetReportParams", user, token, digest, report_id("sales_by_product.rtm")))
        tree = ET.fromstring(form.findtext("params/param/value/string").encode())
        self.assertEqual([p.findtext("name") for p in tree.iter("param")], ["_document_width", "_start_date",
                                                                             "_end_date"])
        user, token, digest = self.service_login()
        unknown = self.post(call("ReportServer.GetReport", user, token, digest, report_id("../orvanto.ini"),
                                 value("text/text"), members(_document_width="40")))
        self.assertIsNone(unknown.find("params"))

        products = {int(r[0]) for r in dump(self.site.folder, "orvtmart") if int(r[9]) != 1}
        self.assertEqual(printed, products)
        self.assertIn(f"Products{len(products):7d}", text)


if __name__ == "__main__":
    unittest.main()
