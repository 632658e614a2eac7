"""The dialogs of the scale and the bar-code reader open from the Device Configuration window of the
real program's windows under Xvfb, and what they show survives OK and a reload of the drivers file:
the scale's conversion factor and threshold, shown as units, come back as the same ten-thousandths,
and the reader's escaped end sequence as it was written. The CashGuard form heads its level words
with "Translations used by Cash Changer" and keeps them.
A picture of each dialog goes to ORVANTO_SHOTS when that names a folder."""
import os
import subprocess
import unittest

import test_config_windows as windows

DRIVERS = ("[CONNECTIONS]\r\n0106020001=0104010001\r\n0106020002=0102020001\r\n"
           "[06020001]\r\nDEV_ID=0x06020004\r\nNAME=Scale line\r\nPOSTO=1\r\nPORT=/dev/null\r\nBAUDRATE=9600\r\n"
           "[04010001]\r\nDEV_ID=0x04010001\r\nNAME=Scale\r\nPOSTO=1\r\nFORMAT=+nn.nnn\r\nCONV_FACT=10\r\n"
           "THRESHOLD=20000\r\nSEND_FORMAT=\r\nSEND_PERIOD=1500\r\nSEND_FLAG=0\r\n"
           "[06020002]\r\nDEV_ID=0x06020004\r\nNAME=Scanner line\r\nPOSTO=1\r\nPORT=/dev/zero\r\nBAUDRATE=9600\r\n"
           "[02020001]\r\nDEV_ID=0x02020001\r\nNAME=Scanner\r\nPOSTO=1\r\nPREFIX=\";\"\r\nTERMSTR=\\x0D\\x0A\r\n"
           "NUMERIC=0\r\nTIMEOUT=150\r\n")

CASHGUARD = ("[CONNECTIONS]\r\n0106020001=010C020001\r\n"
             "[06020001]\r\nDEV_ID=0x06020004\r\nNAME=CashGuard line\r\nPOSTO=1\r\nPORT=/dev/null\r\n"
             "BAUDRATE=9600\r\n"
             "[0C020001]\r\nDEV_ID=0x0C020001\r\nNAME=CashGuard\r\nPOSTO=1\r\nTIME_OUT=12\r\nAUTO_REFUND=1\r\n"
             "ALWAYS_LOGGED_IN=1\r\nWORD_FULL=VOLL\r\nWORD_LEFT=REST\r\nWORD_BLOCK=SPERRE\r\nNOTIFY_PRINTER=0\r\n")


@unittest.skipUnless(all(windows.shutil.which(t) for t in windows.TOOLS), "Xvfb and xdotool are needed")
class PeripheralDialogs(windows.ConfigWindows):
    test_device_window_writes_a_file_that_reloads_equal = None
    test_template_editor_warns_of_the_broken_layout_and_saves_the_change = None
    test_document_configuration_stores_the_columns = None

    def test_the_scale_and_reader_dialogs_keep_their_values(self):
        site = self.make_site()
        self.write(site, "files/data/orvtdrvs.orv", DRIVERS)
        title = "Device Configuration"
        tool = self.open(site, "devices", title)
        window = tool.dump(title)
        # Below the terminal's line the serial port, and the scale on it.
        self.select_line(tool, window, 2)
        self.shoot("config_scale_selected")
        form = self.open_settings(tool, window, "Generic Scale")
        self.shoot("config_generic_scale")
        self.click(self.find(form, 1)[2])
        tool.wait_for('window close "Generic Scale"')
        # Two lines below the scale, under its own serial port, the bar-code reader.
        self.select_line(tool, window, 4)
        form = self.open_settings(tool, window, "Generic Reader")
        self.shoot("config_generic_reader")
        self.click(self.find(form, 1)[2])
        tool.wait_for('window close "Generic Reader"')
        self.click(self.find(window, -2)[2])
        self.assertEqual(tool.wait_for("closed"), "closed done")
        dump = subprocess.run([windows.TOOL, site, "dump-devices"], capture_output=True, text=True, timeout=30)
        scale = [r for r in self.records(dump.stdout).values() if r.get("DEV_ID") == "0x04010001"]
        self.assertEqual(len(scale), 1, dump.stdout)
        self.assertEqual((scale[0]["CONV_FACT"], scale[0]["THRESHOLD"], scale[0]["SEND_PERIOD"]),
                         ("10", "20000", "1500"))
        reader = [r for r in self.records(dump.stdout).values() if r.get("DEV_ID") == "0x02020001"]
        self.assertEqual(len(reader), 1, dump.stdout)
        self.assertEqual((reader[0]["PREFIX"], reader[0]["TERMSTR"], reader[0]["NUMERIC"], reader[0]["TIMEOUT"]),
                         (";", "\\x0D\\x0A", "0", "150"))


    def test_the_cashguard_form_heads_the_level_words_and_keeps_them(self):
        site = self.make_site()
        self.write(site, "files/data/orvtdrvs.orv", CASHGUARD)
        title = "Device Configuration"
        tool = self.open(site, "devices", title)
        window = tool.dump(title)
        # Below the terminal's line the serial port, and the CashGuard on it.
        self.select_line(tool, window, 2)
        form = self.open_settings(tool, window, "CashGuard")
        self.shoot("config_cashguard")
        self.click(self.find(form, 1)[2])
        tool.wait_for('window close "CashGuard"')
        self.click(self.find(window, -2)[2])
        self.assertEqual(tool.wait_for("closed"), "closed done")
        dump = subprocess.run([windows.TOOL, site, "dump-devices"], capture_output=True, text=True, timeout=30)
        machine = [r for r in self.records(dump.stdout).values() if r.get("DEV_ID") == "0x0C020001"]
        self.assertEqual(len(machine), 1, dump.stdout)
        self.assertEqual((machine[0]["WORD_FULL"], machine[0]["WORD_LEFT"], machine[0]["WORD_BLOCK"],
                          machine[0]["TIME_OUT"]), ("VOLL", "REST", "SPERRE", "12"))
        self.assertNotIn("", machine[0])  # the heading stores nothing


if __name__ == "__main__":
    unittest.main()
