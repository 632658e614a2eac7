"""Credit notes and the process detail through the real program on the sample restaurant, under Xvfb and
xdotool: a table is sold and paid in cash, then from the registers its payment method is changed to the
card in the process detail, and the whole document is credited from the credit note window without
registering it again. The stored books are read back with the site data tool: the sale's payment and
till movement carry the card, and the credit note is stored negated under its own type and number with a
till movement that gives the money back. With ORVANTO_SHOTS set, the screens are saved there."""
import os
import shutil
import time
import unittest

import test_registers_screen as registers
import test_sales_screen as sales
from test_registers_screen import CASHIER_TOOL, REGISTERS_BUTTON, SITE_DATA, dump

CREDIT_BUTTON = (574, 249)
DETAILS_BUTTON = (549, 529)
CHANGE_METHOD_BUTTON = (369, 529)
# The list moves its selection down when pressed in its lower half.
SELECT_NEXT_METHOD = (210, 300)
PAY_METHOD_OK = (369, 169)
MOVE_ALL_RIGHT = (314, 94)
MOVE_CHOSEN_RIGHT = (314, 154)
# The registers' list moves its selection up when pressed in its upper half.
SELECT_PREVIOUS_DOCUMENT = (150, 320)
CREDIT_OK = (399, 374)

CASH, CARD = 1, 2
CREDIT_NOTE = 17
# The class of the till movements of a simple invoice and of a credit note.
CLASS_OF_TYPE = {13: 25, CREDIT_NOTE: 21}
HEADER = {"process": 0, "doc_type": 10, "doc_number": 11, "total": 12}
DETAIL = {"process": 0, "qnt": 7}
FOOTER = {"process": 0, "method": 4}
MOVEMENT = {"doc_type": 0, "doc_number": 1, "method": 9, "value": 10}


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS) and os.path.exists(SITE_DATA),
                     "Xvfb, xdotool, xwd and the site data tool are needed")
class CreditScreen(registers.RegistersScreen):
    test_reprint_and_cancel_a_document_from_the_registers = None

    def movements_of(self, header):
        """The till movements booked with the document: of its class, by its process or by its number."""
        number = header[HEADER["doc_number"]]
        process = header[HEADER["process"]]
        document_class = CLASS_OF_TYPE[int(header[HEADER["doc_type"]])]
        return [row for row in dump(self.site, "cashier")
                if int(row[MOVEMENT["doc_type"]]) % 100 == document_class
                and row[MOVEMENT["doc_number"]] == (process if int(row[MOVEMENT["doc_type"]]) >= 100 else number)]

    def stored(self, read):
        """What read finds on the site's files once the registration has written it there."""
        deadline = time.monotonic() + sales.TIMEOUT
        while not (found := read()):
            if time.monotonic() > deadline:
                self.fail("timed out after %d s waiting for the stored credit note" % sales.TIMEOUT)
            time.sleep(0.1)
        return found

    def test_change_the_payment_method_and_credit_the_document(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.send_bill_and_pay(2, "7.50", "10")
        self.press(sales.ESCAPE_BAR, "escape bar pressed")
        self.press(CASHIER_TOOL, 'window show "Cashier operations"')
        self.press(REGISTERS_BUTTON, 'window show "Consult Registers"')

        # The process detail: the payment method becomes the card.
        self.press(DETAILS_BUTTON, 'window show "Process Detail"')
        self.screenshot("process_detail")
        self.press(CHANGE_METHOD_BUTTON, 'window show "Pay Method"')
        self.screenshot("pay_method")
        self.press(SELECT_NEXT_METHOD, "pressed")
        self.press(PAY_METHOD_OK, 'window close "Pay Method"')
        self.screenshot("changed")
        self.key("Escape", 'window close "Process Detail"')
        sale = dump(self.site, "fdocheader")[0]
        footers = [row for row in dump(self.site, "fdocfooter") if row[FOOTER["process"]] == sale[HEADER["process"]]]
        self.assertEqual([int(row[FOOTER["method"]]) for row in footers], [CARD])
        self.assertEqual([int(row[MOVEMENT["method"]]) for row in self.movements_of(sale)], [CARD])

        # The whole document credited, and not registered again.
        self.press(CREDIT_BUTTON, 'window show "Credit Note"')
        self.screenshot("credit_note")
        self.press(MOVE_ALL_RIGHT, "pressed")
        self.screenshot("credit_note_moved")
        self.press(CREDIT_OK, 'window show "Confirmation"')
        self.screenshot("register_again")
        self.key("Escape", 'window close "Confirmation"')

        note = self.stored(lambda: next((row for row in dump(self.site, "fdocheader")
                                         if row[HEADER["process"]] != sale[HEADER["process"]]), None))
        self.assertEqual(int(note[HEADER["doc_type"]]), CREDIT_NOTE)
        self.assertEqual(int(note[HEADER["doc_number"]]), 1, "credit notes are numbered on their own")
        self.assertAlmostEqual(float(note[HEADER["total"]]), -7.50, places=2)
        lines = [float(row[DETAIL["qnt"]]) for row in dump(self.site, "fdocdetail")
                 if row[DETAIL["process"]] == note[HEADER["process"]]]
        self.assertTrue(lines)
        self.assertTrue(all(quantity < 0 for quantity in lines), lines)
        moved = self.stored(lambda: self.movements_of(note))
        self.assertAlmostEqual(sum(float(row[MOVEMENT["value"]]) for row in moved), -7.50, places=2)
        self.assertEqual({int(row[MOVEMENT["method"]]) for row in moved}, {CASH})
        refunded = dump(self.site, "refundedquantity")
        self.assertEqual({row[0] for row in refunded}, {sale[HEADER["process"]]})
        self.assertEqual({row[3] for row in refunded}, {note[HEADER["process"]]})

    def credit(self, move, total, number):
        """Credits from the registers what move puts on the credit note; the stored note."""
        before = {row[HEADER["process"]] for row in dump(self.site, "fdocheader")}
        self.press(CREDIT_BUTTON, 'window show "Credit Note"')
        self.press(move, "pressed")
        self.screenshot("credit_note_%d" % number)
        self.press(CREDIT_OK, 'window show "Confirmation"')
        self.key("Escape", 'window close "Confirmation"')
        note = self.stored(lambda: next((row for row in dump(self.site, "fdocheader")
                                         if row[HEADER["process"]] not in before), None))
        self.assertEqual(int(note[HEADER["doc_type"]]), CREDIT_NOTE)
        self.assertEqual(int(note[HEADER["doc_number"]]), number)
        self.assertAlmostEqual(float(note[HEADER["total"]]), total, places=2)
        moved = self.stored(lambda: self.movements_of(note))
        self.assertAlmostEqual(sum(float(row[MOVEMENT["value"]]) for row in moved), total, places=2)
        return note

    def test_part_of_a_document_is_credited_and_the_next_credit_offers_only_the_rest(self):
        self.start()
        self.open_the_day()
        self.take_order(2, [("Food", "Tapas", []), ("Drinks", "Beer", [])])
        self.send_bill_and_pay(2, "7.50", "10")
        self.press(sales.ESCAPE_BAR, "escape bar pressed")
        self.press(CASHIER_TOOL, 'window show "Cashier operations"')
        self.press(REGISTERS_BUTTON, 'window show "Consult Registers"')

        # The bravas alone, the first line, chosen on the credit note.
        note = self.credit(MOVE_CHOSEN_RIGHT, -5.50, 1)
        lines = [row for row in dump(self.site, "fdocdetail") if row[DETAIL["process"]] == note[HEADER["process"]]]
        self.assertEqual([float(row[DETAIL["qnt"]]) for row in lines], [-1.0])

        # The list now ends on the credit note; the sale before it offers only the beer.
        self.press(SELECT_PREVIOUS_DOCUMENT, "pressed")
        self.screenshot("sale_again")
        self.credit(MOVE_ALL_RIGHT, -2.00, 2)


if __name__ == "__main__":
    unittest.main()
