"""A backup and a restore through the real program's windows on an X display (Xvfb), answered with
xdotool: a site with no backup yet shows "Backup Warning" at its start, the answers make a backup
with its progress window; a price changed afterwards is put back by the restore that a marker asks
for at the next start, which shows its own progress window."""
import os
import queue
import shutil
import subprocess
import threading
import time
import unittest

from packet_files import PHRASE, PRODUCT_FIELDS, dataset, table_packet
from program_site import BUILD, SETPRIV, Site
from screen_driver import ScreenDriver

TOOLS = ("Xvfb", "xdotool", "setpriv")
TOOL = os.path.join(os.path.abspath(BUILD), "tools", "site_data")
LOG_INI = "[1]\nFileName=-\nClassFLOW=4\nClassGUI=3\n"
PRODUCTS = [[1, "Caf\u00e9", "1.10", 100], [2, "Bitoque", "8.50", 200]]


class Program:
    """One run of the site's program on the display; its log lines are read in the background."""

    def __init__(self, site, env):
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [site.path("orvanto")]
        self.process = subprocess.Popen(command, cwd="/", env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            for line in raw.decode(errors="replace").split("\r"):
                self.lines.put(line.strip())

    def wait_for(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                break
            self.seen.append(line)
            if text in line:
                return line
        raise AssertionError("no %r line; saw %r" % (text, self.seen[-15:]))

    def finish(self):
        """The exit status, once every line has been read."""
        status = self.process.wait(timeout=30)
        while True:
            try:
                self.seen.append(self.lines.get(timeout=1))
            except queue.Empty:
                return status

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "Xvfb, xdotool and setpriv are needed")
class BackupWindows(ScreenDriver, unittest.TestCase):
    def setUp(self):
        self.start_screen()
        self.site = Site(store_zone=1, backup_reminder=True)
        self.addCleanup(self.site.remove)
        self.site.write("orvanto.ini", f"PacketPhrase={PHRASE}\n")
        self.site.write("log.ini", LOG_INI)
        self.site.write("files/import/import.001", dataset(table_packet("orvtmart", PRODUCT_FIELDS, PRODUCTS)))

    def start(self):
        program = Program(self.site, self.env)
        self.addCleanup(program.stop)
        return program

    def key(self, name):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=30)

    def tool(self, *words):
        result = subprocess.run([TOOL, self.site.folder, *words], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def parameters(self):
        with open(self.site.path("config/orvtsc01.000"), "rb") as f:
            return f.read()

    def test_a_backup_from_the_reminder_and_a_restore_at_the_next_start(self):
        program = self.start()
        # A press queued before the dialog waits is lost, so each answer waits for its window.
        program.wait_for('window show "Backup Warning"')
        self.key("Return")
        program.wait_for('window show "Confirmation"')
        self.key("Return")
        program.wait_for('window show "Database Backup"')
        self.assertRegex(program.wait_for("backup count:"), r"backup count: [1-9]")
        program.wait_for("Startup complete")
        self.assertEqual(program.finish(), 1)
        self.assertTrue(os.path.exists(self.site.path("backup_0/files/data/orvtmart.000")))
        self.assertIn(b"LSTBCK", self.parameters())
        before = self.tool("dump", "orvtmart")

        self.tool("set-price", "2", "9.99")
        self.assertNotEqual(self.tool("dump", "orvtmart"), before)
        self.site.write("files/orvtrestore.000", "1")
        program = self.start()
        program.wait_for('window show "Database Restore"')
        program.wait_for("restore count:")
        # The parameters come back as they were when the backup began, before it was recorded, so
        # the reminder asks again; declined, it makes no backup.
        program.wait_for('window show "Backup Warning"')
        self.key("Return")
        program.wait_for('window show "Confirmation"')
        self.key("Escape")
        program.wait_for("Startup complete")
        self.assertEqual(program.finish(), 1)
        self.assertFalse(any("Database Backup" in line for line in program.seen))
        self.assertFalse(os.path.exists(self.site.path("files/orvtrestore.000")))
        self.assertEqual(self.tool("dump", "orvtmart"), before)


if __name__ == "__main__":
    unittest.main()
