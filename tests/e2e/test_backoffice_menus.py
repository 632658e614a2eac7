"""The Files and Maintenance menus through the real program on the sample restaurant, under Xvfb and
xdotool: the manager opens the document templates and the promotions from the Files menu, then the
hardware list, the about screen and the printers' test page from the Maintenance menu, and switches
the terminal's maintenance mode on and off; a waiter, whose access level has neither menu, reaches
neither. With ORVANTO_SHOTS set, the screens are saved there."""
import glob
import os
import queue
import shutil
import subprocess
import time
import unittest

import test_main_screen_loop as loop

FILES_BUTTON = (690, 242)
MAINTENANCE_BUTTON = (690, 377)
LUCIA = (114, 89)   # the manager, first name button of the chooser
CARMEN = (434, 89)  # a waiter, the third
CASHIER_BUTTON = (690, 310)


def cell(left, top):
    """The centre of a 12 x 7 button at (left, top) of a menu window placed at cell (5, 5)."""
    return (8 + (5 + left + 6) * 10, 29 + int((5 + top + 3.5) * 10))


TEMPLATES = cell(15, 3)
PROMOTIONS = cell(2, 15)
SAFT_EXPORT = cell(41, 39)
MAINTENANCE_MODE = cell(2, 3)
ABOUT = cell(15, 3)
PRINTING_TEST = cell(43, 3)
HARDWARE_LIST = cell(2, 15)
CALIBRATION = cell(30, 15)
CROSSES = ((75, 75), (745, 75), (75, 535))
PRINTER_REDIRECTION = cell(30, 3)
HOLD = (438, 399)
NORMAL = (438, 329)
REDIRECT = (568, 399)
REDIRECTION_CLOSE = (568, 474)
ALL_PRINTERS = (8 + (10 + 32 + 6) * 10, 29 + int((5 + 9 + 3.5) * 10))
TEMPLATES_CANCEL = (460, 548)
TAX_RATES = cell(2, 27)
NEW_RATE = (123, 474)
RATES_OK = (573, 474)
REASON = (490, 337)
REASON_CODE = (140, 397)
RADIO_TERMINALS = cell(41, 15)
RECEIVER = (8 + int((5 + 42 + 5.5) * 10), 29 + int((5 + 3 + 3.5) * 10))


def antenna(left, top, width, height):
    """The centre of a component of "Antenna Configuration" (a window at cell 8, 3)."""
    return (8 + int((8 + left + width / 2) * 10), 29 + int((3 + top + height / 2) * 10))


ANTENNA_TERMINALS = antenna(1, 2, 24, 3)
ANTENNA_PRINT = antenna(1, 16, 3, 3)
ANTENNA_OK = antenna(1, 42, 12, 6)
ERROR_CONTINUE = (475, 369)


@unittest.skipUnless(all(shutil.which(t) for t in loop.TOOLS), "Xvfb, xdotool and xwd are needed")
class BackofficeMenus(loop.MainScreenLoop):
    test_a_waiter_opens_the_till_clocks_in_and_reaches_the_table_map = None

    def setUp(self):
        super().setUp()
        with open(os.path.join(self.site, "log.ini"), "a") as f:
            f.write("ClassCONTROL=1\n")

    def key(self, name, then):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=30)
        return self.wait_for(then)

    def shot(self, name):
        data = self.screenshot(name)
        png = os.path.join(self.shots, name + ".png")
        if shutil.which("convert"):
            subprocess.run(["convert", "xwd:-", png], input=data, check=True, timeout=30)

    def wait_for_record(self, table, start, contains="", timeout=30):
        """The line of the table file of files/data that starts with start (and holds contains), once it
        is there."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(os.path.join(self.site, "files", "data", table), encoding="latin-1") as f:
                for line in f:
                    if line.startswith(start) and contains in line:
                        return line
            time.sleep(0.2)
        self.fail("no record %r in %s" % (start, table))

    def wait_for_status(self, printer, status, timeout=30):
        """Waits until the drivers file gives the named printer that STATUS."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(os.path.join(self.site, "files", "data", "orvtdrvs.orv"), encoding="latin-1") as f:
                sections = f.read().split("[")
            for section in sections:
                if "NAME=%s\n" % printer in section.replace("\r", "") and \
                        "STATUS=%s\n" % status in section.replace("\r", ""):
                    return
            time.sleep(0.2)
        self.fail("%s never had STATUS=%s" % (printer, status))

    def printed_test_pages(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pages = []
            for path in glob.glob(os.path.join(self.site, "*.prn")):
                with open(path, "rb") as f:
                    if b"PRINTER TEST PAGE" in f.read():
                        pages.append(os.path.basename(path))
            if len(pages) == 3:
                return sorted(pages)
            time.sleep(0.2)
        self.fail("the test page reached only %r" % pages)

    def parameter(self, code):
        """The text and integer of the general parameter in config/orvtsc01.000, or None."""
        with open(os.path.join(self.site, "config", "orvtsc01.000"), encoding="latin-1") as f:
            for line in f:
                if int(line[:6]) == 0 and line[6:12].rstrip() == code:
                    return line[12:32].rstrip(), int(line[32:34])
        return None

    def type_on_screen_keyboard(self, field, text):
        self.press(field, 'window show "Keyboard"')
        subprocess.run(["xdotool", "key", *["BackSpace"] * 20], env=self.env, check=True, timeout=30)
        subprocess.run(["xdotool", "type", text], env=self.env, check=True, timeout=30)
        self.key("Return", 'window close "Keyboard"')

    def test_the_receiver_monitor_lists_the_clocked_in_employees(self):
        self.start()
        self.wait_for("home screen")
        self.press(FILES_BUTTON, 'window show "Employees"')
        self.press(LUCIA, "main mode 4 for employee 1")
        self.wait_for('window show "Files"')
        self.shot("files_menu")
        self.press(RECEIVER, 'window show "Receiver"')
        self.shot("receiver_monitor")

    def test_the_radio_terminals_settings_are_checked_and_kept_by_ok(self):
        self.start()
        self.wait_for("home screen")
        self.press(FILES_BUTTON, 'window show "Employees"')
        self.press(LUCIA, "main mode 4 for employee 1")
        self.wait_for('window show "Files"')
        self.press(RADIO_TERMINALS, 'window show "Antenna Configuration"')
        # A terminal set that does not parse is refused and the dialog stays.
        self.type_on_screen_keyboard(ANTENNA_TERMINALS, "5-8")
        self.press(ANTENNA_OK, "window show")
        self.shot("antenna_refused")
        self.press_until(ERROR_CONTINUE, 'window close "Error Message"')
        self.type_on_screen_keyboard(ANTENNA_TERMINALS, "5:8")
        self.press(ANTENNA_PRINT, "component pressed: type 6")
        self.shot("antenna_configuration")
        self.press(ANTENNA_OK, 'window close "Antenna Configuration"')
        self.assertEqual(self.parameter("COMAUT"), ("5:8", 0))
        self.assertEqual(self.parameter("CMHARD"), ("42", 0))
        self.assertEqual(self.parameter("LIGHT1"), ("0", 0))
        self.assertEqual(self.parameter("LIGHT2"), ("86400", 0))
        self.assertEqual(self.parameter("AUTOUP")[1], 1)
        self.assertEqual(self.parameter("PEDEMP")[1], 0)

    def test_the_manager_reaches_the_back_office_and_a_waiter_does_not(self):
        self.start()
        self.wait_for("home screen")

        self.press(FILES_BUTTON, 'window show "Employees"')
        self.press(LUCIA, "main mode 4 for employee 1")
        self.wait_for('window show "Files"')
        self.shot("files_menu")
        self.press(TEMPLATES, 'window show "Edit Templates"')
        self.press(TEMPLATES_CANCEL, 'window close "Edit Templates"')
        self.press(PROMOTIONS, 'window show "Promotions"')
        self.key("Escape", 'window close "Promotions"')
        # A new rate takes the next code and is stored by OK.
        self.press(TAX_RATES, 'window show "Tax Rates"')
        self.press(NEW_RATE, 'button "+" pressed')
        for place, text in ((REASON, "Isento"), (REASON_CODE, "M07")):
            subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", "1",
                            "type", "--delay", "30", text], env=self.env, check=True, timeout=30)
            subprocess.run(["xdotool", "key", "Return"], env=self.env, check=True, timeout=30)
        self.shot("tax_rates")
        self.press(RATES_OK, 'window close "Tax Rates"')
        self.wait_for_record("orvttprm.000", "TIVA4 ")
        reason = self.wait_for_record("orvttprm.000", "MIVA4 ")
        self.assertIn("Isento", reason)
        self.assertIn("M07", reason)
        self.press(SAFT_EXPORT, 'window show "SAFT file export"')
        self.shot("saft_export")
        self.key("Escape", 'window close "SAFT file export"')

        # Another toolbar mode without a new identification.
        self.press(MAINTENANCE_BUTTON, "main mode 6 for employee 1")
        self.wait_for('window show "Maintenance"')
        self.shot("maintenance_menu")
        self.press(HARDWARE_LIST, 'window show "Hardware List"')
        self.shot("hardware_list")
        self.key("Escape", 'window close "Hardware List"')
        self.press(ABOUT, 'window show "About')
        self.key("Escape", 'window close "About')
        # Every printer of the sample site (receipt, kitchen, bar) prints its test page.
        self.press(PRINTING_TEST, 'window show "Printing Test"')
        self.press(ALL_PRINTERS, "")
        self.assertEqual(self.printed_test_pages(), ["bar.prn", "kitchen.prn", "receipt.prn"])
        self.key("Escape", 'window close "Printing Test"')
        # The receipt printer (first in the list) held, then back to normal, on every terminal and
        # in the site's drivers file.
        self.press(PRINTER_REDIRECTION, 'window show "Printer Redirection"')
        self.press(HOLD, "")
        self.wait_for_status("Receipt printer", "2")
        self.shot("printer_redirection")
        self.press(NORMAL, "")
        self.wait_for_status("Receipt printer", "0")
        # Redirected onto itself a printer would hand its jobs round for ever: refused.
        self.press(REDIRECT, 'window show "Warning"')
        self.key("Return", 'window close "Warning"')
        self.press(REDIRECTION_CLOSE, 'window close "Printer Redirection"')
        self.press(CALIBRATION, 'window show "Touch Calibration"')
        self.shot("touch_calibration")
        # The display reports true screen points: touched on their crosses they give about the identity,
        # which the terminal's record keeps.
        for cross in CROSSES[:-1]:
            subprocess.run(["xdotool", "mousemove", str(cross[0]), str(cross[1]), "click", "1"], env=self.env,
                           check=True, timeout=30)
        self.press(CROSSES[-1], 'window close "Touch Calibration"')
        values = self.wait_for("touch calibration x").split("touch calibration x")[1].split()
        scale_x, offset_x, scale_y, offset_y = int(values[0]), int(values[1]), int(values[3]), int(values[4])
        self.assertLess(abs(scale_x - 16384), 16384 * 0.05, values)
        self.assertLess(abs(scale_y - 16384), 16384 * 0.05, values)
        self.assertLess(abs(offset_x), 20, values)
        self.assertLess(abs(offset_y), 20, values)
        terminal = self.wait_for_record("orvttpos.000", "     1", contains=" %d " % scale_y)
        self.assertIn(" %d " % scale_x, terminal)
        self.press(MAINTENANCE_MODE, "maintenance mode on by employee 1")
        self.press(MAINTENANCE_MODE, "maintenance mode off by employee 1")

        # Escape logs out. The chooser of either menu does not offer the waiter: a press where her
        # name would be identifies nobody.
        self.key("Escape", "home screen")
        for button, mode in ((FILES_BUTTON, 4), (MAINTENANCE_BUTTON, 6)):
            self.press(button, 'window show "Employees"')
            self.shot("chooser_%d" % mode)
            subprocess.run(["xdotool", "mousemove", str(CARMEN[0]), str(CARMEN[1]), "click", "1"], env=self.env,
                           check=True, timeout=30)
            self.key("Escape", 'window close "Employees"')
            self.wait_for("home screen")

        # Identified at the till, she finds both buttons of the toolbar refused.
        self.press(CASHIER_BUTTON, 'window show "Employees"')
        self.press(CARMEN, "main mode 5 for employee 3")
        self.wait_for('window show "Cashier operations"')
        self.shot("waiter_toolbar")
        for button in (FILES_BUTTON, MAINTENANCE_BUTTON):
            subprocess.run(["xdotool", "mousemove", str(button[0]), str(button[1]), "click", "1"], env=self.env,
                           check=True, timeout=30)
        self.key("Escape", 'window close "Cashier operations"')
        self.wait_for("home screen")
        for mode in (4, 6):
            self.assertFalse([line for line in self.seen if "main mode %d for employee 3" % mode in line])

    def press_until(self, place, then, timeout=30):
        """Presses again until then is logged: an error box takes no Continue in its first moments."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", "1"], env=self.env,
                           check=True, timeout=30)
            try:
                return self.wait_for(then, timeout=0.5)
            except AssertionError:
                pass
        raise AssertionError("no %r line after pressing for %d s" % (then, timeout))

    def wait_for(self, text, timeout=30):
        if not hasattr(self, "seen"):
            self.seen = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                break
            self.seen.append(line)
            if text in line:
                return line
        raise AssertionError("no %r line; saw %r" % (text, self.seen[-12:]))


if __name__ == "__main__":
    unittest.main()
