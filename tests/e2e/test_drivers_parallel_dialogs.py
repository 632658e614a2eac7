"""The dialogs of the parallel port, the parallel keypad, the NCR 7460 display and the ZyXEL caller id
open from the Device Configuration window of the real program's windows under Xvfb, and the values
they were opened with (a port path, the keypad's keys and Ctrl button, the ISDN numbers and the
terminals told of calls) survive OK and a reload of the drivers file; a name typed in the parallel
port's dialog is stored. A picture of each dialog goes to ORVANTO_SHOTS when that names a folder."""
import subprocess
import unittest

import test_config_windows as windows

TERMINAL_1 = 1 * 16 + 15  # terminal 1 as the terminal lists store it

DRIVERS = ("[CONNECTIONS]\r\n0106010001=0109010002\r\n0106010002=0101020003\r\n0106020001=0108030001\r\n"
           "[06010001]\r\nDEV_ID=0x06010001\r\nNAME=Buttons port\r\nPOSTO=1\r\nDEV=/tmp/orvanto-lp0\r\n"
           "[09010002]\r\nDEV_ID=0x09010002\r\nNAME=Buttons\r\nPOSTO=1\r\nCONTROL=1\r\n"
           + "".join(f"ASC{n}={48 + n}\r\nSCAN{n}={(n + 1) | 0x200}\r\n" for n in range(1, 6)) +
           "[06010002]\r\nDEV_ID=0x06010001\r\nNAME=Display port\r\nPOSTO=1\r\nDEV=2\r\n"
           "[01020003]\r\nDEV_ID=0x01020003\r\nNAME=Till display\r\nPOSTO=1\r\nSHOW_SYS_DATE=1\r\n"
           "[06020001]\r\nDEV_ID=0x06020004\r\nNAME=ISDN line\r\nPOSTO=1\r\nPORT=/dev/null\r\nBAUDRATE=9600\r\n"
           "[08030001]\r\nDEV_ID=0x08030001\r\nNAME=ISDN\r\nPOSTO=1\r\nONLY_PORT1=0\r\nMSN1=2101\r\nMSN2=2102\r\n"
           f"POSTO_PORT1={TERMINAL_1}\r\nPOSTO_PORT2=15\r\nCALLWAIT1=1\r\nCALLWAIT2=0\r\nDATAMSN=2109\r\n"
           "TIMEOUT=120\r\n")

# The line of each device in the tree (the terminal is line 0) and its dialog's title.
DIALOGS = [(6, "ZyXEL omni.net Caller ID"), (4, "NCR 7460 Internal Display"), (2, "Parelel Button Pad"),
           (1, "Parallel Port")]


@unittest.skipUnless(all(windows.shutil.which(t) for t in windows.TOOLS), "Xvfb and xdotool are needed")
class ParallelDialogs(windows.ConfigWindows):
    test_device_window_writes_a_file_that_reloads_equal = None
    test_template_editor_warns_of_the_broken_layout_and_saves_the_change = None
    test_document_configuration_stores_the_columns = None

    def test_the_dialogs_keep_their_values(self):
        site = self.make_site()
        self.write(site, "files/data/orvtdrvs.orv", DRIVERS)
        title = "Device Configuration"
        tool = self.open(site, "devices", title)
        window = tool.dump(title)
        self.shoot("config_parallel_tree")
        for line, dialog in DIALOGS:
            # Up to the terminal's line at the top, then down to the device.
            self.select_line(tool, window, line, ups=7)
            form = self.open_settings(tool, window, dialog)
            if dialog == "Parallel Port":
                # The name field, the form's first row, takes a new name.
                self.click(form[0][2])
                self.key("BackSpace")
                self.type("Keypad port")
                self.key("Return")
                tool.wait_for("edited")
            self.shoot("config_" + dialog.lower().replace(" ", "_").replace(".", ""))
            self.click(self.find(form, 1)[2])
            tool.wait_for('window close "%s"' % dialog)
        self.click(self.find(window, -2)[2])
        self.assertEqual(tool.wait_for("closed"), "closed done")

        dump = subprocess.run([windows.TOOL, site, "dump-devices"], capture_output=True, text=True, timeout=30)
        records = self.records(dump.stdout).values()

        def record(dev_id, name=None):
            found = [r for r in records if r.get("DEV_ID") == dev_id and (name is None or r.get("NAME") == name)]
            self.assertEqual(len(found), 1, dump.stdout)
            return found[0]

        self.assertEqual(record("0x06010001", "Keypad port")["DEV"], "/tmp/orvanto-lp0")
        self.assertEqual(record("0x06010001", "Display port")["DEV"], "2")
        keypad = record("0x09010002")
        self.assertEqual(keypad["CONTROL"], "1")
        self.assertEqual([keypad[f"SCAN{n}"] for n in range(1, 6)], [str((n + 1) | 0x200) for n in range(1, 6)])
        self.assertEqual([keypad[f"ASC{n}"] for n in range(1, 6)], [str(48 + n) for n in range(1, 6)])
        self.assertEqual(record("0x01020003")["SHOW_SYS_DATE"], "1")
        zyxel = record("0x08030001")
        self.assertEqual({k: zyxel[k] for k in ("ONLY_PORT1", "MSN1", "MSN2", "POSTO_PORT1", "POSTO_PORT2",
                                                 "CALLWAIT1", "DATAMSN", "TIMEOUT")},
                         {"ONLY_PORT1": "0", "MSN1": "2101", "MSN2": "2102", "POSTO_PORT1": str(TERMINAL_1),
                          "POSTO_PORT2": "15", "CALLWAIT1": "1", "DATAMSN": "2109", "TIMEOUT": "120"})


if __name__ == "__main__":
    unittest.main()
