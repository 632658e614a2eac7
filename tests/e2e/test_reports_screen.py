"""The report definitions through the real program on the sample restaurant, under Xvfb and xdotool:
a table is sold, then the cashier operations menu's "Others" reports button opens the report list,
the sales by product is chosen with its saved configuration and printed on the till's printer, whose
file then holds the report with the product sold; the menu's direct button of the same report asks
for its dates and printer and prints it again. With ORVANTO_SHOTS set, the screens are saved there."""
import shutil
import unittest

import test_closing_cashier_close as closing
import test_sales_screen as sales

OTHER_REPORTS = (419, 458)
REPORT_LIST_LOWER_HALF = (320, 300)
LIST_PRINT = (510, 449)
CONFIG_PRINT = (540, 319)
DIRECT_BUTTON = (130, 544)
REPORT_DATA_OK = (435, 299)


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS), "Xvfb, xdotool and xwd are needed")
class ReportsOnScreen(closing.CashierClose):
    test_close_the_cashier_from_the_cashier_menu = None

    def test_sales_by_product_printed_from_the_report_list_and_its_direct_button(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.send_bill_and_pay(2, "7.50", "10")
        self.press(sales.ESCAPE_BAR, "escape bar pressed")

        # The waiter is still the current employee: the menu opens at once.
        self.press(sales.CASHIER_TOOL, 'window show "Cashier operations"')
        self.screenshot("menu")
        self.press(OTHER_REPORTS, 'window show "Report List"')
        # A touch in the list's lower half moves the selection one item down: from the first report
        # past the second group's heading to the sales by product.
        for _ in range(4):
            self.press(REPORT_LIST_LOWER_HALF, "component pressed")
        self.screenshot("list")
        till = self.size("receipt.prn")
        self.press(LIST_PRINT, 'window show "Select Config"')
        self.screenshot("config")
        self.press(CONFIG_PRINT, 'button "Print" pressed')
        report = self.printed("receipt.prn", till, [r"SALES BY PRODUCT\n[^\f]*Total[^\n]*\n"])
        self.assert_sales(report)

        self.key("Escape", 'window close "Select Config"')
        self.key("Escape", 'window close "Report List"')
        till = self.size("receipt.prn")
        self.press(DIRECT_BUTTON, 'window show "Report data"')
        self.screenshot("report_data")
        self.press(REPORT_DATA_OK, 'window close "Report data"')
        self.assert_sales(self.printed("receipt.prn", till, [r"SALES BY PRODUCT\n[^\f]*Total[^\n]*\n"]))

    def assert_sales(self, report):
        self.assertRegex(report, r"20101 Bravas +1 +\S*\s*5\.50\r?\n")
        self.assertRegex(report, r"10301 Draught small +1 +\S*\s*2\.00\r?\n")
        self.assertRegex(report, r"Total +2 +\S*\s*7\.50\r?\n")


if __name__ == "__main__":
    unittest.main()
