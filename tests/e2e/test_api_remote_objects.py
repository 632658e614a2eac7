"""Programs beside the till drive the real program through its API server, over both framings, with
a client written from the wire format alone: the interface lists every class and method, a window
with a button appears on the screen (Xvfb) and its click reaches the client, a table is queried and
changed, a job is printed, and calls that would break the terminal are refused while it runs on."""
import glob
import os
import shutil
import subprocess
import time
import unittest

from http_site import HttpSite, free_port
from oserver_client import Client, Node, request
from screen_driver import ScreenDriver

TOOLS = ("Xvfb", "xdotool", "xwd")
LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\nClassOSERVER=1\n"
# The 800 x 600 screen has cells of 10 x 10 pixels; a window's client area starts one column and
# three rows inside its frame.
WINDOW = (5, 5, 30, 12)
BUTTON = (2, 2, 12, 4)
BUTTON_CENTRE = ((WINDOW[0] + 1 + BUTTON[0]) * 10 + BUTTON[2] * 5, (WINDOW[1] + 3 + BUTTON[1]) * 10 + BUTTON[3] * 5)
BUTTON_CODE = 77


def element(name, *children):
    return Node(name, children=list(children))


def result_text(result):
    return None if result is None or result.children is not None else result.value


class Remote(Client):
    """The API client with the shorthands of these tests."""

    def __init__(self, port, framing):
        super().__init__(port, binary=framing == "binary", timeout=20)

    def post(self, obj, method, params=()):
        """Sends a call without waiting for its answer."""
        self.send(request(obj, method, *params))

    def reply(self):
        """(status, result text) of the next reply."""
        tree = self.receive()
        return int(tree.text("data.status", "99")), result_text(tree.find("data.result"))

    def value(self, obj, method, *params):
        """The result text of a call that must succeed."""
        status, result = self.call(obj, method, *params)
        if status != 0:
            raise AssertionError(f"{method} failed: {result_text(result)!r}")
        return result_text(result)

    def create(self, class_name, persist=0):
        return int(self.value(0, "CreateObject", class_name, str(persist)))


def wait_until(condition, what, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError(f"{what} within {timeout} s")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def pixel(xwd_bytes, x, y):
    """The colour of a pixel of an xwd dump of the 800 x 600 x 24 screen."""
    header_size = int.from_bytes(xwd_bytes[0:4], "big")
    ncolors = int.from_bytes(xwd_bytes[76:80], "big")
    bytes_per_line = int.from_bytes(xwd_bytes[48:52], "big")
    offset = header_size + ncolors * 12 + y * bytes_per_line + x * 4
    return tuple(xwd_bytes[offset:offset + 3])


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and xwd are needed")
class RemoteObjects(ScreenDriver, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.api_port = free_port()

    def setUp(self):
        self.site = HttpSite(make_site_options=["--file-printers"])
        self.addCleanup(self.site.stop)
        # The sample site keeps the API server off; this one has it on, on a port of its own.
        ini = self.site.path("orvanto.ini")
        with open(ini, encoding="latin-1") as f:
            text = f.read().replace("DisableAPI=1", "DisableAPI=0")
        with open(ini, "w", encoding="latin-1", newline="") as f:
            f.write(f"OSERVERPORT={self.api_port}\r\n" + text)
        with open(self.site.path("log.ini"), "w") as f:
            f.write(LOG_INI)
        self.start_screen()
        self.program = self.launch(self.site.path("orvanto"))
        self.site.program = self.program
        self.wait_for("Startup complete")
        self.wait_for("home screen")

    def connect(self, framing):
        client = Remote(self.api_port, framing)
        self.addCleanup(client.close)
        return client

    def shots(self):
        return os.environ.get("ORVANTO_SHOTS", self.site.parent)

    def pixel_now(self, name):
        """The screen's colour inside the button, left of where the pointer's tip rests after a click."""
        return pixel(self.save_screen(self.shots(), name), BUTTON_CENTRE[0] - 40, BUTTON_CENTRE[1] + 5)

    def alive(self, client):
        self.assertEqual(client.ask(0, "GetVersion"), (0, "325"))

    def test_the_interface_lists_every_class_and_each_method_answers_over_both_framings(self):
        for framing in ("text", "binary"):
            with self.subTest(framing=framing):
                client = self.connect(framing)
                status, result = client.call(0, "QueryInterface")
                self.assertEqual(status, 0)
                self.assertEqual(result.text("properties.version"), "325")
                classes = result.find("objects").children
                self.assertEqual(len(classes), 17)
                rows = [(c.name, m.name) for c in classes for m in c.find("methods").children]
                self.assertEqual(len(rows), 252)
                self.assertEqual(result.text("objects.OButton.parent"), "OGrob")
                self.assertEqual(result.text("objects.OButton.methods.SetState.params.state"), "int")
                # Small values, then values far beyond any screen, table or bitmap.
                for value in ("1", "2000000000", "-2000000000"):
                    self.sweep(client, classes, value)
                self.alive(client)

    def sweep(self, client, classes, value):
        """Calls every method of every class on a fresh object with every number set to value: none
        may be missing, and the terminal must survive each."""
        window = client.create("OWindow")
        client.value(window, "Init", "1", "1", "40", "20", "Sweep")
        bitmap = client.create("OBitmap")
        client.value(bitmap, "Init", "8", "8")
        table = client.create("OTable")
        objects = {"OWindow": window, "OBitmap": bitmap, "OTable": table}
        for kind in ("OButton", "OListBox", "OEdit", "OPrintJob"):
            objects[kind] = client.create(kind)
        client.value(objects["OButton"], "Init", str(window), "1", "1", "4", "2", "B", "5", "255", "0")
        client.value(objects["OListBox"], "Init", str(window), "6", "1", "10", "8", "L", "0")
        client.value(objects["OEdit"], "Init", str(window), "1", "12", "8", "1", "0", "1", "9", "E", "0", "10", "0", "0")
        # Methods that wait for a person (editing loops, pickers), run programs, queue messages that
        # a person must close, or end the sweep's objects are left to the tests below.
        skipped = {"DoEvents", "RunPlugIns", "RunExternal", "Warning", "Error", "DeleteObject",
                   "DeletePersistentObjects", "SendTo", "Init", "Click", "CreateObject", "CreateObjectWithID",
                   "Query", "AddDoc", "AddDocLine", "GenID", "SendDeviceMessage", "SendDeviceExternalMessage",
                   "SendToDisplay", "InjectCardData", "InjectEmployeeCard", "SetClipboard", "GetClipboard",
                   "QueryInterface", "PatternRect", "SetTabs", "ApplyChanges"}
        answered = 0
        for cls in classes:
            name = cls.name
            if name == "OServer":
                target = 0
            elif name in objects:
                target = objects[name]
            elif name == "OGrob":
                target = objects["OButton"]
            else:
                target = client.create(name)
                init = cls.find("methods.Init")
                if init is not None:
                    client.call(target, "Init", *[self.argument(p, objects, value) for p in init.find("params").children])
            for method in cls.find("methods").children:
                if method.name in skipped:
                    continue
                params = method.find("params")
                args = [self.argument(p, objects, value) for p in params.children] if params is not None else []
                status, result = client.call(target, method.name, *args)
                self.assertNotIn("doesn't support", str(result_text(result)), f"{name}.{method.name}")
                answered += 1
        self.assertGreater(answered, 180)

    @staticmethod
    def argument(param, objects, value):
        kind = param.value
        if kind == "resource":
            wanted = {"window": "OWindow", "src": "OBitmap", "bitmap": "OBitmap", "printjob": "OPrintJob",
                      "source_list": "OListBox", "listbox": "OListBox", "list": "OListBox", "button": "OButton",
                      "grob": "OButton", "edit": "OEdit"}.get(param.name, "OTable")
            return str(objects[wanted])
        if kind == "string":
            return "1"
        if kind == "double":
            return value + ".5"
        if kind == "binblob":
            return "ab"
        if kind == "xml":
            return element(param.name, Node("data", "x"))
        return value

    def test_a_window_with_a_button_answers_its_click_and_goes_with_its_connection(self):
        for framing in ("text", "binary"):
            with self.subTest(framing=framing):
                client = self.connect(framing)
                window = client.create("OWindow")
                self.assertEqual(client.call(window, "Init", *map(str, WINDOW), f"API window {framing}")[0], 0)
                button = client.create("OButton")
                client.value(button, "Init", str(window), *map(str, BUTTON), "Press me", str(BUTTON_CODE), "255", "0")
                # A Click from the program itself counts as an event of the window: it waits in its
                # queue until the client asks.
                self.assertEqual(client.value(button, "Click", "0", "0", "1"), str(BUTTON_CODE))
                self.assertEqual(client.value(window, "PollEvents"), str(BUTTON_CODE))
                self.assertEqual(client.value(window, "PollEvents"), "-1")
                desktop = self.pixel_now(f"api_desktop_{framing}")
                client.post(window, "DoEvents", ["0", "0"])
                self.wait_for(f'window show "API window {framing}"')
                wait_until(lambda: self.pixel_now(f"api_window_{framing}") != desktop, "the button is drawn")
                subprocess.run(["xdotool", "mousemove", str(BUTTON_CENTRE[0]), str(BUTTON_CENTRE[1]), "click", "1"],
                               env=self.env, check=True, timeout=30)
                self.assertEqual(client.reply(), (0, str(BUTTON_CODE)))
                # A second DoEvents while one waits answers -1 at once.
                client.post(window, "DoEvents", ["0", "0"])
                self.assertEqual(client.ask(window, "DoEvents", "0", "0"), (0, "-1"))
                client.close()
                self.wait_for(f'window close "API window {framing}"')
                wait_until(lambda: self.pixel_now(f"api_window_gone_{framing}") == desktop, "the window is gone")

    def test_a_table_is_queried_and_changed_and_a_job_printed(self):
        client = self.connect("text")
        structure = element("structure",
                            element("code", Node("type", "N"), Node("primary_key", "1"), Node("size", "6")),
                            element("name", Node("type", "C"), Node("size", "20")))
        table = client.create("OTable")
        self.assertEqual(client.call(table, "Init", "apitest", structure)[0], 0)
        for code, name in ((1, "one"), (2, "two")):
            self.assertEqual(client.value(table, "UpdateRecord", element("r", Node("code", str(code)), Node("name", name))), "0")
        self.assertEqual(client.value(table, "Size"), "2")
        status, record = client.call(table, "FetchRecord", "1")
        self.assertEqual((status, record.text("code"), record.text("name")), (0, "2", "two"))
        original, final = client.create("OTable"), client.create("OTable")
        client.value(table, "CopyTo", str(original))
        client.value(table, "CopyTo", str(final))
        client.value(final, "UpdateRecord", element("r", Node("code", "3"), Node("name", "three")))
        client.value(final, "DeleteRecord", element("r", Node("code", "1")))
        self.assertEqual(client.call(table, "ApplyChanges", str(original), str(final))[0], 0)
        self.assertEqual(client.value(table, "Size"), "2")
        # The change reached the table's file.
        data = self.site.path("files/data/apitest.000")
        wait_until(lambda: os.path.exists(data) and b"three" in read(data), "the file holds the change")
        self.assertNotIn(b"one", read(data))
        # A query of the program's query language sees the changed table.
        found = client.create("OTable")
        self.assertEqual(client.call(0, "Query", "Filter(apitest,code,>,2)", str(found))[0], 0)
        self.assertEqual(client.value(found, "Size"), "1")
        status, key = client.call(found, "FetchKey", element("k", Node("code", "3")))
        self.assertEqual(key.text("name"), "three")
        # Changes between tables of another layout are not applied, and the client is told.
        other = client.create("OTable")
        self.assertEqual(client.call(other, "Init", "apiother", element("s", element("x", Node("type", "C"), Node("size", "4"))))[0], 0)
        self.assertEqual(client.ask(table, "ApplyChanges", str(other), str(final)), (-1, "Changes not applied"))

        self.assertGreater(int(client.value(table, "GenID")), 3)

        job = client.create("OPrintJob")
        client.value(job, "AddCenterCr", "Hello from the API")
        client.value(job, "AddSepLine", "1")
        self.assertEqual(client.value(job, "LineCount"), "2")
        client.value(job, "AddDocLine", "Thank you")
        self.assertEqual(client.value(job, "LineCount"), "3")
        copy = client.create("OPrintJob")
        client.value(copy, "CopyFrom", str(job))
        client.value(copy, "SendTo", "1")

        def printed():
            return any(b"Hello from the API" in read(p) for p in glob.glob(self.site.path("*.prn")))

        wait_until(printed, "the job reaches a printer file")

    def test_the_server_object_gives_the_terminal_functions(self):
        client = self.connect("binary")
        self.assertEqual(client.ask(0, "GetTerminalNumber"), (0, "1"))
        self.assertGreater(int(client.value(0, "GetWorkDate")), 40000)
        self.assertEqual(len(client.value(0, "GetCurrencyFormat").split(" ")), 7)
        client.value(0, "SetClipboard", "from the API")
        self.assertEqual(client.value(0, "GetClipboard"), "from the API")
        self.assertEqual(client.value(0, "RunExternal", "echo", 'two "words here"', ""), "two words here\n")
        self.assertEqual(client.value(0, "RunPlugIns", "plugins\\missing"), "0")
        lines = element("text", element("content", Node("first", "Total"), Node("second", "12.50")))
        self.assertEqual(client.call(0, "SendToDisplay", "1", lines)[0], 0)
        picture = element("graphical", element("extra_image", Node("body", "")))
        self.assertEqual(client.call(0, "SendToDisplay", "1", picture)[0], 0)
        unknown = element("video", element("clip", Node("body", "")))
        self.assertEqual(client.ask(0, "SendToDisplay", "1", unknown), (-1, "Display content not supported"))
        client.value(0, "SendDeviceExternalMessage", "DRAWER", "open")
        self.wait_for("Invalid device code")
        # Pixels from the client: exactly width x height x 3 bytes, else the bitmap stays.
        bitmap = client.create("OBitmap")
        client.value(bitmap, "Init", "2", "1")
        black = client.value(bitmap, "Pixel", "1", "0")
        client.value(bitmap, "LoadFromData", b"\xff" * 5)
        self.assertEqual(client.value(bitmap, "Pixel", "1", "0"), black)
        client.value(bitmap, "LoadFromData", b"\x00" * 3 + b"\xff" * 3)
        self.assertNotEqual(client.value(bitmap, "Pixel", "1", "0"), black)
        self.assertEqual(client.value(bitmap, "Pixel", "0", "0"), black)
        client.value(0, "InjectCardData", "4321", "8")
        client.value(0, "ClearCardData")
        self.alive(client)

    def test_calls_that_would_break_the_terminal_are_refused_and_objects_in_use_can_go(self):
        for framing in ("text", "binary"):
            with self.subTest(framing=framing):
                client = self.connect(framing)
                window = client.create("OWindow")
                client.value(window, "Init", "2", "2", "30", "20", "Faults")
                bitmap = client.create("OBitmap")
                button = client.create("OButton")
                paint = client.create("OPaintBox")
                grid = client.create("OGrid")
                refusals = [
                    ((bitmap, "Init", "100000", "100000"), "Invalid bitmap size"),
                    ((bitmap, "Plot", element("x"), "1", "1"), "Not a valid integer"),
                    ((bitmap, "Blit", "0", "0", str(window), "0", "0", "1", "1", "0"), "Invalid resource ID"),
                    ((bitmap, "ClipPop"), "Clip stack empty"),
                    ((bitmap, "FillEllipse", "1", "1", "2000000000", "2000000000", "1"), "Value out of range"),
                    ((button, "SetCaption", "before Init"), "Object not initialised"),
                    ((grid, "Init", str(bitmap), "0", "0", "10", "10", "G", "1"), "Invalid resource ID"),
                ]
                for (target, method, *params), text in refusals:
                    self.assertEqual(client.ask(target, method, *params), (-1, text), method)
                client.value(bitmap, "Init", "16", "16")
                client.value(bitmap, "ScaleUp", "2")
                self.assertEqual(client.call(bitmap, "ScaleUp", "100000")[0], -1)
                for _ in range(20):
                    client.value(bitmap, "ClipPush", "0", "0", "4", "4")
                self.assertEqual(client.ask(bitmap, "ClipPush", "0", "0", "4", "4"), (-1, "Clip stack full"))
                client.value(grid, "Init", str(window), "1", "12", "20", "6", "G", "1")
                self.assertEqual(client.call(grid, "SetSize", "100000", "100000")[0], -1)
                client.value(grid, "SetSize", "3", "3")
                client.value(grid, "ClearRange", "0", "0", "2000000000", "2000000000")
                client.value(button, "Init", str(window), "1", "1", "8", "4", "Pic", "3", "255", "0")
                client.value(button, "SetBitmap", str(bitmap))
                client.value(paint, "Init", str(window), "10", "1", "8", "8", str(bitmap))
                lists = client.create("OListBox")
                client.value(lists, "Init", str(window), "20", "1", "8", "8", "L", "0")
                self.assertEqual(client.call(lists, "SetTabs", "5", "0A14")[0], -1)
                client.value(lists, "MakeCheckList", str(button))
                # A press at any point answers, and its code waits in the window's queue.
                for target in (button, lists, grid):
                    for point in ("0", "2000000000", "-2000000000"):
                        status, code = client.ask(target, "Click", point, point, "1")
                        self.assertEqual((status, client.ask(window, "PollEvents")), (0, (0, code)))
                client.post(window, "DoEvents", ["0", "0"])
                self.wait_for('window show "Faults"')
                # Deleting objects that others still show or wait on succeeds, and the screen that
                # drew them is drawn again without them.
                for gone in (bitmap, button, window):
                    self.assertEqual(client.call(0, "DeleteObject", str(gone))[0], 0)
                client.value(0, "InvalidateScreen")
                client.value(0, "RefreshNow")
                client.value(paint, "MaskMode", "1")
                self.alive(client)
                self.assertIsNone(self.program.poll())


if __name__ == "__main__":
    unittest.main()
