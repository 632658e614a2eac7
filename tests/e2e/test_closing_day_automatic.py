"""The unattended end of day through the real program on the sample restaurant, under Xvfb, with its
wall clock replaced (libfaketime) by the late evening of the business day running twenty times faster: at
"CKTIME" the attendance clock is emptied, and at "CXTIME" the automatic close counts down and closes
the day on its own; nobody touches the screen and no box is shown. With the export folder unwritable
the same close stops with an error, and neither moves the day nor empties its tables. With
ORVANTO_SHOTS set, the screens are saved there."""
import datetime
import os
import shutil
import unittest

from program_site import faked_clock
import test_closing_day as day_close
import test_sales_screen as sales

BOXES = ('window show "Error Message"', 'window show "Warning"', 'window show "Confirmation"')


@unittest.skipUnless(all(shutil.which(t) for t in sales.TOOLS) and os.path.exists(day_close.FAKETIME_LIBRARY),
                     "Xvfb, xdotool, xwd and libfaketime are needed")
class AutomaticDayClose(day_close.DayClose):
    test_a_whole_day_opened_sold_counted_and_closed = None

    def setUp(self):
        super().setUp()
        with open(os.path.join(self.site, "files", "data", "orvtdata.000")) as f:
            self.day = datetime.datetime.strptime(f.read().strip(), "%m/%d/%Y").date()
        with open(os.path.join(self.site, "config", "orvtsc01.000"), "a", newline="") as f:
            for code, text, value in [("CXAUTO", "", 1), ("CXTIME", "23:30:00", 0), ("CXFOR", "", 1),
                                      ("CXAEMP", "1", 0), ("CKAUTO", "", 1), ("CKTIME", "23:29:50", 0)]:
                f.write(day_close.parameter_line(0, code, text, value))
        # Lucia (1) is in on the attendance clock since the morning.
        stamp = self.day.strftime("%m/%d/%Y")
        with open(os.path.join(self.site, "files", "data", "orvttclk.000"), "w", newline="") as f:
            f.write(f"{1:6d}1{stamp} 1{stamp}\r\n")
        evening = "@%s 23:29:45 x20" % self.day.isoformat()
        self.env.update(faked_clock(FAKETIME=evening))

    def assert_no_box(self):
        shown = [line for line in self.seen if any(box in line for box in BOXES)]
        self.assertEqual(shown, [])

    def test_the_day_closes_itself_at_its_time(self):
        self.start()
        self.wait_for("home screen")
        self.wait_for("automatic clock-out of 1 employees", timeout=60)
        self.wait_for('window show "Automatic Closing Day"', timeout=120)
        self.screenshot("automatic_countdown")
        self.wait_for("day close by employee 1, mode 2", timeout=60)
        self.wait_for("Program end", timeout=60)
        self.assertEqual(self.program.wait(timeout=sales.TIMEOUT), 1)
        self.assert_no_box()

        stamp = self.day.strftime("%y%m%d")
        operations = [day_close.fixed_width(line, day_close.SESSION_FIELDS)["operation_type"]
                      for line in self.lines_of("s%s0.*" % stamp)]
        self.assertEqual(operations, ["53"])
        with open(os.path.join(self.site, "files", "data", "orvtdata.000")) as f:
            self.assertEqual(f.read().strip(), (self.day + datetime.timedelta(days=1)).strftime("%m/%d/%Y"))
        self.assertEqual(self.live_records("session"), [])

    def test_a_day_with_nobody_at_the_screen(self):
        # The main till opens and Lucia clocks in by themselves at the start, each after its countdown;
        # the forced close then clocks her out and closes the till without a dialog.
        with open(os.path.join(self.site, "config", "orvtsc01.000"), "a", newline="") as f:
            f.write(day_close.parameter_line(1, "GCXAUT", "", 0))
            f.write(day_close.parameter_line(1, "EMPAUT", "", 0))
        self.start()
        self.wait_for('window show "Automatic Openning"')
        self.screenshot("automatic_opening")
        self.wait_for("cashier 1 opened automatically", timeout=60)
        self.wait_for('window show "Automatic Openning"')
        self.wait_for("employee 1 clocked in automatically", timeout=60)
        self.wait_for("home screen")
        self.wait_for("day close by employee 1, mode 2", timeout=120)
        self.wait_for("Program end", timeout=60)
        self.assertEqual(self.program.wait(timeout=sales.TIMEOUT), 1)
        self.assert_no_box()
        operations = [day_close.fixed_width(line, day_close.SESSION_FIELDS)["operation_type"]
                      for line in self.lines_of("s%s0.*" % self.day.strftime("%y%m%d"))]
        self.assertEqual(sorted(operations), ["21", "22", "31", "32", "53"])

    def test_an_unwritable_export_folder_stops_the_close(self):
        export = os.path.join(self.site, "files", "export")
        shutil.rmtree(export, ignore_errors=True)
        with open(export, "w") as f:
            f.write("not a folder\n")
        self.start()
        self.wait_for("home screen")
        self.wait_for("automatic clock-out of 1 employees", timeout=60)
        self.wait_for("day close by employee 1, mode 2", timeout=60)
        # The export's error, queued, is shown once the close has stopped.
        self.wait_for('window show "Error Message"', timeout=60)
        self.screenshot("automatic_export_failed")
        self.assertIsNone(self.program.poll())
        with open(os.path.join(self.site, "files", "data", "orvtdata.000")) as f:
            self.assertEqual(f.read().strip(), self.day.strftime("%m/%d/%Y"))
        self.program.kill()
        self.program.wait(timeout=sales.TIMEOUT)
        # The clock-out of the evening is still in the day's live session table.
        self.assertEqual([record[5] for record in self.live_records("session")], ["53"])


if __name__ == "__main__":
    unittest.main()
