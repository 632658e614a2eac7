"""The panel's own script decodes what the program's encoder writes, past a whole cycle of 16-bit sync
numbers: tools/panel_stream writes a stream of more than 65,536 syncs with the picture after each, and
the script's decoder runs under Node.js on it, message by message. The script's key map and the
words it sends are checked under Node.js too."""

import os
import shutil
import subprocess
import tempfile
import unittest

from program_site import BUILD

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "src", "net", "panel", "web", "nrp.js")
CHECK = os.path.join(HERE, "panel_stream_check.js")
WORDS = os.path.join(HERE, "panel_words_check.js")


@unittest.skipUnless(shutil.which("node"), "Node.js is needed")
class PanelScriptDecoder(unittest.TestCase):
    def test_the_script_follows_the_encoder_past_65536_syncs(self):
        folder = tempfile.mkdtemp(prefix="orvanto_panel_stream_")
        self.addCleanup(shutil.rmtree, folder, True)
        stream = os.path.join(folder, "stream.bin")
        written = subprocess.run([os.path.join(BUILD, "tools", "panel_stream"), stream], capture_output=True,
                                 text=True, timeout=120)
        self.assertEqual(written.returncode, 0, written.stderr)
        self.assertIn("67546 syncs", written.stdout)
        checked = subprocess.run(["node", CHECK, os.path.abspath(SCRIPT), stream], capture_output=True, text=True,
                                 timeout=120)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn("67546 syncs, pictures equal", checked.stdout)

    def test_the_script_keys_and_words_are_those_the_relay_reads(self):
        checked = subprocess.run(["node", WORDS, os.path.abspath(SCRIPT)], capture_output=True, text=True, timeout=60)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn(" passed, 0 failed", checked.stdout)


if __name__ == "__main__":
    unittest.main()
