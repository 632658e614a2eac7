"""The web-request plug-in opened from outside: Python's xmlrpc client calls "Obrowser.Open" on the
real program, and a script standing in for "plugins/obrowser" records the argument vector it gets.
An address full of blanks, quotes and shell signs arrives as one argument, exactly; one that starts
with '-' never reaches the plug-in; and the program's log, at its most talkative, holds no address."""

import os
import time
import unittest

from http_site import HttpSite, xml_rpc

# Appends each run's arguments to argv.log, each ended by a zero byte, a run ended by a newline.
RECORDER = """#!/bin/sh
for a in "$@"; do printf '%s\\0' "$a"; done >> "$PWD/argv.log"
echo >> "$PWD/argv.log"
"""

LOG_INI = "ClassFLOW=3\nClassDEBUG=5\nClassNET=5\nClassORVNET=5\nClassHTTP=4\nClassGUI=3\n[1]\nFileName=orvanto.log\n"


class ObrowserOpen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = HttpSite()
        plugin = cls.site.path("plugins/obrowser")
        os.makedirs(plugin)
        with open(os.path.join(plugin, "obrowser"), "w") as f:
            f.write(RECORDER)
        os.chmod(os.path.join(plugin, "obrowser"), 0o755)
        with open(cls.site.path("log.ini"), "w") as f:
            f.write(LOG_INI)
        cls.site.start(ready="Orvanto integrated HTTP server started")
        cls.site.wait_for_log("home screen")
        cls.proxy = xml_rpc(f"http://username:kelvinor@127.0.0.1:{cls.site.port}/RPC3")

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()

    def runs(self):
        try:
            with open(self.site.path("argv.log"), "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return []
        return [[word.decode() for word in line.split(b"\0")[:-1]] for line in data.split(b"\n")[:-1]]

    def wait_for_runs(self, count, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if len(self.runs()) >= count:
                return self.runs()
            time.sleep(0.05)
        raise AssertionError(f"the plug-in ran {len(self.runs())} times, not {count}, within {timeout} s")

    def test_an_address_reaches_the_plugin_as_one_argument_and_the_log_shows_none(self):
        marker = self.site.path("pwned")
        address = (f'https://example.test/say "hi" to $(touch {marker}) `touch {marker}` '
                   f"'quoted'; & a\\b | > {marker} café")
        # Options of the plug-in are refused before anything runs.
        for option in ("-o/tmp/x", "--proxy=http://elsewhere", "-"):
            self.assertEqual(self.proxy.Obrowser.Open(option), 0, option)
        self.assertEqual(self.proxy.Obrowser.Open(""), 0)
        self.assertEqual(self.proxy.Obrowser.Open(address), 1)
        self.assertEqual(self.wait_for_runs(1), [[address]])
        self.assertFalse(os.path.exists(marker))
        self.site.wait_for_log("web-request plug-in ended")

        log = self.site.log_text()
        self.assertIn("running plug-in plugins\\obrowser with 1 arguments", log)
        self.assertIn("Obrowser.Open refused", log)
        for piece in ("example.test", "touch", "quoted", "café", "elsewhere", "-o/tmp/x"):
            self.assertNotIn(piece, log)
        # The refused calls left nothing behind to run later: the next address is the next run.
        self.assertEqual(self.proxy.Obrowser.Open("https://next.test/"), 1)
        self.assertEqual(self.wait_for_runs(2), [[address], ["https://next.test/"]])


if __name__ == "__main__":
    unittest.main()
