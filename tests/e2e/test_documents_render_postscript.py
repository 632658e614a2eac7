"""Ghostscript runs the PostScript the documents module writes without a single error, including
texts with glyph names, page placeholders, clipping groups and a Code 128 content holding
parentheses and a backslash."""
import os
import subprocess
import tempfile
import unittest

TOOL = os.path.join(os.environ.get("ORVANTO_BUILD", "build"), "tools", "documents_render")


class DocumentsPostScript(unittest.TestCase):
    def test_ghostscript_runs_every_page_clean(self):
        with tempfile.TemporaryDirectory() as folder:
            ps = os.path.join(folder, "receipt.ps")
            result = subprocess.run([TOOL, "receipt-ps", ps], capture_output=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(ps, "rb") as f:
                program = f.read()
            self.assertIn(b"(Code \\(128\\) \\\\ test) dup stringwidth", program)
            gs = subprocess.run(["gs", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", ps],
                                capture_output=True, timeout=120)
            self.assertEqual(gs.returncode, 0, gs.stdout + gs.stderr)
            self.assertNotIn(b"Error", gs.stdout + gs.stderr)
            text = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                                   "-sOutputFile=-", ps], capture_output=True, timeout=120)
            self.assertEqual(text.returncode, 0, text.stderr)
            out = text.stdout.decode("utf-8", "replace")
            self.assertIn("Página 2 de 2", out)
            self.assertIn("ação", out)
            self.assertIn("€", out)


if __name__ == "__main__":
    unittest.main()
