"""The built-in terminal controllers (POS PAR Microsystems, NCR 7460, Bleep TS600): each one's dialog
opens from the Device Configuration window, and what OK stored comes back from the drivers file in a
new process. The real program, which runs without the right to touch I/O ports or physical memory,
starts all three with their display, drawer and card reader, reports each as unavailable and ends
normally. A picture of each dialog goes to ORVANTO_SHOTS when that names a folder."""
import glob
import subprocess
import unittest

import test_config_windows as windows
from http_site import START_TIMEOUT
from program_site import Site

CONTROLLERS = ("[05010001]\r\nDEV_ID=0x05010002\r\nNAME=Par terminal\r\nPOSTO=1\r\nDISPLAYLIGHT=3\r\n"
               "DRAWERPULSE=100\r\nCARDTRACK1=0\r\nCARDTRACK2=0\r\nCONTRAST=52\r\n"
               "[05010002]\r\nDEV_ID=0x05010003\r\nNAME=Ncr reader\r\nPOSTO=1\r\nCARDTRACK1=0\r\nCARDTRACK2=0\r\n"
               "[05010003]\r\nDEV_ID=0x05010004\r\nNAME=Touch terminal\r\nPOSTO=1\r\nTITLE=Orvanto\r\n"
               "CARDTRACK1=1\r\nCARDTRACK2=1\r\n")

# Each controller with its children: display, drawer and card reader where it has them.
CHILDREN = ("[CONNECTIONS]\r\n0105010001=0101020001\r\n0205010001=0107010001\r\n0305010001=0102010001\r\n"
            "0105010002=0102010002\r\n"
            "0105010003=0101020002\r\n0205010003=0107010002\r\n0305010003=0102010003\r\n"
            + CONTROLLERS +
            "".join("[0102%04X]\r\nDEV_ID=0x01020002\r\nNAME=Display %d\r\nPOSTO=1\r\n" % (n, n) for n in (1, 2)) +
            "".join("[0107%04X]\r\nDEV_ID=0x07010001\r\nNAME=Drawer %d\r\nPOSTO=1\r\nTERMINAL=0\r\n" % (n, n)
                    for n in (1, 2)) +
            "".join("[0201%04X]\r\nDEV_ID=0x02010001\r\nNAME=Reader %d\r\nPOSTO=1\r\n" % (n, n) for n in (1, 2, 3)))

# Dialog title, the code of its "Track 1" check box, the record, and CARDTRACK1 before and after.
DIALOGS = (
    ("POS PAR Microsystems", 104, "0x05010002", "0", "1"),
    ("NCR 7460", 102, "0x05010003", "0", "1"),
    ("EUROtouch", 102, "0x05010004", "1", "0"),
)


@unittest.skipUnless(all(windows.shutil.which(t) for t in windows.TOOLS), "Xvfb and xdotool are needed")
class ControllerDialogs(windows.ConfigWindows):
    test_device_window_writes_a_file_that_reloads_equal = None
    test_template_editor_warns_of_the_broken_layout_and_saves_the_change = None
    test_document_configuration_stores_the_columns = None
    test_radio_receiver_sends_messages_unless_unchecked = None

    def test_each_dialog_opens_and_what_it_stores_reloads(self):
        site = self.make_site()
        self.write(site, "files/data/orvtdrvs.orv", "[CONNECTIONS]\r\n" + CONTROLLERS)
        title = "Device Configuration"
        seen = set()
        # Below the terminal's line each controller, followed by a line for each of its ports. A
        # window of its own for each, whose first press on the list selects the terminal's line.
        for downs in (1, 5, 7):
            tool = self.open(site, "devices", title)
            window = tool.dump(title)
            self.select_line(tool, window, downs)
            shown = self.open_settings(tool, window)
            dialog = next(d for d in DIALOGS if '"%s"' % d[0] in shown)
            seen.add(dialog[0])
            form = tool.dump(dialog[0])
            self.shoot("config_" + dialog[2])
            self.click(self.find(form, dialog[1])[2])
            tool.wait_for("component pressed")
            self.click(self.find(form, 1)[2])
            tool.wait_for('window close "%s"' % dialog[0])
            self.click(self.find(window, -2)[2])
            self.assertEqual(tool.wait_for("closed"), "closed done")
            tool.stop()
        self.assertEqual(seen, {d[0] for d in DIALOGS})

        dump = subprocess.run([windows.TOOL, site, "dump-devices"], capture_output=True, text=True, timeout=30)
        records = self.records(dump.stdout)
        for name, _, dev_id, _, after in DIALOGS:
            found = [r for r in records.values() if r.get("DEV_ID") == dev_id]
            self.assertEqual(len(found), 1, dump.stdout)
            self.assertEqual(found[0]["CARDTRACK1"], after, name)
        self.assertEqual([r["TITLE"] for r in records.values() if r.get("DEV_ID") == "0x05010004"], ["Orvanto"])


class ControllersWithoutPortRights(unittest.TestCase):
    def setUp(self):
        self.site = Site()
        self.site.add_terminals(1)
        self.site.write("log.ini", "ClassDEVICE=2\n[1]\nFileName=devices.log\n")

    def tearDown(self):
        self.site.remove()

    def test_the_controllers_start_unavailable_and_the_program_ends_normally(self):
        self.site.write("files/data/orvtdrvs.orv", CHILDREN)
        result = self.site.run(timeout=START_TIMEOUT)
        self.assertEqual(result.returncode, 1, result.stderr[-2000:])
        log = b""
        for name in glob.glob(self.site.path("*devices.log")):
            with open(name, "rb") as f:
                log += f.read()
        self.assertIn(b"starting Par terminal", log)
        self.assertIn(b"Par terminal unavailable: no access to the I/O ports", log)
        self.assertIn(b"Touch terminal unavailable: no access to the I/O ports", log)
        self.assertIn(b"Ncr reader unavailable: no access to the physical memory", log)
        self.assertIn(b"Closing device drivers", log)


if __name__ == "__main__":
    unittest.main()
