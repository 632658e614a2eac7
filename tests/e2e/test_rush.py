"""A short rush: hand-helds order, cancel and pay on a master and three clients while terminals are
killed with -9 and links are cut, from a fixed seed; the audit of the files finds nothing wrong."""

import unittest

import rush


class ShortRush(unittest.TestCase):
    def test_the_books_survive_kills_and_a_cut_link(self):
        lines = []
        findings = rush.run(seed=4242, kills=6, cuts=2, minutes=0.75, say=lines.append)
        self.assertEqual(findings, [], "\n".join(lines))
        self.assertTrue(any(line.startswith("kill -9") for line in lines), lines)


if __name__ == "__main__":
    rush.own_namespace()
    unittest.main()
