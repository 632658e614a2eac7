"""The list reports of the master files through the real program on the sample restaurant, under Xvfb
and xdotool: the manager opens "List Reports" from the Files menu, makes a configuration of the
products, prints the code, the name and the totalled price of each product, limits the prices so
that no product is left ("Empty Report.", nothing printed), and deletes the configuration. The printed list is judged against the products file. With ORVANTO_SHOTS set, the
screens are saved there."""
import glob
import os
import shutil
import subprocess
import time
import unittest

import test_main_screen_loop as loop

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

FILES_BUTTON = (690, 242)
LUCIA = (114, 89)


def cell(window_left, window_top, left, top, width, height):
    """The centre of a component of width x height cells at (left, top) of a window at cell
    (window_left, window_top)."""
    return (8 + int((window_left + left + width / 2) * 10), 29 + int((window_top + top + height / 2) * 10))


LIST_REPORTS = cell(5, 5, 30, 3, 12, 7)
# "List Reports": the table list at (20, 8); its OK.
TABLES_OK = cell(20, 8, 17, 16, 12, 6)
# "Report of ...": a 40 x 22 window at (5, 5).
PRINT = cell(5, 5, 26, 1, 13, 4)
DELETE = cell(5, 5, 26, 6, 13, 4)
NEW = cell(5, 5, 26, 11, 13, 4)
EDIT = cell(5, 5, 26, 16, 13, 4)
# "Report Configuration - ...": 66 x 54, centred at (0, 1).
CONFIG = (0, 1)
FIELDS_DOWN = cell(*CONFIG, 1, 7 + 17, 64, 1)
PRINT_BOX = cell(*CONFIG, 1, 32, 2, 2)
COLUMN = cell(*CONFIG, 16, 30 + 3, 12, 2)
SIZE = cell(*CONFIG, 29, 30 + 3, 12, 2)
LIMITS_BOX = cell(*CONFIG, 1, 38, 2, 2)
LOWER = cell(*CONFIG, 16, 36 + 3, 19, 2)
UPPER = cell(*CONFIG, 36, 36 + 3, 19, 2)
TOTALIZE = cell(*CONFIG, 1, 50, 2, 2)
ALIGNMENT_DOWN = cell(*CONFIG, 45, 30 + 3 + 4, 20, 1)
OK = cell(*CONFIG, 42, 47, 11, 6)
CANCEL = cell(*CONFIG, 54, 47, 11, 6)

CONTINUE = (475, 369)  # of the error box
# The codes that the configuration's controls report.
FIELD_LIST, ALIGNMENT_LIST, PRINT_CHECK = 10, 11, 20

PRODUCT_FIELDS = ("code", "name", "short_name", "button_name", "button_color", "btn_order", "order_code",
                  "bar_code", "family_code", "product_type", "price1")


def demo_products():
    """(code, name, price1) of every product of the sample restaurant, in code order."""
    products = []
    with open(os.path.join(ROOT, "demo", "products.table"), encoding="utf-8") as f:
        for line in f:
            if not line[:1].isdigit():
                continue
            cells = [c.strip() for c in line.split("|")]
            products.append((int(cells[0]), cells[1], float(cells[8])))
    return sorted(products)


@unittest.skipUnless(all(shutil.which(t) for t in loop.TOOLS), "Xvfb, xdotool and xwd are needed")
class ListReports(loop.MainScreenLoop):
    test_a_waiter_opens_the_till_clocks_in_and_reaches_the_table_map = None

    def key(self, name, then):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=30)
        return self.wait_for(then)

    def click(self, place):
        subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", "1"], env=self.env,
                       check=True, timeout=30)

    def type_into(self, place, text, caption):
        subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", "1",
                        "type", "--delay", "30", text], env=self.env, check=True, timeout=30)
        self.key("Return", f'textbox "{caption}" edited')

    def shot(self, name):
        data = self.screenshot(name)
        png = os.path.join(self.shots, name + ".png")
        if shutil.which("convert"):
            subprocess.run(["convert", "xwd:-", png], input=data, check=True, timeout=30)

    def records(self, table):
        path = os.path.join(self.site, "files", "data", table)
        if not os.path.exists(path):
            return []
        with open(path, encoding="latin-1") as f:
            return [line.rstrip("\r\n") for line in f if line.strip()]

    def wait_until(self, what, condition, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.2)
        self.fail("never: " + what)

    def printed_list(self, marker, timeout=30):
        """The lines printed to any printer of the site from the one that starts with marker on."""
        def lines():
            for path in glob.glob(os.path.join(self.site, "*.prn")):
                with open(path, "rb") as f:
                    text = f.read().decode("latin-1")
                at = text.find(marker)
                if at >= 0 and "-----" in text[at:]:
                    return text[at:].splitlines()
            return None
        return self.wait_until("a list on a printer", lines, timeout)

    def continue_error_box(self, timeout=30):
        """Presses Continue until the error box closes: the box takes no press in its first moments."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.click(CONTINUE)
            try:
                return self.wait_for('window close "Error Message"', timeout=1)
            except AssertionError:
                continue
        self.fail("the error box never closed")

    def choose_field(self, steps):
        for _ in range(steps):
            self.press(FIELDS_DOWN, "code %d" % FIELD_LIST)

    def print_field(self, column, size):
        self.press(PRINT_BOX, "code %d" % PRINT_CHECK)
        self.type_into(COLUMN, str(column), "Column")
        self.type_into(SIZE, str(size), "Size")

    def test_a_products_list_is_made_printed_and_deleted(self):
        self.start()
        self.wait_for("home screen")
        self.press(FILES_BUTTON, 'window show "Employees"')
        self.press(LUCIA, "main mode 4 for employee 1")
        self.wait_for('window show "Files"')
        self.shot("list_reports_files_menu")
        self.press(LIST_REPORTS, 'window show "List Reports"')
        self.press(TABLES_OK, 'window show "Report of files.data.orvtmart"')

        # New asks first; the configuration is stored at once under the table's name.
        self.press(NEW, 'window show "Confirmation"')
        self.key("Return", 'window close "Confirmation"')
        configuration = self.wait_until("a configuration record", lambda: self.records("orvtlsdc.000"))
        self.assertEqual(len(configuration), 1)
        self.assertIn("New Configuration", configuration[0])
        self.assertIn("files.data.orvtmart", configuration[0])
        self.shot("list_reports_configurations")

        # Code at column 1, name at 8, the price right-aligned in 10 columns at 31 and totalled.
        self.press(EDIT, 'window show "Report Configuration - files.data.orvtmart"')
        self.print_field(1, 6)
        self.choose_field(1)
        self.print_field(8, 22)
        self.choose_field(PRODUCT_FIELDS.index("price1") - 1)
        self.print_field(31, 10)
        for _ in range(2):
            self.press(ALIGNMENT_DOWN, "code %d" % ALIGNMENT_LIST)
        self.press(TOTALIZE, "code %d" % (PRINT_CHECK + 3))
        self.shot("list_reports_configuration")
        # Cancel after changes asks; keeping the dialog keeps the changes.
        self.press(CANCEL, 'window show "Confirmation"')
        self.key("Escape", 'window close "Confirmation"')
        self.press(OK, 'window close "Report Configuration - files.data.orvtmart"')
        columns = self.wait_until("three column records", lambda: len(self.records("orvtlscp.000")) == 3 and
                                  self.records("orvtlscp.000"))
        self.assertEqual(len(columns), 3)

        self.press(PRINT, 'window close "Report of files.data.orvtmart"')
        products = demo_products()
        first = "%-6d %s" % (products[0][0], products[0][1][:22])
        lines = self.printed_list(first)
        body = lines[:len(products)]
        for (code, name, price), line in zip(products, body):
            self.assertEqual(line[:7], "%-6d " % code, line)
            self.assertEqual(line[7:29].rstrip(), name[:22].rstrip(), line)
            self.assertTrue(line[30:40].endswith(" %.2f" % price), line)
            self.assertEqual(len(line), 40, line)
        self.assertTrue(lines[len(products)].startswith("-----"), lines[len(products)])
        total = lines[len(products) + 1]
        self.assertEqual(len(total), 40, total)
        self.assertTrue(total.endswith(" %.2f" % sum(p[2] for p in products)), total)
        self.assertEqual(total[:30].strip(), "")

        # Back in the table list. Prices limited to 1000..2000 leave no product: nothing is printed.
        printed = self.printed_list(first)
        self.press(TABLES_OK, 'window show "Report of files.data.orvtmart"')
        self.press(EDIT, 'window show "Report Configuration - files.data.orvtmart"')
        self.choose_field(PRODUCT_FIELDS.index("price1"))
        self.press(LIMITS_BOX, "code %d" % (PRINT_CHECK + 1))
        self.type_into(LOWER, "1000", "Inferior L.")
        self.type_into(UPPER, "2000", "Superior L.")
        self.press(OK, 'window close "Report Configuration - files.data.orvtmart"')
        self.wait_until("limited price", lambda: any("1000 " in r and " 2000 " in r
                                                     for r in self.records("orvtlscp.000")))
        self.press(PRINT, 'window show "Error Message"')
        self.shot("list_reports_empty")
        self.continue_error_box()
        self.assertEqual(self.printed_list(first), printed)

        # Delete asks first, then removes the configuration and its columns.
        self.press(TABLES_OK, 'window show "Report of files.data.orvtmart"')
        self.press(DELETE, 'window show "Confirmation"')
        self.key("Return", 'window close "Confirmation"')
        self.wait_until("no configuration", lambda: not self.records("orvtlsdc.000"))
        self.wait_until("no columns", lambda: not self.records("orvtlscp.000"))
        self.shot("list_reports_deleted")


if __name__ == "__main__":
    unittest.main()
