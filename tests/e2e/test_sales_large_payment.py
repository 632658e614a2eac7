"""The largest amount a guest can hand over, through the real program on the sample restaurant under
Xvfb: 9,999,999,999 paid in cash for a 7.50 table. The payment dialog shows the change whole, with its
cents, and the receipt prints what was given and the change with theirs, within the paper's 40
columns."""
import re
import unittest

import test_sales_screen as sales

NINE = (180, 330)


class LargePayment(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def test_ten_digits_paid_show_and_print_their_change_whole(self):
        sales.KEYS["9"] = NINE
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        _, _, receipt = self.send_bill_and_pay(2, "7.50", "9999999999")
        for label, figure in (("Given", "9 999 999 999.00"), ("Change", "9 999 999 991.50")):
            line = re.search(r"\n(%s\s+%s)\n" % (label, sales.money(figure)), receipt)
            self.assertIsNotNone(line, receipt)
            self.assertLessEqual(len(line.group(1)), 40, line.group(1))


if __name__ == "__main__":
    unittest.main()
