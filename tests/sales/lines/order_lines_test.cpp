/*
 * Checks order lines in their two stored forms, the compact byte image and the XML rows, and also
 * their rounding, numbering and count limits. Most tests start from a plain item, change what
 * matters, write it, read it back and compare. Many comparisons use memcmp over the whole item, so
 * a field that is dropped or read into the wrong place fails even if no assertion names it.
 * Descriptions depend on the article table, which is why tests that need an article create a
 * SiteTables before writing or reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "data/catalogue/document_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "foundation/core/byte_reader.h"
#include "foundation/trees/xml_node.h"
#include "sales/lines/line_image.h"
#include "sales/lines/order_line_list.h"
#include "support/site_tables.h"

namespace {

// The values are ordinary ones that the image stores in its short forms: a small whole quantity, a
// whole tax rate, a small warehouse code and no discount. Size tests measure against this item, so
// a less ordinary value here would shift their baseline.
LineItem Item(int product, double qnt, double price) {
    LineItem item;
    item.process = 700;
    item.seq_number = 1;
    item.operation_type = 1;
    item.product_code = product;
    item.qnt = qnt;
    item.base_price = price;
    item.tax = 10;
    item.warehouse_code = 1;
    item.info_version = 1;
    // Six bytes are the five characters and the terminating zero.
    std::memcpy(item.operation_time, "12:30", 6);
    std::memcpy(item.relation_time, "00:00", 6);
    CopyText(item.description, "Burger");
    return item;
}

size_t ImageBytes(const LineItem& item) {
    String out;
    WriteItemImage(item, ArticleTable(), out);
    return static_cast<size_t>(out.Length());
}

// Besides returning the item, this checks that the reader stops exactly at the end. A reader that
// took a byte too few would otherwise go unnoticed until the next item in a list came out wrong.
LineItem RoundTrip(const LineItem& item) {
    String out;
    WriteItemImage(item, ArticleTable(), out);
    ByteReader reader(out.View());
    LineItem back;
    EXPECT_TRUE(ReadItemImage(reader, ArticleTable(), back));
    EXPECT_TRUE(reader.AtEnd());
    return back;
}

// Items read back equal what was written but for the detail key, which is not stored.
void ExpectSameItem(LineItem expected, const LineItem& actual) {
    // The expected item is passed by value, so clearing its key leaves the caller's item alone.
    expected.info_process = 0;
    expected.info_seq_number = 0;
    EXPECT_EQ(std::memcmp(&expected, &actual, sizeof expected), 0);
}

}  // namespace

// A whole quantity that fits 16 signed bits takes 2 bytes and any other takes an 8-byte double, so
// 2.5 and 40000 both cost 8 - 2 = 6 more. A whole tax rate that fits takes 1 byte, otherwise a
// 4-byte float, 3 more. The huge rates are powers of two, which a float holds exactly, so they too
// must come back bit for bit.
TEST(OrderLines, ItemImageSpendsBytesOnlyOnUnusualValues) {
    const size_t base = ImageBytes(Item(1, 1, 7.35));
    struct Case {
        const char* what;
        void (*change)(LineItem&);
        // Counted from the plain item's size, so the table does not depend on the full length of
        // an image.
        int extra_bytes;
    } cases[] = {
        {"qnt 2", [](LineItem& i) { i.qnt = 2; }, 0},
        {"qnt -3", [](LineItem& i) { i.qnt = -3; }, 0},
        {"qnt 2.5", [](LineItem& i) { i.qnt = 2.5; }, 6},
        {"qnt 40000", [](LineItem& i) { i.qnt = 40000; }, 6},
        {"qnt -40000", [](LineItem& i) { i.qnt = -40000; }, 6},
        {"tax 6.5", [](LineItem& i) { i.tax = 6.5; }, 3},
        {"tax 300", [](LineItem& i) { i.tax = 300; }, 3},
        // Far outside any integer: a received image may carry such a float.
        {"tax 2^127", [](LineItem& i) { i.tax = std::ldexp(1.0, 127); }, 3},
        {"tax -2^100", [](LineItem& i) { i.tax = -std::ldexp(1.0, 100); }, 3},
        {"warehouse 200", [](LineItem& i) { i.warehouse_code = 200; }, 1},
        {"warehouse 70000", [](LineItem& i) { i.warehouse_code = 70000; }, 3},
        {"discount", [](LineItem& i) { i.discount = 0.5; }, 8},
        {"cancelled", [](LineItem& i) { i.operation_type = 2; }, 1},
        {"related",
         [](LineItem& i) {
             // Both relation fields are set together, and the 8 bytes are the cost of the pair.
             i.relation_seq_number = 4;
             std::memcpy(i.relation_time, "12:00", 6);
         },
         8},
        {"tables",
         [](LineItem& i) {
             i.source_table = 12;
             i.target_table = 14;
         },
         4},
        {"menu", [](LineItem& i) { i.promotion = 3; }, 0},
    };
    for (const Case& c : cases) {
        LineItem item = Item(1, 1, 7.35);
        c.change(item);
        EXPECT_EQ(ImageBytes(item), base + c.extra_bytes) << c.what;
        // The right size alone does not prove the right content, so every case is also read back.
        ExpectSameItem(item, RoundTrip(item));
    }
}

// The first item has the article's name and is stored without a text; the renamed one pays 18
// bytes for its own.
TEST(OrderLines, DescriptionIsStoredOnlyWhenItDiffersFromTheArticle) {
    SiteTables site;
    ProductRecord burger;
    burger.code = 1;
    burger.order_code = 11;
    CopyText(burger.short_name, "Burger");
    site.Put(burger);

    LineItem same = Item(1, 1, 7.35);
    same.request_code = 11;
    LineItem renamed = same;
    CopyText(renamed.description, "No onions");
    EXPECT_EQ(ImageBytes(renamed), ImageBytes(same) + 18);

    // Both images go into one string, so the second can be read only if the first consumes exactly
    // its own bytes.
    String image;
    WriteItemImage(same, ArticleTable(), image);
    WriteItemImage(renamed, ArticleTable(), image);
    // The rename happens between writing and reading. An item without a stored text follows the
    // article to its new name, while a stored text stays as it was.
    CopyText(burger.short_name, "Big Burger");
    (void)site.Of<ProductRecord>().Put(&burger, false);
    ByteReader reader(image.View());
    LineItem a, b;
    ASSERT_TRUE(ReadItemImage(reader, ArticleTable(), a));
    ASSERT_TRUE(ReadItemImage(reader, ArticleTable(), b));
    EXPECT_STREQ(a.description, "Big Burger");  // the article's current name
    EXPECT_STREQ(b.description, "No onions");

    LineItem gone = Item(99, 1, 1);
    gone.request_code = 5;
    String out;
    WriteItemImage(gone, ArticleTable(), out);  // stored with its own description, since there is no article
    ByteReader gone_reader(out.View());
    ASSERT_TRUE(ReadItemImage(gone_reader, ArticleTable(), gone));
    EXPECT_STREQ(gone.description, "Burger");
}

TEST(OrderLines, AnItemOfTheOlderFormHasOneFlagsByte) {
    // flags 0xFF: ordinary, whole quantity, no discount, no offer, whole tax, no relation, warehouse
    // one byte; no article, so the description comes out as "Invalid".
    String image;
    image.AppendChar(static_cast<char>(0xFF));
    // Numbers are stored low byte first: 0x2A, 0, 0, 0 is 42. The fields must stay in this order,
    // since the image carries no names or offsets.
    const uint8_t rest[] = {
        0x2A, 0, 0, 0,  // process 42
        3,    0,        // seq 3
        0,    0, 0, 0,  // abs
        0x63, 0, 0, 0,  // product 99
        2,    0,        // qnt 2
    };
    image.AppendBytes(reinterpret_cast<const char*>(rest), sizeof rest);
    const double price = 1.5;
    image.AppendBytes(reinterpret_cast<const char*>(&price), 8);
    image.AppendChar(23);
    // The length is given explicitly because a view made from the bare literal would stop before
    // the zero and be one byte short, shifting everything after it.
    image.Append(std::string_view("10:05\0", 6));
    const uint8_t tail[] = {7, 0, 0, 0, 4, 9};  // employee 7, source 4, warehouse 9
    image.AppendBytes(reinterpret_cast<const char*>(tail), sizeof tail);
    image.Append(std::string(88, '\0'));
    ByteReader reader(image.View());
    LineItem item;
    // The same function reads both forms, so callers need not know which one they hold.
    ASSERT_TRUE(ReadItemImage(reader, ArticleTable(), item));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(item.process, 42);
    EXPECT_EQ(item.seq_number, 3);
    EXPECT_EQ(double{item.qnt}, 2);
    EXPECT_EQ(double{item.tax}, 23);
    EXPECT_EQ(item.employee_code, 7);
    EXPECT_EQ(item.warehouse_code, 9);
    EXPECT_STREQ(item.description, "Invalid");
}

// The list mixes what a line can carry: add-ons, a subnumber, an extra value, a subtotal mark and
// different states. A second line follows, so a miscounted part of the first would spoil it.
TEST(OrderLines, ListImageRoundTripsAndAnyTruncationIsRefused) {
    OrderLineList list;
    list.flags = 0x1203;  // only the low byte is kept
    OrderLine* menu = list.Append(Item(5, 2, 12));
    menu->state = LineState::Registered;
    menu->subtotal_mark = 1;
    ASSERT_TRUE(menu->AddComponent(Item(6, 2, 0)));
    ASSERT_TRUE(menu->AddComponent(Item(7, 2, 2.5)));
    menu->AddSubnumber(77);
    ASSERT_TRUE(menu->AddExtraInt(301, 0, 123, true));
    list.Append(Item(8, 1, 2.45))->state = LineState::Held;

    String image;
    list.WriteImage(image);
    // ImageSize is an upper bound for the image, not its exact length.
    EXPECT_LE(static_cast<size_t>(image.Length()), list.ImageSize());

    OrderLineList back;
    ByteReader reader(image.View());
    ASSERT_TRUE(back.ReadImage(reader));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(back.flags, 0x03);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.At(0).components.size(), 2u);
    EXPECT_EQ(back.At(0).state, LineState::Registered);
    EXPECT_EQ(back.At(0).subtotal_mark, 1);
    EXPECT_EQ(back.At(0).subnumbers, std::vector<uint32_t>{77});
    EXPECT_EQ(back.At(0).ExtraNumber(301, 0), 123);
    EXPECT_EQ(back.At(1).state, LineState::Held);
    EXPECT_DOUBLE_EQ(back.NetTotal(), list.NetTotal());
    // Writing the list that was read must give the same bytes, which also covers values not
    // compared one by one above.
    String again;
    back.WriteImage(again);
    EXPECT_EQ(again.View(), image.View());

    // Every shorter prefix is tried, from no bytes to one byte less than the whole. Each must be
    // refused and leave the list empty, so a caller cannot end up with the first lines of a cut
    // image.
    for (int length = 0; length < image.Length(); ++length) {
        OrderLineList cut;
        ByteReader short_reader(image.View().substr(0, length));
        EXPECT_FALSE(cut.ReadImage(short_reader)) << length;
        EXPECT_TRUE(cut.IsEmpty());
    }
}

// The limit is 255, the largest count one byte can hold. The 256th add-on is refused with false,
// whereas a subnumber beyond the limit is dropped without a result checked here: of 0 to 255 the
// last one kept is 254.
TEST(OrderLines, CountsThatTheImageCannotHoldAreRefused) {
    OrderLine line(Item(1, 1, 1));
    for (int i = 0; i < 255; ++i) ASSERT_TRUE(line.AddComponent(Item(2, 1, 0)));
    EXPECT_FALSE(line.AddComponent(Item(2, 1, 0)));
    EXPECT_EQ(line.components.size(), 255u);
    for (uint32_t i = 0; i < 256; ++i) line.AddSubnumber(i);
    EXPECT_EQ(line.subnumbers.size(), 255u);
    EXPECT_EQ(line.subnumbers.back(), 254u);
}

TEST(OrderLines, ValuesRoundEachProductBeforeSubtracting) {
    LineItem item = Item(1, 3, 1.335);
    // The discount is an amount per unit. 3 * 1.335 = 4.005 rounds to 4.01, 3 * 0.1 gives 0.30,
    // and the net value is 4.01 - 0.30 = 3.71.
    item.discount = 0.1;
    EXPECT_NEAR(item.NetValue(), 3.71, 1e-9);
    EXPECT_NEAR(item.DiscountAmount(), 0.30, 1e-9);

    OrderLineList list;
    OrderLine* line = list.Append(Item(1, 3, 7.35));
    ASSERT_TRUE(line->AddComponent(Item(2, 3, 0.85)));
    list.Append(Item(3, 1, 1.25));
    EXPECT_NEAR(list.NetTotal(), 22.05 + 2.55 + 1.25, 1e-9);
    EXPECT_NEAR(list.ArticleQuantity(2), 3, 1e-9);
    // Numbering starts at the given 1 and runs through each line and its add-ons before the next
    // line: 1 for the first main item, 2 for its add-on, 3 for the second line. The result is the
    // next free number, 4, and every item checked takes process 900.
    EXPECT_EQ(list.Number(1, 900), 4);
    EXPECT_EQ(list.At(0).components[0].seq_number, 2);
    EXPECT_EQ(list.At(1).main.process, 900);
}

namespace {

// Every value of the row form set to something of its own, so that a field read into the wrong
// place shows.
LineItem FullItem(int product, int seed) {
    // The seed shifts several fields, so the items of one list differ and a swap between them
    // shows: seed 0 has quantity 1.5 and number 10, seed 1 has 2.5 and 11.
    LineItem item = Item(product, 1.5 + seed, 2.25 + seed);
    item.seq_number = 10 + seed;
    item.operation_type = 2;
    item.abs_number = 4000 + seed;
    item.request_code = 900 + seed;
    item.discount = 0.1;
    item.offer = 0.2;
    item.tax = 23;
    item.employee_code = 7;
    std::memcpy(item.relation_time, "11:05", 6);
    item.relation_seq_number = 3;
    item.source = 5;
    item.promotion = 2;
    item.warehouse_code = 70000;
    item.pre_campaign_price = 2.5;
    item.campaign_price_extra = 0.3;
    item.campaign_price_diff = -0.4;
    item.discount_perc = 4.4;
    item.offer_perc = 8.8;
    item.campaign_perc = 1.5;
    item.price_before_tax = 1.83;
    item.parent_id = 9;
    item.components_num = 1;
    item.item_total = 3.3;
    item.item_total_discount = 0.45;
    item.menus_as_discount = 1;
    // Reading rows fills in the detail key, so the expected item needs it as well or the memcmp
    // would fail.
    item.SyncInfoKey();
    return item;
}

TEST(OrderLineRows, RowsReadBackAsTheSameItemsWithTheTaxCodeOfTheirRate) {
    SiteTables site;
    TypedParamRecord vat;
    // This record links code 3 to the rate 23, which is how the writer finds the code for an item
    // taxed at 23.
    CopyText(vat.param_type, "TIVA");
    CopyText(vat.code, "3");
    vat.param_value = 23;
    site.Put(vat);

    OrderLineList list;
    OrderLine* menu = list.Append(FullItem(5, 0));
    ASSERT_TRUE(menu->AddComponent(FullItem(6, 1)));
    ASSERT_TRUE(menu->AddComponent(FullItem(7, 2)));
    LineItem plain = FullItem(8, 3);
    plain.tax = 6.5;  // no code has this rate
    list.Append(plain);

    XmlNode root(String("lines"));
    list.WriteRows(root);
    ASSERT_EQ(root.ChildCount(), 2);
    EXPECT_EQ(root.GetText("row.main.taxcode", ""), "3");
    // With no matching rate the code is left out altogether, not written empty. The rate still
    // travels by itself, as the item reads back with its 6.5.
    EXPECT_FALSE(root.Child(1)->GetText("main.taxcode"));
    // The row calls the item's request_code order_code.
    EXPECT_EQ(root.GetText("row.main.order_code", ""), "900");
    EXPECT_EQ(root.Child(0)->ChildCount(), 3);  // main and two add-ons

    // Written out and parsed again, as the files travel.
    const std::optional<XmlNode> parsed = XmlNode::Parse(root.ToString(XmlForm::Xml).View());
    ASSERT_TRUE(parsed);
    OrderLineList back;
    ASSERT_TRUE(back.ReadRows(*parsed));
    ASSERT_EQ(back.Count(), 2);
    ASSERT_EQ(back.At(0).components.size(), 2u);
    // Comparing bytes means that fractions such as 1.83 must survive the trip through text
    // exactly, not just approximately.
    auto same = [](const LineItem& a, const LineItem& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    EXPECT_TRUE(same(back.At(0).main, list.At(0).main));
    EXPECT_TRUE(same(back.At(0).components[1], list.At(0).components[1]));
    EXPECT_TRUE(same(back.At(1).main, list.At(1).main));
}

TEST(OrderLineRows, MissingValuesTakeTheirDefaultsAndTextsAreCut) {
    XmlNode root(String("lines"));
    XmlNode* main = root.AddElement("row")->AddElement("main");
    main->AddInt("process", 12);
    main->AddInt("product_code", 44);
    // Only the first 13 characters are kept, "A very long a"; the time is cut to its first five,
    // which drops the seconds.
    main->AddText("description", "A very long article name");
    main->AddText("operation_time", "12:30:59");
    // A child that is not a row is skipped and does not make the read fail.
    root.AddText("note", "not a row");

    OrderLineList list;
    // This line is there to be replaced: reading discards the old content, so the count afterwards
    // is 1 and not 2.
    list.Append(Item(1, 1, 1));
    ASSERT_TRUE(list.ReadRows(root));
    ASSERT_EQ(list.Count(), 1);
    const LineItem& item = list.At(0).main;
    // Absent fields do not all become zero: the operation type and the quantity default to 1, the
    // price and the warehouse to 0.
    EXPECT_EQ(item.operation_type, 1);
    EXPECT_DOUBLE_EQ(item.qnt, 1);
    EXPECT_DOUBLE_EQ(item.base_price, 0);
    EXPECT_EQ(item.warehouse_code, 0);
    EXPECT_STREQ(item.description, "A very long a");
    EXPECT_STREQ(item.operation_time, "12:30");
    EXPECT_EQ(item.info_process, 12);

    // A node holding a plain value is no list of rows. The read fails and also clears the list, so
    // the line from the read before does not linger.
    XmlNode value(String("value"));
    ASSERT_TRUE(value.SetInt(3));
    EXPECT_FALSE(list.ReadRows(value));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(OrderLineRows, SubnumbersAndTextsAreStoredUnderTheLineOfTheDocument) {
    SiteTables site;
    Table& subnumbers = site.Of<SubDocDetailRecord>();
    Table& extras = site.Of<DocDetailExtraRecord>();
    OrderLine line(Item(1, 1, 1));
    // Set before writing, because the number becomes part of the stored keys.
    line.main.seq_number = 4;
    line.AddSubnumber(21);
    line.AddSubnumber(22);
    ASSERT_TRUE(line.AddExtra(301, 0, "stamp", true));
    line.WriteSubnumbers(900);
    line.WriteExtras(900);

    ASSERT_EQ(subnumbers.Count(), 2);
    EXPECT_TRUE(subnumbers.Exists({900, 4, 22}));
    // The key of an extra text adds its two identifying numbers, 301 and 0, to the document and
    // the line, so one line can hold several texts.
    const auto extra = extras.Get<DocDetailExtraRecord>({900, 4, 301, 0});
    ASSERT_TRUE(extra);
    EXPECT_STREQ(extra->value, "stamp");
    EXPECT_EQ(extra->print, 1);
}

}  // namespace
