"""Terminal peripheral controllers of the real program on ptys, scripted as the controllers speak: a
Jarltech Series 8100 takes its configuration block byte by byte, then shows the sale on its customer
display and opens its drawer when the sale is paid in cash; a Bleep TS650 passes an employee key,
which logs the employee in, and a card track, which reaches the program as a magnetic card. The key
and the track never appear in the log. A SAM4S Mux that cannot reach its hardware stays out of the
way. With ORVANTO_SHOTS set, the screens are saved there."""
import os
import re
import shutil
import tempfile
import unittest

from program_site import parameter_line
import serial_controllers as controllers
import test_sales_screen as sales

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
KEY = "0123456789ABCDEF"
TRACK = "4000123412341234=2512"
LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\nClassDEBUG=5\nClassDEVICE=5\n"

DEVICES = ("[06020001]\r\nDEV_ID=0x06020004\r\nNAME=Jarltech line\r\nPOSTO=1\r\nPORT={jarltech}\r\nBAUDRATE=9600\r\n"
           "[05010001]\r\nDEV_ID=0x05010001\r\nNAME=Jarltech\r\nPOSTO=1\r\n"
           + "".join(f"AUX{n}BAUD=12\r\nAUX{n}FORMAT=3\r\nAUX{n}HANDSHAKE=1\r\n" for n in range(1, 5))
           + "DISPLAYLIGHT=63\r\nDISPLAYCONTRAST=2\r\nLCDLIGHT=255\r\nLCDCONTRAST=109\r\nCD1PERIOD=10\r\n"
           "CD2PERIOD=10\r\nCD1VOLTAGE=1\r\nCD2VOLTAGE=1\r\n"
           "[01020001]\r\nDEV_ID=0x01020002\r\nNAME=Customer display\r\nPOSTO=1\r\nCODEPAGE=ascii\r\n"
           "TITLE=WELCOME\r\n"
           "[07010001]\r\nDEV_ID=0x07010001\r\nNAME=Till drawer\r\nPOSTO=1\r\nTERMINAL=0\r\nINVERT=0\r\nPOLL=0\r\n"
           "[02010001]\r\nDEV_ID=0x02010001\r\nNAME=Jarltech cards\r\nPOSTO=1\r\nPREFIX=\r\nTERMSTR=\\x0A\r\n"
           "NUMERIC=0\r\nTIMEOUT=200\r\n"
           "[06020002]\r\nDEV_ID=0x06020004\r\nNAME=TS650 line\r\nPOSTO=1\r\nPORT={ts650}\r\nBAUDRATE=9600\r\n"
           "[05010005]\r\nDEV_ID=0x05010005\r\nNAME=TS650\r\nPOSTO=1\r\nCARDTRACK1=1\r\nCARDTRACK2=1\r\n"
           "[02010002]\r\nDEV_ID=0x02010001\r\nNAME=TS650 cards\r\nPOSTO=1\r\nPREFIX=\r\nTERMSTR=\\x0A\r\n"
           "NUMERIC=0\r\nTIMEOUT=200\r\n"
           # Without the right to physical memory the SPS2000's controller stays unavailable.
           "[05010008]\r\nDEV_ID=0x05010008\r\nNAME=Mux\r\nPOSTO=1\r\nMACHINE=2000\r\n")
CONNECTIONS = ("0106020001=0105010001\r\n0605010001=0101020001\r\n0805010001=0107010001\r\n"
               "0505010001=0102010001\r\n0106020002=0105010005\r\n0205010005=0102010002\r\n")


def sample_with_keys(folder):
    """The sample restaurant, with Lucia's employee key and a till whose movements open the drawer."""
    shutil.copytree(os.path.join(ROOT, "demo"), folder)
    path = os.path.join(folder, "employees.table")
    with open(path) as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        if line.startswith("fields "):
            line += " | card_number:I"
        elif re.match(r"^\d+ \|", line):
            line += " | %d" % (controllers.key_card_number(KEY) if line.startswith("1 |") else 0)
        out.append(line)
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
    path = os.path.join(folder, "cashiers.table")
    with open(path) as f:
        text = f.read()
    text = text.replace("gaveta:I", "gaveta:I | auto:I").replace("| 1 | 1\n", "| 1 | 1 | 1\n")
    with open(path, "w") as f:
        f.write(text)


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS), "Xvfb, xdotool and xwd are needed")
class TerminalControllers(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        source = tempfile.mkdtemp(prefix="orvanto_controllers_")
        self.addCleanup(shutil.rmtree, source, True)
        self.source = os.path.join(source, "sample")
        sample_with_keys(self.source)
        super().setUp()
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write(LOG_INI)
        self.jarltech = controllers.JarltechController()
        self.addCleanup(self.jarltech.close)
        self.ts650 = controllers.BleepTs650Controller()
        self.addCleanup(self.ts650.close)
        path = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(path, newline="") as f:
            text = f.read()
        text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + CONNECTIONS, 1)
        text += DEVICES.format(jarltech=self.jarltech.slave, ts650=self.ts650.slave)
        with open(path, "w", newline="") as f:
            f.write(text)
        with open(os.path.join(self.site, "config", "orvtsc01.000"), "a", newline="") as f:
            f.write(parameter_line(1, "DSPDEF", "", 1))

    def jarltech_screens(self, start):
        """Each display command after start: its two 20-character lines."""
        with self.jarltech.lock:
            data = bytes(self.jarltech.received[start:])
        return [(m[0:20].decode("latin-1"), m[20:40].decode("latin-1"))
                for m in re.findall(rb"\x1b!(.{40})", data, re.S)]

    def test_keys_cards_display_and_drawer_go_through_the_controllers(self):
        self.start()
        self.wait_for("Mux unavailable: no access to the physical memory")
        self.wait_for("home screen")
        self.assertTrue(self.ts650.ready.wait(30), self.ts650.received)
        self.assertTrue(self.jarltech.ready.wait(30), (self.jarltech.received, self.seen[-12:]))
        self.assertEqual(len(self.jarltech.block), 81)
        self.assertEqual(self.jarltech.block[-1], 0xCC)

        # Lucia's key logs her in: the till is closed, so she comes to the cashier operations.
        echoed = self.ts650.mark()
        self.ts650.write(b"\xf1")
        self.assertTrue(self.ts650.wait_for(b"\xf1", echoed))
        self.ts650.write(KEY.encode())
        self.wait_for("main mode 5 for employee 1")
        self.wait_for('window show "Cashier operations"')
        self.screenshot("controller_key_login")
        self.press(sales.OPENING_BUTTON, 'window show "Cashier Opening"')
        self.press(sales.OPENING_OK, 'window close "Cashier Opening"')
        for _ in range(3):
            self.press(sales.CLOCK_IN_BUTTON, 'window show "Clock-in"')
            self.press(sales.CLOCK_IN_OK, 'window close "Clock-in"')
        self.press(sales.SALES_TOOL, "main mode 3 for employee 1")

        # The sale on the display, and the drawer opened for the cash (drawer 2 of the controller).
        settled = self.jarltech.mark()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.send_bill_and_pay(2, "7.50", "10")
        self.assertTrue(self.jarltech.wait_for(b"\x1b5", settled), self.jarltech.received[settled:])
        total = lambda: [s for s in self.jarltech_screens(settled) if s[0].startswith("TOTAL")]
        self.assertTrue(self.jarltech.wait_for(b"TOTAL", settled))
        self.assertTrue(self.jarltech.wait_for(b"7.50", settled))
        self.assertTrue(total(), self.jarltech_screens(settled))
        self.assertTrue(all(a.endswith(" 7.50") for a, b in total()), total())
        self.screenshot("controller_sale_paid")

        # A track 2 from the TS650 (its field separator and sentinels in the controller's codes), and
        # card data passed on by the Jarltech, both reach the program as magnetic cards.
        self.ts650.write(b"\xf3\x0b" + TRACK.replace("=", "\x0d").encode() + b"\x1f\xf4")
        self.wait_for("card read: %d characters (4 -1)" % (len(TRACK) + 2))
        self.jarltech.write((";" + TRACK + "?\n").encode())
        self.wait_for("card read: %d characters (4 -1)" % (len(TRACK) + 2))
        while not self.lines.empty():
            self.seen.append(self.lines.get())
        secret = [line for line in self.seen if KEY in line or TRACK in line or "4000123412341234" in line]
        self.assertEqual(secret, [])
        self.assertIsNone(self.program.poll())


if __name__ == "__main__":
    unittest.main()
