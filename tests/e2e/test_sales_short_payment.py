"""A short cash payment on the real program, under an X display (Xvfb) and driven by xdotool, in rooms
without the must-type rule, where "Paid" starts at the amount due: left as it is it pays the table,
but an amount the cashier typed below the total is refused, by Print and by OK alike, with "Must type
in the value paid by the costumer", and the table stays open until enough is typed. On the sample
restaurant itself, whose rooms have the rule, "Paid" starts empty and an untouched one is refused."""
import os
import shutil
import subprocess
import sys
import unittest

import test_sales_screen as sales

# The payment dialog's OK button, beside Print.
OK_BUTTON = (569, 239)
WARNING = "Must type in the value paid by the costumer"


class ShortPayment(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None
    # Whether the site's rooms take the amount due as paid (the sample's option 32 cleared).
    rooms_take_the_amount_due = True

    def setUp(self):
        super().setUp()
        if not self.rooms_take_the_amount_due:
            return
        # The sample restaurant with its rooms' option 32 (the amount must be typed) cleared.
        source = os.path.join(self.parent, "demo")
        shutil.copytree(os.path.join(sales.ROOT, "demo"), source)
        with open(os.path.join(source, "localsetting.table"), "w") as f:
            f.write("table localsetting\nfields local_code:I | conf_id:I | checked:I\n1 | 32 | 0\n2 | 32 | 0\n")
        shutil.rmtree(self.site)
        environment = dict(os.environ, ORVANTO_BUILD=os.path.abspath(sales.BUILD))
        made = subprocess.run([sys.executable, sales.MAKE_SITE, "--file-printers", self.site, source],
                              env=environment, capture_output=True, text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        settings = os.path.join(self.site, "orvanto.ini")
        with open(settings, newline="") as f:
            text = f.read()
        with open(settings, "w", newline="") as f:
            f.write("DisableNet=1\r\n" + text)
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write(sales.LOG_INI)

    def send_and_bill(self, table, total):
        self.press(sales.REQUEST_BUTTON, "code 8, state 0")
        till = self.size("receipt.prn")
        self.press(sales.BILL, "code 9, state 0")
        self.printed("receipt.prn", till, [r"Table %d(?:  Persons \d+)?\n" % table, r"TOTAL\s+%s\n" % sales.money(total),
                                           r"not an invoice[^\f]*\f"])

    def type_paid(self, paid):
        self.press(sales.PAID_FIELD, 'window show "Keyboard"')
        for key in paid + "\r":
            self.press(sales.KEYS[key], "pressed")
        self.wait_for('textbox "Paid" edited')

    def refused(self, button, shot):
        """Presses the button; the warning comes and goes, and the payment stays open."""
        till = self.size("receipt.prn")
        seen = len(self.seen)
        self.press(button, 'window show "Warning"')
        self.screenshot(shot)
        subprocess.run(["xdotool", "key", "Return"], env=self.env, check=True, timeout=30)
        self.wait_for('window close "Warning"')
        self.assertFalse([line for line in self.seen[seen:] if 'window close "Payment"' in line or
                          'window show "Fiscal Data"' in line], self.seen[seen:])
        self.assertEqual(self.size("receipt.prn"), till, "nothing is printed")

    def finish(self, table):
        """Print and OK in "Fiscal Data": the receipt."""
        till = self.size("receipt.prn")
        self.press(sales.PRINT_BUTTON, 'window show "Fiscal Data"')
        self.press(sales.FISCAL_OK, 'window close "Payment"')
        return self.printed("receipt.prn", till, [r"Simple Invoice[^\f]*\f"])

    def test_a_typed_amount_short_of_the_total_is_refused(self):
        self.start()
        self.open_the_day()

        # Left as it opens, "Paid" is the amount due: Print pays the 7.50 without change.
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.send_and_bill(2, "7.50")
        self.press(sales.PAY, 'window show "Payment"')
        receipt = self.finish(2)
        self.assertRegex(receipt, r"Cash\s+%s\n" % sales.money("7.50"))
        # Without change the receipt names neither what was given nor what came back.
        self.assertNotRegex(receipt, r"Given|Change")

        # 10 typed for 30.50 pays nothing, whichever button closes.
        self.press(sales.ESCAPE_BAR, "escape bar pressed")
        self.press(sales.SALES_TOOL, "main mode 3 for employee 1")
        self.take_order(3, [("Menus", None, [1, 2, 2, 1]), ("Food", "Burgers", ["Bacon", "Extra cheese"])])
        self.send_and_bill(3, "30.50")
        self.press(sales.PAY, 'window show "Payment"')
        self.type_paid("10")
        self.refused(sales.PRINT_BUTTON, "short_print")
        self.refused(OK_BUTTON, "short_ok")
        # Enough typed, the table is paid and the change handed back.
        self.type_paid("50")
        receipt = self.finish(3)
        self.assertRegex(receipt, r"Cash\s+%s\n" % sales.money("30.50"))
        self.assertRegex(receipt, r"Change\s+%s\n" % sales.money("19.50"))


class SampleRestaurantPayment(ShortPayment):
    test_a_typed_amount_short_of_the_total_is_refused = None
    rooms_take_the_amount_due = False

    def test_the_sample_rooms_want_the_amount_typed(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.send_and_bill(2, "7.50")
        self.press(sales.PAY, 'window show "Payment"')
        self.refused(sales.PRINT_BUTTON, "sample_untouched")
        self.type_paid("10")
        receipt = self.finish(2)
        self.assertRegex(receipt, r"Cash\s+%s\n" % sales.money("7.50"))
        self.assertRegex(receipt, r"Change\s+%s\n" % sales.money("2.50"))


if __name__ == "__main__":
    unittest.main()
