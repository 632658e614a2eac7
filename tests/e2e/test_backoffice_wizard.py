"""The terminal wizard of a first start, through the real program under Xvfb and xdotool: cancelled it
comes again at the next start; finished it keeps the terminal's new name, writes "RunWizard=0" for
the terminal before the sections of orvanto.ini (whose permissions stay the owner's alone), and does
not come again. Its calibration button
opens the touch calibration. With ORVANTO_SHOTS set, the screens are saved there."""
import os
import shutil
import subprocess
import unittest

from http_site import START_TIMEOUT
from program_site import Site
from screen_driver import ScreenDriver

TOOLS = ("Xvfb", "xdotool", "xwd")
LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\n"


def place(left, top, width, height):
    """The centre of a component of the wizard's window (at cell 12, 8 of the 800 x 600 screen)."""
    return (8 + int((12 + left + width / 2) * 10), 29 + int((8 + top + height / 2) * 10))


NAME = place(2, 6, 30, 3)
CALIBRATE = place(2, 12, 20, 6)
SHOW_AGAIN = place(2, 20, 4, 3)
FINISH = place(2, 25, 12, 6)
CANCEL = place(15, 25, 12, 6)


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and xwd are needed")
class TerminalWizard(ScreenDriver, unittest.TestCase):
    def setUp(self):
        self.site = Site(wizard=True)
        self.addCleanup(self.site.remove)
        self.site.write("orvanto.ini", "; the site's own comment\n[Company]\nName=Bar Azul\n")
        os.chmod(self.site.path("orvanto.ini"), 0o600)  # it holds the site's secrets
        self.site.write("log.ini", LOG_INI)
        self.start_screen()
        self.shots = os.environ.get("ORVANTO_SHOTS", self.site.folder)

    def start(self):
        """The program on the display; the first line a test waits for after it may take as long as
        a start on a loaded machine (START_TIMEOUT), and so may its end."""
        return self.launch(self.site.path("orvanto"))

    def key(self, *names):
        subprocess.run(["xdotool", "key", *names], env=self.env, check=True, timeout=30)

    def settings(self):
        with open(self.site.path("orvanto.ini"), encoding="latin-1", newline="") as f:
            return f.read()

    def terminal_record(self):
        with open(self.site.path("files/data/orvttpos.000"), encoding="latin-1") as f:
            return next(line for line in f if int(line[:6]) == 1)

    def test_cancel_brings_it_back_and_finish_names_the_terminal_and_switches_it_off(self):
        before = self.settings()
        program = self.start()
        self.wait_for('window show "Terminal Wizard"', START_TIMEOUT)
        self.press(CANCEL, 'window close "Terminal Wizard"')
        self.wait_for("Startup complete")
        self.assertEqual(program.wait(timeout=START_TIMEOUT), 1)
        self.assertEqual(self.settings(), before)

        program = self.start()
        self.wait_for('window show "Terminal Wizard"', START_TIMEOUT)
        self.press(CALIBRATE, 'window show "Touch Calibration"')
        self.save_screen(self.shots, "terminal_wizard_calibration")
        self.key("Escape")
        self.wait_for('window close "Touch Calibration"')
        # The terminal has no keyboard of its own, so the name is typed on the screen's.
        self.press(NAME, 'window show "Keyboard"')
        self.key(*["BackSpace"] * 20)
        subprocess.run(["xdotool", "type", "Bar Till"], env=self.env, check=True, timeout=30)
        self.save_screen(self.shots, "terminal_wizard_keyboard")
        self.key("Return")
        self.wait_for('window close "Keyboard"')
        self.save_screen(self.shots, "terminal_wizard")
        self.press(FINISH, 'window close "Terminal Wizard"')
        self.wait_for("terminal wizard switched off")
        self.wait_for("Startup complete")
        self.assertEqual(program.wait(timeout=START_TIMEOUT), 1)
        self.assertEqual(self.terminal_record()[6:26].rstrip(), "Bar Till")
        after = self.settings()
        self.assertEqual(after, before.replace("[Company]", "1.RunWizard=0\r\n[Company]"))
        self.assertEqual(os.stat(self.site.path("orvanto.ini")).st_mode & 0o777, 0o600)

        program = self.start()
        line = self.wait_for("Startup complete", START_TIMEOUT)
        self.assertEqual(program.wait(timeout=START_TIMEOUT), 1)
        seen = [line]
        while not self.lines.empty():
            seen.append(self.lines.get())
        self.assertFalse([s for s in seen if "Terminal Wizard" in s], seen)

    def test_asking_to_see_it_again_keeps_it_on(self):
        before = self.settings()
        program = self.start()
        self.wait_for('window show "Terminal Wizard"', START_TIMEOUT)
        self.press(SHOW_AGAIN, "component pressed: type 6, code 11")
        self.save_screen(self.shots, "terminal_wizard_again")
        self.press(FINISH, 'window close "Terminal Wizard"')
        self.wait_for("Startup complete")
        self.assertEqual(program.wait(timeout=START_TIMEOUT), 1)
        self.assertEqual(self.settings(), before)


if __name__ == "__main__":
    unittest.main()
