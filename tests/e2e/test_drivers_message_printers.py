"""The E-mail and SMS printers on the real program: the kitchen's printer becomes an e-mail printer
that mails to a mail server written as a loopback listener, the bar's an SMS printer that posts to a
text-message service on loopback. An order of tapas and a beer reaches both; with every log category
at level 5 neither password appears in the log."""
import base64
import http.server
import os
import re
import socket
import threading
import time
import unittest

import test_sales_screen as sales

EMAIL_PRINTER = """[01010002]
DEV_ID=0x0101000A
NAME=Kitchen mail
POSTO=1
SMTP_SERVER=127.0.0.1
SMTP_PORT={smtp}
SMTP_AUTH=1
SMTP_SECURITY=NN
SMTP_USER=till@shop.test
SMTP_PASSWORD=mail-s3cret
SMTP_SENDTO=boss@shop.test,chef@shop.test
"""
SMS_PRINTER = """[01010003]
DEV_ID=0x0101000B
NAME=Bar texts
POSTO=1
COLUMNS=20
SMS_SERVER=127.0.0.1:{sms}/send
SMS_USER=shop
SMS_PASSWORD=sms-s3cret
SMS_SENDTO=911222333
"""
CATEGORIES = ["GENERAL", "FILE", "FLOW", "DATA", "RADIO", "NET", "DELIV", "ORVNET", "OSERVER", "DEBUG", "GUI",
              "VNC", "HTTP", "DEVICE", "CONTROL", "CTRLEMPLOYEE", "TUNNELCLIENT", "DATAINTEGRATION"]


class MailServer(threading.Thread):
    """Greets, answers every command and keeps the commands and the message of one session."""

    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(60)
        self.port = self.listener.getsockname()[1]
        self.commands = []
        self.message = None
        self.done = threading.Event()

    def run(self):
        try:
            connection, _ = self.listener.accept()
        except (socket.timeout, OSError):
            return
        with connection:
            connection.sendall(b"220 mail.test ready\r\n")
            pending = b""
            in_message = False
            while not self.done.is_set():
                data = connection.recv(65536)
                if not data:
                    break
                pending += data
                while True:
                    end = pending.find(b"\r\n.\r\n" if in_message else b"\r\n")
                    if end < 0:
                        break
                    line = pending[:end].decode("latin-1")
                    pending = pending[end + (5 if in_message else 2):]
                    if in_message:
                        self.message, in_message = line, False
                        connection.sendall(b"250 queued\r\n")
                        continue
                    self.commands.append(line)
                    if line.startswith("EHLO"):
                        connection.sendall(b"250-mail.test\r\n250 AUTH PLAIN\r\n")
                    elif line.startswith("AUTH"):
                        connection.sendall(b"235 accepted\r\n")
                    elif line == "DATA":
                        in_message = True
                        connection.sendall(b"354 go on\r\n")
                    elif line == "QUIT":
                        connection.sendall(b"221 bye\r\n")
                        self.done.set()
                        break
                    else:
                        connection.sendall(b"250 ok\r\n")

    def stop(self):
        self.listener.close()


class TextService(http.server.ThreadingHTTPServer):
    def __init__(self):
        self.bodies = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                outer.bodies.append((self.path, self.rfile.read(length).decode()))
                self.send_response(200)
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"OK")

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)


class MessagePrinters(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        super().setUp()
        self.mail = MailServer()
        self.mail.start()
        self.addCleanup(self.mail.stop)
        self.texts = TextService()
        threading.Thread(target=self.texts.serve_forever, daemon=True).start()
        self.addCleanup(self.texts.server_close)
        self.addCleanup(self.texts.shutdown)
        path = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(path, newline="") as f:
            text = f.read()
        for number, section in ((2, EMAIL_PRINTER.format(smtp=self.mail.port)),
                                (3, SMS_PRINTER.format(sms=self.texts.server_address[1]))):
            text = re.sub(r"010603000%d=010101000%d\r?\n" % (number, number), "", text)
            text = re.sub(r"\[0101000%d\]\r?\n(?:[^\[].*\r?\n)*" % number, section.replace("\n", "\r\n"), text)
        with open(path, "w", newline="") as f:
            f.write(text)
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write("".join(f"Class{name}=5\n" for name in CATEGORIES) + "[1]\nFileName=-\n")

    def until(self, condition, what):
        deadline = time.monotonic() + sales.TIMEOUT
        while not condition():
            if time.monotonic() > deadline:
                self.fail("no %s within %d s" % (what, sales.TIMEOUT))
            time.sleep(0.1)

    def test_an_order_is_mailed_and_texted_and_no_password_is_logged(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.press(sales.REQUEST_BUTTON, "code 8, state 0")
        self.wait_for("Sent Email message")
        self.until(self.mail.done.is_set, "mail session")
        self.until(lambda: self.texts.bodies, "text message")

        login = base64.b64encode(b"\0till@shop.test\0mail-s3cret").decode()
        self.assertEqual(self.mail.commands, ["EHLO orvanto", "AUTH PLAIN " + login, "MAIL FROM:<till@shop.test>",
                                              "RCPT TO:<boss@shop.test>", "RCPT TO:<chef@shop.test>", "DATA",
                                              "QUIT"])
        headers, _, body = self.mail.message.partition("\r\n\r\n")
        self.assertIn("To: boss@shop.test, chef@shop.test", headers)
        self.assertIn("Patatas bravas", base64.b64decode("".join(body.split())).decode())

        path, form = self.texts.bodies[0]
        self.assertEqual(path, "/send")
        self.assertTrue(form.startswith("user=shop&password=sms-s3cret&to=911222333&text="), form)
        # Both sendings end, in either order, before the log is searched.
        for text in ("Sent SMS message", "SMTP: message accepted", "SMS: service answered 200"):
            while not any(text in line for line in self.seen):
                self.wait_for("")
        for secret in ("mail-s3cret", "sms-s3cret", login):
            self.assertEqual([line for line in self.seen if secret in line], [], secret)


if __name__ == "__main__":
    unittest.main()
