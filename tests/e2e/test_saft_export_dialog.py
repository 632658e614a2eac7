"""The "SAFT file export" window on the sample restaurant, under Xvfb and driven by xdotool through
the configuration-window tool: a new ZIP password is generated and the window left with Cancel, which
still stores it (and the log never shows it); opened again, Export writes the previous month's audit
file into the site folder and says so. With ORVANTO_SHOTS set, the screens are saved there."""
import glob
import os
import xml.etree.ElementTree as ET

import test_closing_setup_dialogs as setup
from test_config_windows import ConfigWindow

EXPORT, CANCEL, NEW_PASSWORD = 1, 2, 4
TITLE = "SAFT file export"


class SaftExportDialog(setup.SetupDialogs):
    # The cashier setup's own walk belongs to its own test.
    test_settings_set_in_the_dialogs_reach_the_tables_and_cancel_keeps_them = None

    def open_export(self):
        tool = ConfigWindow(self.env, self.site, "saft")
        self.addCleanup(tool.stop)
        tool.wait_for('window show "%s"' % TITLE, setup.TIMEOUT)
        return tool, tool.dump(TITLE)

    @staticmethod
    def drain(tool):
        seen = []
        while not tool.lines.empty():
            seen.append(tool.lines.get())
        return seen

    def test_password_is_kept_on_cancel_and_export_writes_the_file(self):
        tool, components = self.open_export()
        self.click(self.find(components, NEW_PASSWORD))
        self.shoot("saft_new_password")
        self.click(self.find(components, CANCEL))
        tool.wait_for("closed done", setup.TIMEOUT)
        tool.wait_for("end", setup.TIMEOUT)
        log = "\n".join(self.drain(tool))
        password = self.parameters()["ZIPPWD"][0].strip()
        self.assertRegex(password, r"^[A-Za-z0-9+/]{12}$")
        self.assertNotIn(password, log)

        tool, components = self.open_export()
        self.shoot("saft_masked")
        self.click(self.find(components, EXPORT))
        # The tax rates are shown for checking before the export goes on.
        tool.wait_for('window show "Tax Rates"', setup.TIMEOUT)
        self.click(self.find(tool.dump("Tax Rates"), EXPORT))
        tool.wait_for('window close "Tax Rates"', setup.TIMEOUT)
        tool.wait_for('window show', setup.TIMEOUT)
        self.shoot("saft_done")
        self.xdotool("key", "Return")
        tool.wait_for("closed done", setup.TIMEOUT)
        log = "\n".join(self.drain(tool))
        self.assertNotIn(password, log)
        files = glob.glob(os.path.join(self.site, "saftpt-*.xml"))
        self.assertEqual(len(files), 1, os.listdir(self.site))
        self.assertRegex(os.path.basename(files[0]), r"^saftpt-[A-Za-z0-9_]+-\d{3}-\d{6}-\d{6}\.xml$")
        root = ET.parse(files[0]).getroot()
        self.assertTrue(root.tag.endswith("AuditFile"))
        self.assertEqual(self.parameters()["ZIPPWD"][0].strip(), password)


if __name__ == "__main__":
    import unittest

    unittest.main()
