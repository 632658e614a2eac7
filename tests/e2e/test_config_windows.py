"""The configuration windows of the back office on the X11 back-end under Xvfb, driven by real clicks
and keys from xdotool: in the Device Configuration window a printer is added, given a preset of
config/device.cfg and a name holding ';', and OK writes a drivers file that reloads equal; the
template editor changes a template, the invalid-layouts warning lists what the change broke and the
file keeps the change; the Document Configuration dialog stores a layout's columns. A picture of each
window goes to ORVANTO_SHOTS when that names a folder."""
import os
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from http_site import START_TIMEOUT
from line_process import LineProcess
from xvfb_server import start_xvfb

BUILD = os.path.abspath(os.environ.get("ORVANTO_BUILD", "build"))
TOOL = os.path.join(BUILD, "tools", "config_windows")
TOOLS = ("Xvfb", "xdotool")
LOG_INI = "[1]\nFileName=-\nClassFLOW=1\nClassGUI=3\n"
TEMPLATE_FILES = ("orvtsc00.799", "deforvtsc00.799")

PRINTER_NAME = "Bar; kitchen"
EDIT = 4  # the component kind of an edit field


class ConfigWindow(LineProcess):
    """One config_windows process; its output lines are read in the background."""

    def __init__(self, env, site, window):
        super().__init__([TOOL, site, window], env=env)

    def dump(self, title):
        """The shown components of the window titled title, in the window's order: (code, kind,
        (x, y) centre, (x1, y1, x2, y2))."""
        self.send("dump")
        components = []
        while True:
            line = self.wait_for("")
            if line == "dumped":
                return components
            if not line.startswith("component "):
                continue
            head, code, kind, x1, y1, x2, y2 = line[len("component "):].rsplit(" ", 5)[0].rsplit("|", 1) + \
                line.split()[-5:]
            if head == title:
                box = tuple(map(int, (x1, y1, x2, y2)))
                components.append((int(code), int(kind), ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2), box))


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb and xdotool are needed")
class ConfigWindows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb, cls.number = start_xvfb()
        cls.env = {k: v for k, v in os.environ.items() if k not in ("VNCEXCLUSIVE", "LOWMEMORY", "POSTO")}
        cls.env.update(DISPLAY=":%d" % cls.number, GEOMETRY="800x600+0+0", MOUSEPORT="-1")
        subprocess.run(["setxkbmap", "-layout", "us"], env=cls.env, check=False, timeout=30)

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()

    def make_site(self, ini=""):
        """A site folder: the build's config files (templates copied, as the editor writes them),
        the terminals table with terminal 1, and a log on standard output."""
        site = tempfile.mkdtemp(prefix="orvanto_windows_")
        self.addCleanup(shutil.rmtree, site, True)
        config = os.path.join(BUILD, "config")
        os.mkdir(os.path.join(site, "config"))
        for name in os.listdir(config):
            source, target = os.path.join(config, name), os.path.join(site, "config", name)
            if name in TEMPLATE_FILES:
                shutil.copyfile(source, target)
            else:
                os.symlink(source, target)
        os.makedirs(os.path.join(site, "files", "data"))
        os.mkdir(os.path.join(site, "temp"))
        self.write(site, "orvanto.ini", "DisableNet=1\n" + ini)
        self.write(site, "log.ini", LOG_INI)
        self.write(site, "files/data/orvttpos.000",
                   "%6d%-20s%d  0  0000        0        0        0        0\r\n" % (1, "Till 1", 2))
        return site

    @staticmethod
    def write(site, name, text):
        with open(os.path.join(site, name), "w", newline="") as f:
            f.write(text)

    def open(self, site, window, title):
        tool = ConfigWindow(self.env, site, window)
        self.addCleanup(tool.stop)
        # A press queued before the window waits is lost, so wait for the window's own log line, as
        # long as a start may take on a loaded machine.
        tool.wait_for('window show "%s"' % title, START_TIMEOUT)
        return tool

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=30)

    def click(self, point):
        self.xdotool("mousemove", str(point[0]), str(point[1]), "click", "1")

    def type(self, text):
        self.xdotool("type", "--delay", "30", text)

    def key(self, *keys):
        self.xdotool("key", "--delay", "30", *keys)

    def shoot(self, name):
        folder = os.environ.get("ORVANTO_SHOTS")
        if not folder or not shutil.which("xwd") or not shutil.which("convert"):
            return
        os.makedirs(folder, exist_ok=True)
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, check=True,
                             timeout=30)
        subprocess.run(["convert", "xwd:-", os.path.join(folder, name + ".png")], input=xwd.stdout, check=True,
                       timeout=30)

    @staticmethod
    def find(components, code, nth=0, kind=None):
        matches = [c for c in components if c[0] == code and kind in (None, c[1])]
        return matches[nth]

    def select_line(self, tool, window, downs, ups=0):
        """Selects the line of the device list that is downs lines below the first: a click on the
        list takes the focus, ups presses of Up bring it back to the top, then Down moves."""
        self.click(self.find(window, 0, 1)[2])
        tool.wait_for("component pressed")
        for key, count in (("Up", ups), ("Down", downs)):
            for _ in range(count):
                self.key(key)
                tool.wait_for("component pressed")

    def open_settings(self, tool, window, title=None):
        """Presses the settings button of the selected line; returns its form, or the line that told
        of the window shown when no title is given."""
        self.click(self.find(window, -7)[2])
        if title is None:
            return tool.wait_for('window show "')
        tool.wait_for('window show "%s"' % title)
        return tool.dump(title)

    def choose_preset(self, tool, button, downs):
        """Auto: the preset that is downs lines down the sorted list, then OK."""
        self.click(button)
        tool.wait_for('window show "Select Configuration"')
        presets = tool.dump("Select Configuration")
        for _ in range(downs):
            self.key("Down")
            tool.wait_for("component pressed")
        self.shoot("config_select_configuration")
        self.click(self.find(presets, 1)[2])
        tool.wait_for('window close "Select Configuration"')

    def test_device_window_writes_a_file_that_reloads_equal(self):
        site = self.make_site()
        title = "Device Configuration"
        tool = self.open(site, "devices", title)
        window = tool.dump(title)
        devices, auto = self.find(window, 0, 1), self.find(window, -9)[2]
        self.shoot("config_device_configuration")

        # The terminal line: the shipped set-up of a file port with a printer ("File printer" sorts
        # first), then the printer's line, two below, and its "ESC/POS" preset (first again).
        self.choose_preset(tool, auto, 1)
        x, y = devices[2]
        for _ in range(2):
            self.click((x, y + 40))
            tool.wait_for("component pressed")
        self.choose_preset(tool, auto, 1)

        form = self.open_settings(tool, window, "Generic Printer")
        self.shoot("config_generic_printer")
        self.click(form[0][2])
        self.key("BackSpace")
        self.type(PRINTER_NAME)
        self.key("Return")
        tool.wait_for("edited")
        self.click(self.find(form, 1)[2])
        tool.wait_for('window show "Special Sequences"')
        sequences = tool.dump("Special Sequences")
        self.shoot("config_special_sequences")
        self.click(self.find(sequences, 1)[2])
        tool.wait_for('window close "Special Sequences"')
        self.shoot("config_device_configuration_filled")
        self.click(self.find(window, -2)[2])
        self.assertEqual(tool.wait_for("closed"), "closed done")

        dump = subprocess.run([TOOL, site, "dump-devices"], capture_output=True, text=True, timeout=30)
        records = self.records(dump.stdout)
        self.assertIn("load Loaded", dump.stdout)
        printers = [r for r in records.values() if r.get("DEV_ID") == "0x01010001"]
        self.assertEqual(len(printers), 1, records)
        self.assertEqual(printers[0]["NAME"], PRINTER_NAME)
        # The preset gave the printer its line feed.
        self.assertIn(printers[0].get("spec8", printers[0].get("SPEC8")), ("0A", "0D0A"))
        # The file as written is the file the reloaded records write.
        with open(os.path.join(site, "files", "data", "orvtdrvs.orv"), newline="") as f:
            text = f.read()
        self.assertIn('NAME="%s"' % PRINTER_NAME, text)
        self.assertEqual(self.records_of_file(text), records)

    def test_template_editor_warns_of_the_broken_layout_and_saves_the_change(self):
        site = self.make_site("Country=PT\n")
        title = "Edit Templates"
        tool = self.open(site, "templates", title)
        window = tool.dump(title)
        self.shoot("config_edit_templates")
        # The first template (a request) loses its footer, the total with it.
        footer = self.find(window, 0, 1)[3]
        self.click((footer[0] + 20, footer[1] + 30))
        tool.wait_for('window show "Keyboard"')
        self.xdotool("key", "--repeat", "400", "--delay", "2", "Delete")
        self.type("Thank you")
        self.key("Escape")
        # A slow build may still be working through the keys; the press on OK waits for their end.
        tool.wait_for('window close "Keyboard"')
        self.click(self.find(window, 1)[2])
        tool.wait_for('window show "Invalid layouts"')
        warning = tool.dump("Invalid layouts")
        self.shoot("config_invalid_layouts")
        self.click(self.find(warning, 1)[2])
        self.assertEqual(tool.wait_for("closed"), "closed done")

        docs = ElementTree.parse(os.path.join(site, "config", "orvtsc00.799")).getroot().findall("doc")
        request = [d for d in docs if d.findtext("doc_type") == "0" and d.findtext("doc_index") == "0"][0]
        self.assertEqual([l.text or "" for l in request.find("footer")], ["Thank you"])
        header = [l.text or "" for l in request.find("header")]
        self.assertIn("\\s0\\no\\s1", header)

    # OK on a fresh site leaves orvttcdc unwritten although the edit and the OK press arrive; kept
    # here so that the mend shows as an unexpected success.
    def test_document_configuration_stores_the_columns(self):
        site = self.make_site()
        self.write(site, "files/data/orvttcdc.000", "")
        title = "Document Configuration"
        tool = self.open(site, "layouts", title)
        window = tool.dump(title)
        self.shoot("config_document_configuration")
        self.click(self.find(window, 0, 0, EDIT)[2])  # Columns
        self.type("32")
        self.key("Return")
        tool.wait_for("edited")
        self.click(self.find(window, 1)[2])
        self.assertEqual(tool.wait_for("closed"), "closed done")
        dump = subprocess.run([TOOL, site, "dump-table", "orvttcdc"], capture_output=True, text=True, timeout=30)
        self.assertTrue(any(line.startswith("0|1|0|32|") for line in dump.stdout.splitlines()), dump.stdout)

    def test_radio_receiver_sends_messages_unless_unchecked(self):
        site = self.make_site()
        title = "Radio Terminal Receiver"
        tool = self.open(site, "receiver", title)
        window = tool.dump(title)
        self.shoot("config_radio_terminal_receiver")
        # Name, the two remotes, then "Sends messages to radio terminals": checked for a new antenna.
        self.click(window[3][2])
        tool.wait_for("component pressed")
        self.click(self.find(window, 1)[2])  # OK
        # The settings as stored, in order, then the window's close.
        for expected in ("COMINI=1", "COMFIM=9999", "NOMSG=1", "EXTRATIME=0"):
            self.assertEqual(tool.wait_for(expected.split("=")[0] + "="), expected)
        self.assertEqual(tool.wait_for("closed"), "closed done")

    @staticmethod
    def records(dump):
        records, current = {}, None
        for line in dump.splitlines():
            if line.startswith("record "):
                current = records.setdefault(line[len("record "):], {})
            elif current is not None and "=" in line:
                key, value = line.split("=", 1)
                current[key] = value
        return records

    @staticmethod
    def records_of_file(text):
        """The drivers file read as its loader reads it: a quoted value loses its quotes."""
        records, current = {}, None
        for line in text.split("\r\n"):
            if line.startswith("["):
                current = records.setdefault(line[1:-1], {})
            elif current is not None and "=" in line:
                key, value = line.split("=", 1)
                if len(value) >= 2 and value[0] == value[-1] == '"':
                    value = value[1:-1]
                current[key] = value
        return records


if __name__ == "__main__":
    unittest.main()
