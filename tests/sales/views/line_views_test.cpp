// The texts, values, colours and codes of a table's lines in a list box, and selecting them.
#include <cstring>

#include "../lines/line_fixture.h"
#include "foundation/format/money.h"
#include "sales/lines/line_codes.h"
#include "ui/graphics/palette.h"

namespace {

LineItem Item(int article, double quantity, double price, int employee = 1) {
    LineItem item;
    item.product_code = article;
    item.qnt = quantity;
    item.base_price = price;
    item.employee_code = employee;
    item.operation_type = 1;
    // The views show only the last five digits of this code: 1234567 appears as 34567.
    item.request_code = 1234567;
    // Six bytes: the five characters and the terminating zero.
    std::memcpy(item.operation_time, "12:30", 6);
    std::strcpy(item.description, "Burger");
    return item;
}

class LineViews : public LineFixture {};

}  // namespace

TEST_F(LineViews, TheListWidthChoosesTheColumns) {
    OrderLine* line = lines.Append(Item(kBurger, 2, 8));
    LineItem cheese = Item(kCheese, 2, 0.5);
    std::strcpy(cheese.description, "Cheese");
    ASSERT_TRUE(line->AddComponent(cheese));
    const String m16 = FormatMoney(16), m1 = FormatMoney(1), m05 = FormatMoney(0.5), m8 = FormatMoney(8);
    // Widths 31 and 30 lie on either side of a change of layout. At 42 a row has both unit price
    // and value; at 31 the unit price gives way to the time and the employee's name; at 30 only
    // quantity and description remain. The burger's own value is shown, 2 x 8 = 16, without the
    // cheese's 1.
    struct Case {
        int width;
        String main;
        String component;
    } cases[] = {
        {42, String::Format("34567\tBurger\t2\t%s\t%s", m8.CStr(), m16.CStr()),
         String::Format("34567\tCheese\t2\t%s\t%s", m05.CStr(), m1.CStr())},
        {31, String::Format("34567\tBurger\t2\t%s\t12:30\tAnn", m16.CStr()),
         String::Format("34567\t Cheese\t2\t%s\t12:30\tAnn", m1.CStr())},
        {30, "2 Burger", " 2 Cheese"},
    };
    for (const Case& c : cases) {
        list.width = c.width;
        // The same list is filled for each width and must hold two rows every time, so Show
        // replaces the earlier rows.
        lines.Show(list, false, false);
        ASSERT_EQ(list.Count(), 2) << c.width;
        EXPECT_STREQ(list.GetTextFromIndex(0), c.main.CStr()) << c.width;
        EXPECT_STREQ(list.GetTextFromIndex(1), c.component.CStr()) << c.width;
        EXPECT_EQ(list.CodeFromIndex(1), LineItemCode(0, 1));
    }
}

TEST_F(LineViews, MenusShowTheirValueOnTheMenuLineAndColoursMarkItems) {
    LineItem menu = Item(kMenu, 1, 5);
    menu.promotion = 1;
    OrderLine* line = lines.Append(menu);
    LineItem soup = Item(kSoup, 1, 1.5, 77);  // by an employee who is gone
    soup.promotion = 1;
    ASSERT_TRUE(line->AddComponent(soup));
    LineItem cancelled = Item(kBeer, -1, 2);
    cancelled.operation_type = 2;
    cancelled.seq_number = 4;
    cancelled.relation_seq_number = 4;
    lines.Append(cancelled);
    list.width = 31;
    lines.Show(list, true, false);

    ASSERT_EQ(list.Count(), 3);
    const auto& items = list.Items();
    // The menu line takes in its component: 5 + 1.5 = 6.5.
    EXPECT_DOUBLE_EQ(items[0].price, 6.5);
    EXPECT_NE(std::strstr(items[0].text, String::Format("\t%s\t", FormatMoney(6.5).CStr()).CStr()), nullptr);
    EXPECT_TRUE(items[1].flags & kItemNoPrice);
    // The two tabs in a row are the empty value column; an employee code without a record is shown
    // inside the Invalid text.
    EXPECT_NE(std::strstr(items[1].text, "\t\t12:30\tInvalid>77<"), nullptr);
    // The flags word also holds bits such as kItemNoPrice, so the colour is masked out before
    // comparing.
    EXPECT_EQ(items[0].flags & kItemColourMask, CubeColorIndex(300));  // Ann's colour
    EXPECT_EQ(items[1].flags & kItemColourMask, CubeColorIndex(86));
    EXPECT_EQ(items[2].flags & kItemColourMask, CubeColorIndex(180));
}

TEST_F(LineViews, SelectionLeadsBackToTheLineAndItsItem) {
    EXPECT_EQ(lines.SelectedLine(list), nullptr);
    lines.Append(Item(kBeer, 1, 2));
    OrderLine* second = lines.Append(Item(kBurger, 1, 8));
    for (int part : {kCheese, kBacon, kSauce}) ASSERT_TRUE(second->AddComponent(Item(part, 1, 0.5)));
    second->subtotal_mark = 1;
    lines.Show(list, false, true);
    EXPECT_EQ(list.Count(), 1);  // the subtotalled line is left out
    lines.Show(list, false, false);

    lines.SelectLine(list, *second, 3);
    EXPECT_EQ(list.SelectedCode(), 4096 + 48);
    EXPECT_EQ(lines.SelectedLine(list), second);
    EXPECT_EQ(lines.SelectedItem(list), &second->components[2]);
    lines.SelectLine(list, *second, 9);  // beyond its components: the last one
    EXPECT_EQ(list.SelectedCode(), 4096 + 48);
    lines.SelectLine(list, *second, 0);
    EXPECT_EQ(lines.SelectedItem(list), &second->main);
}

TEST_F(LineViews, HandingOverChangesOnlyTheOldEmployeesItems) {
    OrderLine line(Item(kBurger, 1, 8, 1));
    ASSERT_TRUE(line.AddComponent(Item(kCheese, 1, 0.5, 2)));
    // Only the cheese belongs to employee 2, so only it moves to 5, yet the main item gets the
    // number 90. The second call finds no item of employee 3 and leaves the number at 0.
    line.HandOver(2, 5, 90);
    EXPECT_TRUE(line.IsByEmployee(1));
    EXPECT_EQ(line.components[0].employee_code, 5);
    EXPECT_EQ(line.main.abs_number, 90);
    line.main.abs_number = 0;
    line.HandOver(3, 5, 91);
    EXPECT_EQ(line.main.abs_number, 0);
}
