"""The Orvanto API device of the real program on a Server Socket Port, with a client program written
as a loopback socket: a SHOWMESSAGE document ended by 03 shows its text on the till as a warning,
and the unattended day close sends the event DAY_CLOSE to the connected client. With ORVANTO_SHOTS
set, the screens are saved there."""
import os
import shutil
import socket
import time
import unittest

from http_site import free_port
import test_closing_day as day_close
import test_closing_day_automatic as automatic
import test_sales_screen as sales

SHOW = (b"<+msg><+header><to>orts<><from>orclient<><><+command><name>SHOWMESSAGE<><id>1<><reply>0<><>"
        b"<+data><text>Table 12 wants the bill<><><>\x03")


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS) and os.path.exists(day_close.FAKETIME_LIBRARY),
                     "Xvfb, xdotool, xwd and libfaketime are needed")
class ApiDevice(automatic.AutomaticDayClose):
    test_the_day_closes_itself_at_its_time = None
    test_a_day_with_nobody_at_the_screen = None
    test_an_unwritable_export_folder_stops_the_close = None

    def setUp(self):
        super().setUp()
        self.port = free_port()
        path = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(path, newline="") as f:
            text = f.read()
        text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n0106060002=010A010001\r\n", 1)
        text += (f"[06060002]\r\nDEV_ID=0x06060002\r\nNAME=API link\r\nPOSTO=1\r\nPORT={self.port}\r\n"
                 "[0A010001]\r\nDEV_ID=0x0A010001\r\nNAME=Kitchen screen\r\nPOSTO=1\r\n")
        with open(path, "w", newline="") as f:
            f.write(text)

    def connect(self):
        deadline = time.monotonic() + 30
        while True:
            try:
                client = socket.create_connection(("127.0.0.1", self.port), timeout=1)
                self.addCleanup(client.close)
                return client
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def test_a_message_document_is_shown_on_the_till(self):
        self.start()
        self.wait_for("home screen")
        client = self.connect()
        client.sendall(SHOW[:30])
        client.sendall(SHOW[30:])
        self.wait_for('window show "Warning"')
        self.screenshot("api_message")

    def test_a_document_that_does_not_read_is_dropped_without_a_box(self):
        self.start()
        self.wait_for("home screen")
        client = self.connect()
        # A broken document first: the message after it is still shown, and nothing else is.
        client.sendall(b"<+msg><+header><to>orts<><from>orclient<><><+command<name>SHOWMESSAGE\x03" + SHOW)
        self.wait_for('window show "Warning"')
        boxes = [line for line in self.seen if "[AUTO] ERROR" in line or "Syntax Error" in line
                 or 'window show "Error' in line]
        self.assertEqual(boxes, [])

    def test_the_day_close_is_sent_to_the_client(self):
        self.start()
        self.wait_for("home screen")
        client = self.connect()
        client.settimeout(240)
        self.wait_for("day close by employee 1, mode 2", timeout=240)
        received = b""
        while b"\x03" not in received:
            chunk = client.recv(4096)
            if not chunk:
                break
            received += chunk
        document = received.split(b"\x03")[0]
        self.assertIn(b"<event>DAY_CLOSE<>", document)
        self.assertIn(b"<to>orclient<>", document)
        self.assertIn(b"<from>orts<>", document)


if __name__ == "__main__":
    unittest.main()
