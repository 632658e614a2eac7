"""The Ingenico (HSBC) IPP-350's screens: its operator menu on the real program under Xvfb, opened by
the plug-in command "internal(Ingenico_HSBC)", whose Refund form is cancelled without a request,
whose Duplicate asks the scripted terminal on a pty for the last receipt again, and whose End of Day
opens the "Waiting for report..." box only once the terminal has confirmed it; and its settings form,
opened from the Device Configuration window, which keeps what OK stores. A picture of each screen goes
to ORVANTO_SHOTS when that names a folder."""
import os
import shutil
import subprocess
import time
import unittest

import test_config_windows as windows
from http_site import HttpSite
from screen_driver import ScreenDriver
from serial_card_terminals import HsbcTerminal
from test_plugins_mode import CARMEN, PLUGINS_BUTTON

TOOLS = ("Xvfb", "xdotool", "xwd")
LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\nClassDEBUG=5\nClassHTTP=1\nClassDEVICE=4\n"
CARD_NUMBER = "4761739001010010"
# The menu's buttons and the Refund form's "Cancel" on the 800 x 600 screen.
MENU_REFUND, MENU_DUPLICATE, MENU_END_OF_DAY = (380, 239), (380, 309), (270, 309)
REFUND_CANCEL = (255, 309)


def line_and_terminal(port):
    return (f"[CONNECTIONS]\r\n0106020001=010B070001\r\n"
            f"[06020001]\r\nDEV_ID=0x06020004\r\nNAME=Card terminal line\r\nPOSTO=1\r\nPORT={port}\r\n"
            f"TIMEOUT=5\r\nBAUDRATE=9600\r\nPARITY=0\r\nHANDSHAKE=0\r\nDATABITS=8\r\nSTOPBITS=1\r\n"
            f"[0B070001]\r\nDEV_ID=0x0B070001\r\nNAME=INGENICO (HSBC)\r\nPOSTO=1\r\nTIME_OUT=30\r\nMODEL=1\r\n")


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and xwd are needed")
class HsbcMenu(ScreenDriver, unittest.TestCase):
    def setUp(self):
        self.terminal = HsbcTerminal(["approved"], CARD_NUMBER)
        self.addCleanup(self.terminal.close)
        self.site = HttpSite(make_site_options=["--file-printers"])
        self.addCleanup(self.site.stop)
        self.site.start(ready="Orvanto integrated HTTP server started", timeout=90)
        self.site.program.kill()
        self.site.program.wait(timeout=10)
        drivers = self.site.path("files/data/orvtdrvs.orv")
        with open(drivers, encoding="latin-1", newline="") as f:
            text = f.read()
        ours = line_and_terminal(self.terminal.slave)
        link, sections = ours.split("[06020001]", 1)
        link = link.replace("[CONNECTIONS]\r\n", "")
        if "[CONNECTIONS]\r\n" in text:
            text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + link, 1) + "[06020001]" + sections
        else:
            text = ours + text
        with open(drivers, "w", encoding="latin-1", newline="") as f:
            f.write(text)
        os.makedirs(self.site.path("plugins/hsbc"))
        with open(self.site.path("plugins/hsbc/plugin.ini"), "w") as f:
            f.write("Caption=Card terminal\nCommand=internal(Ingenico_HSBC)\n")
        with open(self.site.path("log.ini"), "w") as f:
            f.write(LOG_INI)
        # Terminal 1's slips go to its receipt printer.
        with open(self.site.path("config/orvtsc01.000"), "a", newline="") as f:
            f.write("%6d%-6s%-20s%2d\r\n" % (1, "IMPSIS", "", 1))
        self.start_screen()

    def screenshot(self, name):
        self.save_screen(os.environ.get("ORVANTO_SHOTS", self.site.parent), name)

    def open_menu(self):
        self.press(PLUGINS_BUTTON, 'window show "Employees"')
        self.press(CARMEN, 'window show "Ingenico HSBC"')

    def test_the_refund_form_cancels_and_duplicate_asks_the_terminal(self):
        self.site.program = self.launch(self.site.path("orvanto"))
        self.wait_for("home screen", timeout=90)
        self.open_menu()
        self.screenshot("hsbc_menu")
        self.press(MENU_REFUND, 'window show "Electronic Refund (TPA)"')
        self.screenshot("hsbc_refund_form")
        self.press(REFUND_CANCEL, 'window close "Electronic Refund (TPA)"')
        self.assertEqual(self.terminal.requests, [])

        self.open_menu()
        self.press(MENU_DUPLICATE, 'window close "Ingenico HSBC"')
        deadline = time.monotonic() + 30
        while not self.terminal.requests:
            self.assertLess(time.monotonic(), deadline, "the terminal was not asked for the duplicate")
            time.sleep(0.1)
        self.screenshot("hsbc_duplicate")
        self.assertEqual(self.terminal.requests[0][16:26], b"DUPLIC    ")

    def test_end_of_day_waits_for_the_report_only_once_the_terminal_confirms(self):
        self.site.program = self.launch(self.site.path("orvanto"))
        self.wait_for("home screen", timeout=90)
        self.open_menu()
        self.press(MENU_END_OF_DAY, 'window close "Ingenico HSBC"')
        # The request goes out with no box: the terminal has not confirmed anything yet.
        seen = []
        while "EOD       A010B012" not in (seen[-1] if seen else ""):
            seen.append(self.wait_for(""))
        self.assertFalse([line for line in seen if 'window show "Message"' in line], seen)
        self.terminal.confirm.set()
        # The confirmation opens the box, and then the report is asked for and printed.
        self.wait_for('window show "Message"')
        self.screenshot("hsbc_waiting_for_report")
        self.wait_for("REPORT    A010B012")
        self.wait_for('window close "Message"')
        self.assertEqual([r[16:26].strip() for r in self.terminal.requests], [b"EOD", b"REPORT"])
        deadline = time.monotonic() + 30
        while b"DAY TOTALS 12.50" not in self.printed():
            self.assertLess(time.monotonic(), deadline, "the report was not printed")
            time.sleep(0.1)

    def printed(self):
        try:
            with open(self.site.path("receipt.prn"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""


@unittest.skipUnless(all(shutil.which(t) for t in windows.TOOLS), "Xvfb and xdotool are needed")
class HsbcSettings(windows.ConfigWindows):
    test_device_window_writes_a_file_that_reloads_equal = None
    test_template_editor_warns_of_the_broken_layout_and_saves_the_change = None
    test_document_configuration_stores_the_columns = None

    def test_the_settings_form_opens_from_the_device_window_and_keeps_its_values(self):
        site = self.make_site()
        self.write(site, "files/data/orvtdrvs.orv", line_and_terminal("/dev/null"))
        title = "Device Configuration"
        tool = self.open(site, "devices", title)
        window = tool.dump(title)
        # Below the terminal's line the serial port, and the card terminal on it.
        self.select_line(tool, window, 2)
        self.shoot("config_hsbc_selected")
        form = self.open_settings(tool, window, "INGENICO (HSBC)")
        self.shoot("config_hsbc")
        self.click(self.find(form, 1)[2])
        tool.wait_for('window close "INGENICO (HSBC)"')
        self.click(self.find(window, -2)[2])
        self.assertEqual(tool.wait_for("closed"), "closed done")
        dump = subprocess.run([windows.TOOL, site, "dump-devices"], capture_output=True, text=True, timeout=30)
        terminal = [r for r in self.records(dump.stdout).values() if r.get("DEV_ID") == "0x0B070001"]
        self.assertEqual(len(terminal), 1, dump.stdout)
        self.assertEqual((terminal[0]["NAME"], terminal[0]["TIME_OUT"], terminal[0]["MODEL"]),
                         ("INGENICO (HSBC)", "30", "1"))


if __name__ == "__main__":
    unittest.main()
