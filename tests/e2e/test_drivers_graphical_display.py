"""The graphical customer display on the real program's screen (Xvfb): "DSPDEF" names a graphical
display of the till itself, a program beside the till hands it a sale's worth of lines far beyond
8192 bytes and a picture through the API, and the customer screen opens over everything with its
playlist playing a clip from our own encoder, the lines pane slid in on the right showing the last
lines under "...", and the picture pane on the left. A key closes it. Its dialog opens from the
Device Configuration window and what OK stored is read back from the drivers file. With "VDSCRS" the
same screen, playing the playlist, is the screen saver.
With ORVANTO_SHOTS set, the screens are saved there."""
import base64
import os
import shutil
import struct
import subprocess
import time
import unittest
import zlib

import test_config_windows as windows
from http_site import HttpSite, free_port
from oserver_client import Node
from program_site import BUILD, parameter_line
from screen_driver import ScreenDriver
from test_api_remote_objects import Remote, element, pixel

TOOLS = ("Xvfb", "xdotool", "xwd")
LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\nClassDEVICE=1\n"
VIDEO_TOOL = os.path.join(os.path.abspath(BUILD), "tools", "ui_video")
DISPLAY = "[01020006]\r\nDEV_ID=0x01020006\r\nNAME=Customer screen\r\nPOSTO=1\r\n"
LINES = 300


def clip():
    """Twelve frames of blue bars, in the encoder's raw form, shown 200 ms each."""
    width, height = 96, 64
    out = bytearray(struct.pack("<HH", width, height))
    for _ in range(12):
        for y in range(height):
            for x in range(width):
                out += bytes((40 + x, 60 + y, 200))
        out += struct.pack("<H", 200)
    return bytes(out)


def png(width, height, colour):
    """A plain RGB picture."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(colour) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and xwd are needed")
class GraphicalDisplay(ScreenDriver, unittest.TestCase):
    def setUp(self):
        self.api_port = free_port()
        self.video = os.path.join(self.site_parent(), "video")
        os.makedirs(self.video)
        done = subprocess.run([VIDEO_TOOL, "encode", os.path.join(self.video, "model"),
                               os.path.join(self.video, "blue.ov")], input=clip(), capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.video, "playlist.xml"), "w") as f:
            f.write('<?xml version="1.0"?>\n<playlist><video><pathname>blue.ov</pathname>'
                    "<duration>0</duration><repeat>50</repeat></video></playlist>\n")
        ini = self.site.path("orvanto.ini")
        with open(ini, encoding="latin-1") as f:
            text = f.read().replace("DisableAPI=1", "DisableAPI=0")
        with open(ini, "w", encoding="latin-1", newline="") as f:
            f.write(f"OSERVERPORT={self.api_port}\r\nVideoPathname={self.video}\r\n" + text)
        with open(self.site.path("log.ini"), "w") as f:
            f.write(LOG_INI)

    def parameters(self, *lines):
        with open(self.site.path("config/orvtsc01.000"), "a", newline="") as f:
            f.write("".join(parameter_line(1, code, "", value) for code, value in lines))

    def start(self):
        self.start_screen()
        self.program = self.launch(self.site.path("orvanto"))
        self.site.program = self.program
        self.wait_for("Startup complete")
        self.wait_for("home screen")

    def site_parent(self):
        self.site = HttpSite(make_site_options=["--file-printers"])
        self.addCleanup(self.site.stop)
        return self.site.parent

    def shots(self):
        return os.environ.get("ORVANTO_SHOTS", self.site.parent)

    def screen(self, name):
        return self.save_screen(self.shots(), name)

    def screen_once(self, name, shown, timeout=30):
        """The screen saved as NAME once shown(screen) holds; the test fails when it never does."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.screen(name)
            if shown(shot):
                return shot
            self.assertLess(time.monotonic(), deadline, f"the screen {name} never came")
            time.sleep(0.1)

    def test_a_long_sale_and_a_picture_show_over_the_playing_clip(self):
        with open(self.site.path("files/data/orvtdrvs.orv"), "a", newline="") as f:
            f.write(DISPLAY)
        self.parameters(("DSPDEF", 6))
        self.start()
        client = Remote(self.api_port, "binary")
        self.addCleanup(client.close)

        lines = [element("line", Node("left", f"{n + 1:3d} x Grilled sardines with salad"),
                         Node("right", f"{(n + 1) * 1.25:.2f}")) for n in range(LINES)]
        picture = base64.b64encode(png(120, 90, (250, 200, 0))).decode()
        content = element("graphical", element("content", *lines),
                          element("extra_image", Node("header", "Welcome"), Node("body", picture),
                                  Node("footer", "Thank you")))
        self.assertEqual(client.call(0, "SendToDisplay", "6", content)[0], 0)
        self.wait_for('window show "Video Screensaver"')
        # Both panes slide in (a cell width every 40 ms) over the clip, which runs 2.4 s a play.
        shot = self.screen_once("graphical_display_sale", lambda shot: pixel(shot, 155, 300) == (0, 200, 250) and
                                pixel(shot, 785, 300) == (0, 0, 0) and pixel(shot, 355, 300)[0] > 150)

        # (Pixels of the dump are blue, green, red.) The clip, centred on the screen, shows between
        # the panes.
        self.assertGreater(pixel(shot, 355, 300)[0], 150, pixel(shot, 355, 300))
        # The picture is centred in the left pane, between its header and footer.
        self.assertEqual(pixel(shot, 155, 300), (0, 200, 250))
        # The lines pane: black ground, white text in it, and the darkened tab on its left.
        text = [pixel(shot, x, y) for x in range(420, 790) for y in range(60, 540)]
        self.assertGreater(sum(1 for p in text if min(p) > 240), 2000)
        self.assertEqual(pixel(shot, 785, 300), (0, 0, 0))

        # A key closes the screen; the till's own screen is back.
        subprocess.run(["xdotool", "key", "space"], env=self.env, check=True, timeout=30)
        self.wait_for('window close "Video Screensaver"')
        self.screen("graphical_display_closed")
        self.assertEqual(client.ask(0, "GetTerminalNumber"), (0, "1"))

    def test_a_new_site_without_playlist_opens_a_black_screen_at_start(self):
        # "Open at startup", and neither the playlist nor the idle animation of the displays exists.
        os.remove(os.path.join(self.video, "playlist.xml"))
        self.assertFalse(os.path.exists(self.site.path("files/data/odisplay.000")))
        with open(self.site.path("files/data/orvtdrvs.orv"), "a", newline="") as f:
            f.write(DISPLAY + "AUTOMATIC=1\r\n")
        self.start()
        self.wait_for('window show "Video Screensaver"')
        # The word mark at the foot of the lines pane's tab shows that the screen has been painted.
        shot = self.screen_once("graphical_display_empty", lambda shot: any(
            pixel(shot, x, y) != (0, 0, 0) for x in range(760, 780, 2) for y in range(480, 530, 2)))
        # Black everywhere left of the lines pane's tab: no video, no notice, no box.
        self.assertEqual({pixel(shot, x, y) for x in range(0, 700, 7) for y in range(0, 600, 7)}, {(0, 0, 0)})
        subprocess.run(["xdotool", "key", "space"], env=self.env, check=True, timeout=30)
        self.wait_for('window close "Video Screensaver"')

    def test_the_video_screen_saver_plays_the_playlist_without_a_display(self):
        # A minute without input starts the screen saver; "VDSCRS" makes it the video one, and with
        # no graphical display configured it still plays until the first input.
        self.parameters(("SCRSVR", 1), ("VDSCRS", 1))
        self.start()
        self.wait_for('window show "Video Screensaver"', timeout=120)
        shot = self.screen_once("video_screen_saver", lambda shot: pixel(shot, 400, 300)[0] > 150)
        self.assertGreater(pixel(shot, 400, 300)[0], 150, pixel(shot, 400, 300))
        # Nothing was received: neither pane shows.
        self.assertEqual(pixel(shot, 700, 300), (0, 0, 0))
        subprocess.run(["xdotool", "key", "space"], env=self.env, check=True, timeout=30)
        self.wait_for('window close "Video Screensaver"')


@unittest.skipUnless(all(windows.shutil.which(t) for t in windows.TOOLS), "Xvfb and xdotool are needed")
class GraphicalDisplayDialog(windows.ConfigWindows):
    test_device_window_writes_a_file_that_reloads_equal = None
    test_template_editor_warns_of_the_broken_layout_and_saves_the_change = None
    test_document_configuration_stores_the_columns = None

    def test_the_dialog_stores_the_times_as_seconds_of_the_day(self):
        site = self.make_site()
        self.write(site, "files/data/orvtdrvs.orv", "[CONNECTIONS]\r\n" + DISPLAY)
        title = "Device Configuration"
        tool = self.open(site, "devices", title)
        window = tool.dump(title)
        # Below the terminal's line, the graphical display.
        self.select_line(tool, window, 1)
        form = self.open_settings(tool, window, "Graphical Display")
        self.shoot("config_graphical_display")
        edits = [c for c in form if c[1] == windows.EDIT]
        # Name, Since, Until; the times are enabled once "Invert colors" is checked.
        checks = [c for c in form if c[1] != windows.EDIT and c[0] not in (1, 2)]
        self.click(checks[0][2])
        tool.wait_for("component pressed")
        for edit, value in ((edits[1], "22:00:00"), (edits[2], "8:00")):
            self.click(edit[2])
            for _ in range(8):
                self.key("BackSpace")
            self.type(value)
            self.key("Return")
            tool.wait_for("edited")
        self.shoot("config_graphical_display_filled")
        self.click(self.find(form, 1)[2])
        tool.wait_for('window close "Graphical Display"')
        self.click(self.find(window, -2)[2])
        self.assertEqual(tool.wait_for("closed"), "closed done")
        dump = subprocess.run([windows.TOOL, site, "dump-devices"], capture_output=True, text=True, timeout=30)
        display = [r for r in self.records(dump.stdout).values() if r.get("DEV_ID") == "0x01020006"]
        self.assertEqual(len(display), 1, dump.stdout)
        self.assertEqual((display[0]["HC_ENABLED"], display[0]["HC_START"], display[0]["HC_END"],
                          display[0]["AUTOMATIC"], display[0]["NAME"]), ("1", "79200", "28800", "0", "Customer screen"))


if __name__ == "__main__":
    unittest.main()
