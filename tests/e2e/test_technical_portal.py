"""The toolbar's seventh button ("Halvex") on the real program under Xvfb opens the technical portal:
the web-request plug-in (here a script that keeps its command line) is run with the address of the
setting TechnicalPortalAddress, signed as the installation's. Without the setting nothing runs."""
import os
import shutil
import subprocess
import time
import unittest

import test_sales_screen as sales

PORTAL_BUTTON = (690, 450)
ADDRESS = "https://portal.example/till?site=7"


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS), "Xvfb, xdotool and xwd are needed")
class TechnicalPortal(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def install_plugin(self):
        self.called = os.path.join(self.site, "portal_call.txt")
        folder = os.path.join(self.site, "plugins")
        os.makedirs(folder, exist_ok=True)
        script = os.path.join(folder, "obrowser")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > %s\n' % self.called)
        os.chmod(script, 0o755)

    def set_address(self, address):
        settings = os.path.join(self.site, "orvanto.ini")
        with open(settings, newline="") as f:
            text = f.read()
        with open(settings, "w", newline="") as f:
            f.write("TechnicalPortalAddress=%s\r\n" % address + text)

    def press_portal(self, done):
        """Presses the button again until done() holds: a press in the home screen's first moments
        can come between two passes of the main loop."""
        deadline = time.monotonic() + sales.TIMEOUT
        while not done():
            self.assertLess(time.monotonic(), deadline, "the button did nothing")
            subprocess.run(["xdotool", "mousemove", str(PORTAL_BUTTON[0]), str(PORTAL_BUTTON[1]), "click", "1"],
                           env=self.env, check=True, timeout=30)
            pressed = time.monotonic()
            while not done() and time.monotonic() - pressed < 2:
                time.sleep(0.05)

    def call(self):
        """The plug-in's command line, once it has written it."""
        if not os.path.exists(self.called) or os.path.getsize(self.called) == 0:
            return None
        with open(self.called) as f:
            return f.read().splitlines()

    def test_the_portal_button_opens_the_address_of_its_setting(self):
        self.install_plugin()
        self.set_address(ADDRESS)
        self.start()
        self.wait_for("home screen", sales.START_TIMEOUT)
        self.press_portal(lambda: self.call() is not None)
        words = self.call()
        self.screenshot("technical_portal")
        self.assertEqual(words[:2], ["-s", ADDRESS])
        self.assertEqual(words[2], "--header")
        self.assertTrue(words[3].startswith("X-ClientAuthorization: "), words)
        # Once the plug-in has ended, the home screen is back.
        self.wait_for("home screen")

    def test_without_an_address_the_button_opens_nothing(self):
        self.install_plugin()
        self.start()
        self.wait_for("home screen", sales.START_TIMEOUT)
        self.press(PORTAL_BUTTON, "toolbar button 7 pressed")
        self.wait_for("home screen")
        self.assertIsNone(self.call())

if __name__ == "__main__":
    unittest.main()
