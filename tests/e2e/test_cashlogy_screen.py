"""The Cashlogy recycler on the real program's screen (Xvfb, xdotool): the till's Cashlogy sits on a
Socket Port whose peer is a simulated machine on loopback that keeps a ledger. A sale of 12.30 paid
with 20.00 closes with the cash lines 20.00 and -7.70, also when every reply arrives cut in two;
Escape gives the money back; the operator menu's End Day pays out the surplus over the fund, a
withdrawal sends the chosen counts, the maintenance dialog closed by a time-out leaves the counter
alone, and a machine error shows its help video from an archive made here with our own encoder.
With ORVANTO_SHOTS set, the screens are saved there."""

import os
import struct
import subprocess
import time
import unittest

import test_sales_credit_refund_screen as refund
import test_sales_screen as screen
from cashlogy_machine import SimulatedCashlogy
from program_site import BUILD
from test_api_request_server import dump

LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\nClassDEVICE=1\n"
PLUGINS_BUTTON = (690, 107)
CARMEN = (434, 89)
# The operator menu (62 x 27, centred): its page buttons and the buttons of each page.
MANAGEMENT = (95, 225)
TECHNIC = (95, 305)
INVENTORY = (545, 225)
REPLENISH = (265, 225)
FUND = (405, 385)
FUND_OK = (380, 340)
REPLENISH_OK = (460, 380)
MODE_OK = (445, 355)
INVENTORY_OK = (570, 555)
END_DAY = (265, 385)
WITHDRAWAL = (265, 305)
MAINTENANCE = (265, 225)
# The denomination dialog: "+" of 10.00 and of 1.00, and OK.
PLUS_10 = (190, 230)
PLUS_1 = (380, 170)
GRID_OK = (550, 430)
END_DAY_OK = (570, 510)
ERROR_OK = (570, 540)


def group_file(members, key=0x5A):
    """A group file: the magic with its directory key, the count, the XORed directory, the data."""
    directory, data = b"", b""
    offset = 8 + 64 * len(members)
    for name, body in members:
        entry = struct.pack("<II", offset + len(data), len(body)) + name.encode().ljust(56, b"\0")
        directory += bytes(b ^ key for b in entry)
        data += body
    return struct.pack("<II", 0x3AC2CA00 | key, len(members)) + directory + data


def clip():
    """Eight frames of bars with a square moving across, in the encoder's raw form."""
    width, height = 96, 64
    out = bytearray(struct.pack("<HH", width, height))
    for f in range(8):
        for y in range(height):
            for x in range(width):
                out += bytes((230, 40, 50) if 16 <= y < 40 and 12 * f <= x < 12 * f + 24 else (40 + x, 60 + y, 150))
        out += struct.pack("<H", 200)
    return bytes(out)


class CashlogySite:
    """The till's Cashlogy on a Socket Port to the simulated machine, and the steps of its tests."""

    def add_machine(self):
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write(LOG_INI)
        self.machine = SimulatedCashlogy()
        self.addCleanup(self.machine.stop)

    def configure(self, timeout=10, poll=600, archive=None):
        drivers = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(drivers, newline="") as f:
            text = f.read()
        text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n0106060001=010C060001\r\n", 1)
        text += ("[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Cashlogy link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
                 "PORT=%d\r\n[0C060001]\r\nDEV_ID=0x0C060001\r\nNAME=Cashlogy\r\nPOSTO=1\r\nAUTO_REFUND=1\r\n"
                 "SBC=0\r\nTIMEOUT=%d\r\nPOLL=%d\r\n" % (self.machine.port, timeout, poll))
        with open(drivers, "w", newline="") as f:
            f.write(text)
        # The help videos: an archive of our own, or a content server that is not there.
        if archive:
            with open(os.path.join(self.site, "files", "cashlogy_videos.otar"), "wb") as f:
                f.write(archive)
        settings = os.path.join(self.site, "orvanto.ini")
        with open(settings, newline="") as f:
            text = f.read()
        with open(settings, "w", newline="") as f:
            f.write("CashlogyVideoServer=127.0.0.1:%d\r\n" % (self.machine.port + 1) + text)

    def screenshot(self, name, changing=False):
        # A window is logged as shown before it is painted; a saved screen waits for the paint.
        if self.shots:
            self.settled_screen(changing)
        super().screenshot(name)

    def key(self, name, then):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=30)
        return self.wait_for(then)

    def start_online(self, **settings):
        """Starts the program; the machine answers its start-up, and "Cashlogy Online" is seen."""
        self.configure(**settings)
        self.start()
        self.wait_for("home screen")
        self.wait_for("State: ST_IDLE")
        self.wait_for('window show "Warning"')
        self.screenshot("cashlogy_online")
        self.key("Return", 'window close "Warning"')

    def open_the_day(self):
        self.press(screen.CASHIER_TOOL, 'window show "Employees"')
        self.press(screen.FIRST_EMPLOYEE, "main mode 5 for employee 1")
        self.wait_for('window show "Cashier operations"')
        self.press(screen.OPENING_BUTTON, 'window show "Cashier Opening"')
        self.press(screen.OPENING_OK, 'window close "Cashier Opening"')
        for _ in range(3):
            self.press(screen.CLOCK_IN_BUTTON, 'window show "Clock-in"')
            self.press(screen.CLOCK_IN_OK, 'window close "Clock-in"')
        self.press(screen.SALES_TOOL, "main mode 3 for employee 1")


class CashlogyScreen(CashlogySite, screen.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        super().setUp()
        self.add_machine()

    def order_12_30(self):
        """Two patatas bravas (5.50) and an espresso (1.30)."""
        self.wait_for('window show "Table selection"')
        self.press(screen.TABLES[2], 'window show "Table 2 - Lucia"')
        for family in ("Food", "Food", "Drinks"):
            self.press(screen.FAMILY[family], 'button "%s" pressed' % family)
            self.press(screen.SUB_FAMILY["Tapas"], "pressed")
            self.press(screen.FIRST_PRODUCT, "pressed: code 11,")
        self.press(screen.REQUEST_BUTTON, "code 8, state 0")
        self.press(screen.BILL, "code 9, state 0")
        self.printed("receipt.prn", 0, [r"TOTAL\s+%s\n" % screen.money("12.30"), r"not an invoice[^\f]*\f"])

    def pay_20(self):
        self.press(screen.PAY, 'window show "Payment"')
        self.press(screen.PAID_FIELD, 'window show "Keyboard"')
        for key in "20\r":
            self.press(screen.KEYS[key], "pressed")
        self.wait_for('textbox "Paid" edited')
        self.press(screen.PRINT_BUTTON, 'window show "Fiscal Data"')
        self.press(screen.FISCAL_OK, 'window show "Cashlogy Sale"')

    def sale_closes_with_twenty_and_minus_seven_seventy(self):
        self.machine.insert_on_start = 2000
        self.start_online()
        self.open_the_day()
        self.order_12_30()
        till = self.size("receipt.prn")
        self.pay_20()
        self.screenshot("cashlogy_sale")
        self.wait_for('window close "Cashlogy Sale"')
        receipt = self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        self.screenshot("cashlogy_paid")
        self.assertEqual((self.machine.taken_in, self.machine.given_out), (2000, 770))
        self.assertEqual(self.machine.count("#P#770#"), 1)
        # The lines are the machine's ledger: 20.00 in, 7.70 back.
        self.assertRegex(receipt, r"Cash\s+%s\n" % screen.money("20.00"))
        self.assertRegex(receipt, r"%s\n" % screen.money("7.70"))
        records = [row for row in dump(self.site, "docarchiveheader") if len(row) > 5]
        self.assertEqual([row[5].strip() for row in records], ["5"], records)

    def test_a_sale_of_12_30_paid_with_20_closes_with_20_and_minus_7_70(self):
        self.sale_closes_with_twenty_and_minus_seven_seventy()

    def test_replies_cut_after_their_status_give_the_same_sale(self):
        # "#0#" and "770#" of the change's reply come apart, as every other reply does.
        self.machine.cut_after = 3
        self.sale_closes_with_twenty_and_minus_seven_seventy()

    def test_escape_with_money_in_gives_it_back_and_the_table_stays_open(self):
        self.start_online()
        self.open_the_day()
        self.order_12_30()
        till = self.size("receipt.prn")
        self.pay_20()
        self.assertTrue(self.machine.wait(lambda: self.machine.count("#Q#") > 0))
        self.machine.insert(500)
        self.assertTrue(self.machine.wait(lambda: self.machine.count("#Q#") > 3))
        self.press(screen.ESCAPE_BAR, "Command: CANCEL")
        self.wait_for("State: ST_IDLE")
        self.assertTrue(self.machine.wait(lambda: self.machine.given_out == 500))
        self.assertEqual((self.machine.taken_in, self.machine.given_out), (500, 500))
        self.screenshot("cashlogy_cancelled")
        # The operator is told the payment failed: nothing of the sale is printed or stored after it.
        self.wait_for('window show "Error Message"')
        self.assertEqual(self.size("receipt.prn"), till)
        self.assertEqual([row for row in dump(self.site, "docarchiveheader") if len(row) > 5], [])

    def test_escape_as_the_machine_pays_the_change_is_ignored_and_nothing_is_paid_twice(self):
        self.machine.insert_on_start = 2000
        self.machine.hold = "#P#"
        self.start_online()
        self.open_the_day()
        self.order_12_30()
        till = self.size("receipt.prn")
        self.pay_20()
        self.assertTrue(self.machine.wait(lambda: self.machine.count("#P#") == 1))
        # Escape closes the sale window; the cancel it asks for waits for the change's reply.
        self.press(screen.ESCAPE_BAR, 'window close "Cashlogy Sale"')
        self.wait_for("cancel ignored while the machine dispenses")
        self.machine.release()
        self.wait_for('window close "Message"')
        receipt = self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        self.assertRegex(receipt, r"Cash\s+%s\n" % screen.money("20.00"))
        self.assertEqual((self.machine.taken_in, self.machine.given_out), (2000, 770))
        self.assertEqual((self.machine.count("#!#"), self.machine.count("#P#")), (0, 1))

    def test_short_change_names_what_is_left_to_pay_and_the_lines_still_net_the_sale(self):
        self.machine.insert_on_start = 2000
        self.machine.pay_limit = 500
        self.start_online()
        self.open_the_day()
        self.order_12_30()
        till = self.size("receipt.prn")
        self.pay_20()
        self.wait_for("Change left to pay: 2.70")
        self.wait_for('window show "Warning"')
        self.screenshot("cashlogy_short_change")
        self.key("Return", 'window close "Warning"')
        # The sale window may close before the warning shows or after it.
        if not [line for line in self.seen if 'window close "Cashlogy Sale"' in line]:
            self.wait_for('window close "Cashlogy Sale"')
        receipt = self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        # 20.00 in and 5.00 out: the lines keep 12.30 and the operator pays the 2.70 left by hand.
        self.assertRegex(receipt, r"Cash\s+%s\n" % screen.money("20.00"))
        self.assertRegex(receipt, r"%s\n" % screen.money("7.70"))
        self.assertEqual((self.machine.taken_in, self.machine.given_out), (2000, 500))

    def test_a_link_cut_with_money_in_ends_once_naming_the_amount(self):
        self.start_online(timeout=3)
        self.open_the_day()
        self.order_12_30()
        till = self.size("receipt.prn")
        self.pay_20()
        self.assertTrue(self.machine.wait(lambda: self.machine.count("#Q#") > 0))
        self.machine.insert(500)
        self.assertTrue(self.machine.wait(lambda: self.machine.count("#Q#") > 3))
        self.machine.silent = True
        self.press(screen.ESCAPE_BAR, "Command: CANCEL")
        self.wait_for("Money inserted and not given back: 5.00")
        self.wait_for("Ret: TIMEOUT")
        # The machine's time-out warning, then the caller's failure that names the 5.00.
        for shot in ("cashlogy_cut_link", "cashlogy_cut_link_warning"):
            self.wait_for('window show')
            self.screenshot(shot)
            self.key("Return", 'window close')
        self.machine.silent = False
        sent = len(self.machine.commands)
        time.sleep(2)
        self.assertEqual(len(self.machine.commands), sent, self.machine.commands[sent:])
        self.assertEqual(self.size("receipt.prn"), till)
        self.assertEqual((self.machine.taken_in, self.machine.given_out), (500, 0))

    def open_menu(self):
        self.press(PLUGINS_BUTTON, 'window show "Employees"')
        self.press(CARMEN, "main mode 2 for employee 3")
        self.wait_for('window show "Cashlogy"')

    def test_the_operator_menu_ends_the_day_withdraws_and_reads_maintenance(self):
        os.makedirs(os.path.join(self.site, "plugins", "cashlogy"))
        with open(os.path.join(self.site, "plugins", "cashlogy", "plugin.ini"), "w") as f:
            f.write("Caption=Cashlogy\nCommand=internal(Cashlogy)\n")
        with open(os.path.join(self.site, "files", "cashlogy_fund.cfg"), "w") as f:
            f.write("100")
        self.machine.dispensable = {2000: 4, 1000: 4, 100: 10}  # 130.00
        self.start_online(timeout=3, poll=5)
        self.open_menu()
        self.screenshot("cashlogy_menu")

        # End Day: 130.00 held over a fund of 100 pays out 30.00, counts again and reports.
        self.press(END_DAY, "State: ST_END_DAY")
        self.wait_for('window show "End Day Relatory"')
        self.assertEqual(self.machine.count("#P#3000#"), 1)
        self.assertEqual(self.machine.given_out, 3000)
        self.screenshot("cashlogy_end_day")
        self.press(END_DAY_OK, "State: ST_IDLE")

        # A withdrawal of 2 x 10.00 and 3 x 1.00.
        self.press(WITHDRAWAL, 'window show "Specify which quantity')
        for place in (PLUS_10, PLUS_10, PLUS_1, PLUS_1, PLUS_1):
            self.press(place, "pressed")
        self.screenshot("cashlogy_withdrawal")
        self.press(GRID_OK, "Command: DISPENSE_BY_DENOMINATION")
        self.wait_for("State: ST_IDLE")
        self.wait_for('window show "Warning"')
        self.screenshot("cashlogy_withdrawal_complete")
        self.key("Return", 'window close "Warning"')
        self.assertEqual(self.machine.count("#U#100:3;1000:2#0#0#0#"), 1)
        self.assertEqual(self.machine.given_out, 3000 + 2300)

        # Maintenance: the dialog shows the counter; the machine stops answering the error query,
        # the time-out ends the operation and closes the dialog without resetting the counter.
        self.press(TECHNIC, "pressed")
        self.press(MAINTENANCE, 'window show "Maintenance"')
        self.screenshot("cashlogy_maintenance")
        self.machine.silent = True
        self.wait_for("Command: ERROR", timeout=30)
        self.wait_for("Ret: TIMEOUT", timeout=30)
        self.wait_for('window show "Warning"')
        self.screenshot("cashlogy_maintenance_timeout")
        self.key("Return", 'window close "Maintenance"')
        self.machine.silent = False
        self.assertEqual(self.machine.count("#W#1#"), 0)
        self.assertEqual(self.machine.cycles, 4321)

        # The total inventory: dispensable pieces and the stackers' together.
        self.press(MANAGEMENT, "pressed")
        self.press(INVENTORY, 'window show "Choose Inventory Mode"')
        self.press(MODE_OK, "Command: AMOUNT_ALL_VALUES")
        self.wait_for('window show "Total Inventory"')
        self.screenshot("cashlogy_inventory")
        self.press(INVENTORY_OK, "State: ST_IDLE")

        # A replenish: the amount is read while the dialog is up, and OK stops the acceptance.
        self.press(REPLENISH, 'window show "Replenish"')
        self.machine.insert(1000)
        self.wait_for("Money Inserted: 10.00")
        self.screenshot("cashlogy_replenish")
        self.press(REPLENISH_OK, "Command: STOP_ACCEPTANCE")
        self.wait_for('window show "Warning"')
        self.screenshot("cashlogy_replenished")
        self.key("Return", 'window close "Warning"')
        self.assertEqual(self.machine.taken_in, 1000)

        # The Fund button shows the fund file's value; OK writes it back in the file's own form.
        self.press(FUND, 'window show "Set Fund"')
        self.screenshot("cashlogy_fund")
        self.press(FUND_OK, 'window close "Set Fund"')
        # The file is written once the window has closed.
        fund_file = os.path.join(self.site, "files", "cashlogy_fund.cfg")
        deadline = time.monotonic() + 10
        while True:
            with open(fund_file) as f:
                fund = f.read()
            if fund or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(fund, "100.000000")

    def test_a_machine_error_plays_its_help_video(self):
        folder = os.path.join(self.parent, "video")
        os.makedirs(folder)
        stream = os.path.join(folder, "clip.ov")
        tool = os.path.join(os.path.abspath(BUILD), "tools", "ui_video")
        done = subprocess.run([tool, "encode", os.path.join(folder, "model"), stream], input=clip(),
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(stream, "rb") as f:
            archive = group_file([("63_Stacker_Collect.mq", f.read())])
        self.start_online(poll=2, archive=archive)
        # The machine reports the error from its next periodic query on.
        self.machine.error_codes = ["63"]
        self.wait_for("Command: ERROR")
        self.wait_for("Video file name : files/cashlogy_videos.otar@63_Stacker_Collect.mq")
        self.wait_for('window show "Error"')
        self.screenshot("cashlogy_error_video", changing=True)
        self.press(ERROR_OK, 'window close "Error"')
        self.wait_for("State: ST_IDLE")
        # The query's code stopped the machine, and its details were asked for once.
        self.assertEqual((self.machine.count("#!#"), self.machine.count("#?#63#")), (1, 1))
        self.assertEqual(self.machine.given_out, 0)


class CashlogyRefund(CashlogySite, refund.RefundScreen):
    test_a_returned_beer_is_credited_from_its_purchase_document = None

    def setUp(self):
        super().setUp()
        self.add_machine()

    def test_a_credit_note_pays_its_refund_out_once(self):
        self.machine.insert_on_start = 1000
        self.start_online()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.press(screen.REQUEST_BUTTON, "code 8, state 0")
        self.press(screen.BILL, "code 9, state 0")
        self.press(screen.PAY, 'window show "Payment"')
        self.press(screen.PAID_FIELD, 'window show "Keyboard"')
        for key in "10\r":
            self.press(screen.KEYS[key], "pressed")
        self.wait_for('textbox "Paid" edited')
        self.press(screen.PRINT_BUTTON, 'window show "Fiscal Data"')
        till = self.size("receipt.prn")
        self.press(screen.FISCAL_OK, 'window show "Cashlogy Sale"')
        self.wait_for('window close "Cashlogy Sale"')
        self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])
        self.assertEqual((self.machine.taken_in, self.machine.given_out), (1000, 250))
        # The returned beer at the refund table, credited from its purchase document.
        self.press(screen.ESCAPE_BAR, 'window show "Table selection"')
        for _ in range(3):
            self.press(refund.LOCAL_LIST_DOWN, "component pressed")
        self.press(refund.FIRST_TABLE, 'window show "3 - Lucia - (Refund)"')
        self.press(screen.FAMILY["Drinks"], 'button "Drinks" pressed')
        self.press(screen.SUB_FAMILY["Beer"], 'button "Beer" pressed')
        self.press(screen.FIRST_PRODUCT, "pressed: code 11,")
        self.press(screen.REQUEST_BUTTON, 'window show "Select Purchase Document"')
        self.press(refund.PURCHASE_OK, 'window show "Credit Note"')
        self.press(refund.CREDIT_OK, "Command: DISPENSE")
        self.wait_for("State: ST_IDLE")
        self.screenshot("cashlogy_refund")
        self.assertEqual(self.machine.count("#P#200#"), 1)
        self.assertEqual((self.machine.taken_in, self.machine.given_out), (1000, 450))


if __name__ == "__main__":
    unittest.main()
