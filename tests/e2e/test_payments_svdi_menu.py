"""The card payment service's operator menu on the real program under Xvfb: the plug-in command
"internal(IngeLink)" opens its three pages, "Purchase" on the Client page closes it and sends nothing,
and "Communication Test" on the Maintenance page sends its request to the scripted service and ends with
its answer. Each of the four authorisation operations answers "Not implemented yet" and sends
nothing. The Refund form opens from the Client page with "Ok" shut while it is empty, and "Cancel"
sends nothing."""
import os
import shutil
import subprocess
import unittest

from http_site import HttpSite
from screen_driver import ScreenDriver
from svdi_service import SvdiService, reply_record
from test_plugins_mode import CARMEN, PLUGINS_BUTTON, wait_until

TOOLS = ("Xvfb", "xdotool", "xwd")
LOG_INI = "[1]\nFileName=-\nClassFLOW=2\nClassGUI=3\nClassDEBUG=2\nClassHTTP=1\nClassDEVICE=4\n"
# The menu's page tabs and buttons on the 800 x 600 screen.
CLIENT_PAGE = (320, 115)
MAINTENANCE_PAGE = (440, 115)
PURCHASE = (313, 204)
COMMUNICATION_TEST = (195, 444)
REFUND = (195, 204)
AUTHORISATIONS = {"Authorization": (435, 284), "Credit Authorization": (195, 364),
                  "Purchase After Authorization": (315, 364), "Cancel Credit Authorization": (435, 364)}
# The Refund form's "Cancel".
REFUND_CANCEL = (255, 334)


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and xwd are needed")
class SvdiMenu(ScreenDriver, unittest.TestCase):
    def setUp(self):
        self.service = SvdiService(lambda request: [reply_record(0, b"COMMUNICATION OK\n")])
        self.addCleanup(self.service.close)
        self.site = HttpSite()
        self.addCleanup(self.site.stop)
        # The first start lays out the site's tables; then the service's devices are added.
        self.site.start(ready="Orvanto integrated HTTP server started", timeout=90)
        self.site.program.kill()
        self.site.program.wait(timeout=10)
        drivers = self.site.path("files/data/orvtdrvs.orv")
        with open(drivers, encoding="latin-1", newline="") as f:
            text = f.read()
        link = "0106060001=010B080001\r\n"
        sections = (f"[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Card service link\r\nPOSTO=1\r\nADDRESS=127.0.0.1\r\n"
                    f"PORT={self.service.port}\r\n"
                    f"[0B080001]\r\nDEV_ID=0x0B080001\r\nNAME=Ingelink SVDI\r\nPOSTO=1\r\nTIME_OUT=4\r\n")
        if "[CONNECTIONS]\r\n" in text:
            text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n" + link, 1) + sections
        else:
            text = "[CONNECTIONS]\r\n" + link + text + sections
        with open(drivers, "w", encoding="latin-1", newline="") as f:
            f.write(text)
        os.makedirs(self.site.path("plugins/ingelink"))
        with open(self.site.path("plugins/ingelink/plugin.ini"), "w") as f:
            f.write("Caption=Card service\nCommand=internal(IngeLink)\n")
        with open(self.site.path("log.ini"), "w") as f:
            f.write(LOG_INI)
        self.start_screen()

    def screenshot(self, name):
        self.save_screen(os.environ.get("ORVANTO_SHOTS", self.site.parent), name)

    def test_the_menu_opens_from_its_plugin_and_runs_a_maintenance_operation(self):
        self.site.program = self.launch(self.site.path("orvanto"))
        self.wait_for("home screen", timeout=90)
        self.press(PLUGINS_BUTTON, 'window show "Employees"')
        self.press(CARMEN, 'window show "Ingelink"')
        self.screenshot("svdi_menu_supervisor")
        self.press(CLIENT_PAGE, "")
        self.screenshot("svdi_menu_client")
        self.press(PURCHASE, 'window close "Ingelink"')
        self.assertEqual(self.service.requests, [])

        self.press(PLUGINS_BUTTON, 'window show "Employees"')
        self.press(CARMEN, 'window show "Ingelink"')
        self.press(MAINTENANCE_PAGE, "")
        self.screenshot("svdi_menu_maintenance")
        self.press(COMMUNICATION_TEST, "MSG_COMMUNICATION_TEST")
        wait_until(lambda: len(self.service.requests) == 1, "no request at the service")
        self.assertEqual(self.service.requests[0][:11], b"C000000000\0")
        self.wait_for("SVDI receipt printed")
        self.wait_for("SVDI_PR_IDLE")

    def open_client_page(self):
        self.press(PLUGINS_BUTTON, 'window show "Employees"')
        self.press(CARMEN, 'window show "Ingelink"')
        self.press(CLIENT_PAGE, "")

    def click(self, place):
        subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", "1"], env=self.env,
                       check=True, timeout=30)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", *keys], env=self.env, check=True, timeout=30)

    def test_the_authorisations_are_not_run_and_the_cancelled_refund_sends_nothing(self):
        self.site.program = self.launch(self.site.path("orvanto"))
        self.wait_for("home screen", timeout=90)
        for name, button in AUTHORISATIONS.items():
            self.open_client_page()
            self.press(button, 'window show "Warning"')
            if name == "Authorization":
                self.screenshot("svdi_authorisation_warning")
            self.key("Return")
            self.wait_for('window close "Warning"')
        self.assertEqual(self.service.requests, [])

        self.open_client_page()
        self.press(REFUND, 'window show "Refund"')
        self.screenshot("svdi_refund_form")
        self.press(REFUND_CANCEL, 'window close "Refund"')
        self.assertEqual(self.service.requests, [])


if __name__ == "__main__":
    unittest.main()
