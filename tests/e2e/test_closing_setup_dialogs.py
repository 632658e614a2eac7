"""The cashier setup and its report page on the sample restaurant, under Xvfb and driven by xdotool
through the configuration-window tool: the till is renamed, table transfers keep the requesting
employee, a quick-change amount is typed, and the report page takes open tables into the reports
and counts session totals for the requesting employee. After OK the parameter table holds each
switch in the integer that its readers take and the till keeps the drawer that no configured
device names; opened again, the setup shows what was stored, and a change left with Cancel is not
stored. With ORVANTO_SHOTS set, the screens are saved there."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from program_site import SETPRIV
from test_config_windows import TOOL, ConfigWindow
from screen_driver import ScreenDriver

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MAKE_SITE = os.path.join(ROOT, "scripts", "make-site")
TOOLS = ("Xvfb", "xdotool")
LOG_INI = "[1]\nFileName=-\nClassFLOW=1\nClassGUI=3\n"
TIMEOUT = 60

# The setup's component codes: its fields and boxes share one code, in the order they are shown.
OK, CANCEL, REPORTS, FIELD = 1, 2, 7, 13
REPORTS_AUTOMATIC, OPEN_AUTOMATIC = 6, 8
NAME, KEEP_REQUESTING_EMPLOYEE, FIRST_QUICK_CHANGE = 0, 3, 6
# The report page: its four boxes, then the list of whom a session total counts for.
REPORT_BOX, SESSION_TOTAL_LIST = 1, 2
INCLUDE_OPEN_TABLES = 2


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb and xdotool are needed")
class SetupDialogs(ScreenDriver, unittest.TestCase):
    def setUp(self):
        parent = tempfile.mkdtemp(prefix="orvanto_setup_dialogs_")
        self.addCleanup(shutil.rmtree, parent, True)
        self.site = os.path.join(parent, "site")
        made = subprocess.run([sys.executable, MAKE_SITE, "--file-printers", self.site], capture_output=True,
                              text=True, timeout=TIMEOUT)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(os.path.join(self.site, "log.ini"), "w") as f:
            f.write(LOG_INI)
        self.start_screen()
        self.shots = os.environ.get("ORVANTO_SHOTS")
        self.import_the_sample_restaurant()

    def import_the_sample_restaurant(self):
        """One start of the program imports the delivered packet; Benchmark=1 ends it after the start."""
        settings = os.path.join(self.site, "orvanto.ini")
        with open(settings, newline="") as f:
            text = f.read()
        with open(settings, "w", newline="") as f:
            f.write("Benchmark=1\r\nDisableNet=1\r\n" + text)
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [os.path.join(self.site, "orvanto")]
        run = subprocess.run(command, cwd="/", env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=TIMEOUT)
        with open(settings, "w", newline="") as f:
            f.write("DisableNet=1\r\n" + text)
        self.assertEqual(os.listdir(os.path.join(self.site, "files", "import")), [], run.stdout[-2000:])
        self.assertIn("1|Main till|0|1|1|", self.table("orvtcaix"))

    def table(self, name):
        dump = subprocess.run([TOOL, self.site, "dump-table", name], capture_output=True, text=True,
                              timeout=TIMEOUT)
        self.assertEqual(dump.returncode, 0, dump.stderr)
        return dump.stdout

    def parameters(self):
        """The general parameters as {code: (text, integer)}."""
        found = {}
        for line in self.table("config.orvtsc01").splitlines():
            fields = line.split("|")
            if len(fields) >= 4 and fields[0].endswith("0") and fields[0].split()[-1] == "0":
                found[fields[1]] = (fields[2], int(fields[3]))
        return found

    def open_setup(self):
        tool = ConfigWindow(self.env, self.site, "cashiers")
        self.addCleanup(tool.stop)
        tool.wait_for('window show "Cashiers"', TIMEOUT)
        return tool, tool.dump("Cashiers")

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=30)

    def click(self, component):
        self.xdotool("mousemove", str(component[2][0]), str(component[2][1]), "click", "1")

    def click_left(self, component):
        """The left half of a one-line selector moves its selection down."""
        box = component[3]
        self.xdotool("mousemove", str(box[0] + 10), str((box[1] + box[3]) // 2), "click", "1")

    def type(self, text):
        self.xdotool("type", "--delay", "30", text)
        self.xdotool("key", "Return")

    def shoot(self, name):
        if not self.shots or not shutil.which("xwd") or not shutil.which("convert"):
            return
        os.makedirs(self.shots, exist_ok=True)
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, check=True,
                             timeout=30)
        subprocess.run(["convert", "xwd:-", os.path.join(self.shots, "setup_%s.png" % name)], input=xwd.stdout,
                       check=True, timeout=30)

    @staticmethod
    def find(components, code, nth=0):
        return [c for c in components if c[0] == code][nth]

    def test_settings_set_in_the_dialogs_reach_the_tables_and_cancel_keeps_them(self):
        tool, setup = self.open_setup()
        self.shoot("cashiers")
        self.click(self.find(setup, FIELD, NAME))
        self.type("Front till")
        tool.wait_for("edited")
        self.click(self.find(setup, FIELD, KEEP_REQUESTING_EMPLOYEE))
        tool.wait_for("component pressed")
        self.click(self.find(setup, FIELD, FIRST_QUICK_CHANGE))
        self.type("5")
        tool.wait_for("edited")

        self.click(self.find(setup, REPORTS))
        tool.wait_for('window show "Report Setup"')
        report = tool.dump("Report Setup")
        self.click(self.find(report, REPORT_BOX, INCLUDE_OPEN_TABLES))
        tool.wait_for("component pressed")
        for _ in range(2):
            self.click_left(self.find(report, SESSION_TOTAL_LIST))
            tool.wait_for("component pressed")
        self.shoot("report")
        self.xdotool("key", "Escape")
        tool.wait_for('window close "Report Setup"')
        self.shoot("cashiers_changed")
        self.click(self.find(setup, OK))
        self.assertEqual(tool.wait_for("closed"), "closed done")
        tool.stop()

        stored = self.parameters()
        self.assertEqual(stored["TVAPRM"], ("1", 1))
        self.assertEqual(stored["ESTSES"], ("0", 0))
        self.assertEqual(stored["APURMA"], ("1", 1))
        self.assertEqual(stored["CMFEXO"], ("0", 0))
        self.assertEqual(stored["ABREFX"], ("2", 2))
        self.assertEqual(stored["FCEURO"], ("200.482", 0))
        self.assertEqual(stored["TROCO1"], ("5.000", 0))
        self.assertEqual(stored["TRECO8"], ("0.000", 0))
        # Name, automatic drawer, printer 1, and drawer 1 although no drawer is configured.
        self.assertIn("1|Front till|0|1|1|", self.table("orvtcaix"))

        tool, setup = self.open_setup()
        self.shoot("cashiers_again")
        self.click(self.find(setup, REPORTS))
        tool.wait_for('window show "Report Setup"')
        self.shoot("report_again")
        self.xdotool("key", "Escape")
        tool.wait_for('window close "Report Setup"')
        self.click(self.find(setup, FIELD, KEEP_REQUESTING_EMPLOYEE))
        tool.wait_for("component pressed")
        self.click(self.find(setup, FIELD, NAME))
        self.type("Back till")
        tool.wait_for("edited")
        self.click(self.find(setup, CANCEL))
        self.assertEqual(tool.wait_for("closed"), "closed done")
        tool.stop()
        self.assertEqual(self.parameters()["TVAPRM"], ("1", 1))
        self.assertIn("1|Front till|0|1|1|", self.table("orvtcaix"))


    def set_automatic_day_close(self, tool, setup):
        """Ticks "Automatic day close", the first box of the automatic reports form, and leaves with OK."""
        self.click(self.find(setup, REPORTS_AUTOMATIC))
        tool.wait_for('window show "Automatic Reports"')
        form = tool.dump("Automatic Reports")
        self.click(self.find(form, 0, 0))
        tool.wait_for("component pressed")
        self.shoot("automatic_reports")
        self.click(self.find(form, OK))
        tool.wait_for('window close "Automatic Reports"')

    def test_the_automatic_forms_open_from_the_setup_and_are_kept_with_it(self):
        stored = self.parameters().get("CXAUTO", ("0", 0))
        tool, setup = self.open_setup()
        self.click(self.find(setup, OPEN_AUTOMATIC))
        tool.wait_for('window show "Automatic Opening"')
        self.shoot("automatic_opening")
        self.click(self.find(tool.dump("Automatic Opening"), CANCEL))
        tool.wait_for('window close "Automatic Opening"')
        self.set_automatic_day_close(tool, setup)
        self.click(self.find(setup, CANCEL))
        self.assertEqual(tool.wait_for("closed"), "closed done")
        tool.stop()
        self.assertEqual(self.parameters().get("CXAUTO", ("0", 0)), stored)

        tool, setup = self.open_setup()
        self.set_automatic_day_close(tool, setup)
        self.click(self.find(setup, OK))
        self.assertEqual(tool.wait_for("closed"), "closed done")
        tool.stop()
        self.assertEqual(self.parameters()["CXAUTO"][1], 1)

    def test_the_automatic_reports_form_opened_again_shows_what_it_stored(self):
        self.assertEqual(self.parameters().get("CXAUTO", ("0", 0))[1], 0)
        tool, setup = self.open_setup()
        self.set_automatic_day_close(tool, setup)
        # Opened again inside the same setup the form shows the tick it stored, so this press clears it.
        self.set_automatic_day_close(tool, setup)
        self.click(self.find(setup, OK))
        self.assertEqual(tool.wait_for("closed"), "closed done")
        tool.stop()
        self.assertEqual(self.parameters().get("CXAUTO", ("0", 0))[1], 0)


if __name__ == "__main__":
    unittest.main()
