"""The registers through the real program on the sample restaurant, under Xvfb and xdotool: a table is
sold and paid, then the registers are opened from the cashier operations menu; the document is
reprinted as its copy onto the till's receipt printer, then cancelled with waste on none of its lines
and not registered again. The stored books are read back with the site data tool: the document is
flagged cancelled, its lines carry the cancellation, and the till's balance is what it was before the
sale. With ORVANTO_SHOTS set, the screens are saved there."""
import os
import shutil
import subprocess
import unittest

import test_closing_cashier_close as closing
import test_sales_screen as sales
from program_site import BUILD

SITE_DATA = os.path.join(os.path.abspath(BUILD), "tools", "site_data")
CASHIER_TOOL = (690, 310)
FIRST_EMPLOYEE = (114, 89)
REGISTERS_BUTTON = (553, 99)
REPRINT_BUTTON = (574, 319)
REPRINT_MEALS_BUTTON = (574, 389)
DELETE_BUTTON = (574, 459)
CANCEL_OK = (419, 429)
LISTING_BUTTON = (259, 499)

# Field positions of the dumped records.
HEADER = {"process": 0, "doc_type": 10, "total": 12, "persons": 13, "canceled": 19}
DETAIL = {"process": 0, "operation_type": 2, "relation_seq_number": 15}
MOVEMENT = {"debt_type": 5, "debt_number": 6, "credit_type": 7, "credit_number": 8, "method": 9, "value": 10}


def dump(folder, table):
    result = subprocess.run([SITE_DATA, folder, "dump", table], capture_output=True, text=True, timeout=30)
    return [line.split("|") for line in result.stdout.splitlines() if line]


def till_balance(folder, till=1):
    """What the movements debited to the till less what they credited to it."""
    balance = 0.0
    for row in dump(folder, "cashier"):
        value = float(row[MOVEMENT["value"]])
        if row[MOVEMENT["debt_type"]] == "0" and row[MOVEMENT["debt_number"]] == str(till):
            balance += value
        if row[MOVEMENT["credit_type"]] == "0" and row[MOVEMENT["credit_number"]] == str(till):
            balance -= value
    return round(balance, 2)


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS) and os.path.exists(SITE_DATA),
                     "Xvfb, xdotool, xwd and the site data tool are needed")
class RegistersScreen(closing.CashierClose):
    test_close_the_cashier_from_the_cashier_menu = None

    def test_reprint_and_cancel_a_document_from_the_registers(self):
        self.start()
        self.open_the_day()
        before = till_balance(self.site)
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.send_bill_and_pay(2, "7.50", "10")
        self.assertEqual(till_balance(self.site), round(before + 7.50, 2))

        self.press(sales.ESCAPE_BAR, "escape bar pressed")
        # The waiter is still logged in: the cashier tool opens her cashier operations at once.
        self.press(CASHIER_TOOL, 'window show "Cashier operations"')
        self.screenshot("menu")
        self.press(REGISTERS_BUTTON, 'window show "Consult Registers"')
        self.screenshot("registers")

        # The reprint is the copy of the simple invoice, on the terminal's system printer: the till's.
        start = self.size("receipt.prn")
        self.press(REPRINT_BUTTON, 'button "Print" pressed: code 3')
        reprint = self.printed("receipt.prn", start, [r"Simple Invoice 001/1\n[^\f]*DUPLICATED[^\f]*\f"])
        self.screenshot("reprinted")
        for pattern in [r"1 Bravas\s+%s" % sales.money("5.50"), r"1 Draught small\s+%s" % sales.money("2.00"),
                        r"TOTAL\s+%s\n" % sales.money("7.50")]:
            self.assertRegex(reprint, pattern)
        headers = dump(self.site, "fdocheader")
        self.assertEqual(len(headers), 1)
        # The stored type is now the copy of a simple invoice, so that the next print is a copy too.
        self.assertEqual(headers[0][HEADER["doc_type"]], "16")

        # The reprint without details asks the meals, which the header keeps.
        start = self.size("receipt.prn")
        self.press(REPRINT_MEALS_BUTTON, 'window show "Meals"')
        self.screenshot("meals")
        subprocess.run(["xdotool", "type", "2"], env=self.env, check=True, timeout=30)
        self.key("Return", 'window close "Meals"')
        self.printed("receipt.prn", start, [r"Simple Invoice 001/1\n[^\f]*\f"])
        self.assertEqual(dump(self.site, "fdocheader")[0][HEADER["persons"]], "2")

        # Cancelled, no line with waste, and not registered again.
        start = self.size("receipt.prn")
        self.press(DELETE_BUTTON, 'window show "Cancel Document"')
        self.screenshot("cancel_document")
        self.press(CANCEL_OK, 'window close "Cancel Document"')
        self.wait_for('window show "Confirmation"')
        self.screenshot("register_again")
        self.key("Escape", 'window close "Confirmation"')
        self.screenshot("cancelled")

        headers = dump(self.site, "fdocheader")
        self.assertEqual(headers[0][HEADER["canceled"]], "1")
        process = headers[0][HEADER["process"]]
        lines = [row for row in dump(self.site, "fdocdetail") if row[DETAIL["process"]] == process]
        self.assertTrue(lines)
        for row in lines:
            self.assertEqual(row[DETAIL["operation_type"]], "2")
        self.assertEqual(till_balance(self.site), before)
        # The money went back by one movement from the sales account to the till, in cash.
        back = [row for row in dump(self.site, "cashier") if row[MOVEMENT["debt_type"]] == "4"]
        self.assertEqual(len(back), 1)
        self.assertEqual((back[0][MOVEMENT["credit_type"]], back[0][MOVEMENT["credit_number"]],
                          back[0][MOVEMENT["method"]], float(back[0][MOVEMENT["value"]])), ("0", "1", "1", 7.50))

        # The record report of the day, on the printer chosen in the list (the bar's, first of the
        # terminal's), shows the cancelled document in brackets and leaves it out of the total.
        start = self.size("bar.prn")
        self.press(LISTING_BUTTON, 'pressed: code 7')
        listing = self.printed("bar.prn", start, [r"RECORD REPORT[^\f]*Canceled documents"])
        self.assertRegex(listing, r"\[%s\*\]" % sales.money("7.50"))
        self.assertRegex(listing, r"1 Records\s+%s\n" % sales.money("0.00"))



if __name__ == "__main__":
    unittest.main()
