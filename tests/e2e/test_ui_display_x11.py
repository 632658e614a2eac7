"""The X11 back-end under Xvfb: the test picture reaches the screen where and as it was drawn (xwd
and ImageMagick take the screenshot), real clicks and keys from xdotool come back as pointer
samples and scancodes, and the clipboard passes text between two program windows."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from line_process import LineProcess
from xvfb_server import start_xvfb

BUILD = os.environ.get("ORVANTO_BUILD", "build")
TOOL = os.path.join(BUILD, "tools", "ui_display")
TOOLS = ("Xvfb", "xwd", "convert", "xdotool")



class Tool(LineProcess):
    """One ui_display process."""

    def __init__(self, env, cwd, *args):
        super().__init__([TOOL, "60", *args], env=env, cwd=cwd)

    def wait_for(self, prefix, timeout=30):
        return super().wait_for(prefix, timeout, start=True)


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xwd, ImageMagick and xdotool are needed")
class X11Display(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb, cls.number = start_xvfb()
        cls.env = dict(os.environ, DISPLAY=":%d" % cls.number, GEOMETRY="800x600+0+0", MOUSEPORT="-1")
        cls.work = tempfile.mkdtemp()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.work, ignore_errors=True)

    def start_tool(self, *args, shown="shown 800x600 2"):
        tool = Tool(self.env, self.work, *args)
        self.addCleanup(tool.stop)
        line = tool.wait_for("shown")
        self.assertEqual(line, shown)  # the X11 output
        return tool

    def wait_for_pixel(self, x, y, colour):
        deadline = time.monotonic() + 30
        while True:
            pixel = self.screenshot()
            if pixel(x, y) == colour or time.monotonic() > deadline:
                return pixel
            time.sleep(0.1)

    def screenshot(self):
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, check=True, timeout=30)
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=xwd.stdout, capture_output=True, check=True,
                             timeout=30).stdout
        # P6, then width, height and maximum (comment lines between), then the pixels.
        fields, rest = [], ppm
        while len(fields) < 4:
            line, rest = rest.split(b"\n", 1)
            if not line.startswith(b"#"):
                fields += line.split()
        self.assertEqual(fields[0], b"P6")
        width = int(fields[1])
        pixels = rest
        with open(os.path.join(self.work, "x11.ppm"), "wb") as shot:
            shot.write(ppm)
        return lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, check=True, timeout=30)

    def click_until_seen(self, tool, x, y, tries=5):
        """Clicks until the tool reports a pointer sample: under load the X server may drop a click
        that arrives while the window is still being set up."""
        for _ in range(tries):
            self.xdotool("mousemove", str(x), str(y), "click", "1")
            try:
                return tool.wait_for("pointer", timeout=10)
            except AssertionError:
                continue
        self.fail("no pointer sample after %d clicks" % tries)

    def test_the_picture_is_shown_where_and_as_drawn(self):
        self.start_tool()
        # The picture reaches the window once the window is mapped and exposed.
        pixel = self.wait_for_pixel(300, 50, (0, 255, 0))
        expected = {(50, 50): (0, 0, 0), (200, 50): (255, 0, 0), (300, 50): (0, 255, 0), (450, 50): (0, 0, 255),
                    (700, 50): (255, 255, 255), (120, 120): (255, 0, 0), (400, 450): (102, 102, 102),
                    (0, 300): (255, 255, 255), (799, 300): (255, 255, 255),  # the frame
                    (900, 700): (0, 0, 0)}  # outside the window at GEOMETRY's place
        for (x, y), colour in expected.items():
            self.assertEqual(pixel(x, y), colour, (x, y))

    def test_a_portrait_screen_is_turned_onto_the_window_and_clicks_turned_back(self):
        tool = self.start_tool("turned", shown="shown 600x800 2")
        # Turned by 270 degrees: program (x, y) shows at (799 - y, x), so the bars across the top of
        # the portrait screen run down the right half of the window.
        pixel = self.wait_for_pixel(749, 250, (0, 255, 0))
        expected = {(749, 50): (0, 0, 0),  # program (50, 50), the black bar
                    (749, 250): (0, 255, 0),  # program (250, 50), the green bar
                    (675, 125): (255, 0, 0),  # program (125, 125), the red square
                    (199, 300): (102, 102, 102)}  # program (300, 600), the lower half
        for (x, y), colour in expected.items():
            self.assertEqual(pixel(x, y), colour, (x, y))
        x, y = map(int, self.click_until_seen(tool, 675, 125).split()[1:3])
        self.assertTrue(100 <= x <= 149 and 100 <= y <= 149, (x, y))

    def test_clicks_and_keys_come_back_as_pointer_samples_and_scancodes(self):
        tool = self.start_tool()
        # Events sent before the window is mapped would go nowhere.
        self.wait_for_pixel(300, 50, (0, 255, 0))
        self.assertEqual(self.click_until_seen(tool, 120, 130), "pointer 120 130 1")
        self.assertEqual(tool.wait_for("pointer"), "pointer 120 130 0")
        self.xdotool("key", "Return", "F1", "Up")
        codes = []
        while len(codes) < 8:
            codes.append(int(tool.wait_for("scancode").split()[1]))
        self.assertEqual(codes, [28, 28 | 0x80, 59, 59 | 0x80, 224, 72, 224, 72 | 0x80])

    def test_the_clipboard_passes_between_two_windows(self):
        owner = self.start_tool()
        owner.send("clip table 12 of the terrace")
        owner.wait_for("stored")
        reader = self.start_tool()
        reader.send("paste")
        self.assertEqual(reader.wait_for("clipboard"), "clipboard table 12 of the terrace")


if __name__ == "__main__":
    unittest.main()
