"""The master's start-up registers the open-day products pass only on a site that has open-day
automatic products (records 300 to 399 of the automatic products)."""

import unittest

from program_site import Site

CHECKING = b"Checking automatic products on day start"


class OpenDayProducts(unittest.TestCase):
    def setUp(self):
        self.site = Site()
        self.addCleanup(self.site.remove)
        self.site.write("log.ini", "ClassFLOW=1\n[1]\nFileName=-\n")

    def run_site(self):
        result = self.site.run()
        self.assertIn(b"Startup complete", result.stdout + result.stderr)
        return result.stdout + result.stderr

    def test_a_site_with_open_day_products_checks_them_at_start(self):
        # Local 1 adds article 20 at the start of the day; a record of another kind beside it.
        record = "{:7d}{:6d}{:6.3f}{:1d}{:6d}{:2d}{:6.3f}\r\n"
        self.site.write("files/data/orvttaut.000", record.format(1, 21, 1, 0, 0, 0, 0) +
                        record.format(301, 20, 1, 0, 0, 0, 0))
        self.assertIn(CHECKING, self.run_site())

    def test_a_site_without_them_does_not(self):
        record = "{:7d}{:6d}{:6.3f}{:1d}{:6d}{:2d}{:6.3f}\r\n"
        self.site.write("files/data/orvttaut.000", record.format(101, 21, 1, 0, 0, 0, 0))
        self.assertNotIn(CHECKING, self.run_site())


if __name__ == "__main__":
    unittest.main()
