"""The remote panel in a real browser: headless Chromium, driven through chromedriver's plain HTTP
WebDriver protocol, opens the panel page of the sample restaurant's till, which runs with only remote
viewers (VNCEXCLUSIVE). Its canvas must equal the terminal's own screen.bmp reduced to 5-6-5 colour,
and a waiter's clicks and keys on the canvas ring up a sale that the till prints; a browser with only
the prefixed WebSocket gets the Base64 framing, one with none a message. With ORVANTO_SHOTS
set, screenshots of the page are saved there."""

import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from ports import free_port
from program_site import BUILD, SETPRIV

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MAKE_SITE = os.path.join(ROOT, "scripts", "make-site")
TIMEOUT = 30
LOGIN = ("username", "kelvinor")

# Places on the 800 x 600 screen (those of the sales-screen test).
CASHIER_TOOL = (690, 310)
SALES_TOOL = (690, 175)
ESCAPE_BAR = (765, 300)
FIRST_EMPLOYEE = (114, 89)
OPENING_BUTTON = (268, 144)
OPENING_OK = (185, 314)
CLOCK_IN_BUTTON = (139, 144)
CLOCK_IN_OK = (165, 294)
TABLE_2 = (380, 85)
FAMILY_FOOD = (269, 59)
FAMILY_DRINKS = (95, 59)
SUB_FAMILY_TAPAS = (95, 119)
SUB_FAMILY_BEER = (449, 119)
FIRST_PRODUCT = (100, 199)
REQUEST_BUTTON = (289, 449)
BILL = (614, 549)
PAY = (614, 449)
PAID_FIELD = (190, 247)
PRINT_BUTTON = (459, 169)
FISCAL_OK = (219, 379)




def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        if shutil.which(name):
            return shutil.which(name)
    return None


class WebDriver:
    """The few WebDriver commands the test needs, over chromedriver's HTTP protocol."""

    def __init__(self, folder):
        self.port = free_port()
        self.log = open(os.path.join(folder, "chromedriver.log"), "wb")
        self.process = subprocess.Popen([shutil.which("chromedriver"), f"--port={self.port}"], stdout=self.log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{self.port}"
        deadline = time.monotonic() + TIMEOUT
        while True:
            try:
                if self.call("GET", "/status")["value"].get("ready"):
                    break
            except (urllib.error.URLError, ConnectionError):
                pass
            if time.monotonic() > deadline:
                raise AssertionError("chromedriver did not get ready")
            time.sleep(0.1)
        arguments = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--window-size=1000,800", "--user-data-dir=" + os.path.join(folder, "profile")]
        # Chromium refuses to start as root with its sandbox; users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            arguments.append("--no-sandbox")
        capabilities = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {"binary": chromium(), "args": arguments}}}}
        self.session = self.call("POST", "/session", capabilities)["value"]["sessionId"]

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=TIMEOUT) as reply:
            return json.loads(reply.read())

    def command(self, method, path, body=None):
        return self.call(method, f"/session/{self.session}{path}", body)["value"]

    def open(self, url):
        self.command("POST", "/url", {"url": url})

    def script(self, source, *arguments):
        return self.command("POST", "/execute/sync", {"script": source, "args": list(arguments)})

    def actions(self, *sources):
        self.command("POST", "/actions", {"actions": list(sources)})

    def screenshot(self):
        return base64.b64decode(self.command("GET", "/screenshot"))

    def quit(self):
        try:
            self.command("DELETE", "")
        except Exception:  # the browser may be gone already
            pass
        self.process.terminate()
        self.process.wait(timeout=10)
        self.log.close()


def bmp_pixels(data):
    """(width, height, [(r, g, b)] top row first) of a 24-bit bottom-up BMP file."""
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    bits = int.from_bytes(data[28:30], "little")
    if bits != 24:
        raise AssertionError(f"screen.bmp has {bits} bits a pixel")
    stride = (width * 3 + 3) & ~3
    rows = range(abs(height) - 1, -1, -1) if height > 0 else range(abs(height))
    pixels = []
    for row in rows:
        line = data[offset + row * stride:offset + row * stride + width * 3]
        pixels += [(line[i + 2], line[i + 1], line[i]) for i in range(0, width * 3, 3)]
    return width, abs(height), pixels


@unittest.skipUnless(chromium() and shutil.which("chromedriver"), "chromium and chromedriver are needed")
class PanelInChromium(unittest.TestCase):
    def setUp(self):
        self.parent = tempfile.mkdtemp(prefix="orvanto_panel_browser_")
        self.addCleanup(shutil.rmtree, self.parent, True)
        self.site = os.path.join(self.parent, "site")
        environment = dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD))
        made = subprocess.run([sys.executable, MAKE_SITE, "--file-printers", self.site], env=environment,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.port = free_port()
        settings = os.path.join(self.site, "orvanto.ini")
        with open(settings, encoding="latin-1", newline="") as f:
            text = f.read()
        with open(settings, "w", encoding="latin-1", newline="") as f:
            f.write(f"DisableNet=1\r\nHTTP_port={self.port}\r\nHTTPS_port={free_port()}\r\n" + text)
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write("ClassFLOW=2\nClassGUI=3\nClassHTTP=2\n[1]\nFileName=orvanto.log\n")
        self.shots = os.environ.get("ORVANTO_SHOTS")
        self.log_seen = 0

    def start_program(self):
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "DISPLAY")}
        environment.update(VNCEXCLUSIVE="1", MOUSEPORT="-1")
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [os.path.join(self.site, "orvanto")]
        self.program = subprocess.Popen(command, cwd="/", env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.program.wait)
        self.addCleanup(lambda: self.program.poll() is None and self.program.kill())

    def log_text(self):
        names = [n for n in os.listdir(self.site) if n.endswith("orvanto.log")]
        if not names:
            return ""
        with open(os.path.join(self.site, names[0]), encoding="latin-1") as f:
            return f.read()

    def wait_for(self, text, timeout=TIMEOUT):
        """Waits for a log line holding text after those already seen."""
        deadline = time.monotonic() + timeout
        while True:
            log = self.log_text()
            at = log.find(text, self.log_seen)
            if at >= 0:
                self.log_seen = at + len(text)
                return
            if self.program.poll() is not None:
                self.fail(f"the program ended ({self.program.returncode}) waiting for {text!r}")
            if time.monotonic() > deadline:
                self.shot("failed")
                self.fail(f"timed out after {timeout} s waiting for log line {text!r}; log ends "
                          f"{log[-1500:]!r}")
            time.sleep(0.05)

    def fetch(self, path):
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}")
        token = base64.b64encode(("%s:%s" % LOGIN).encode()).decode()
        request.add_header("Authorization", "Basic " + token)
        with urllib.request.urlopen(request, timeout=TIMEOUT) as reply:
            return reply.read()

    def shot(self, name):
        if self.shots and getattr(self, "browser", None):
            with open(os.path.join(self.shots, f"panel_{name}.png"), "wb") as f:
                f.write(self.browser.screenshot())

    def open_panel(self):
        self.browser = WebDriver(self.parent)
        self.addCleanup(self.browser.quit)
        user, password = LOGIN
        self.browser.open(f"http://{user}:{password}@127.0.0.1:{self.port}/_internal/nrp.html")
        self.wait_for("remote panel connected (orvanto-panel-binary)")
        self.wait_for_picture()

    def wait_for_picture(self):
        deadline = time.monotonic() + TIMEOUT
        while self.browser.script("var c = document.querySelector('canvas');"
                                  "return c ? c.width + 'x' + c.height : '';") != "800x600" or \
                not self.browser.script("return !!(window.remotePanel && window.remotePanel.image &&"
                                        " window.remotePanel.syncMessages >= 2);"):
            if time.monotonic() > deadline:
                self.shot("failed")
                self.fail("the panel showed no picture")
            time.sleep(0.1)

    def canvas(self):
        """(width, height, [(r, g, b)]) of the canvas as the page reads it back."""
        width, height, data = self.browser.script(
            "var c = document.querySelector('canvas');"
            "var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "var parts = [];"
            "for (var i = 0; i < d.length; i += 30000)"
            "  parts.push(String.fromCharCode.apply(null, d.subarray(i, Math.min(i + 30000, d.length))));"
            "return [c.width, c.height, btoa(parts.join(''))];")
        raw = base64.b64decode(data)
        return width, height, [(raw[i], raw[i + 1], raw[i + 2]) for i in range(0, len(raw), 4)]

    def differing_pixels(self):
        """Pixels of the canvas that differ from screen.bmp reduced to 5-6-5 and expanded as the
        panel expands them (the top bits repeated below)."""
        width, height, screen = bmp_pixels(self.fetch("/_internal/screen.bmp"))
        canvas_width, canvas_height, canvas = self.canvas()
        self.assertEqual((canvas_width, canvas_height), (width, height))

        def reduced(pixel):
            r, g, b = pixel[0] & 0xF8, pixel[1] & 0xFC, pixel[2] & 0xF8
            return (r | r >> 5, g | g >> 6, b | b >> 5)

        return sum(1 for a, b in zip(canvas, screen) if a != reduced(b))

    def assert_canvas_shows_the_screen(self):
        # The canvas may still be a frame behind a screen that just changed.
        deadline = time.monotonic() + TIMEOUT
        while True:
            differing = self.differing_pixels()
            if differing == 0:
                return
            if time.monotonic() > deadline:
                self.shot("differs")
                self.fail(f"{differing} pixels of the canvas differ from screen.bmp")
            time.sleep(0.2)

    def click(self, place, then):
        """A press and release on the canvas at a screen place; waits for the log line."""
        box = self.browser.script("var r = document.querySelector('canvas').getBoundingClientRect();"
                                  "return [r.left, r.top];")
        x, y = int(box[0] + place[0]), int(box[1] + place[1])
        self.browser.actions({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                              "actions": [{"type": "pointerMove", "x": x, "y": y, "origin": "viewport"},
                                          {"type": "pointerDown", "button": 0},
                                          {"type": "pause", "duration": 60},
                                          {"type": "pointerUp", "button": 0}]})
        self.wait_for(then)

    def type_keys(self, text):
        keys = []
        for key in text:
            keys += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        self.browser.actions({"type": "key", "id": "keyboard", "actions": keys})

    def printed(self, name, wanted):
        path = os.path.join(self.site, name)
        deadline = time.monotonic() + TIMEOUT
        while True:
            text = ""
            if os.path.exists(path):
                with open(path, "rb") as f:
                    text = f.read().decode("latin-1").replace("\r", "")
            if all(re.search(p, text) for p in wanted):
                return text
            if time.monotonic() > deadline:
                self.fail(f"{name} never printed {[p for p in wanted if not re.search(p, text)]}; it holds {text!r}")
            time.sleep(0.1)

    def test_the_canvas_is_the_screen_and_a_sale_is_rung_up_through_it(self):
        self.start_program()
        self.wait_for("Startup complete")
        self.wait_for("home screen")
        self.open_panel()
        self.shot("home")
        self.assert_canvas_shows_the_screen()

        # The waiter opens the till and clocks everybody in, all through the canvas.
        self.click(CASHIER_TOOL, 'window show "Employees"')
        self.click(FIRST_EMPLOYEE, "main mode 5 for employee 1")
        self.click(OPENING_BUTTON, 'window show "Cashier Opening"')
        self.click(OPENING_OK, 'window close "Cashier Opening"')
        for _ in range(3):
            self.click(CLOCK_IN_BUTTON, 'window show "Clock-in"')
            self.click(CLOCK_IN_OK, 'window close "Clock-in"')
        self.click(SALES_TOOL, "main mode 3 for employee 1")
        self.click(TABLE_2, 'window show "Table 2 - Lucia"')
        self.click(FAMILY_FOOD, 'button "Food" pressed')
        self.click(SUB_FAMILY_TAPAS, 'button "Tapas" pressed')
        self.click(FIRST_PRODUCT, "pressed: code 11,")
        self.click(FAMILY_DRINKS, 'button "Drinks" pressed')
        self.click(SUB_FAMILY_BEER, 'button "Beer" pressed')
        self.click(FIRST_PRODUCT, "pressed: code 11,")
        self.shot("order")
        self.assert_canvas_shows_the_screen()
        self.click(REQUEST_BUTTON, "code 8, state 0")
        self.click(BILL, "code 9, state 0")
        self.printed("receipt.prn", [r"\nTable 2(?:  Persons \d+)?\n", r"TOTAL\s+\S*\s*7\.50\n"])
        self.click(PAY, 'window show "Payment"')
        # The amount paid is typed on the browser's keyboard: the keys reach the till as scan codes.
        self.click(PAID_FIELD, 'window show "Keyboard"')
        self.type_keys("10\ue007")
        self.wait_for('textbox "Paid" edited')
        self.shot("payment")
        self.click(PRINT_BUTTON, 'window show "Fiscal Data"')
        self.click(FISCAL_OK, 'window close "Payment"')
        receipt = self.printed("receipt.prn", [r"Simple Invoice[^\f]*\f"])
        for pattern in [r"Simple Invoice 001/1\n", r"TOTAL\s+\S*\s*7\.50\n", r"Cash\s+\S*\s*7\.50\n",
                        r"Change\s+\S*\s*2\.50\n"]:
            self.assertRegex(receipt, pattern)
        self.shot("paid")
        self.assert_canvas_shows_the_screen()

        # A browser without WebSocket is told to upgrade.
        alerts = self.browser.script(
            "window.alerts = []; window.alert = function (text) { window.alerts.push(text); };"
            "var own = window.WebSocket; window.WebSocket = undefined;"
            "window.remotePanel.connect('none'); window.WebSocket = own; return window.alerts;")
        self.assertEqual(alerts, ["Your browser doesn't support WebSockets, please upgrade to the latest version of "
                                  "Firefox or Google Chrome."])
        # One with only the prefixed WebSocket reconnects with Base64 framing, sees the same screen
        # and drives it.
        self.browser.script("window.MozWebSocket = window.WebSocket; window.WebSocket = undefined;"
                            "window.remotePanel.socket.close();")
        self.wait_for("remote panel connected (orvanto-panel-base64)")
        self.wait_for_picture()
        self.assertTrue(self.browser.script("return window.remotePanel.base64;"))
        self.assert_canvas_shows_the_screen()
        self.click(ESCAPE_BAR, "escape bar pressed")
        self.assert_canvas_shows_the_screen()
        self.shot("base64")

        # Without the till the page says so and keeps trying to reconnect.
        self.program.kill()
        self.program.wait(timeout=10)
        deadline = time.monotonic() + TIMEOUT
        while self.browser.script("var c = document.querySelector('canvas');"
                                  "var p = c.getContext('2d').getImageData(0, 0, 1, 1).data;"
                                  "return [c.width, c.height, p[0], p[1], p[2]];") != [800, 600, 204, 204, 204]:
            if time.monotonic() > deadline:
                self.fail("the page did not show that it was disconnected")
            time.sleep(0.1)
        self.shot("disconnected")


if __name__ == "__main__":
    unittest.main()
