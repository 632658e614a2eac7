"""A table picked on the picture of its dining area in the real program: on the sample restaurant the
table selection offers the map, whose drawing shows the dining room with its tables marked; touching
a table opens it in the sales screen, and the buttons stay one press away."""
import unittest

from test_sales_keyboard import ProgramScreen

# Places on the 800 x 600 screen: the selection's map button, and on the map the button selection
# and table 3 of the dining room's picture.
MAP_BUTTON = (174, 449)
BUTTON_SELECTION = (74, 558)
TABLE_3 = (383, 172)


class TableMapSelection(ProgramScreen):
    def test_a_table_is_picked_on_the_dining_room(self):
        self.start()
        self.open_the_day()
        self.wait_for('window show "Table selection"')
        self.press(MAP_BUTTON, 'window show "Graphical table selection"')
        self.press(BUTTON_SELECTION, 'window close "Graphical table selection"')
        self.press(MAP_BUTTON, 'window show "Graphical table selection"')
        self.screenshot("map")
        self.press(TABLE_3, 'window close "Graphical table selection"')
        self.wait_for('window show "Table 3 - Lucia"')
        self.screenshot("map_table_3")


if __name__ == "__main__":
    unittest.main()
