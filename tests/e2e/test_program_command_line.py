"""The program's command-line words, its exit statuses and the settings it starts with."""

import os
import re
import shutil
import subprocess
import unittest

from program_site import SETPRIV, Site

# Every FLOW and DEBUG line of terminals 1 to 4 on standard output.
STDOUT_LOG = "ClassFLOW=2\nClassDEBUG=1\n" + "".join(f"[{n}]\nFileName=-\n" for n in range(1, 5))


def log_lines(output):
    return [line for line in output.decode().splitlines() if re.match(r"\d\d:\d\d:\d\d \( *\d+ ms\) ", line)]


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.site = Site()
        # Terminals other than the master start only when the terminals table knows them.
        self.site.add_terminals(1, 2, 3, 4)

    def tearDown(self):
        self.site.remove()

    def test_version_prints_its_line_before_reading_any_setting(self):
        self.site.write("log.ini", STDOUT_LOG)
        for word in ("version", "VERSION", "Version"):
            result = self.site.run(word)
            self.assertEqual(result.returncode, 0)
            self.assertRegex(result.stdout.decode(), r"^Orvanto Calder: \d+\.\d+\.\d+\n$")
        result = self.site.run("3", "version", "regression")
        self.assertEqual(result.returncode, 0)

    def test_regression_stops_with_status_5(self):
        result = self.site.run("regression")
        self.assertEqual(result.returncode, 5)
        self.assertIn(b"Debug is required in order to run regression tests", result.stdout)

    def test_a_start_runs_its_steps_and_ends_in_order_with_status_1(self):
        self.site.write("log.ini", STDOUT_LOG)
        result = self.site.run()
        self.assertEqual(result.returncode, 1)
        texts = [re.sub(r"^.*? ms\) \d+ \S+ \d+ +", "", line) for line in log_lines(result.stdout)]
        for step in ("Program start", "loading resource files", "Startup complete", "starting shutdown",
                     "Program end"):
            self.assertIn(step, texts)
        self.assertLess(texts.index("Program start"), texts.index("Startup complete"))
        self.assertLess(texts.index("Startup complete"), texts.index("Program end"))
        # Before the screen starts, FLOW lines are echoed so that each overwrites the last.
        self.assertIn(b"Program start                        \r", result.stdout)

    def test_numbers_set_terminal_and_network(self):
        self.site.write("log.ini", STDOUT_LOG)
        lines = log_lines(self.site.run("3", "2").stdout)
        self.assertTrue(lines)
        self.assertTrue(all(" 3 FLOW " in line or " 3 DEBUG " in line for line in lines))

    def test_environment_beats_the_settings_file(self):
        self.site.write("log.ini", STDOUT_LOG)
        self.site.write("orvanto.ini", "POSTO=2\n")
        self.assertIn(" 2 FLOW ", log_lines(self.site.run().stdout)[0])
        self.assertIn(" 4 FLOW ", log_lines(self.site.run(env={"POSTO": "4"}).stdout)[0])
        self.assertIn(" 3 FLOW ", log_lines(self.site.run("3", env={"POSTO": "4"}).stdout)[0])

    def reaches_the_home_screen(self, *words):
        """Starts the program and waits for the main screen loop's home screen, where it would wait
        for somebody at the screen; then ends it. False when it ended before."""
        command = list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER", "DISPLAY")}
        environment["VNCEXCLUSIVE"] = "1"
        program = subprocess.Popen(command + [self.site.path("orvanto"), *words], cwd="/", env=environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            for line in program.stdout:
                if b"Benchmark time" in line:
                    return False
                if b"home screen" in line:
                    return True
            return False
        finally:
            program.kill()
            program.wait()
            program.stdout.close()

    def test_terminal_entry_beats_the_plain_entry(self):
        self.site.write("log.ini", STDOUT_LOG)
        self.site.write("orvanto.ini", "Benchmark=0\n[3]\nBenchmark=1\n")
        self.assertRegex(self.site.run("3").stdout.decode(), r"Benchmark time \d+\.\d{3}s\n")
        self.assertTrue(self.reaches_the_home_screen("2"))
        self.assertTrue(self.reaches_the_home_screen())
        # An editor word asks for the timed run in place of the main loop.
        self.assertIn(b"Benchmark time", self.site.run("edit", "menu").stdout)
        self.assertTrue(self.reaches_the_home_screen("edit"))

    def test_an_unknown_terminal_stops_without_its_record(self):
        result = self.site.run("7")
        self.assertEqual(result.returncode, 5)
        self.assertIn(b"Invalid POSTO value.", result.stdout)

    def test_posto_zero_stops_with_its_message(self):
        self.site.write("orvanto.ini", "POSTO=0\n")
        result = self.site.run()
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"POSTO environment variable not set\n", result.stdout)
        self.assertEqual(self.site.run("2").returncode, 1)
        self.assertNotIn(b"POSTO environment variable", self.site.run("2").stdout)


if __name__ == "__main__":
    unittest.main()
