"""The real program on an X display (Xvfb): a new site's master asks for its store zone in a dialog,
and real clicks and keys from xdotool answer it; the answer reaches the parameter table. When the X
server goes away under the program, at its main screen or in a dialog of its start, the program
shuts down in order instead of aborting."""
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



@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and setpriv are needed")
class ProgramScreen(ScreenDriver, unittest.TestCase):
    def setUp(self):
        self.start_screen()
        self.site = Site(store_zone=None)
        self.addCleanup(self.site.remove)
        self.site.write("log.ini", LOG_INI)

    def start(self):
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [self.site.path("orvanto")]
        program = subprocess.Popen(command, cwd="/", env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        lines = queue.Queue()

        def read():
            for raw in program.stdout:
                for line in raw.decode(errors="replace").split("\r"):
                    lines.put(line.strip())

        threading.Thread(target=read, daemon=True).start()
        self.addCleanup(lambda: program.poll() is None and program.kill())
        return program, lines

    def wait_for(self, lines, text, timeout=30):
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            try:
                line = lines.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                break
            seen.append(line)
            if text in line:
                return line
        raise AssertionError("no %r line; saw %r" % (text, seen[-10:]))

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=30)

    def test_the_store_zone_is_asked_and_typed(self):
        program, lines = self.start()
        self.wait_for(lines, 'window show "Insert store zone number"')
        # The number field, the digits and Enter to end the field, then the OK button.
        self.xdotool("mousemove", "300", "237", "click", "1")
        self.xdotool("type", "--delay", "50", "37")
        self.xdotool("key", "Return")
        self.assertIn('state "37"', self.wait_for(lines, "edited"))
        self.xdotool("mousemove", "410", "298", "click", "1")
        self.wait_for(lines, "Startup complete")
        self.assertEqual(program.wait(timeout=30), 1)
        with open(self.site.path("config/orvtsc01.000"), "rb") as f:
            self.assertIn(b"     0ZONABO37 ", f.read())


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and setpriv are needed")
class LostXServer(ScreenDriver, unittest.TestCase):
    def check_orderly_end(self, site, shown):
        self.start_screen()
        site.write("log.ini", LOG_INI)
        program = self.launch(site.path("orvanto"))
        self.wait_for(shown)
        self.xvfb.terminate()
        self.xvfb.wait(timeout=30)
        # The status of the shutdown sequence, not a signal; its last lines are in the log.
        self.assertEqual(program.wait(timeout=60), 1)
        self.wait_for("X display lost: shutting down")
        self.wait_for("starting shutdown")
        self.wait_for("Program end")

    def test_the_program_ends_in_order_at_its_main_screen(self):
        site = Site(main_loop=True)
        self.addCleanup(site.remove)
        self.check_orderly_end(site, "Startup complete")

    def test_the_program_ends_in_order_from_a_dialog_of_its_start(self):
        site = Site(store_zone=None)
        self.addCleanup(site.remove)
        self.check_orderly_end(site, 'window show "Insert store zone number"')


if __name__ == "__main__":
    unittest.main()
