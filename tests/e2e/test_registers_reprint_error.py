"""A reprint from the registers on a site whose terminal names no system printer, through the real
program under Xvfb and xdotool. The sample restaurant's receipts show on the screen; the reprint goes
to printer 1, whose receipt window opens, and the error that the terminal has no system printer
opens above that window, where a press on its Continue closes it. With ORVANTO_SHOTS set, the screens
are saved there."""
import os
import shutil
import tempfile
import unittest

import test_closing_cashier_close as closing
import test_registers_screen as registers
import test_sales_screen as sales

RECEIPT_WINDOW = "Receipt printer"
ERROR_CONTINUE = (474, 389)


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS), "Xvfb, xdotool and xwd are needed")
class RegistersReprintError(closing.CashierClose):
    test_close_the_cashier_from_the_cashier_menu = None

    def setUp(self):
        # The sample restaurant without its terminals' system printer.
        source = tempfile.mkdtemp(prefix="orvanto_no_system_printer_")
        self.addCleanup(shutil.rmtree, source, True)
        shutil.rmtree(source)
        shutil.copytree(os.path.join(sales.ROOT, "demo"), source)
        os.remove(os.path.join(source, "system_printer.table"))
        self.source = source
        super().setUp()

    def settled_screenshot(self, name):
        """The screen once its paint has settled: a window is logged as shown before it is painted."""
        capture = self.settled_screen()
        if self.shots:
            with open(os.path.join(self.shots, name + ".xwd"), "wb") as f:
                f.write(capture)

    def test_the_missing_printer_error_opens_above_the_reprinted_receipt(self):
        # A sale on the file printers, then the program again with the sample's printers: the
        # receipts on the screen.
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.send_bill_and_pay(2, "7.50", "10")
        self.program.kill()
        self.program.wait(timeout=30)
        shutil.copy(os.path.join(sales.ROOT, "assets", "devices", "demo_drivers.orv"),
                    os.path.join(self.site, "files", "data", "orvtdrvs.orv"))
        self.start()
        self.wait_for("home screen", sales.START_TIMEOUT)
        self.press(registers.CASHIER_TOOL, 'window show "Employees"')
        self.press(registers.FIRST_EMPLOYEE, "main mode 5 for employee 1")
        self.wait_for('window show "Cashier operations"')
        self.press(registers.REGISTERS_BUTTON, 'window show "Consult Registers"')

        # The reprint opens the receipt window, and the box of the missing printer opens above it.
        self.press(registers.REPRINT_BUTTON, 'button "Print" pressed: code 3')
        self.wait_for('window show "%s"' % RECEIPT_WINDOW)
        self.wait_for('window show "Error Message"')
        opened = len(self.seen)
        self.settled_screenshot("reprint_error_on_top")
        # Its Continue is there to be pressed: the box closes, and the receipt window stays.
        self.press_until(ERROR_CONTINUE, 'window close "Error Message"')
        self.settled_screenshot("reprint_error_closed")
        self.assertFalse([line for line in self.seen[opened:] if "window close" in line and
                          RECEIPT_WINDOW in line], "the press reached the box, not the window below it")
        self.press(sales.ESCAPE_BAR, 'window close "%s"' % RECEIPT_WINDOW)

if __name__ == "__main__":
    unittest.main()
