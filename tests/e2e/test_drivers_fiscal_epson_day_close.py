"""An EPSON fiscal printer that never answers the day close, through the real program on the sample
restaurant under Xvfb: the day closes itself at its time (the wall clock runs fast, libfaketime), the
printer is told, and the program's end waits for the printer's Z report. A scripted printer written
from the protocol listens on loopback and answers every command but the Z report (0x0801): the
report stays due and goes out again after an answered status enquiry, the "Device Shutdown" window
names the printer while it waits, and its "Abort" ends the program. With ORVANTO_SHOTS set, the
screens are saved there."""
import os
import shutil
import socket
import threading
import time
import unittest

import test_closing_day as day_close
import test_closing_day_automatic as automatic
import test_sales_screen as sales

SOCKET_PORT = "06060009"
PRINTER = "01010009"
# The Abort button of the "Device Shutdown" window.
ABORT = (440, 463)
ESCAPED = {0x02, 0x03, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F}


def reply_frame(sequence, fields):
    """STX, the sequence byte, the fields separated by FS with the escaped bytes escaped, ETX and
    the four hexadecimal digits of the sum from STX to ETX."""
    frame = bytearray([0x02, sequence])
    for i, field in enumerate(fields):
        if i:
            frame.append(0x1C)
        for byte in field:
            if byte in ESCAPED:
                frame.append(0x1B)
            frame.append(byte)
    frame.append(0x03)
    return bytes(frame) + b"%04X" % (sum(frame) & 0xFFFF)


class ScriptedEpson(threading.Thread):
    """Takes the printer's connection and answers each command frame with ACK and a reply (printer
    status 0, fiscal status 0xC000, return code 0; the day check answers '1'), except the Z report,
    which gets no answer at all. Keeps the command words in the order they came."""

    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.commands = []
        self.stopped = False

    def run(self):
        self.listener.settimeout(0.2)
        connection = None
        while not self.stopped and connection is None:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                pass
        if connection is None:
            return
        connection.settimeout(0.2)
        buffer = b""
        while not self.stopped:
            try:
                chunk = connection.recv(4096)
            except socket.timeout:
                continue
            if not chunk:
                return
            buffer += chunk
            while True:
                start = buffer.find(b"\x02")
                if start < 0:
                    buffer = b""
                    break
                buffer = buffer[start:]
                data, i, end = bytearray(), 2, None
                while i < len(buffer):
                    if buffer[i] == 0x1B and i + 1 < len(buffer):
                        data.append(buffer[i + 1])
                        i += 2
                        continue
                    if buffer[i] == 0x03:
                        end = i
                        break
                    data.append(buffer[i])
                    i += 1
                if end is None or len(buffer) < end + 5:
                    break
                sequence = buffer[1]
                buffer = buffer[end + 5:]
                command = data[0] << 8 | data[1]
                self.commands.append(command)
                if command == 0x0801:
                    continue
                extra = [b"1"] if command == 0x0810 else []
                connection.sendall(b"\x06" + reply_frame(sequence, [b"\x00\x00", b"\xC0\x00", b"", b"\x00\x00"] + extra))

    def stop(self):
        self.stopped = True
        self.listener.close()


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS) and os.path.exists(day_close.FAKETIME_LIBRARY),
                     "Xvfb, xdotool, xwd and libfaketime are needed")
class EpsonDayClose(automatic.AutomaticDayClose):
    test_the_day_closes_itself_at_its_time = None
    test_a_day_with_nobody_at_the_screen = None
    test_an_unwritable_export_folder_stops_the_close = None

    def setUp(self):
        super().setUp()
        self.printer = ScriptedEpson()
        self.printer.start()
        self.addCleanup(self.printer.stop)
        drivers = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(drivers, encoding="latin-1", newline="") as f:
            text = f.read()
        link = "01%s=01%s\r\n" % (SOCKET_PORT, PRINTER)
        sections = ("[%s]\r\nDEV_ID=0x06060001\r\nNAME=Fiscal link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\nPORT=%d\r\n"
                    "[%s]\r\nDEV_ID=0x01010003\r\nNAME=EPSON\r\nPOSTO=1\r\nPRINTERTYPE=9\r\n"
                    % (SOCKET_PORT, self.printer.port, PRINTER))
        text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + link, 1) + sections
        with open(drivers, "w", encoding="latin-1", newline="") as f:
            f.write(text)

    def test_an_unanswered_day_close_keeps_the_printer_open_until_abort(self):
        self.start()
        self.wait_for("home screen")
        self.wait_for("day close by employee 1, mode 2", timeout=180)
        self.wait_for('window show "Device Shutdown"', timeout=60)
        # The Z report went out, got nothing, and went out again after an answered status enquiry.
        deadline = time.monotonic() + sales.TIMEOUT
        while self.printer.commands.count(0x0801) < 2:
            self.assertLess(time.monotonic(), deadline, [hex(c) for c in self.printer.commands])
            time.sleep(0.05)
        first = self.printer.commands.index(0x0801)
        second = self.printer.commands.index(0x0801, first + 1)
        self.assertIn(0x0001, self.printer.commands[first:second])
        self.screenshot("epson_device_shutdown")
        self.assertIsNone(self.program.poll())
        self.press(ABORT, "Program end")
        self.assertEqual(self.program.wait(timeout=sales.TIMEOUT), 1)


if __name__ == "__main__":
    unittest.main()
