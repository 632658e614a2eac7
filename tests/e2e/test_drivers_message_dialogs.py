"""The settings dialogs of the e-mail printer and of the order monitor's local colours open from the
Device Configuration window of the real program's windows under Xvfb. Recipients typed on two lines
are stored joined by a comma, the password stays as it was, and the colour chosen for a local is
kept only on OK. A picture of each dialog goes to ORVANTO_SHOTS when that names a folder."""
import os
import unittest

import test_config_windows as windows

DRIVERS = ("[CONNECTIONS]\r\n"
           "[01010001]\r\nDEV_ID=0x0101000A\r\nNAME=Kitchen mail\r\nPOSTO=1\r\nSMTP_SERVER=mail.test\r\n"
           "SMTP_PORT=587\r\nSMTP_AUTH=1\r\nSMTP_SECURITY=tls\r\nSMTP_USER=till\r\nSMTP_PASSWORD=kept-s3cret\r\n"
           "SMTP_SENDTO=old@shop.test\r\n")

MONITOR = ("[CONNECTIONS]\r\n"
           "[01010001]\r\nDEV_ID=0x01010004\r\nNAME=Kitchen monitor\r\nPOSTO=1\r\nLOCALCOLORS=1\r\n")
COLORS_BUTTON = 114  # the settings row after "Use colors by local"


@unittest.skipUnless(all(windows.shutil.which(t) for t in windows.TOOLS), "Xvfb and xdotool are needed")
class MessageDialogs(windows.ConfigWindows):
    test_device_window_writes_a_file_that_reloads_equal = None
    test_template_editor_warns_of_the_broken_layout_and_saves_the_change = None
    test_document_configuration_stores_the_columns = None

    def test_the_email_printer_stores_its_recipients_in_one_form(self):
        site = self.make_site()
        self.write(site, "files/data/orvtdrvs.orv", DRIVERS)
        title = "Device Configuration"
        tool = self.open(site, "devices", title)
        window = tool.dump(title)
        self.select_line(tool, window, 1)
        form = self.open_settings(tool, window, "Email Printer")
        self.shoot("config_email_printer")
        # "Send to": the old address replaced by two, on two lines.
        self.click(self.find(form, 6)[2])
        self.key("ctrl+a", "BackSpace")
        for _ in range(20):
            self.key("BackSpace")
        self.type("boss@shop.test; ")
        self.key("Return")
        self.type("chef@shop.test")
        self.shoot("config_email_printer_typed")
        # The first press outside the text ends its editing (and its keyboard), the second is OK's.
        self.click(self.find(form, 1)[2])
        tool.wait_for('window close "Keyboard"')
        self.click(self.find(form, 1)[2])
        tool.wait_for('window close "Email Printer"')
        self.click(self.find(window, -2)[2])
        self.assertEqual(tool.wait_for("closed"), "closed done")
        with open(os.path.join(site, "files", "data", "orvtdrvs.orv"), newline="") as f:
            text = f.read()
        self.assertIn("SMTP_SENDTO=boss@shop.test,chef@shop.test\r\n", text)
        self.assertIn("SMTP_PASSWORD=kept-s3cret\r\n", text)
        self.assertIn("SMTP_SECURITY=tls\r\n", text)

    def test_a_local_colour_is_kept_on_ok_and_cancel_asks_first(self):
        site = self.make_site()
        self.write(site, "files/data/orvtdrvs.orv", MONITOR)
        self.write(site, "files/data/orvttloc.000", "".join(
            "%2d%-31s%-32s%1d%2d%s%10d%10d%s\r\n" % (code, name, "", 1, 1, "F", 0, 0, "FFF")
            for code, name in ((1, "Dining room"), (2, "Terrace"))))
        title = "Device Configuration"
        tool = self.open(site, "devices", title)
        window = tool.dump(title)
        self.select_line(tool, window, 1)
        form = self.open_settings(tool, window, "Request Screen")
        self.shoot("config_request_screen")

        for keep in (False, True):
            self.click(self.find(form, COLORS_BUTTON)[2])
            tool.wait_for('window show "Configure Colors For Locals"')
            colours = tool.dump("Configure Colors For Locals")
            self.click(self.find(colours, 4)[2])
            tool.wait_for('window show "Color selection"')
            picker = tool.dump("Color selection")
            self.click(self.find(picker, 14 + 16 * 30)[2])
            self.click(self.find(picker, 1)[2])
            tool.wait_for('window close "Color selection"')
            self.shoot("config_local_colours")
            if keep:
                self.click(self.find(colours, 1)[2])
            else:
                # Cancel with a change asks; yes drops it.
                self.click(self.find(colours, 2)[2])
                tool.wait_for('window show "')
                self.shoot("config_local_colours_cancel")
                self.key("Return")
            tool.wait_for('window close "Configure Colors For Locals"')
            path = os.path.join(site, "config", "orvtsc01.000")
            stored = open(path, newline="").read() if os.path.exists(path) else ""
            self.assertEqual("LCLCLR" in stored, keep, stored)
        self.assertRegex(stored, r"^\s*1LCLCLR286\s")
        self.click(self.find(form, 1)[2])
        tool.wait_for('window close "Request Screen"')


if __name__ == "__main__":
    unittest.main()
