"""The Query Debugger through the real program on the sample restaurant, under Xvfb and xdotool:
Ctrl+Alt+Shift+Q on the home screen opens it; a typed query runs; a query saved beforehand is loaded, run over today's
tables and its rows listed, then written as text and as a data packet, and the query saved again.
With ORVANTO_SHOTS set, the screen is saved there."""
import os
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ET

import test_main_screen_loop as loop

QUERY = "Sort(Select(Filter(product,product_type,<>,1),code,short_name,price1),code,ASC)"


def cell(left, top, width, height):
    """The centre of a component of the debugger window, which stands at the screen's top left."""
    return (8 + int((left + width / 2) * 10), 29 + int((top + height / 2) * 10))


QUERY_TEXT = cell(0, 0, 43, 22)
LOAD = cell(44, 0, 10, 6)
RUN = cell(44, 16, 10, 6)
SAVE = cell(44, 7, 10, 6)
SAVE_TEXT = cell(61, 52, 10, 4)
SAVE_XML = cell(50, 52, 10, 4)


@unittest.skipUnless(all(shutil.which(t) for t in loop.TOOLS), "Xvfb, xdotool and xwd are needed")
class QueryDebuggerWalk(loop.MainScreenLoop):
    test_a_waiter_opens_the_till_clocks_in_and_reaches_the_table_map = None

    def shot(self, name):
        data = self.screenshot(name)
        if shutil.which("convert"):
            png = os.path.join(self.shots, name + ".png")
            subprocess.run(["convert", "xwd:-", png], input=data, check=True, timeout=30)

    def wait_for_file(self, name):
        """The file's bytes, once the debugger has written and closed it."""
        self.wait_for("query debugger wrote " + name)
        with open(os.path.join(self.site, name), "rb") as f:
            return f.read()

    def status(self, text):
        first = text.split("\r\n")[0]
        self.assertRegex(first, r"^record count \d+, execution time \d+\.\d{3} ms$")
        return int(first.split()[2].rstrip(",")), float(first.split()[5])

    def save_text(self):
        path = os.path.join(self.site, "result.txt")
        if os.path.exists(path):
            os.remove(path)
        self.press(SAVE_TEXT, 'button "Save Text" pressed')
        return self.wait_for_file("result.txt").decode("latin-1")

    def load_and_run(self, query):
        with open(os.path.join(self.site, "query.txt"), "w") as f:
            f.write(query)
        self.press(LOAD, "")
        self.press(RUN, "")

    def test_a_saved_query_is_loaded_run_and_its_rows_listed_and_written(self):
        self.start()
        self.wait_for("home screen")
        subprocess.run(["xdotool", "key", "ctrl+alt+shift+q"], env=self.env, check=True, timeout=30)
        self.wait_for('window show "Query"')
        # A query typed into the empty text.
        # Keys sent before the text's keyboard waits for them would be lost.
        self.press(QUERY_TEXT, 'window show "Keyboard"')
        subprocess.run(["xdotool", "type", "--delay", "20", "First(product,3)"], env=self.env, check=True,
                       timeout=30)
        subprocess.run(["xdotool", "key", "Escape"], env=self.env, check=True, timeout=30)
        self.wait_for('window close "Keyboard"')
        self.press(RUN, 'button "Run" pressed')
        self.assertEqual(self.status(self.save_text())[0], 3)

        self.load_and_run(QUERY)
        self.shot("query_debugger")

        text = self.save_text()
        count, first_time = self.status(text)
        self.assertIn("\r\nresult fields:\r\n  1: code ", text)
        self.assertTrue(text.endswith(" 14.5000 \n\nQuery string:\n\r\n" + QUERY), repr(text[-140:]))
        self.press(SAVE_XML, 'button "Save XML" pressed')
        rows = ET.fromstring(self.wait_for_file("result.xml")).findall("./rowset/row")
        codes = [int(row.find("code").text) for row in rows]
        self.assertEqual(len(codes), count)
        self.assertGreater(count, 10)
        self.assertEqual(codes, sorted(codes))
        self.assertTrue(all(row.find("short_name").text for row in rows))

        # Run again, the status keeps the better of the two times.
        self.press(RUN, "")
        again, second_time = self.status(self.save_text())
        self.assertEqual(again, count)
        self.assertLessEqual(second_time, first_time)

        # Today's document tables answer to their short names.
        self.load_and_run("Select(fdocdetail,operation_type,qnt)")
        text = self.save_text()
        self.assertEqual(self.status(text)[0], 0)
        self.assertRegex(text, r"\r\n  1: \S*operation_type +N .*\r\n  2: \S*qnt ")

        # DEBUG shows the query's step and its rows until OK.
        self.load_and_run("DEBUG(Select(product,code,short_name))")
        self.wait_for('window show "Query Debugger"')
        self.shot("query_debug_step")
        self.press(cell(53, 0, 10, 6), 'window close "Query Debugger"')
        self.assertGreater(self.status(self.save_text())[0], count)  # every product, of any type

        # Save writes the query as it stands, without a line end.
        os.remove(os.path.join(self.site, "query.txt"))
        self.press(SAVE, 'button "Save" pressed')
        self.assertEqual(self.wait_for_file("query.txt"), b"DEBUG(Select(product,code,short_name))")
        self.key_escape()

    def key_escape(self):
        subprocess.run(["xdotool", "key", "Escape"], env=self.env, check=True, timeout=30)
        self.wait_for('window close "Query"')


if __name__ == "__main__":
    unittest.main()
