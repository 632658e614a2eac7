"""A dialog holding every kind of component, on the X11 back-end under Xvfb, driven by real clicks
and keys from xdotool: buttons, check box, list, edit fields (password too), memo, grid, paint box,
the dialog's own keypad, the input dialogs, the date and time pickers and the file chooser. Text
typed on the keyboard, dead keys included, equals the same keys pressed on the on-screen keyboard
(Portuguese layout)."""
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import tempfile
import unittest

from line_process import LineProcess
from xvfb_server import start_xvfb

BUILD = os.path.abspath(os.environ.get("ORVANTO_BUILD", "build"))
TOOL = os.path.join(BUILD, "tools", "ui_gallery")
TOOLS = ("Xvfb", "xdotool")
LOG_INI = "[1]\nFileName=-\nClassFLOW=1\nClassGUI=3\n"

# "Pão çê" on the Portuguese layout: as xdotool keys and as on-screen keyboard scancodes (Shift
# latches until the next ordinary key; 43 is the tilde and, shifted, the circumflex dead key).
TYPED = [("type", "P"), ("key", "dead_tilde"), ("key", "a"), ("type", "o"), ("key", "space"),
         ("key", "ccedilla"), ("key", "shift+dead_circumflex"), ("key", "e")]
PANEL = [42, 25, 43, 30, 24, 57, 39, 42, 43, 18]
TEXT = "Pão çê"

# Keys of the Portuguese layout that the US map lacks, two keysyms to a key as there.
PORTUGUESE_KEYS = [("ccedilla", "Ccedilla"), ("dead_tilde", "dead_circumflex")]


class HeldDisplay:
    """A connection to the X server, held while the gallery's tests run: a server whose last client
    leaves starts again with its first keyboard map, and keys bound for the tests would be gone."""

    def __init__(self, display):
        x11 = self.x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                            ctypes.POINTER(ctypes.c_int)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                               ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.display = display
        self.connection = self.open()

    def open(self):
        connection = self.x11.XOpenDisplay(self.display.encode())
        if not connection:
            raise AssertionError(f"no X display {self.display}")
        return connection

    def keysym(self, name):
        return self.x11.XStringToKeysym(name.encode())

    def bind_keys(self, keys):
        """Binds each key's keysyms that no key gives to a key code of its own among those that give
        nothing, and returns once a client that connects finds them all. xdotool then finds every key
        it types on the keyboard: a key it does not find it binds to a spare code for that key alone
        and takes back at once, and a busy client can read the key after it is taken back, and lose it."""
        x11, connection = self.x11, self.connection
        low, high = ctypes.c_int(), ctypes.c_int()
        x11.XDisplayKeycodes(connection, ctypes.byref(low), ctypes.byref(high))
        per = ctypes.c_int()
        count = high.value - low.value + 1
        table = x11.XGetKeyboardMapping(connection, low.value, count, ctypes.byref(per))
        spare = [low.value + i for i in range(count) if not any(table[i * per.value + j] for j in range(per.value))]
        x11.XFree(table)
        wanted = [names for names in keys if not x11.XKeysymToKeycode(connection, self.keysym(names[0]))]
        for code, names in zip(spare, wanted):
            symbols = (ctypes.c_ulong * len(names))(*(self.keysym(n) for n in names))
            x11.XChangeKeyboardMapping(connection, code, len(names), symbols, 1)
        x11.XSync(connection, 0)
        reader = self.open()
        try:
            missing = [n for names in keys for n in names if not x11.XKeysymToKeycode(reader, self.keysym(n))]
        finally:
            x11.XCloseDisplay(reader)
        if missing:
            raise AssertionError(f"the X server gives no key for {missing}")

    def close(self):
        self.x11.XCloseDisplay(self.connection)


class Gallery(LineProcess):
    """One ui_gallery process."""

    def __init__(self, env, cwd):
        super().__init__([TOOL, "2"], env=env, cwd=cwd)

    def dump(self):
        """{(window title, code): (x, y) centre} of every shown component, and {scancode: (x, y)}
        of the on-screen keyboard keys."""
        self.send("dump")
        components, keys = {}, {}
        while True:
            line = self.wait_for("")
            if line == "dumped":
                return components, keys
            words = line.split()
            if words[0] == "component":
                title, code = line[len("component "):].rsplit(" ", 5)[0].rsplit("|", 1)
                x1, y1, x2, y2 = map(int, words[-4:])
                components[(title, int(code))] = ((x1 + x2) // 2, (y1 + y2) // 2)
            elif words[0] == "panelkey":
                keys[int(words[1])] = (int(words[2]), int(words[3]))


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb and xdotool are needed")
class UiGallery(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb, cls.number = start_xvfb()
        cls.env = {k: v for k, v in os.environ.items() if k not in ("VNCEXCLUSIVE", "LOWMEMORY")}
        cls.env.update(DISPLAY=":%d" % cls.number, GEOMETRY="800x600+0+0", MOUSEPORT="-1")
        # The keys the text needs stay on the keyboard for every test of the class.
        cls.held = HeldDisplay(cls.env["DISPLAY"])
        try:
            cls.held.bind_keys(PORTUGUESE_KEYS)
        except BaseException:
            cls.held.close()
            cls.xvfb.terminate()
            cls.xvfb.wait()
            raise
        cls.work = tempfile.mkdtemp()
        os.symlink(os.path.abspath(os.path.join(BUILD, "config")), os.path.join(cls.work, "config"))
        with open(os.path.join(cls.work, "log.ini"), "w") as f:
            f.write(LOG_INI)
        os.mkdir(os.path.join(cls.work, "gallery"))
        for name in ("menu.txt", "prices.txt"):
            with open(os.path.join(cls.work, "gallery", name), "w") as f:
                f.write(name)

    @classmethod
    def tearDownClass(cls):
        cls.held.close()
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.gallery = Gallery(self.env, self.work)
        self.addCleanup(self.gallery.stop)
        # A press queued before the dialog waits is lost, so wait for the window's own log line.
        self.gallery.wait_for('window show "Gallery"')
        self.components, self.keys = self.gallery.dump()

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=30)

    def click(self, point):
        self.xdotool("mousemove", str(point[0]), str(point[1]), "click", "1")

    def press(self, code, window="Gallery"):
        self.click(self.components[(window, code)])

    def open_window(self, code, title):
        """Presses a component that opens a window and answers that window's components."""
        self.press(code)
        self.gallery.wait_for("window show \"" + title)
        return self.gallery.dump()

    def type_text(self):
        for kind, argument in TYPED:
            self.xdotool(kind, "--delay", "30", argument)

    def test_typed_text_equals_on_screen_keyboard_text(self):
        self.press(30)
        self.type_text()
        self.xdotool("key", "Return")
        typed = self.gallery.wait_for("code 30 ")
        self.assertEqual(typed, "code 30 0 " + TEXT)

        self.gallery.send("osk 1")
        self.gallery.wait_for("osk 1")
        self.press(30)
        self.gallery.wait_for('window show')
        _, keys = self.gallery.dump()
        # The old text is selected, so Backspace clears it first.
        for scancode in [14] + PANEL + [28]:
            self.click(keys[scancode])
        self.assertEqual(self.gallery.wait_for("code 30 "), typed)

    def test_a_password_field_is_logged_as_asterisks(self):
        self.press(31)
        self.xdotool("type", "--delay", "30", "s3cret")
        self.xdotool("key", "Return")
        self.assertIn('state "******"', self.gallery.wait_for("edited"))
        self.assertEqual(self.gallery.wait_for("code 31 "), "code 31 0 ******")

    def test_buttons_check_box_list_grid_memo_paint_box_and_keypad(self):
        self.press(20)
        self.assertEqual(self.gallery.wait_for("code 20 "), "code 20 1 ")
        # A touch on a list's lower half moves the selection down by one.
        x, y = self.components[("Gallery", 40)]
        self.click((x, y + 40))
        self.assertEqual(self.gallery.wait_for("code 40 ").split()[:3], ["code", "40", "101"])
        self.press(44)
        self.gallery.wait_for("paintbox press")
        self.click(self.keys[73])  # the dialog's own keypad: 9
        self.assertEqual(self.gallery.wait_for("key "), "key 73 57")
        self.press(1)
        self.assertEqual(self.gallery.wait_for("code 1 "), "code 1 0 ")
        self.gallery.wait_for("end")

    def test_input_dialogs(self):
        self.open_window(10, "Type a text")
        self.type_text()
        self.xdotool("key", "Return")
        self.assertEqual(self.gallery.wait_for("result text"), "result text " + TEXT)
        self.open_window(11, "Type a number")
        self.xdotool("type", "--delay", "30", "4711")
        self.xdotool("key", "Return")
        self.assertEqual(self.gallery.wait_for("result number"), "result number 4711")
        self.open_window(12, "Type an amount")
        self.xdotool("type", "--delay", "30", "12.5")
        self.xdotool("key", "Return")
        self.assertEqual(self.gallery.wait_for("result decimal"), "result decimal 12.50")

    def test_the_file_chooser_returns_the_full_path(self):
        components, _ = self.open_window(13, "")
        ok = [point for (title, code), point in components.items() if title != "Gallery" and code == 1]
        self.xdotool("key", "Down")
        self.gallery.wait_for("component pressed: type 2")
        self.click(ok[0])
        line = self.gallery.wait_for("result file")
        self.assertTrue(line.endswith("gallery/prices.txt") or line.endswith("gallery\\prices.txt"), line)

    def test_date_and_time_pickers(self):
        # An empty date field opens on the business day (none yet on this site: 1970).
        self.open_window(32, "")
        self.xdotool("key", "Return")
        self.assertRegex(self.gallery.wait_for("code 32 "), r"^code 32 0 \d\d/\d\d/\d{4}$")
        self.open_window(33, "")
        self.xdotool("key", "Return")
        self.assertEqual(self.gallery.wait_for("code 33 ").split()[3], "12:30:00")


if __name__ == "__main__":
    unittest.main()
