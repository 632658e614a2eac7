"""The real program loads the site's document templates at start-up: a template file it cannot read
is left byte for byte as it was, and an older line-by-line template file is rewritten as XML."""

import os
import unittest
import xml.etree.ElementTree as ElementTree

from program_site import Site


class TemplateStartup(unittest.TestCase):
    def setUp(self):
        self.site = Site()

    def tearDown(self):
        self.site.remove()

    def put_templates(self, data):
        path = self.site.path("config/orvtsc00.799")
        os.remove(path)  # the site links the shipped file; replace the link by a file of its own
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_a_corrupt_template_file_is_left_as_it_was(self):
        with open(self.site.path("config/orvtsc00.799"), "rb") as f:
            shipped = f.read()
        for damaged in (shipped[: len(shipped) // 2], b"\x00\x01garbage\xff" * 40, b"[FIM]\r\n\\s8<!\r\n"):
            path = self.put_templates(damaged)
            result = self.site.run()
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertEqual(self.read(path), damaged)

    def test_a_legacy_template_file_becomes_xml(self):
        path = self.put_templates(b" +Check \\nd\r\n[FIM]\r\n +\\vt\r\n[FIM]\r\n[END-OF-FILE]\r\n")
        result = self.site.run()
        self.assertEqual(result.returncode, 1, result.stderr)
        written = self.read(path)
        self.assertTrue(written.startswith(b"<?xml"), written[:80])
        self.assertIn(b"<l>Check \\nd</l>", written)
        # An outside XML reader sees the legacy templates as they were; the next start migrates them.
        docs = self.templates(written)
        self.assertEqual(list(docs), [(0, 0)])
        self.assertEqual([l.text for l in docs[(0, 0)].find("header")], ["Check \\nd"])
        self.assertEqual(self.site.run().returncode, 1)
        docs = self.templates(self.read(path))
        self.assertIn((11, 0), docs)
        self.assertIn((14, 0), docs)

    def templates(self, data):
        root = ElementTree.fromstring(data)
        return {(int(d.findtext("doc_type")), int(d.findtext("doc_index"))): d for d in root.findall("doc")}

    def test_the_shipped_templates_are_not_rewritten(self):
        link = self.site.path("config/orvtsc00.799")
        self.assertTrue(os.path.islink(link))
        self.assertEqual(self.site.run().returncode, 1)
        self.assertTrue(os.path.islink(link), "the program rewrote the shipped templates")


if __name__ == "__main__":
    unittest.main()
