"""What the screen tests share: an X display of the test's own, the real program started on it with
its log read line by line, waits for log lines and presses with xdotool."""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from program_site import BUILD, SETPRIV
from xvfb_server import start_xvfb


MAKE_SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "make-site")
# The program's log on its output, with the steps of the screens.
SCREEN_LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\n"


class ScreenDriver:
    """A mixin for unittest.TestCase."""

    def make_sample_site(self, prefix):
        """The sample restaurant in a folder of the test's own (self.parent, its site self.site), with
        printers that write into files (nobody closes a window that shows a receipt), the terminal
        network off and the screens' steps in the log."""
        self.parent = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, self.parent, True)
        self.site = os.path.join(self.parent, "site")
        environment = dict(os.environ, ORVANTO_BUILD=os.path.abspath(BUILD))
        made = subprocess.run([sys.executable, MAKE_SITE, "--file-printers", self.site], env=environment,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        # Before the file's sections, which would otherwise take the key.
        settings = os.path.join(self.site, "orvanto.ini")
        with open(settings, encoding="latin-1") as f:
            text = f.read()
        with open(settings, "w", encoding="latin-1", newline="") as f:
            f.write("DisableNet=1\r\n" + text)
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write(SCREEN_LOG_INI)

    def start_screen(self):
        """An 800 x 600 Xvfb display for the program, and the environment that names it."""
        self.xvfb, number = start_xvfb("800x600x24")
        self.addCleanup(self.xvfb.wait)
        self.addCleanup(self.xvfb.terminate)
        self.env = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "VNCEXCLUSIVE")}
        self.env.update(DISPLAY=":%d" % number, GEOMETRY="800x600+0+0", MOUSEPORT="-1")

    def launch(self, program_path):
        """Starts the program without the machine's rights; its output lines reach wait_for."""
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [program_path]
        program = subprocess.Popen(command, cwd="/", env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        # Each program's lines go to a queue of its own: what an ended program still had in its pipe
        # must not pass for the lines of the next one.
        lines = self.lines = queue.Queue()

        def read():
            for raw in program.stdout:
                lines.put(raw.decode(errors="replace").strip())

        threading.Thread(target=read, daemon=True).start()
        # Run last to first: the program is killed when it still runs, then waited for.
        self.addCleanup(program.stdout.close)
        self.addCleanup(program.wait)
        self.addCleanup(lambda: program.poll() is None and program.kill())
        return program

    def wait_for(self, text, timeout=30):
        """The first line to come that holds text."""
        return self.wait_for_lines(text, timeout)[-1]

    def wait_for_lines(self, text, timeout=30):
        """Like wait_for, but gives every line up to the one holding text, that one last: for a test
        that checks what came before it."""
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                break
            seen.append(line)
            if text in line:
                return seen
        raise AssertionError("no %r line; saw %r" % (text, seen[-12:]))

    def press_until_closed(self, press, title, timeout=30):
        """Calls press() (a click or a key) until the box of that title closes: a box that takes no
        press in its first moments logs each one it refused. What is logged already is read first, so
        a box closed before is not pressed. The lines read are returned."""
        closed, refused = 'window close "%s"' % title, 'window "%s" takes no press yet' % title
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            try:
                seen.append(self.lines.get_nowait())
            except queue.Empty:
                break
            if closed in seen[-1]:
                return seen
        while True:
            press()
            while True:
                try:
                    seen.append(self.lines.get(timeout=max(deadline - time.monotonic(), 0.01)))
                except queue.Empty:
                    raise AssertionError("the %r box stays open; saw %r" % (title, seen[-12:]))
                if closed in seen[-1]:
                    return seen
                if refused in seen[-1]:
                    break

    def press(self, place, then):
        subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", "1"], env=self.env,
                       check=True, timeout=30)
        return self.wait_for(then)

    def settled_screen(self, changing=False, timeout=10):
        """The screen once two captures in a row are equal: a window is logged as shown before it is
        painted, and a capture that stays the same has its paint. With changing, once two differ: a
        film is playing. Past the timeout, the last capture as it is."""
        deadline = time.monotonic() + timeout
        previous = None
        while True:
            capture = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, check=True,
                                     timeout=30).stdout
            if previous is not None and (capture != previous) == changing or time.monotonic() > deadline:
                return capture
            previous = capture
            time.sleep(0.05)

    def save_screen(self, folder, name):
        """The screen as FOLDER/NAME.xwd; its bytes."""
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, check=True, timeout=30)
        with open(os.path.join(folder, name + ".xwd"), "wb") as f:
            f.write(xwd.stdout)
        return xwd.stdout
