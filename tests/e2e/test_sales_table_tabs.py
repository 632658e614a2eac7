"""A waiter serves a dining room in table mode through the real program under Xvfb, driven by
xdotool: at table 2 she keys patatas bravas and presses the transfer button, which sends them to
the kitchen and offers the room's tables; she picks table 3, where a beer goes to the bar, and goes
back to table 2 the same way. Each table's bill holds only its own order. A table outside her group
cannot be chosen, and Cancel leaves the screen where it was. With a second terminal on the network
(build/tools/sale_terminal) holding table 4, the switch to it is refused with "Table being used by
another terminal." and the screen stays on its table, until that terminal is done. With
ORVANTO_SHOTS set, the screens are saved there."""
import os
import shutil
import subprocess
import sys
import unittest

import test_closing_cashier_close as closing
import test_sales_screen as base
from net_site import free_network
from test_sales_registration_terminals import SaleTerminal, make_site

# In table mode the sales screen starts on its payment panel; the layer button shows the table's
# operations, where the transfer button is.
LAYER_BUTTON = (370, 430)
TRANSFER_BUTTON = (680, 415)
# The room's tables in the tabs window, four to a row.
TAB = {2: (350, 90), 3: (450, 90), 4: (550, 90), 24: (550, 390)}
TABS_CANCEL = (520, 520)
ERROR_CONTINUE = (474, 389)


class TableTabs(base.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        super().setUp()
        # The dining room serves in table mode, and leaves the screen when a table is left closed (a
        # table switched to is not); its table 24 is not Lucia's.
        source = os.path.join(self.parent, "demo")
        shutil.copytree(os.path.join(base.ROOT, "demo"), source)
        changes = (("locals.table", "payment_type:I | mloc_aut2:I", "payment_type:I | mloc_aut2:I | mloc_autf:I"),
                   ("locals.table", "1 | 1 | 0\n", "1 | 1 | 16 | 2\n"),
                   ("locals.table", "2 | 1 | 0\n", "2 | 1 | 0 | 0\n"),
                   ("locals.table", "1 | 1 | 2\n", "1 | 1 | 2 | 0\n"),
                   ("employees.table", "| 3 | 0 | 253 | 1:99", "| 3 | 0 | 253 | 1:23,31:99"))
        for name, old, new in changes:
            path = os.path.join(source, name)
            with open(path) as f:
                text = f.read()
            self.assertIn(old, text)
            with open(path, "w") as f:
                f.write(text.replace(old, new))
        environment = dict(os.environ, ORVANTO_BUILD=os.path.abspath(base.BUILD))
        made = subprocess.run([sys.executable, base.MAKE_SITE, "--file-printers", self.site, source],
                              env=environment, capture_output=True, text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)

    def bill(self, table, total):
        till = self.size("receipt.prn")
        self.press(base.BILL, "code 9, state 0")
        return self.printed("receipt.prn", till, [r"Bill\s+001/\d+\n(?:.*\n)?Table %d(?:  Persons \d+)?\n" % table,
                                                  r"TOTAL\s+%s\n" % base.money(total)])

    def order(self, family, sub_family):
        self.press(base.FAMILY[family], 'button "%s" pressed' % family)
        self.press(base.SUB_FAMILY[sub_family], 'button "%s" pressed' % sub_family)
        self.press(base.FIRST_PRODUCT, "pressed: code 11,")

    def switch(self, table):
        self.press(TRANSFER_BUTTON, 'window show "Dining room"')
        self.screenshot("tabs_to_%d" % table)
        self.press(TAB[table], "sales screen serves table %d" % table)

    def test_the_waiter_moves_between_tables_on_one_screen(self):
        self.start()
        self.open_the_day()
        self.wait_for('window show "Table selection"')
        self.press(base.TABLES[2], 'window show "Table 2 - Lucia"')
        self.screenshot("table_2_entered")
        self.press(LAYER_BUTTON, "pressed")
        self.order("Food", "Tapas")

        # The transfer sends what was keyed to the kitchen of table 2 first.
        kitchen = self.size("kitchen.prn")
        self.switch(3)
        self.printed("kitchen.prn", kitchen, [r"Table 2\n[^\f]*1 Patatas bravas *\n[^\f]*\f"])
        self.screenshot("table_3_entered")
        bar = self.size("bar.prn")
        self.order("Drinks", "Beer")
        self.press(base.REQUEST_BUTTON, "code 8, state 0")
        self.printed("bar.prn", bar, [r"Table 3\n[^\f]*1 Draught beer, small *\n[^\f]*\f"])
        self.bill(3, "2.00")

        self.switch(2)
        self.screenshot("table_2_again")
        bill = self.bill(2, "5.50")
        self.assertNotRegex(bill, r"Draught small")

        # A table she may not serve cannot be chosen, and Cancel keeps the screen on its table.
        self.press(TRANSFER_BUTTON, 'window show "Dining room"')
        start = len(self.seen)
        subprocess.run(["xdotool", "mousemove", str(TAB[24][0]), str(TAB[24][1]), "click", "1"], env=self.env,
                       check=True, timeout=30)
        self.press(TABS_CANCEL, 'window close "Dining room"')
        self.assertFalse([line for line in self.seen[start:] if "serves table" in line])
        self.bill(2, "5.50")

    def test_a_table_another_terminal_holds_is_refused_until_it_is_free(self):
        # The terminal network is on, on a network number of its own, for a terminal that holds a table.
        settings = os.path.join(self.site, "orvanto.ini")
        with open(settings, newline="") as f:
            text = f.read().replace("DisableNet=1\r\n", "")
        with open(settings, "w", newline="") as f:
            f.write(text)
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write(base.LOG_INI + "ClassNET=2\n")
        network = free_network()
        self.env["NET"] = str(network)
        self.start()
        self.open_the_day()
        folder = make_site()
        self.addCleanup(shutil.rmtree, folder, True)
        other = SaleTerminal(2, network, folder, "127.0.0.1", "ORVNET=1")
        self.addCleanup(other.stop)
        self.wait_for("terminal 2 (", timeout=60)
        # The other terminal's waiter is paying table 4 and holds it meanwhile.
        other.send("order 4 1 10301")
        other.wait_for("table 4 open 1", 20)
        other.send("transfer 4 5 1 all hold")
        self.assertEqual(other.wait_for("transferring", 20, start=True), "transferring 4")

        self.press(base.TABLES[2], 'window show "Table 2 - Lucia"')
        self.press(LAYER_BUTTON, "pressed")
        self.press(TRANSFER_BUTTON, 'window show "Dining room"')
        start = len(self.seen)
        self.press(TAB[4], 'window show "Error Message"')
        self.screenshot("table_4_in_use")
        closing.CashierClose.press_until(self, ERROR_CONTINUE, 'window close "Error Message"')
        self.assertFalse([line for line in self.seen[start:] if "serves table" in line])

        # Once the other terminal is done, table 4 can be served.
        other.send("go")
        self.assertEqual(other.wait_for("transferred", 20, start=True), "transferred 4 5")
        self.press(TRANSFER_BUTTON, 'window show "Dining room"')
        self.press(TAB[4], "sales screen serves table 4")


if __name__ == "__main__":
    unittest.main()
