// Adding articles to a table's lines, merging equal lines and taking quantities off the selection.
#include <cstring>

#include "line_fixture.h"
#include "sales/lines/line_codes.h"
#include "sales/lines/merge_options.h"

namespace {

// Items made here share their employee, operation type and minute unless a test changes them, so a
// refused merge can be traced to the one thing that was changed. The six bytes of the time include
// its terminator.
LineItem Item(int article, double quantity, double price, int employee = 1) {
    LineItem item;
    item.product_code = article;
    item.qnt = quantity;
    item.base_price = price;
    item.employee_code = employee;
    item.operation_type = 1;
    std::memcpy(item.operation_time, "12:30", 6);
    return item;
}

class LineAdding : public LineFixture {};

}  // namespace

// AddArticle returns the line that took the article. Getting the same pointer back means the unit
// was merged, and another pointer means a new line was made.
TEST_F(LineAdding, AddingTheSameArticleTwiceMergesUnlessTheFirstLineIsDiscounted) {
    OrderLine* first = lines.AddArticle(kBeer, 1, 2.5, 1, nullptr, true);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->main.description, "Beer");
    EXPECT_EQ(first->main.request_code, 1);
    EXPECT_EQ(lines.AddArticle(kBeer, 0, 2.5, 1, nullptr, true), first);  // quantity 0 means one
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_DOUBLE_EQ(lines.At(0).main.qnt, 2);

    // The discount belongs to the units already on the line. A unit added at full price must not
    // share in it, so it gets a line of its own.
    lines.At(0).main.discount = 0.5;
    EXPECT_NE(lines.AddArticle(kBeer, 1, 2.5, 1, nullptr, true), first);
    EXPECT_EQ(lines.Count(), 2);
    // An article that is not in the catalogue gives null and leaves the two lines as they were.
    EXPECT_EQ(lines.AddArticle(999, 1, 1, 1, nullptr, true), nullptr);  // unknown article
    EXPECT_EQ(lines.Count(), 2);
}

// The rows mostly come in pairs: a difference that stops the merge, then the same difference with
// the option that allows it. The number, minute and source are compared for registered lines,
// where strict is set. The last row shows that another number does not matter on a new line.
TEST_F(LineAdding, MergeRulesAndTheOptionsThatRelaxThem) {
    struct Case {
        const char* what;
        void (*change)(LineItem& b);
        // The options are bits and can be combined. The unknown article needs two of them, as it
        // is refused both as possibly sold by weight and as possibly having its price asked.
        int options;
        bool strict;
        bool merges;
    } cases[] = {
        {"equal items", [](LineItem&) {}, 0, false, true},
        {"another employee", [](LineItem& b) { b.employee_code = 2; }, 0, false, false},
        {"another employee allowed", [](LineItem& b) { b.employee_code = 2; }, kMergeEmployeesDiffer, false,
         true},
        {"another price", [](LineItem& b) { b.base_price = 3; }, 0, false, false},
        {"another price allowed", [](LineItem& b) { b.base_price = 3; }, kMergePricesDiffer, false, true},
        {"a discount", [](LineItem& b) { b.discount = 0.1; }, 0, false, false},
        {"a discount allowed", [](LineItem& b) { b.discount = 0.1; }, kMergeDiscounted, false, true},
        {"sold by weight", [](LineItem& b) { b.product_code = kMeat; }, 0, false, false},
        {"sold by weight allowed", [](LineItem& b) { b.product_code = kMeat; }, kMergeByWeight, false, true},
        {"price asked", [](LineItem& b) { b.product_code = kWine; }, 0, false, false},
        {"price asked allowed", [](LineItem& b) { b.product_code = kWine; }, kMergeChangeablePrice, false,
         true},
        {"unknown article", [](LineItem& b) { b.product_code = 999; }, 0, false, false},
        {"unknown article, both relaxed", [](LineItem& b) { b.product_code = 999; },
         kMergeByWeight | kMergeChangeablePrice, false, true},
        {"registered: another number", [](LineItem& b) { b.abs_number = 8; }, 0, true, false},
        {"registered: another number allowed", [](LineItem& b) { b.abs_number = 8; }, kMergeNumbersDiffer,
         true, true},
        {"registered: another minute", [](LineItem& b) { std::memcpy(b.operation_time, "12:31", 6); }, 0,
         true, false},
        {"registered: another minute allowed", [](LineItem& b) { std::memcpy(b.operation_time, "12:31", 6); },
         kMergeTimesDiffer, true, true},
        {"registered: another source", [](LineItem& b) { b.source = 3; }, 0, true, false},
        {"registered: cancellation entries", [](LineItem& b) { b.operation_type = 2; }, 0x7FF, true, false},
        {"new: another number", [](LineItem& b) { b.abs_number = 8; }, 0, false, true},
    };
    for (const Case& c : cases) {
        LineItem a = Item(kBeer, 1, 2);
        LineItem b = a;
        c.change(b);
        // Gives both items the same article again. Two different articles would be refused for
        // that alone, and the row would not show the rule about weight or asked price.
        if (b.product_code != kBeer) a.product_code = b.product_code;
        // Likewise for cancellations: both items become entries of type 2, so the refusal is about
        // the type itself and not about a difference. It holds even with the options 0x7FF.
        if (b.operation_type == 2) a.operation_type = 2;
        EXPECT_EQ(LineItem::Mergeable(a, b, c.options, c.strict), c.merges) << c.what;
    }
}

// Price and discount become means weighted by quantity. The price is (1 × 3 + 3 × 1) / 4 = 1.5,
// and the discount is (1 × 0.4 + 3 × 0) / 4 = 0.1.
TEST_F(LineAdding, AbsorbingWeighsPricesByQuantityAndKeepsAnEqualPriceExact) {
    LineItem a = Item(kBeer, 1, 3);
    a.discount = 0.4;
    a.Absorb(Item(kBeer, 3, 1));
    EXPECT_DOUBLE_EQ(a.qnt, 4);
    EXPECT_DOUBLE_EQ(a.base_price, 1.5);
    EXPECT_DOUBLE_EQ(a.discount, 0.1);

    // Equal prices must survive with their four decimals. Rounding the mean to cents would turn
    // 0.1234 into 0.12.
    LineItem fine = Item(kBeer, 1, 0.1234);
    fine.Absorb(Item(kBeer, 2, 0.1234));
    EXPECT_DOUBLE_EQ(fine.base_price, 0.1234);
}

TEST_F(LineAdding, LinesMergeOnlyWithTheRightComponentsAndNeverWithExtras) {
    // Builds one burger at 8 with one unit of each given part, in the order given. That order
    // matters to the tree cases below.
    auto burger = [](std::initializer_list<int> parts) {
        OrderLine line(Item(kBurger, 1, 8));
        for (int part : parts) EXPECT_TRUE(line.AddComponent(Item(part, 1, 0.5)));
        return line;
    };
    OrderLine kept = burger({kCheese});
    OrderLine same = burger({kCheese});
    // A refused merge changes nothing: the same two lines are merged next and give exactly 2
    // burgers and 2 units of cheese.
    EXPECT_FALSE(kept.MergeInto(same, 0));  // components need their option
    EXPECT_TRUE(kept.MergeInto(same, kMergeWithComponents));
    EXPECT_DOUBLE_EQ(kept.main.qnt, 2);
    EXPECT_DOUBLE_EQ(kept.components[0].qnt, 2);

    OrderLine with_text = burger({});
    OrderLine plain = burger({});
    ASSERT_TRUE(with_text.AddExtra(301, 1, "stamp", false));
    // Tried in both directions, because the extra may sit on the line that is kept or on the one
    // merged into it.
    EXPECT_FALSE(with_text.MergeInto(plain, 0x7FF));
    EXPECT_FALSE(plain.MergeInto(with_text, 0x7FF));

    // The component tree: sizes 5 then 6 under the kept line's cheese.
    OrderLine tree = burger({kCheese});
    OrderLine more = burger({kCheese, kSauce});
    // The parts differ here, and the option for components covers just lines with the same ones.
    EXPECT_FALSE(tree.MergeInto(more, kMergeWithComponents));
    more.subnumbers = {7, 9};
    tree.subnumbers = {7};
    // The cheese found on both lines adds up to 2, and the sauce is appended after it. The
    // subnumbers are joined in the same way: {7} and {7, 9} give {7, 9}, with the shared 7 kept
    // once.
    EXPECT_TRUE(tree.MergeInto(more, kMergeComponentTree));
    ASSERT_EQ(tree.components.size(), 2u);
    EXPECT_EQ(tree.components[0].product_code, kCheese);
    EXPECT_DOUBLE_EQ(tree.components[0].qnt, 2);
    EXPECT_EQ(tree.components[1].product_code, kSauce);
    EXPECT_EQ(tree.subnumbers, (std::vector<uint32_t>{7, 9}));

    OrderLine sizes_5_6 = burger({kCheese, kSauce});
    OrderLine sizes_6 = burger({kSauce});
    // The sauce alone does not fit a line that starts with cheese, although that line has sauce
    // further on. The kept line must still have its two parts after the refusal.
    EXPECT_FALSE(sizes_5_6.MergeInto(sizes_6, kMergeComponentTree));
    EXPECT_EQ(sizes_5_6.components.size(), 2u);
}

// In LineItemCode the second number is 0 for the line itself and counts its components from 1. A
// new add-on goes right behind the selected position and becomes the selection, so the next one
// follows it.
TEST_F(LineAdding, AddOnsJoinTheSelectedLineAfterTheSelectedPosition) {
    EXPECT_EQ(lines.AddArticle(kCheese, 1, 0.5, 1, &list, true), nullptr);  // no line to join
    EXPECT_TRUE(lines.IsEmpty());

    OrderLine* burger = lines.AddArticle(kBurger, 1, 8, 1, &list, true);
    ASSERT_NE(burger, nullptr);
    EXPECT_EQ(lines.AddArticle(kCheese, 1, 0.5, 1, &list, true), burger);
    EXPECT_EQ(list.SelectedCode(), LineItemCode(0, 1));
    EXPECT_EQ(lines.AddArticle(kBacon, 1, 0.7, 1, &list, true), burger);  // after the cheese
    EXPECT_EQ(list.SelectedCode(), LineItemCode(0, 2));
    ASSERT_EQ(list.SetSelected(LineItemCode(0, 0)), 0);
    // With the line itself selected, the sauce goes in at position 1 and pushes the cheese to 2
    // and the bacon to 3.
    EXPECT_EQ(lines.AddArticle(kSauce, 1, 0.2, 1, &list, true), burger);  // the line itself: first
    EXPECT_EQ(list.SelectedCode(), LineItemCode(0, 1));
    ASSERT_EQ(burger->components.size(), 3u);
    const int expected[] = {kSauce, kCheese, kBacon};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(burger->components[i].product_code, expected[i]);
        // Sequence numbers must follow the positions from 1 without gaps, so inserting at the
        // front renumbers the components behind it.
        EXPECT_EQ(burger->components[i].seq_number, i + 1);
    }

    ASSERT_EQ(list.SetSelected(LineItemCode(0, 2)), 0);  // the cheese again: it takes the unit
    EXPECT_EQ(lines.AddArticle(kCheese, 1, 0.5, 1, &list, true), burger);
    EXPECT_EQ(burger->components.size(), 3u);
    EXPECT_DOUBLE_EQ(burger->components[1].qnt, 2);
    EXPECT_EQ(list.SelectedCode(), LineItemCode(0, 2));

    // A component of another size at the position ends the search: the sauce after it is not reached.
    OrderLine line;
    line.Init(kBurger, 1, 8, 1);
    ASSERT_NE(line.AddComponent(kCheese, 1, 0.5, 1, false), nullptr);
    ASSERT_NE(line.AddComponent(kSauce, 1, 0.2, 1, false), nullptr);
    // The position is passed in as the place to start from and comes back as the place where the
    // unit ended up.
    int position = 1;
    // The sauce already at position 2 is not used. A new one is put in between, so the old one
    // moves to index 2 and still has its quantity of 1.
    ASSERT_NE(line.AddComponent(kSauce, 1, 0.2, 1, false, position, true), nullptr);
    EXPECT_EQ(position, 2);
    ASSERT_EQ(line.components.size(), 3u);
    EXPECT_DOUBLE_EQ(line.components[2].qnt, 1);
    position = 3;  // from the new sauce backwards it merges
    ASSERT_NE(line.AddComponent(kSauce, 1, 0.2, 1, false, position, true), nullptr);
    EXPECT_EQ(position, 3);
    EXPECT_DOUBLE_EQ(line.components[2].qnt, 2);
}

// The same cheese is added over and over, and each unit has to become a component of its own, or
// the limit would not be reached.
TEST_F(LineAdding, ALineTakesNoMoreComponentsThanItsImageCounts) {
    OrderLine line;
    line.Init(kBurger, 1, 8, 1);
    for (int i = 0; i < OrderLine::kMaxComponents; ++i)
        ASSERT_NE(line.AddComponent(kCheese, 1, 0, 1, true), nullptr);
    EXPECT_EQ(line.AddComponent(kCheese, 1, 0, 1, true), nullptr);
    int position = 3;
    // The limit also holds when a position is given, where the component would be inserted and not
    // appended. Neither refused call may change the count.
    EXPECT_EQ(line.AddComponent(kSauce, 1, 0, 1, true, position, true), nullptr);
    EXPECT_EQ(line.components.size(), static_cast<size_t>(OrderLine::kMaxComponents));
}

// The burger goes from 2 to 1 and its line is returned. The next unit empties the line, so the
// result is null, the line is gone and the selection falls back to the beer before it.
TEST_F(LineAdding, RemovingTheLastUnitDropsTheLineAndSelectsTheItemBefore) {
    lines.AddArticle(kBeer, 1, 2, 1, &list, false);
    lines.AddArticle(kBurger, 2, 8, 1, &list, false);
    ASSERT_EQ(list.SelectedCode(), LineItemCode(1, 0));
    OrderLine* burger = lines.RemoveSelectedQuantity(list, 1, false);
    ASSERT_NE(burger, nullptr);
    EXPECT_DOUBLE_EQ(burger->main.qnt, 1);
    EXPECT_EQ(lines.RemoveSelectedQuantity(list, 1, false), nullptr);
    EXPECT_EQ(lines.Count(), 1);
    EXPECT_EQ(list.SelectedCode(), LineItemCode(0, 0));
}

// The last argument decides what happens to a part of a menu: false removes the whole menu, true
// takes out the part alone.
TEST_F(LineAdding, AMenuPartTakenOutGivesItsPriceBackToTheMenu) {
    LineItem menu = Item(kMenu, 1, 5);
    menu.promotion = 1;
    OrderLine* line = lines.Append(menu);
    LineItem soup = Item(kSoup, 1, 1.5);
    soup.promotion = 1;
    ASSERT_TRUE(line->AddComponent(soup));
    ASSERT_TRUE(line->AddComponent(Item(kCola, 1, 1)));
    // Fills the list from the lines that were appended directly. Without it the list would have no
    // entry for the component selected next.
    lines.Show(list, false, false);
    ASSERT_EQ(list.SetSelected(LineItemCode(0, 1)), 0);
    EXPECT_EQ(lines.RemoveSelectedQuantity(list, 1, false), nullptr);  // inside a menu: the whole menu
    EXPECT_EQ(lines.Count(), 0);

    // The first menu was removed with its line, so the old pointer must not be used again and the
    // menu is built anew.
    line = lines.Append(menu);
    ASSERT_TRUE(line->AddComponent(soup));
    lines.Show(list, false, false);
    // Taken before the removal, to compare with the value afterwards.
    const double value = line->NetValue();
    ASSERT_EQ(list.SetSelected(LineItemCode(0, 1)), 0);
    EXPECT_EQ(lines.RemoveSelectedQuantity(list, 1, true), line);
    EXPECT_TRUE(line->components.empty());
    // The menu price takes over the 1.5 of the soup: 5 + 1.5 = 6.5. The line therefore keeps its
    // net value although it has one component less.
    EXPECT_DOUBLE_EQ(line->main.base_price, 6.5);
    EXPECT_DOUBLE_EQ(line->NetValue(), value);
    EXPECT_EQ(list.SelectedCode(), LineItemCode(0, 0));
}
