#pragma once
// The menu selection dialog: the employee picks the article of each choice position of a menu
// ordered on the sales screen, and gets the composed menu line.
#include <memory>
#include <vector>

#include "data/catalogue/local_records.h"
#include "sales/lines/order_line.h"

class ListBox;
class Mesa;
class OrderLineList;

struct ButtonRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
// Places count buttons in an area of cells, rows as close to a 3:2 cell shape as they can be.
std::vector<ButtonRect> LayoutButtons(int count, int width, int height, int left, int top, int gap);

// Runs the menu selection for the menu article and returns the composed line, or null when it was
// cancelled or the menu cannot be sold. nesting holds the menus whose dialogs are open around this
// one (empty at the sales screen).
std::unique_ptr<OrderLine> MenuSelectionDialog(int menu, int employee, const Mesa& table, double quantity,
                                               std::vector<int>& nesting, const LocalRecord* local,
                                               bool all_groups);
// Runs the selection for the table and appends the line to lines, refilling and selecting it in the
// list box when one is given. The appended line, or null.
OrderLine* SelectMenuAndAdd(OrderLineList& lines, ListBox* list, Mesa& table, int employee, int menu,
                            double quantity, bool all_groups);
