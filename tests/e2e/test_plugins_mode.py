"""The plug-ins mode of the real program under Xvfb, driven by xdotool: the toolbar's second button
lists the site's plug-ins, and the one pressed runs with the words of its command. While a slow
plug-in runs the program stays alive: its web server answers, and a web address asked for meanwhile
waits until the plug-in call has ended, then opens."""
import os
import shutil
import time
import unittest

from http_site import HttpSite, xml_rpc
from screen_driver import ScreenDriver

TOOLS = ("Xvfb", "xdotool", "xwd")
LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\nClassDEBUG=2\nClassHTTP=1\n"
PLUGINS_BUTTON = (690, 107)  # the toolbar's second button on the 800 x 600 screen
CANCEL = (480, 144)
CARMEN = (434, 89)  # the third name button of the employee chooser
FIRST_PLUGIN = (170, 84)  # "Slow report", the first button of the plug-ins window

# Records its words, then waits until the test lets it end. The words are written under another name
# and then renamed, so that the file is whole once it is there.
SLOW = """#!/bin/sh
for a in "$@"; do printf '[%s]' "$a"; done > "$PWD/slow.part"
mv "$PWD/slow.part" "$PWD/slow.started"
n=0
while [ ! -e "$PWD/slow.go" ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done
echo done
"""
RECORDER = """#!/bin/sh
printf '%s\\n' "$1" >> "$PWD/opened.log"
"""


def install(site, name, program, settings=None):
    folder = site.path(f"plugins/{name}")
    os.makedirs(folder)
    with open(os.path.join(folder, name), "w") as f:
        f.write(program)
    os.chmod(os.path.join(folder, name), 0o755)
    if settings:
        with open(os.path.join(folder, "plugin.ini"), "w") as f:
            f.write(settings)


def wait_until(condition, what, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError(f"{what} within {timeout} s")


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and xwd are needed")
class PlugInsMode(ScreenDriver, unittest.TestCase):
    def setUp(self):
        self.site = HttpSite()
        self.addCleanup(self.site.stop)
        install(self.site, "aslow", SLOW, 'Caption=Slow report\nCommand=--title "the day" $(x)\n')
        install(self.site, "obrowser", RECORDER, "Caption=Browser\n")
        with open(self.site.path("log.ini"), "w") as f:
            f.write(LOG_INI)
        self.start_screen()

    def start(self):
        program = self.launch(self.site.path("orvanto"))
        self.site.program = program
        return program

    def screenshot(self, name):
        self.save_screen(os.environ.get("ORVANTO_SHOTS", self.site.parent), name)

    def test_the_second_button_lists_the_plugins_and_the_screen_lives_while_one_runs(self):
        self.start()
        self.wait_for("Startup complete")
        self.wait_for("home screen")
        # The button asks who is working.
        self.press(PLUGINS_BUTTON, 'window show "Employees"')
        self.press(CARMEN, "main mode 2 for employee 3")
        self.wait_for("plug-ins mode: 2 plug-ins")
        self.wait_for('window show "Plug-ins"')
        self.screenshot("plugins")

        self.press(FIRST_PLUGIN, "running plug-in plugins\\aslow with 3 arguments")
        started = self.site.path("slow.started")
        wait_until(lambda: os.path.exists(started), "no start of the slow plug-in")
        with open(started) as f:
            self.assertEqual(f.read(), "[--title][the day][$(x)]")

        # Meanwhile the web server answers, and an address asked for waits for the plug-in's end.
        proxy = xml_rpc(f"http://username:kelvinor@127.0.0.1:{self.site.port}/RPC3")
        self.assertEqual(proxy.Query(["Filter(paymentmethod,code,=,1)"])[0][2][0], 1)
        self.assertEqual(proxy.Obrowser.Open("http://later.test/"), 1)
        self.wait_for("web address queued, 1 waiting to be opened")
        # A request answered after the address was queued: the program has gone round since.
        self.assertEqual(proxy.Query(["Filter(paymentmethod,code,=,1)"])[0][2][0], 1)
        self.assertFalse(os.path.exists(self.site.path("opened.log")))
        self.screenshot("plugin_running")

        open(self.site.path("slow.go"), "w").close()
        before_end = self.wait_for_lines("plug-in plugins\\aslow ended (5 bytes printed)")
        self.assertFalse([line for line in before_end if "plugins\\obrowser" in line], before_end)
        # The plug-in's end, not its file: the file is there before the address is written into it.
        self.wait_for("web-request plug-in ended (0 bytes printed)")
        with open(self.site.path("opened.log")) as f:
            self.assertEqual(f.read(), "http://later.test/\n")
        # The plug-ins window stays for the next choice until Cancel ends the mode.
        self.press(CANCEL, 'window close "Plug-ins"')
        self.wait_for("home screen")

if __name__ == "__main__":
    unittest.main()
