"""Scripted card terminals on a pty, for the card terminals that sit on a Serial Port: the driver opens
the pty's slave side and the terminal speaks from its master side. Each terminal takes a list of
outcomes, one for each payment it is asked for, and records the requests it received."""

import os
import select
import threading
import tty

STX, ETX, EOT, ENQ, ACK, NAK, ETB = 0x02, 0x03, 0x04, 0x05, 0x06, 0x15, 0x17


def xor(data):
    check = 0
    for byte in data:
        check ^= byte
    return check


class PtyTerminal:
    def __init__(self, outcomes):
        self.outcomes = list(outcomes)
        self.requests = []
        self.master, slave = os.openpty()
        tty.setraw(self.master)
        self.slave_fd = slave
        self.slave = os.ttyname(slave)
        self.buffer = b""
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def read(self, timeout=60):
        """The next byte from the driver, or None when the test ends."""
        while not self.done.is_set():
            if self.buffer:
                byte, self.buffer = self.buffer[0], self.buffer[1:]
                return byte
            ready, _, _ = select.select([self.master], [], [], 0.2)
            if ready:
                try:
                    self.buffer += os.read(self.master, 4096)
                except OSError:
                    return None
            timeout -= 0.2
            if timeout <= 0:
                return None
        return None

    def write(self, data):
        os.write(self.master, data)

    def next_outcome(self):
        return self.outcomes.pop(0) if self.outcomes else "approved"

    def serve(self):
        try:
            self.talk()
        except (OSError, TypeError):
            pass

    def close(self):
        self.done.set()
        self.thread.join(timeout=5)
        os.close(self.master)
        os.close(self.slave_fd)


class CcvTerminal(PtyTerminal):
    """STX record ETX check; outcomes "approved", "declined" (code 'A'), "cancelled" (code '1'),
    "silent" (the record is taken and never answered), or ("naks", n, outcome) to refuse the first n
    sends."""

    CODES = {"approved": "0", "declined": "A", "cancelled": "1"}

    def take_frame(self):
        while self.read() != STX:
            pass
        frame = bytearray()
        while True:
            byte = self.read()
            if byte is None:
                raise OSError
            frame.append(byte)
            if len(frame) >= 2 and frame[-2] == ETX:
                return bytes(frame[:-2]), frame[-1] == xor(frame[:-1])

    def talk(self):
        while not self.done.is_set():
            outcome = self.next_outcome()
            naks = 0
            if isinstance(outcome, tuple):
                _, naks, outcome = outcome
            while True:
                record, good = self.take_frame()
                self.requests.append(record)
                if naks > 0:
                    naks -= 1
                    self.write(bytes([NAK]))
                    continue
                self.write(bytes([ACK]))
                break
            if outcome == "silent":
                continue
            answer = b"00D1" + b"0" * 22 + self.CODES[outcome].encode() + b" " * 13
            self.write(bytes([STX]) + answer + bytes([ETX, xor(answer + bytes([ETX]))]))
            while self.read() != ACK:
                pass


class OciusTerminal(PtyTerminal):
    """The request text, ending in its last field; the answer ACK CR LF record CR LF ("silent": none)."""

    ANSWERS = {"approved": ("0", "AUTH CODE 123456"), "declined": ("05", "DECLINED BY BANK"),
               "cancelled": ("07", "CANCELLED BY USER")}

    def talk(self):
        while not self.done.is_set():
            text = b""
            while not text.endswith(b"10006929"):
                byte = self.read()
                if byte is None:
                    raise OSError
                text += bytes([byte])
            self.requests.append(text)
            outcome = self.next_outcome()
            if outcome == "silent":
                continue
            code, reason = self.ANSWERS[outcome]
            fields = [code] + [""] * 23
            fields[17] = reason
            self.write(b"\x06\r\n" + ",".join(fields).encode() + b"\r\n")


class HsbcTerminal(PtyTerminal):
    """ENQ, frame and EOT from the driver; the answer after our ENQ in blocks. Payment outcomes give
    the result code; on an IPP-350 the receipt request is answered with receipts in three blocks, the
    second of which goes out once with a bad check. An end of day or a balance is confirmed once the
    test sets `confirm`, and the report request is answered with an auxiliary receipt."""

    CONFIRMATIONS = {b"EOD": "EODOK", b"XBAL": "XBALOK", b"ZBAL": "ZBALOK"}
    REPORT = ('<?xml version="1.0" encoding="ISO-8859-1"?><RECEIPTS><RECEIPT STYPE="AUXILIARY">'
              '<LF ID="1" ID_NAME="HEADER">DAY TOTALS 12.50</LF></RECEIPT></RECEIPTS>')

    CODES = {"approved": "0", "declined": "4", "cancelled": "6", "signature": "0"}

    def __init__(self, outcomes, card):
        super().__init__(outcomes)
        self.card = card
        self.receipt_blocks = [
            '<?xml version="1.0" encoding="ISO-8859-1"?><RECEIPTS><RECEIPT STYPE="MERCHANT">'
            '<LF ID="1" ID_NAME="HEADER">HSBC TEST MERCHANT</LF>',
            f'<LF ID="5" ID_NAME="PAN">{card}</LF><LO>LS</LO>',
            '<LF ID="20" ID_NAME="CVM RESULT">PIN VERIFIED</LF><LF ID="40" ID_NAME="TOTAL">TOTAL GBP 12.50</LF>'
            '</RECEIPT></RECEIPTS>',
        ]
        self.signature_blocks = [
            '<?xml version="1.0" encoding="ISO-8859-1"?><RECEIPTS><RECEIPT STYPE="MERCHANT">'
            '<LF ID="1" ID_NAME="HEADER">HSBC TEST MERCHANT</LF>'
            f'<LF ID="5" ID_NAME="PAN">{card}</LF><LF ID="20" ID_NAME="CVM RESULT">PLEASE SIGN</LF>',
            '<LF ID="31" ID_NAME="SIGNATURE BOX">X______________</LF></RECEIPT>',
            '<RECEIPT STYPE="CUSTOMER"><LF ID="1" ID_NAME="HEADER">HSBC TEST CUSTOMER</LF>'
            '<LF ID="20" ID_NAME="CVM RESULT">SIGNATURE VERIFIED</LF></RECEIPT></RECEIPTS>',
        ]
        self.signature = False
        self.confirm = threading.Event()

    def take_request(self):
        while True:
            byte = self.read()
            if byte is None:
                raise OSError
            if byte == ENQ:
                self.write(bytes([ACK]))
            elif byte == STX:
                frame = bytearray()
                while len(frame) < 2 or frame[-2] != ETX:
                    frame.append(self.read())
                self.write(bytes([ACK]))
                request = bytes(frame[:-2])
                while self.read() != EOT:
                    pass
                return request

    def send_blocks(self, texts, spoil=None):
        self.write(bytes([ENQ]))
        while self.read() != ACK:
            pass
        for index, text in enumerate(texts):
            end = ETX if index == len(texts) - 1 else ETB
            body = text.encode("latin-1") + bytes([end])
            while True:
                check = xor(body)
                if spoil == index:
                    check ^= 0x5A
                    spoil = None
                self.write(bytes([STX]) + body + bytes([check]))
                answer = self.read()
                while answer not in (ACK, NAK):
                    answer = self.read()
                if answer == ACK:
                    break
        self.write(bytes([EOT]))

    def talk(self):
        while not self.done.is_set():
            request = self.take_request()
            self.requests.append(request)
            word = request[16:26].strip()
            if word == b"TICKET":
                self.send_blocks(self.signature_blocks if self.signature else self.receipt_blocks, spoil=1)
            elif word == b"REVERSAL":
                self.send_blocks(["000" + " " * 40])
            elif word in self.CONFIRMATIONS:
                while not self.confirm.wait(0.2):
                    if self.done.is_set():
                        return
                self.send_blocks(["000" + " " * 67 + self.CONFIRMATIONS[word]])
            elif word == b"REPORT":
                self.send_blocks([self.REPORT])
            else:
                outcome = self.next_outcome()
                self.signature = outcome == "signature"
                code = self.CODES[outcome]
                self.send_blocks(["00" + code + " " * 40])
