"""The real program on the sample restaurant under Xvfb, pressed and typed on through the X test
extension (x_peer.py): presses that reach the program together, in one read, each act once; and a
Portuguese keyboard's dead keys give the accented letters in a text field."""
import os
import shutil
import subprocess
import unittest

from program_site import Site
from screen_driver import SCREEN_LOG_INI, ScreenDriver
from x_peer import XPeer

TOOLS = ("Xvfb", "xwd", "setxkbmap")

# Places on the 800 x 600 screen.
TABLES_BUTTON = (690, 40)
CASHIER_BUTTON = (690, 310)
CARMEN = (434, 89)  # the third name button of the employee chooser


def wizard_place(left, top, width, height):
    """The centre of a component of the terminal wizard's window (at cell 12, 8)."""
    return (8 + int((12 + left + width / 2) * 10), 29 + int((8 + top + height / 2) * 10))


TERMINAL_NAME = wizard_place(2, 6, 30, 3)
WIZARD_FINISH = wizard_place(2, 25, 12, 6)


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xwd and setxkbmap are needed")
class ScreenInput(ScreenDriver, unittest.TestCase):
    def setUp(self):
        self.make_sample_site("orvanto_input_")
        self.start_screen()
        self.peer = XPeer(self.env["DISPLAY"])
        self.addCleanup(self.peer.close)
        self.shots = os.environ.get("ORVANTO_SHOTS", self.parent)

    def start_at_home(self):
        program = self.launch(os.path.join(self.site, "orvanto"))
        self.wait_for("Startup complete")
        self.wait_for("home screen")
        self.settled_screen()
        return program

    def test_a_press_that_comes_with_the_one_before_it_acts(self):
        self.start_at_home()
        # The toolbar's cashier button and a name of the chooser it opens, pressed so fast that the
        # program reads both presses at once: the second waits for the chooser and picks Carmen.
        self.peer.clicks(CASHIER_BUTTON, CARMEN)
        lines = self.wait_for_lines("main mode 5 for employee 3")
        self.assertEqual(sum("toolbar button 5 pressed" in line for line in lines), 1, lines)
        self.wait_for('window show "Cashier operations"')
        self.save_screen(self.shots, "cashier_operations")

    def test_two_toolbar_presses_read_at_once_each_switch_the_mode(self):
        self.start_at_home()
        self.peer.clicks(CASHIER_BUTTON)
        self.press(CARMEN, 'window show "Cashier operations"')
        self.settled_screen()
        # Tables and then cashier, read together: the map opens and the second press leaves it for
        # the cashier operations again.
        self.peer.clicks(TABLES_BUTTON, CASHIER_BUTTON)
        lines = self.wait_for_lines("main mode 5 for employee 3")
        self.assertTrue(any("toolbar button 1 pressed" in line for line in lines), lines)
        self.assertTrue(any("toolbar button 5 pressed" in line for line in lines), lines)


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xwd and setxkbmap are needed")
class PortugueseKeyboard(ScreenDriver, unittest.TestCase):
    """A till with a Portuguese keyboard, as its X server and its own layout (2) have it."""

    def setUp(self):
        self.site = Site(wizard=True)
        self.addCleanup(self.site.remove)
        self.site.write("log.ini", SCREEN_LOG_INI)
        # Terminal 1, not watched, layout 2 on its own keyboard (no on-screen one), pointer on.
        self.site.write("files/data/orvttpos.000", "%6d%-20s2  2  0100%9d%9d%9d%9d\r\n" % (1, "Till", 0, 0, 0, 0))
        self.start_screen()
        self.peer = XPeer(self.env["DISPLAY"])
        self.addCleanup(self.peer.close)
        subprocess.run(["setxkbmap", "-display", self.env["DISPLAY"], "pt"], check=True, timeout=30)

    def test_dead_keys_give_accented_letters_and_alone_their_accent(self):
        self.launch(self.site.path("orvanto"))
        self.wait_for('window show "Terminal Wizard"', 60)
        self.settled_screen()
        self.peer.clicks(TERMINAL_NAME)
        self.peer.keys_down_up(*["BackSpace"] * 20)
        # "Pao ce" with the tilde and the circumflex on their dead key (Shift for the circumflex);
        # then the tilde before a space, and the circumflex before a letter it does not take.
        self.peer.keys_down_up("P", "dead_tilde", "a", "o", "space", "ccedilla", "dead_circumflex", "e", "space",
                               "dead_tilde", "space", "space", "dead_circumflex", "k")
        self.peer.keys_down_up("Return")
        self.wait_for('textbox "Terminal name" edited')
        self.press(WIZARD_FINISH, 'window close "Terminal Wizard"')
        self.wait_for("Startup complete")
        with open(self.site.path("files/data/orvttpos.000"), "rb") as f:
            record = next(line for line in f if int(line[:6]) == 1)
        # In the program's page: a with tilde 0xC6, c with cedilla 0x87, e with circumflex 0x88.
        self.assertEqual(record[6:26].rstrip(), b"P\xc6o \x87\x88 ~ ^k")


if __name__ == "__main__":
    unittest.main()
