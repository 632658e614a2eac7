"""A waiter moves lines from one table to another through the real program under Xvfb, driven by
xdotool: on the sample restaurant she orders three patatas bravas and a beer at table 2, sends them
to the kitchen and moves one dish to table 3; the bills of the two tables add up to what was
ordered. Then she moves the whole of table 2 to table 3: table 2 is free again and table 3's bill
holds everything. With ORVANTO_SHOTS set, the screens are saved there."""
import os
import unittest

import test_sales_screen as base
from program_site import parameter_line

TRANSFER_BUTTON = (680, 415)
# The transfer window without a reason: the move keys between the two lists, then OK.
FIRST_LINE = (200, 117)
ALL_RIGHT = (405, 130)
CHOSEN_RIGHT = (405, 200)
TRANSFER_OK = (715, 440)
DESTINATION = {3: (480, 85)}
# With transfer tickets the window also asks the reason, and is taller.
REASON_CHOSEN_RIGHT = (395, 165)
REASON_OK = (715, 515)


class Transfer(base.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def bill(self, table, total):
        till = self.size("receipt.prn")
        self.press(base.BILL, "code 9, state 0")
        return self.printed("receipt.prn", till, [r"Bill\s+001/\d+\n(?:.*\n)?Table %d(?:  Persons \d+)?\n" % table,
                                                  r"TOTAL\s+%s\n" % base.money(total)])

    def transfer(self, moves, table=3, ok=TRANSFER_OK):
        self.press(TRANSFER_BUTTON, 'window show "Destination table selection"')
        self.press(DESTINATION[table], 'window show "Transfer"')
        for place, pressed in moves:
            self.press(place, pressed)
        self.screenshot("transfer_%s" % "_".join(p for _, p in moves).replace('"', "").replace(" ", ""))
        self.press(ok, 'window close "Transfer"')

    def test_some_lines_then_the_whole_table_move_to_another(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", [])] * 3 + [("Drinks", "Beer", [])])
        self.press(base.REQUEST_BUTTON, "code 8, state 0")
        whole = self.bill(2, "18.50")

        # One of the three dishes goes to table 3.
        self.transfer([(FIRST_LINE, "component pressed"), (CHOSEN_RIGHT, 'button ">" pressed')])
        self.screenshot("after_first_transfer")
        self.bill(2, "13.00")
        self.assertRegex(whole, r"3 Bravas")

        # Then everything that is left.
        self.transfer([(ALL_RIGHT, 'button ">>" pressed')])
        self.screenshot("after_whole_transfer")

        # Table 2 is free on the map (its button shows no total); table 3 holds all that was ordered.
        self.press(base.ESCAPE_BAR, "escape bar pressed")
        self.wait_for('window show "Table selection"')
        self.screenshot("tables_after")
        self.press(base.TABLES[2], 'button "Table 2\\" pressed')
        self.wait_for('window show "Table 2 - Lucia"')
        self.press(base.ESCAPE_BAR, "escape bar pressed")
        self.wait_for('window show "Table selection"')
        self.press(base.TABLES[3], '18.50" pressed')
        self.wait_for('window show "Table 3 - Lucia"')
        bill = self.bill(3, "18.50")
        self.assertRegex(bill, r"3 Bravas\s+%s\s+%s\n" % (base.money("5.50"), base.money("16.50")))

    def test_a_transfer_with_tickets_tells_the_kitchen_and_is_recorded(self):
        with open(os.path.join(self.site, "config", "orvtsc01.000"), "a", newline="") as f:
            f.write(parameter_line(0, "PRTRAN", "", 1))
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", [])] * 3)
        self.press(base.REQUEST_BUTTON, "code 8, state 0")
        kitchen = self.size("kitchen.prn")
        documents = os.path.join(self.site, "files", "data", "auxdocheader.000")
        recorded = os.path.getsize(documents) if os.path.exists(documents) else 0

        # The right side shows only what moves; the reason stays "Other".
        self.transfer([(REASON_CHOSEN_RIGHT, 'button ">" pressed')], ok=REASON_OK)
        ticket = self.printed("kitchen.prn", kitchen, [r"Transfer[^\f]*\f"])
        self.assertRegex(ticket, r"1 Patatas bravas *\n")
        self.assertGreater(os.path.getsize(documents), recorded)
        self.bill(2, "11.00")


if __name__ == "__main__":
    unittest.main()
