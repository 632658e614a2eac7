"""The dialogs of the terminal controllers open from the Device Configuration window of the real
program's windows under Xvfb, and what is changed in them survives OK and a reload of the drivers
file: the Jarltech's baud rate of its first output and its display brightness (shown from 1), the
TS650's track 1 and the SAM4S Mux's machine and brightness, a typed brightness kept within 100.
A picture of each dialog goes to ORVANTO_SHOTS when that names a folder."""
import subprocess
import unittest

import test_config_windows as windows

DRIVERS = ("[CONNECTIONS]\r\n0106020001=0105010001\r\n0106020002=0105010005\r\n"
           "[06020001]\r\nDEV_ID=0x06020004\r\nNAME=Jarltech line\r\nPOSTO=1\r\nPORT=/dev/null\r\nBAUDRATE=9600\r\n"
           "[05010001]\r\nDEV_ID=0x05010001\r\nNAME=Jarltech\r\nPOSTO=1\r\n"
           + "".join(f"AUX{n}BAUD=12\r\nAUX{n}FORMAT=3\r\nAUX{n}HANDSHAKE=1\r\n" for n in range(1, 5))
           + "DISPLAYLIGHT=63\r\nDISPLAYCONTRAST=2\r\nLCDLIGHT=255\r\nLCDCONTRAST=109\r\nCD1PERIOD=10\r\n"
           "CD2PERIOD=10\r\nCD1VOLTAGE=1\r\nCD2VOLTAGE=1\r\n"
           "[06020002]\r\nDEV_ID=0x06020004\r\nNAME=TS650 line\r\nPOSTO=1\r\nPORT=/dev/zero\r\nBAUDRATE=9600\r\n"
           "[05010005]\r\nDEV_ID=0x05010005\r\nNAME=TS650\r\nPOSTO=1\r\nCARDTRACK1=1\r\nCARDTRACK2=1\r\n"
           "[05010008]\r\nDEV_ID=0x05010008\r\nNAME=Mux\r\nPOSTO=1\r\nMACHINE=530\r\n")

# Rows of the device list: the terminal, then each device and the empty ports of the one above.
ROWS = {"Jarltech": 2, "TS650": 12, "Mux": 17}
FIRST_SETTING = 100  # the code of a dialog's first row


@unittest.skipUnless(all(windows.shutil.which(t) for t in windows.TOOLS), "Xvfb and xdotool are needed")
class ControllerDialogs(windows.ConfigWindows):
    test_device_window_writes_a_file_that_reloads_equal = None
    test_template_editor_warns_of_the_broken_layout_and_saves_the_change = None
    test_document_configuration_stores_the_columns = None
    test_radio_receiver_sends_messages_unless_unchecked = None

    def configure(self, site, device, title, change):
        """Opens the device window, the dialog of the device, makes the change and saves both."""
        tool = self.open(site, "devices", "Device Configuration")
        window = tool.dump("Device Configuration")
        self.select_line(tool, window, ROWS[device])
        form = self.open_settings(tool, window, title)
        change(tool, form)
        self.shoot("config_" + title.lower().replace(" ", "_"))
        self.click(self.find(form, 1)[2])
        tool.wait_for('window close "%s"' % title)
        self.click(self.find(window, -2)[2])
        self.assertEqual(tool.wait_for("closed"), "closed done")
        tool.stop()

    def setting(self, form, row):
        return self.find(form, FIRST_SETTING + row)[2]

    def test_the_controller_dialogs_keep_their_values(self):
        site = self.make_site()
        self.write(site, "files/data/orvtdrvs.orv", DRIVERS)

        def jarltech(tool, form):
            self.click(self.setting(form, 1))  # AUX1 baud rate: 9600 -> 19200
            tool.wait_for('"Baud Rate: 9600" pressed')
            self.click(self.setting(form, 13))  # display brightness: 64 -> 1
            tool.wait_for('"Brightness: 64" pressed')

        def ts650(tool, form):
            self.click(self.setting(form, 2))  # track 1 off, under the reader's caption
            tool.wait_for("pressed")

        def mux(tool, form):
            self.click(self.setting(form, 1))  # SPS530 -> SPS2000
            tool.wait_for('"Machine: SPS530" pressed')
            # The number field brings its keyboard; a brightness typed above 100 is kept at 100.
            self.click(self.setting(form, 3))
            tool.wait_for('window show "Keyboard"')
            self.key("BackSpace", "BackSpace", "BackSpace")
            self.type("250")
            self.key("Return")
            tool.wait_for('window close "Keyboard"')

        self.configure(site, "Jarltech", "Jarltech Series 8100", jarltech)
        self.configure(site, "TS650", "Bleep TS650", ts650)
        self.configure(site, "Mux", "SAM4S Mux", mux)
        dump = subprocess.run([windows.TOOL, site, "dump-devices"], capture_output=True, text=True, timeout=30)
        records = self.records(dump.stdout)
        by_type = {r.get("DEV_ID"): r for r in records.values()}
        jarltech, ts650, mux = by_type["0x05010001"], by_type["0x05010005"], by_type["0x05010008"]
        self.assertEqual((jarltech["AUX1BAUD"], jarltech["AUX2BAUD"], jarltech["DISPLAYLIGHT"]), ("6", "12", "0"),
                         dump.stdout)
        self.assertEqual((ts650["CARDTRACK1"], ts650["CARDTRACK2"]), ("0", "1"), dump.stdout)
        self.assertEqual((mux["MACHINE"], mux["BEEP_MODE"], mux["BRIGHTNESS"]), ("2000", "1", "100"), dump.stdout)


if __name__ == "__main__":
    unittest.main()
