"""The dialogs of a first start on an X display (Xvfb), answered with real clicks from xdotool: the
interface language while none is set, and the end-user agreement when the site has one."""
import os
import queue
import shutil
import subprocess
import threading
import time
import unittest

from screen_driver import ScreenDriver

from program_site import SETPRIV, Site

TOOLS = ("Xvfb", "xdotool", "setpriv")
LOG_INI = "[1]\nFileName=-\nClassFLOW=1\nClassGUI=3\n"


def cell_centre(column, row):
    """The pixel at the middle of a cell on the 800 x 600 screen of 80 x 60 cells."""
    return str(column * 10 + 5), str(row * 10 + 5)


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and setpriv are needed")
class FirstStartDialogs(ScreenDriver, unittest.TestCase):
    def setUp(self):
        self.start_screen()

    def site(self, **options):
        site = Site(**options)
        self.addCleanup(site.remove)
        site.write("log.ini", LOG_INI)
        return site

    def start(self, site):
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [site.path("orvanto")]
        program = subprocess.Popen(command, cwd="/", env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        lines = queue.Queue()

        def read():
            for raw in program.stdout:
                for line in raw.decode(errors="replace").split("\r"):
                    lines.put(line.strip())
            lines.put(None)

        threading.Thread(target=read, daemon=True).start()
        self.addCleanup(program.stdout.close)
        self.addCleanup(lambda: program.poll() is None and program.kill())
        return program, lines

    def wait_for(self, lines, text, timeout=30):
        """The first line holding text; fails when the program ends or falls silent before it."""
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            try:
                line = lines.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                break
            if line is None:
                break
            seen.append(line)
            if text in line:
                return seen
        raise AssertionError("no %r line; saw %r" % (text, seen[-10:]))

    def click(self, column, row):
        subprocess.run(["xdotool", "mousemove", *cell_centre(column, row), "click", "1"], env=self.env, check=True,
                       timeout=30)

    def test_the_language_is_asked_until_one_is_chosen(self):
        site = self.site(language=None)
        program, lines = self.start(site)
        self.wait_for(lines, 'window show ""')
        # OK: the window's client starts at cell 11, 13; the button lies at 24, 1 and is 10 by 6.
        self.click(11 + 24 + 5, 13 + 1 + 3)
        self.wait_for(lines, "Startup complete")
        self.assertEqual(program.wait(timeout=30), 1)
        with open(site.path("config/orvtsc01.000"), "rb") as f:
            self.assertRegex(f.read(), rb"     0MAINLG[a-z]{2}-[A-Z]{2} ")
        # With a language the next start asks nothing.
        program, lines = self.start(site)
        seen = self.wait_for(lines, "Program end")
        self.assertFalse([line for line in seen if "window show" in line])
        self.assertEqual(program.wait(timeout=30), 1)

    def test_a_refused_agreement_ends_the_program(self):
        site = self.site()
        site.write("config/eula.txt", "Use this till with care.\n")
        program, lines = self.start(site)
        self.wait_for(lines, 'window show "Licen')
        # The centred window's client starts at cell 12, 7. The boxes exclude each other: the later one counts.
        ok, refuse, accept = (12 + 45 + 5, 7 + 41 + 3), (12 + 28 + 3, 7 + 36 + 1), (12 + 1 + 3, 7 + 36 + 1)
        self.click(*accept)
        self.click(*refuse)
        self.click(*ok)
        seen = self.wait_for(lines, "Program end")
        self.assertFalse([line for line in seen if "Startup complete" in line])
        self.assertEqual(program.wait(timeout=30), 1)
        # Accepted, the start goes on.
        program, lines = self.start(site)
        self.wait_for(lines, 'window show "Licen')
        self.click(*accept)
        self.click(*ok)
        self.wait_for(lines, "Startup complete")
        self.assertEqual(program.wait(timeout=30), 1)


if __name__ == "__main__":
    unittest.main()
