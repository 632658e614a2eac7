"""Wireless sensors on the real program: a transceiver written as a loopback listener on a Socket
Port reports a fridge at 9 and then 9.5 C against limits of 2 to 8 C, which gives one alarm naming
the excess, and the "Areas monitoring" screen (plug-in command internal(Sensors)) shows the area
out of its limits, the sensor's current values and the area's stored measures. On a fast clock each
quarter hour closed stores its own measure of the readings in it."""
import calendar
import os
import subprocess
import time
import unittest

from program_site import FAKETIME_LIBRARY, faked_clock
import test_sales_screen as sales
from socket_peer import SocketPeer

PLUGINS_BUTTON = (690, 107)
CARMEN = (434, 89)
CONTINUE = (475, 399)  # of the error box
# On the "Areas monitoring" window.
SENSOR_ROW = (320, 380)  # the list's lower half moves the selection down a row
SENSOR_INFO = (338, 549)
HISTORY = (439, 549)
CONFIGURE = (569, 549)
GRAPH = (501, 151)  # on "Area measures"
AREA_DELETE, AREA_SENSORS, AREAS_OK = (175, 468), (258, 468), (550, 528)  # on "Control areas"
NEW_SENSOR = (385, 488)  # on "Sensors"

TRANSCEIVER = """[06060005]\r
DEV_ID=0x06060001\r
NAME=Transceiver link\r
POSTO=1\r
ADDRESS=127.0.0.1\r
PORT={port}\r
[03010003]\r
DEV_ID=0x03010003\r
NAME=Sensors\r
POSTO=1\r
"""


class Transceiver(SocketPeer):
    """The radio transceiver: takes the sensor list the program sends and reports readings."""

    def __init__(self):
        super().__init__()
        self.received = b""

    def received_bytes(self, data):
        self.received += data

    def report(self, line):
        self.connection.sendall(line.encode())

    def stop(self):
        self.listener.close()
        if self.connected.is_set():
            self.connection.close()


def quarter_hours_ago(count):
    """Program-local seconds of the quarter hour count quarters before the current one."""
    now = calendar.timegm(time.localtime())
    return now // 900 * 900 - 900 * count


class SensorsScreen(sales.SalesScreen):
    test_two_tables_ordered_sent_billed_and_paid = None

    def setUp(self):
        super().setUp()
        self.transceiver = Transceiver()
        self.transceiver.start()
        self.addCleanup(self.transceiver.stop)
        drivers = os.path.join(self.site, "files", "data", "orvtdrvs.orv")
        with open(drivers, newline="") as f:
            text = f.read()
        text = text.replace("[CONNECTIONS]\r\n", "[CONNECTIONS]\r\n0106060005=0103010003\r\n", 1)
        with open(drivers, "w", newline="") as f:
            f.write(text + TRANSCEIVER.format(port=self.transceiver.port))
        self.write("files/data/sensorarea.000", f"{1:6d}{'Cold room':<40}\r\n")
        self.write("files/data/sensor.000", f"{1:6d}{'Fridge door':<40}{1234:10d}{1:6d}{0:1d}\r\n")
        self.write("files/data/arealimit.000", f"{1:6d}{0:3d}{2.0:7.2f}{8.0:7.2f}\r\n")
        # Two closed periods of the fridge, the later one above the maximum.
        measures = ""
        for quarters, value in ((2, 5.25), (1, 8.75)):
            # A number of 7 digits and 2 decimals takes 10 characters, its point included.
            measures += (f"{1:6d}{1234:10d}{1:6d}{quarter_hours_ago(quarters):10d}{0:3d}{value:10.2f}{12:6d}"
                         f"{2.0:10.2f}{8.0:10.2f}{value - 0.5:10.2f}{value + 0.5:10.2f}\r\n")
        self.write("files/data/measure.000", measures)
        self.write("plugins/sensors/plugin.ini", "Caption=Sensors\nCommand=internal(Sensors)\n")
        with open(os.path.join(self.site, "log.ini"), "a") as f:
            f.write("ClassRADIO=1\nClassDEVICE=1\n")

    def write(self, name, text):
        path = os.path.join(self.site, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="") as f:
            f.write(text)

    def test_readings_above_the_limit_alarm_once_and_the_screen_shows_the_area(self):
        self.start()
        self.assertTrue(self.transceiver.connected.wait(60))
        # Without its firmware file the transceiver runs on what it has; the user is told once.
        self.wait_for('window show "Error Message"')
        self.screenshot("sensors_firmware_warning")
        self.continue_error_box(CONTINUE)
        for value in ("9", "9.5", "9.6"):
            self.transceiver.report(f"<RECV SERIAL 1234 TEMP:{value},BAT:3.1>")
        self.press(PLUGINS_BUTTON, 'window show "Employees"')
        self.press(CARMEN, 'window show "Areas monitoring"')
        alarms = [line for line in self.seen if "Sensor alarm" in line]
        self.assertEqual(len(alarms), 1, self.seen[-20:])
        self.assertRegex(alarms[0], r"Fridge door.*1\.50")
        self.screenshot("sensors_areas_monitoring")

        # The sensor's row, below the area's, enables the info button: its values are current.
        self.click(SENSOR_ROW)
        self.press(SENSOR_INFO, 'window show "Sensor info"')
        self.screenshot("sensors_sensor_info")
        self.press(sales.ESCAPE_BAR, 'window close "Sensor info"')

        self.press(HISTORY, 'window show "Area measures"')
        self.screenshot("sensors_area_history")
        self.press(GRAPH, 'button "Graph" pressed')
        self.screenshot("sensors_area_chart")
        self.press(sales.ESCAPE_BAR, 'window close "Area measures"')

        self.press(CONFIGURE, 'window show "Control areas"')
        self.screenshot("sensors_control_areas")
        # An area that still has sensors is not deleted.
        self.press(AREA_DELETE, 'window show "Error Message"')
        self.screenshot("sensors_area_in_use")
        self.continue_error_box(None)
        # A new sensor takes the serial of the first button pressed while it waits for one.
        self.press(AREA_SENSORS, 'window show "Sensors"')
        self.press(NEW_SENSOR, 'window show "Activation Code"')
        self.transceiver.report("<RECV SERIAL 5678 STATE:1>")
        self.wait_for('window close "Activation Code"')
        self.screenshot("sensors_new_sensor")
        self.press(sales.ESCAPE_BAR, 'window close "Sensors"')
        self.press(AREAS_OK, 'window close "Control areas"')
        sensors = os.path.join(self.site, "files", "data", "sensor.000")
        deadline = time.monotonic() + sales.TIMEOUT
        while b"5678" not in open(sensors, "rb").read() and time.monotonic() < deadline:
            time.sleep(0.1)
        lines = open(sensors, "rb").read().split(b"\r\n")
        self.assertIn(b"%6d%-40s%10d%6d0" % (2, b"New sensor", 5678, 1), lines)

    def measures(self):
        """The stored temperature measures: (timestamp, average, count) of each."""
        with open(os.path.join(self.site, "files", "data", "measure.000"), "rb") as f:
            lines = [line.decode() for line in f.read().split(b"\r\n") if line]
        return [(int(line[22:32]), line[35:45].strip(), int(line[45:51])) for line in lines
                if int(line[32:35]) == 0]

    def wait_measure(self, average):
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            found = [m for m in self.measures() if m[1] == average]
            if found:
                return found
            time.sleep(0.2)
        self.fail("no measure of %s among %r" % (average, self.measures()))

    @unittest.skipUnless(os.path.exists(FAKETIME_LIBRARY), "libfaketime is needed")
    def test_each_closed_period_stores_its_own_measure(self):
        # The clock runs 30 times as fast: a quarter hour passes in 30 s.
        self.env.update(faked_clock(FAKETIME="+0 x30"))
        self.start()
        self.assertTrue(self.transceiver.connected.wait(60))
        self.transceiver.report("<RECV SERIAL 1234 TEMP:5,BAT:3.1>")
        self.transceiver.report("<RECV SERIAL 1234 TEMP:6,BAT:3.1>")
        first = self.wait_measure("5.50")
        # A reading of the next period is averaged on its own.
        self.transceiver.report("<RECV SERIAL 1234 TEMP:7,BAT:3.1>")
        second = self.wait_measure("7.00")
        self.assertEqual([(m[1], m[2]) for m in first + second], [("5.50", 2), ("7.00", 1)])
        self.assertGreaterEqual(second[0][0] - first[0][0], 450)
        self.assertEqual(second[0][0] % 900 // 40, 0)  # closed in the first 40 s of its quarter

    def click(self, place):
        subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", "1"], env=self.env,
                       check=True, timeout=30)

    def continue_error_box(self, place):
        """Presses place (None: the Return key) until the error box closes: it takes no Continue in
        its first moments."""
        press = ((lambda: subprocess.run(["xdotool", "key", "Return"], env=self.env, check=True, timeout=30))
                 if place is None else (lambda: self.click(place)))
        self.seen.extend(self.press_until_closed(press, "Error Message"))


if __name__ == "__main__":
    unittest.main()
