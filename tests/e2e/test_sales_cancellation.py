"""A waiter takes back one of three ordered dishes through the real program under Xvfb, driven by
xdotool: on the sample restaurant she orders three patatas bravas, sends them to the kitchen,
opens the cancellation, moves one dish to the right and confirms. The kitchen is told of the one
cancelled dish and an auxiliary document is stored; an offer of 10 % on one unit of the two that
stay, chosen apart from the other and the beer, brings the bill to 12.45. With
ORVANTO_SHOTS set, the screens are saved there."""
import os
import shutil
import subprocess
import sys
import unittest

import test_sales_screen as base

CANCEL_BUTTON = (680, 469)
# The cancellation window: the chosen line to the right, then OK.
CHOSEN_RIGHT = (395, 165)
CANCEL_OK = (715, 515)
# The discount window: the chosen line to the right gets the offer of 10 %, then OK.
DISCOUNT_BUTTON = (688, 560)
DISCOUNT_CHOSEN_RIGHT = (405, 200)
DISCOUNT_OK = (715, 480)


# The partial bill: the first line of the left list, one unit of it, to the right; then OK.
FIRST_LINE = (200, 117)
PARTIAL_CHOSEN_RIGHT = (405, 200)
PARTIAL_ALL_RIGHT = (405, 130)
PARTIAL_OK = (715, 490)


class Cancellation(base.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def deliver_partial_bills(self):
        """Delivers the sample restaurant again with its dining room billing in parts."""
        source = os.path.join(self.parent, "demo")
        shutil.copytree(os.path.join(base.ROOT, "demo"), source)
        path = os.path.join(source, "locals.table")
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text.replace("1 | Dining room | 1:24   | 1 | 1 | 0", "1 | Dining room | 1:24   | 1 | 1 | 64"))
        environment = dict(os.environ, ORVANTO_BUILD=os.path.abspath(base.BUILD))
        made = subprocess.run([sys.executable, base.MAKE_SITE, "--file-printers", self.site, source],
                              env=environment, capture_output=True, text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)

    def aux_documents(self):
        path = os.path.join(self.site, "files", "data", "auxdocheader.000")
        return os.path.getsize(path) if os.path.exists(path) else 0

    def test_one_of_three_dishes_is_cancelled(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", [])] * 3 + [("Drinks", "Beer", [])])
        kitchen = self.size("kitchen.prn")
        self.press(base.REQUEST_BUTTON, "code 8, state 0")
        self.printed("kitchen.prn", kitchen, [r"3 Patatas bravas *\n[^\f]*\f"])
        kitchen = self.size("kitchen.prn")
        documents = self.aux_documents()

        self.press(CANCEL_BUTTON, 'window show "Cancelation"')
        self.screenshot("cancel_open")
        self.press(CHOSEN_RIGHT, 'button ">" pressed')
        self.screenshot("cancel_moved")
        self.press(CANCEL_OK, 'window close "Cancelation"')
        ticket = self.printed("kitchen.prn", kitchen, [r"CANCELATION[^\f]*\f"])
        self.assertRegex(ticket, r"-1 Patatas bravas *\n")
        self.screenshot("cancel_done")
        self.assertGreater(self.aux_documents(), documents)

        # An offer of 10 % on one of the two dishes that stay (the chosen line, one unit of it).
        self.press(DISCOUNT_BUTTON, 'window show "Discount"')
        self.press(DISCOUNT_CHOSEN_RIGHT, 'button ">" pressed')
        self.screenshot("discount_chosen")
        self.press(DISCOUNT_OK, 'window close "Discount"')

        till = self.size("receipt.prn")
        self.press(base.BILL, "code 9, state 0")
        bill = self.printed("receipt.prn", till, [r"TOTAL\s+%s\n" % base.money("12.45")])
        # The offered line shows its unit price, its total after the offer and, under it, the offer.
        self.assertRegex(bill, r"1 Bravas\s+%s\s+%s\n +Discount\s+%s\n" % (base.money("5.50"), base.money("4.95"),
                                                                            base.money("-0.55")))
        self.assertRegex(bill, r"1 Bravas\s+%s\s+%s\n" % (base.money("5.50"), base.money("5.50")))
        self.assertRegex(bill, r"1 Draught small\s+%s\s+%s\n" % (base.money("2.00"), base.money("2.00")))

    def test_a_partial_bill_prints_and_marks_the_chosen_lines(self):
        self.deliver_partial_bills()
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", [])] * 3)
        self.press(base.REQUEST_BUTTON, "code 8, state 0")

        # One of the three dishes is billed.
        till = self.size("receipt.prn")
        self.press(base.BILL, 'window show "Cancelation"')
        self.press(FIRST_LINE, "component pressed")
        self.press(PARTIAL_CHOSEN_RIGHT, 'button ">" pressed')
        self.screenshot("partial_chosen")
        self.press(PARTIAL_OK, 'window close "Cancelation"')
        bill = self.printed("receipt.prn", till, [r"TOTAL\s+%s\n" % base.money("5.50")])
        self.assertRegex(bill, r"1 Bravas\s+%s\s+%s\n" % (base.money("5.50"), base.money("5.50")))

        # The next partial bill offers only the two left: all of them go to the right.
        till = self.size("receipt.prn")
        self.press(base.BILL, 'window show "Cancelation"')
        self.screenshot("partial_again")
        self.press(PARTIAL_ALL_RIGHT, 'button ">>" pressed')
        self.press(PARTIAL_OK, 'window close "Cancelation"')
        bill = self.printed("receipt.prn", till, [r"TOTAL\s+%s\n" % base.money("11.00")])
        self.assertRegex(bill, r"2 Bravas\s+%s\s+%s\n" % (base.money("5.50"), base.money("11.00")))


if __name__ == "__main__":
    unittest.main()
