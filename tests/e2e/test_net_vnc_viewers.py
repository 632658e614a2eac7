"""The VNC server of the real program on the sample restaurant, under an X display (Xvfb), judged
from the viewer's side: what a viewer receives at 16 and 32 bits, raw and zlib-compressed, is the
X screenshot of the program's window (xwd), and an outside viewer's snapshot (vncsnapshot) agrees;
a click and a key from a viewer, ours and a real one (TigerVNC under a second Xvfb), drive the screen; a viewer that asks for a pixel format nobody can
serve is dropped while another viewer stays."""
import os
import queue
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from ports import free_port
from program_site import BUILD, SETPRIV
from vnc_viewer import ENCODING_RAW, ENCODING_ZLIB, FORMAT_16, FORMAT_32, Viewer
from xvfb_server import start_xvfb

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MAKE_SITE = os.path.join(ROOT, "scripts", "make-site")
TOOLS = ("Xvfb", "xwd", "convert")
LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\nClassVNC=4\n"
CASHIER_BUTTON = (690, 310)
ESCAPE = 0xFF1B




@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xwd and ImageMagick are needed")
class VncViewers(unittest.TestCase):
    # Settings before the site's own, and whether the program shows its screen on an X display.
    SETTINGS = ""
    X_DISPLAY = True

    @classmethod
    def setUpClass(cls):
        cls.parent = tempfile.mkdtemp(prefix="orvanto_vnc_")
        site = os.path.join(cls.parent, "site")
        environment = dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD))
        made = subprocess.run([sys.executable, MAKE_SITE, site], env=environment, capture_output=True, text=True,
                              timeout=60)
        assert made.returncode == 0, made.stderr
        cls.port = free_port()
        ini = os.path.join(site, "orvanto.ini")
        with open(ini) as f:
            settings = f.read()
        with open(ini, "w") as f:
            f.write("DisableNet=1\r\nVNCServer=%d\r\n" % cls.port + cls.SETTINGS + settings)
        with open(os.path.join(site, "log.ini"), "w") as f:
            f.write(LOG_INI)
        cls.xvfb, number = start_xvfb("800x600x24")
        cls.env = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "VNCEXCLUSIVE")}
        cls.env.update(DISPLAY=":%d" % number, GEOMETRY="800x600+0+0", MOUSEPORT="-1")
        environment = dict(cls.env)
        if not cls.X_DISPLAY:
            del environment["DISPLAY"]
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [os.path.join(site, "orvanto")]
        cls.program = subprocess.Popen(command, cwd="/", env=environment, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        cls.lines = queue.Queue()
        cls.log = []

        def read():
            for raw in cls.program.stdout:
                line = raw.decode(errors="replace").strip()
                cls.log.append(line)
                cls.lines.put(line)

        threading.Thread(target=read, daemon=True).start()
        cls.wait_for("home screen")

    @classmethod
    def tearDownClass(cls):
        if cls.program.poll() is None:
            cls.program.terminate()
            try:
                cls.program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                cls.program.kill()
                cls.program.wait()
        cls.program.stdout.close()
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.parent, ignore_errors=True)

    @classmethod
    def wait_for(cls, text, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = cls.lines.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                break
            if text in line:
                return line
        raise AssertionError("no %r line; last lines %r" % (text, cls.log[-12:]))

    def setUp(self):
        self.assertIsNone(self.program.poll(), "the program has ended")
        # Lines of earlier tests are not this test's events.
        while not self.lines.empty():
            self.lines.get_nowait()

    def viewer(self, fmt=None, *encodings):
        viewer = Viewer(self.port)
        self.addCleanup(viewer.close)
        greeting, security = viewer.handshake()
        self.assertEqual((greeting, security), (b"RFB 003.003\n", 1))
        if fmt:
            viewer.set_pixel_format(fmt)
        if encodings:
            viewer.set_encodings(*encodings)
        return viewer

    def screenshot(self):
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, check=True, timeout=30)
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=xwd.stdout, capture_output=True, check=True,
                             timeout=30).stdout
        fields, rest = [], ppm
        while len(fields) < 4:
            line, rest = rest.split(b"\n", 1)
            if not line.startswith(b"#"):
                fields += line.split()
        return int(fields[1]), int(fields[2]), rest

    def drain(self, viewer, quiet=0.1, longest=1.0):
        """Reads updates until none has come for the quiet time, or for the longest time: the
        toolbar's lights and clock repaint now and then however still the rest stays."""
        deadline = time.monotonic() + longest
        while time.monotonic() < deadline:
            if not select.select([viewer.sock], [], [], quiet)[0]:
                return
            viewer.read_message()

    def mismatches(self, viewer):
        width, height, pixels = self.screenshot()
        self.assertEqual((width, height), (viewer.width, viewer.height))
        wrong = []
        for y in range(height):
            for x in range(width):
                r, g, b = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
                expected = (r >> 3, g >> 2, b >> 3) if viewer.format[0] == 16 else (r, g, b)
                if viewer.rgb(x, y) != expected:
                    wrong.append((x, y))
        return wrong

    def assert_shows_the_screen(self, viewer, tries=20):
        # A light or the clock may change between the frame and the screenshot: the viewer keeps
        # receiving changes, so a later pair agrees.
        for _ in range(tries):
            self.drain(viewer)
            wrong = self.mismatches(viewer)
            if not wrong:
                return
        self.fail("%d pixels differ, first %r" % (len(wrong), wrong[:5]))

    def test_the_viewer_sees_the_screen_at_16_and_32_bits_raw_and_zlib(self):
        for fmt in (FORMAT_16, FORMAT_32):
            for encoding in (ENCODING_RAW, ENCODING_ZLIB):
                with self.subTest(bits=fmt[0], encoding=encoding):
                    viewer = self.viewer(fmt, encoding)
                    self.assertEqual(viewer.server_format, FORMAT_32)  # a 24-bit X screen
                    self.assertEqual(viewer.name, b"Orvanto VNC server\x00")
                    viewer.request()
                    self.assertEqual(viewer.read_until_covered(), {encoding})
                    self.assert_shows_the_screen(viewer)
                    viewer.close()

    @unittest.skipUnless(shutil.which("vncsnapshot"), "vncsnapshot is needed")
    def test_an_outside_viewer_sees_the_same_screen_raw_and_zlib(self):
        # Its snapshot is a JPEG in a pixel format of its own (red and blue exchanged): it agrees
        # with the screen within the JPEG's error, where a black or a mirrored screen is far off.
        for encoding in ("raw", "zlib"):
            with self.subTest(encoding):
                snapshot = os.path.join(self.parent, "snapshot_%s.jpg" % encoding)
                subprocess.run(["vncsnapshot", "-quiet", "-encodings", encoding, "-quality", "100",
                                "127.0.0.1::%d" % self.port, snapshot], check=True, timeout=60)
                self.wait_for("client encodings supported: %d" % (6 if encoding == "zlib" else 0))
                screen = os.path.join(self.parent, "screen.ppm")
                width, height, pixels = self.screenshot()
                with open(screen, "wb") as f:
                    f.write(b"P6\n%d %d\n255\n" % (width, height) + pixels)
                error = self.mean_error(snapshot, screen)
                self.assertLess(error, 0.02)
                mirrored = os.path.join(self.parent, "mirrored.ppm")
                subprocess.run(["convert", screen, "-flop", mirrored], check=True, timeout=30)
                self.assertGreater(self.mean_error(mirrored, screen), 2 * error)

    @staticmethod
    def mean_error(first, second):
        result = subprocess.run(["compare", "-metric", "MAE", first, second, "null:"], capture_output=True,
                                text=True, timeout=30)
        return float(result.stderr.split("(")[1].split(")")[0])

    def test_a_click_and_a_key_from_a_viewer_drive_the_screen(self):
        viewer = self.viewer(FORMAT_32, ENCODING_ZLIB)
        viewer.request()
        viewer.read_until_covered()
        self.drain(viewer)
        viewer.click(*CASHIER_BUTTON)
        self.wait_for('window show "Employees"')
        # The viewer is sent the new window without asking again.
        self.assert_shows_the_screen(viewer)
        viewer.tap(ESCAPE)
        self.wait_for('window close "Employees"')
        self.assert_shows_the_screen(viewer)
        key_lines = [line for line in self.log if "received key event" in line]
        self.assertTrue(key_lines)
        # A typed key may be part of a password: neither the keysym nor a scancode reaches the log.
        self.assertFalse([line for line in key_lines if "FF1B" in line.upper()], key_lines)
        self.assertFalse([line for line in self.log if "translated scancode:" in line])

    @unittest.skipUnless(shutil.which("xtigervncviewer") and shutil.which("xdotool"), "TigerVNC and xdotool needed")
    def test_a_real_viewer_drives_the_screen(self):
        xvfb, number = start_xvfb("1024x768x24")
        self.addCleanup(xvfb.wait)
        self.addCleanup(xvfb.terminate)
        env = dict(os.environ, DISPLAY=":%d" % number)
        viewer = subprocess.Popen(["xtigervncviewer", "-Shared=1", "-geometry", "800x600+0+0",
                                   "127.0.0.1::%d" % self.port], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(viewer.wait)
        self.addCleanup(viewer.terminate)
        self.wait_for("Client connect")
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "Orvanto VNC server"], env=env,
                                capture_output=True, text=True, check=True, timeout=30).stdout.split()[0]

        def xdotool(*args):
            subprocess.run(["xdotool", *args], env=env, check=True, timeout=30)

        # The viewer sends what happens in its window once it shows the screen: click until it does.
        for _ in range(10):
            xdotool("mousemove", "--window", window, str(CASHIER_BUTTON[0]), str(CASHIER_BUTTON[1]), "click", "1")
            try:
                self.wait_for('window show "Employees"', timeout=3)
                break
            except AssertionError:
                continue
        else:
            self.fail("the viewer's clicks never opened the employees")
        xdotool("windowfocus", window)
        xdotool("mousemove", "--window", window, "400", "300")
        xdotool("key", "Escape")
        self.wait_for('window close "Employees"')

    def test_a_pointer_outside_the_screen_and_a_request_past_its_edge_are_clipped(self):
        viewer = self.viewer(FORMAT_16, ENCODING_RAW)
        viewer.pointer(65535, 65535, 0)
        viewer.request(x=790, y=590, width=65535, height=65535)
        rects = viewer.read_message()
        self.assertTrue(rects)
        for x, y, w, h, _ in rects:
            self.assertLessEqual(x + w, viewer.width)
            self.assertLessEqual(y + h, viewer.height)
        viewer.request()
        viewer.read_until_covered()
        self.assertIsNone(self.program.poll())

    def test_a_nonsense_pixel_format_drops_that_viewer_only(self):
        staying = self.viewer(FORMAT_32, ENCODING_RAW)
        staying.request()
        staying.read_until_covered()
        nonsense = {
            "12 bits": (12, 12, 0, 1, 15, 15, 15, 8, 4, 0),
            "colour map": (8, 8, 0, 0, 7, 7, 3, 0, 3, 6),
            "big-endian": (32, 24, 1, 1, 255, 255, 255, 16, 8, 0),
            "shift past the pixel": (16, 16, 0, 1, 31, 63, 31, 200, 5, 0),
            "maximum wider than the pixel": (8, 8, 0, 1, 65535, 7, 3, 0, 3, 6),
        }
        for name, fmt in nonsense.items():
            with self.subTest(name):
                dropped = self.viewer()
                dropped.set_pixel_format(fmt)
                dropped.request()
                dropped.sock.settimeout(30)
                data = b""
                try:
                    while True:
                        chunk = dropped.sock.recv(65536)
                        if not chunk:
                            break
                        data += chunk
                except ConnectionResetError:
                    pass
                self.assertEqual(data, b"")  # not one update for a format that cannot be served
                dropped.close()
        self.wait_for("Client disconnect")
        self.assertIsNone(self.program.poll())
        staying.request()
        staying.read_until_covered()
        self.assert_shows_the_screen(staying)


class VncOnlyLowMemory(VncViewers):
    """A terminal that only viewers see, at 16 bits, with the least memory: viewers still get the
    whole screen, and a 32-bit viewer the same colours as the screen's own format."""
    SETTINGS = "VNCExclusive=1\r\nLOWMEMORY=2\r\nVNCDepth=2\r\n"
    X_DISPLAY = False

    def test_viewers_see_the_whole_screen_in_its_format_and_in_theirs(self):
        native = self.viewer(None, ENCODING_ZLIB)
        self.assertEqual(native.server_format, FORMAT_16)
        wide = self.viewer(FORMAT_32, ENCODING_RAW)
        for viewer in (native, wide):
            viewer.request()
            viewer.read_until_covered()
        # The desktop, the toolbar and its texts: far more than the black of a missing buffer.
        self.assertGreater(len(set(native.framebuffer)), 50)
        # The toolbar's busy light blinks as the program works, so two viewers drained one after
        # the other may each hold another phase of it: its cells are left out.
        def busy_light(at):
            return 700 <= at % 800 < 720 and 540 <= at // 800 < 590

        for _ in range(20):
            self.drain(native)
            self.drain(wide)
            wrong = 0
            for at, (a, b) in enumerate(zip(native.framebuffer, wide.framebuffer)):
                r, g, bl = (a >> 11) & 31, (a >> 5) & 63, a & 31
                if ((r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (bl << 3 | bl >> 2)) != b and not busy_light(at):
                    wrong += 1
            if wrong == 0:
                break
        self.assertEqual(wrong, 0)

    # What needs the X screen is the other class's.
    test_the_viewer_sees_the_screen_at_16_and_32_bits_raw_and_zlib = None
    test_an_outside_viewer_sees_the_same_screen_raw_and_zlib = None
    test_a_click_and_a_key_from_a_viewer_drive_the_screen = None
    test_a_nonsense_pixel_format_drops_that_viewer_only = None


if __name__ == "__main__":
    unittest.main()
