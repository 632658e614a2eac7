"""The Euro Configuration window on the X11 back-end under Xvfb, driven by real clicks and keys from
xdotool, on a site with two price types. The second price is taken from the first and not
converted, the rounding goes down with a range of its own, and a document configuration file that
does not exist is named: leaving the window asks to make it, and yes makes it a copy of the
current templates. The parameter file then holds the base currency, the switches and the choices
as integers, the texts as texts, and no range row that was left incomplete. A name that reaches
outside config\\ is refused and not kept. A picture of each step goes to ORVANTO_SHOTS when that
names a folder."""
import filecmp
import os
import unittest

import test_config_windows as config_windows

PRICE_TYPES = [("1", "Inside"), ("2", "Terrace")]
# List rows, from the top of a list box: the first item and the height of an item.
FIRST_ROW, ROW = 37, 19
(EXECUTION_DATE, BASE_CURRENCY, BASE_ONLY, DOCUMENT_FILE, DEFAULT_PRECISION, METHOD, RANGE_FIELD, PRICE,
 COPY_PRICE, APPLY_CONVERSION) = range(1, 11)


def typed_param_line(param_type, code, description):
    """One record of the typed parameter table orvttprm as its file holds it."""
    return "%-4s%-10s%-20s%10.2f%-4s%s%s%10s%9d%9d%-80s\r\n" % (param_type, code, description, 0, "", "T", "F",
                                                              "01/01/1901", 0, 0, "")


def parameters(site):
    """{code: (text, integer)} of the general records of the parameter file."""
    stored = {}
    with open(os.path.join(site, "config", "orvtsc01.000"), encoding="latin-1") as f:
        for line in f:
            if len(line) >= 34 and line[:6].strip() == "0":
                stored[line[6:12].strip()] = (line[12:32].strip(), int(line[32:34].strip() or 0))
    return stored


class EuroConfigurationWindow(config_windows.ConfigWindows):
    test_device_window_writes_a_file_that_reloads_equal = None
    test_template_editor_warns_of_the_broken_layout_and_saves_the_change = None
    test_document_configuration_stores_the_columns = None

    def euro_site(self):
        site = self.make_site()
        self.write(site, "files/data/orvttprm.000",
                   "".join(typed_param_line("TPRC", code, name) for code, name in PRICE_TYPES))
        self.write(site, "config/orvtsc01.000",
                   "%6d%-6s%-20s%2d\r\n" % (0, "BASCUR", "", 0) + "%6d%-6s%-20s%2d\r\n" % (0, "FCEURO", "200.482", 0))
        return site

    def pick(self, tool, components, code, row):
        box = self.find(components, code)[3]
        self.click(((box[0] + box[2]) // 2, box[1] + FIRST_ROW + ROW * row))
        tool.wait_for("component pressed")

    def edit(self, tool, point, text):
        self.click(point)
        tool.wait_for('window show "Keyboard"')
        self.type(text)
        self.key("Return")
        tool.wait_for("edited")

    def test_window_stores_what_the_changeover_reads(self):
        site = self.euro_site()
        title = "Euro Configuration"
        tool = self.open(site, "euro", title)
        window = tool.dump(title)
        self.shoot("euro_configuration")

        self.pick(tool, window, PRICE, 1)  # Terrace
        self.pick(tool, window, COPY_PRICE, 0)  # from Inside
        self.click(self.find(window, APPLY_CONVERSION)[2])
        tool.wait_for("component pressed")
        self.pick(tool, window, METHOD, 1)  # floor
        self.edit(tool, self.find(window, DOCUMENT_FILE)[2], "euro.799")
        for column, value in enumerate(("0", "100", "0.05")):
            self.edit(tool, self.find(window, RANGE_FIELD, column)[2], value)
        self.edit(tool, self.find(window, RANGE_FIELD, 3)[2], "5")  # a second row left incomplete
        self.shoot("euro_configuration_filled")

        self.key("Escape")
        tool.wait_for('window show "Confirmation"')
        self.shoot("euro_configuration_new_file")
        self.key("Return")
        tool.wait_for("closed done")

        stored = parameters(site)
        self.assertEqual(stored["BASCUR"][1], 0)
        self.assertEqual(stored["EURRND"][1], 1)
        self.assertEqual((stored["EURPV2"][1], stored["EURPT2"][1]), (1, 0))
        self.assertEqual((stored["EURPV1"][1], stored["EURPT1"][1]), (1, 1))
        self.assertEqual(stored["EURDAT"][0], "01/01/2002")
        self.assertEqual(stored["EURFCD"][0], "euro.799")
        self.assertEqual(stored["EURRV0"][0], "0.01")
        self.assertEqual([float(stored["EURP0%d" % i][0]) for i in range(3)], [0, 100, 0.05])
        self.assertNotIn("EURP10", stored)
        self.assertTrue(filecmp.cmp(os.path.join(site, "config", "euro.799"),
                                    os.path.join(site, "config", "orvtsc00.799"), shallow=False))

        # A name with a folder in it is refused, and the one stored before stays.
        tool = self.open(site, "euro", title)
        window = tool.dump(title)
        self.edit(tool, self.find(window, DOCUMENT_FILE)[2], "../euro.799")
        self.key("Escape")
        tool.wait_for('window show "Error Message"')
        self.shoot("euro_configuration_invalid_file")
        # An error box takes no Continue in its first moments.
        for _ in range(20):
            self.key("Return")
            try:
                tool.wait_for('window close "Error Message"', timeout=1)
                break
            except AssertionError:
                continue
        tool.wait_for("closed done")
        self.assertEqual(parameters(site)["EURFCD"][0], "euro.799")
        self.assertFalse(os.path.exists(os.path.join(site, "euro.799")))


if __name__ == "__main__":
    unittest.main()
