#include "api/requests/line_coding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "foundation/codepage/code_pages.h"
#include "support/pricing_site.h"

using namespace pricing_site;

namespace {

LineItem MakeItem(int product, double quantity, double price, int promotion, const char* description = "") {
    LineItem item;
    item.product_code = product;
    item.qnt = quantity;
    item.base_price = price;
    item.promotion = promotion;
    std::strncpy(item.description, description, 13);
    return item;
}

XmlNode& NewStruct(XmlNode& data) { return *data.AddElement("value")->AddElement("struct"); }

// An "addons" or request value holding an array of structs.
XmlNode& ArrayOf(XmlNode& value) { return *value.AddElement("array")->AddElement("data"); }

XmlNode& Member(XmlNode& structure, const char* name) {
    for (const auto& child : structure.Children())
        if (child->GetText("name", "").Equals(name)) return *child->Find("value");
    ADD_FAILURE() << "no member " << name;
    return structure;
}

class LineCodingTest : public PricingSiteTest {
  protected:
    // A choice menu of its own: one group of soup or salad.
    void AddChoiceMenu(int code) {
        AddArticle(code, "Lunch", 8, 1);
        AddMenuEntry(code, 1, kSoup, 0);
        AddMenuEntry(code, 1, kSalad, 0);
    }
};

}  // namespace

TEST_F(LineCodingTest, BurgerWithAddonsAndExtrasRoundTrips) {
    const String cafe = ConvertCodePage("Café", kUtf8CodePage, kProgramCodePage);
    OrderLineList lines;
    OrderLine& burger = *lines.Append(MakeItem(kBurger, 2, 7.35, 0, cafe.CStr()));
    ASSERT_TRUE(burger.AddComponent(MakeItem(kCheese, 2, 0.85, 0, "Cheese")));
    ASSERT_TRUE(burger.AddComponent(MakeItem(kBacon, 1, 1.15, 0, "Bacon")));
    ASSERT_TRUE(burger.AddExtra(302, 0, "0001767000000000", false));
    lines.Append(MakeItem(kBeer, 1, 2.45, 0, "Beer"));

    XmlNode value("value");
    EncodeLines(value, lines);
    XmlNode* data = value.Find("array.data");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->ChildCount(), 2);
    XmlNode& encoded = *data->Child(0)->Find("struct");
    const char* order[] = {"product_code",       "qnt",          "total_price", "description",
                           "pre_campaign_price", "product_type", "addons",      "extras"};
    ASSERT_EQ(encoded.ChildCount(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(encoded.Child(i)->GetText("name", "").View(), order[i]);
    EXPECT_EQ(Member(encoded, "description").GetText("string", "").View(), "Café");
    EXPECT_DOUBLE_EQ(Member(encoded, "total_price").GetDouble("double", 0), 14.7);
    EXPECT_EQ(Member(encoded, "product_type").GetInt("i4", -1), 1);
    XmlNode& cheese = *Member(encoded, "addons").Find("array.data")->Child(0)->Find("struct");
    EXPECT_EQ(Member(cheese, "product_type").GetInt("i4", -1), 3);
    EXPECT_EQ(Member(*data->Child(1)->Find("struct"), "product_type").GetInt("i4", -1), 1);

    std::optional<OrderLineList> decoded = DecodeLines(&value);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->Count(), 2);
    const OrderLine& back = decoded->At(0);
    EXPECT_STREQ(back.main.description, cafe.CStr());
    EXPECT_DOUBLE_EQ(back.main.qnt, 2);
    EXPECT_DOUBLE_EQ(back.main.base_price, 7.35);
    ASSERT_EQ(back.components.size(), 2u);
    EXPECT_EQ(back.components[0].product_code, kCheese);
    EXPECT_DOUBLE_EQ(back.components[0].base_price, 0.85);
    EXPECT_EQ(back.components[1].product_code, kBacon);
    EXPECT_EQ(back.components[1].promotion, 0);
    ASSERT_EQ(back.extras.size(), 1u);
    EXPECT_EQ(back.extras[0].docdetailextra_code, 302);
    EXPECT_STREQ(back.extras[0].value, "0001767000000000");
    EXPECT_TRUE(decoded->At(1).components.empty());
}

TEST_F(LineCodingTest, MenuPartsNestUnderTheMenuTheyBelongTo) {
    constexpr int kLunch = 20;
    AddChoiceMenu(kLunch);
    OrderLineList lines;
    OrderLine& menu = *lines.Append(MakeItem(kMenu, 1, 12, 1, "Menu"));
    ASSERT_TRUE(menu.AddComponent(MakeItem(kSteak, 1, 0, 1, "Steak")));
    ASSERT_TRUE(menu.AddComponent(MakeItem(kLunch, 1, 0, 2, "Lunch")));
    ASSERT_TRUE(menu.AddComponent(MakeItem(kSalad, 1, 0, 2, "Salad")));
    ASSERT_TRUE(
        menu.AddComponent(MakeItem(kCheese, 1, 0.85, 1, "Cheese")));  // an add-on follows at any level

    XmlNode value("value");
    EncodeLines(value, lines);
    XmlNode& encoded = *value.Find("array.data.value.struct");
    XmlNode* parts = Member(encoded, "addons").Find("array.data");
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->ChildCount(), 2);
    XmlNode& steak = *parts->Child(0)->Find("struct");
    XmlNode& lunch = *parts->Child(1)->Find("struct");
    EXPECT_EQ(steak.ChildCount(), 6);  // no addons of its own
    XmlNode* inner = Member(lunch, "addons").Find("array.data");
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->ChildCount(), 2);
    EXPECT_EQ(Member(*inner->Child(0)->Find("struct"), "product_code").GetInt("i4", 0), kSalad);
    EXPECT_EQ(Member(*inner->Child(1)->Find("struct"), "product_code").GetInt("i4", 0), kCheese);

    std::optional<OrderLineList> decoded = DecodeLines(&value);
    ASSERT_TRUE(decoded);
    const OrderLine& back = decoded->At(0);
    EXPECT_EQ(back.main.promotion, 1);
    ASSERT_EQ(back.components.size(), 4u);
    const int codes[] = {kSteak, kLunch, kSalad, kCheese}, levels[] = {1, 2, 2, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back.components[i].product_code, codes[i]);
        EXPECT_EQ(back.components[i].promotion, levels[i]) << i;
    }

    // A line with components of which none belongs to it leaves its addons value empty.
    OrderLineList stray;
    OrderLine& burger = *stray.Append(MakeItem(kBurger, 1, 7.35, 3));
    ASSERT_TRUE(burger.AddComponent(MakeItem(kSoup, 1, 0, 1)));
    XmlNode empty("value");
    EncodeLines(empty, stray);
    EXPECT_EQ(Member(*empty.Find("array.data.value.struct"), "addons").ChildCount(), 0);
    std::optional<OrderLineList> none = DecodeLines(&empty);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->At(0).components.empty());
}

TEST_F(LineCodingTest, MenusNestAtMostSevenLevels) {
    // Menu 30 + n holds menu 31 + n; each structure nests the next menu as its only part.
    for (int depth : {7, 8}) {
        for (int n = 0; n < depth; ++n) AddChoiceMenu(30 + n);
        XmlNode value("value");
        XmlNode* data = &ArrayOf(value);
        for (int n = 0; n < depth; ++n) {
            XmlNode& structure = NewStruct(*data);
            AddIntMember("product_code", 30 + n, structure);
            AddMember("qnt", structure).AddDouble("double", 1);
            if (n + 1 < depth) data = &ArrayOf(AddMember("addons", structure));
        }
        std::optional<OrderLineList> decoded = DecodeLines(&value);
        if (depth > kMaxMenuLevel) {
            EXPECT_FALSE(decoded);
            continue;
        }
        ASSERT_TRUE(decoded);
        const OrderLine& line = decoded->At(0);
        EXPECT_EQ(line.main.promotion, 1);
        ASSERT_EQ(line.components.size(), static_cast<size_t>(depth - 1));
        EXPECT_EQ(line.components.back().promotion, depth);
    }
}

TEST_F(LineCodingTest, DecodedMembersAndTheirFaults) {
    struct Case {
        const char* what;
        const char* qnt_type;
        const char* qnt;
        const char* extra_member;  // a member added as "name:type:text", or null
        bool ok;
        double price;
    };
    const Case cases[] = {
        {"unit price from the total", "double", "4", nullptr, true, 2.5},
        {"an integer quantity", "i4", "4", nullptr, true, 2.5},
        {"no quantity keeps the total", "double", "0", nullptr, true, 10},
        {"an unknown member is skipped", "double", "4", "colour:string:red", true, 2.5},
        {"a quantity as text", "string", "4", nullptr, false, 0},
        {"a quantity that is not a number", "double", "nan", nullptr, false, 0},
        {"an infinite quantity", "double", "inf", nullptr, false, 0},
        {"a quantity beyond double", "double", "1e999", nullptr, false, 0},
        {"an infinite discount", "double", "4", "discount:double:-inf", false, 0},
        {"a code beyond int", "double", "4", "employee_code:double:1e10", false, 0},
        {"a code that is not a number", "double", "4", "employee_code:double:nan", false, 0},
        {"a code as a double", "double", "4", "employee_code:double:7.9", true, 2.5},
    };
    for (const Case& c : cases) {
        XmlNode structure("struct");
        AddIntMember("product_code", kBurger, structure);
        AddMember("total_price", structure).AddDouble("double", 10);
        AddMember("qnt", structure).AddText(c.qnt_type, c.qnt);
        if (c.extra_member) {
            const std::string_view spec = c.extra_member;
            const size_t a = spec.find(':'), b = spec.find(':', a + 1);
            AddMember(spec.substr(0, a), structure)
                .AddText(String(spec.substr(a + 1, b - a - 1)), String(spec.substr(b + 1)).CStr());
        }
        std::optional<LineRequest> request = DecodeLine(structure);
        ASSERT_EQ(request.has_value(), c.ok) << c.what;
        if (request) {
            EXPECT_DOUBLE_EQ(request->item.base_price, c.price) << c.what;
        }
    }

    // A child that is not a named member with a value spoils the structure.
    XmlNode loose("struct");
    AddIntMember("product_code", kBurger, loose);
    loose.AddElement("member")->AddText("name", "qnt");
    EXPECT_FALSE(DecodeLine(loose));

    // Texts are cut to their fields; an extra's value to 64 characters.
    XmlNode timed("struct");
    AddUtf8String("Double cheeseburger", AddMember("description", timed));
    AddUtf8String("12:30:45", AddMember("operation_time", timed));
    std::optional<LineRequest> cut = DecodeLine(timed);
    ASSERT_TRUE(cut);
    EXPECT_STREQ(cut->item.description, "Double cheese");
    EXPECT_STREQ(cut->item.operation_time, "12:30");
    XmlNode extras("value");
    XmlNode& extra = NewStruct(ArrayOf(extras));
    AddIntMember("docdetailextra_code", 101, extra);
    AddUtf8String(std::string(80, 'x'), AddMember("value", extra));
    std::vector<DocDetailExtraRecord> records;
    ASSERT_TRUE(DecodeExtras(extras, records));
    EXPECT_EQ(std::strlen(records.at(0).value), 64u);
}

TEST_F(LineCodingTest, RequestsThatAreRefused) {
    // An add-on with add-ons of its own.
    XmlNode value("value");
    XmlNode& burger = NewStruct(ArrayOf(value));
    AddIntMember("product_code", kBurger, burger);
    XmlNode& cheese = NewStruct(ArrayOf(AddMember("addons", burger)));
    AddIntMember("product_code", kCheese, cheese);
    EXPECT_TRUE(DecodeLines(&value));
    AddIntMember("product_code", kBacon, NewStruct(ArrayOf(AddMember("addons", cheese))));
    EXPECT_FALSE(DecodeLines(&value));

    // A missing value is no lines; a value without an array, or a part without a struct, is refused.
    EXPECT_TRUE(DecodeLines(nullptr));
    EXPECT_TRUE(DecodeProducts(nullptr));
    XmlNode bare("value");
    bare.AddText("string", "lines");
    EXPECT_FALSE(DecodeLines(&bare));
    EXPECT_FALSE(DecodeProducts(&bare));
    XmlNode hollow("value");
    ArrayOf(hollow).AddElement("value")->AddText("i4", "3");
    EXPECT_FALSE(DecodeLines(&hollow));

    // More add-ons than a line holds.
    XmlNode crowded("value");
    XmlNode& line = NewStruct(ArrayOf(crowded));
    AddIntMember("product_code", kBurger, line);
    XmlNode& parts = ArrayOf(AddMember("addons", line));
    for (int i = 0; i < OrderLine::kMaxComponents + 1; ++i)
        AddIntMember("product_code", kCheese, NewStruct(parts));
    EXPECT_FALSE(DecodeLines(&crowded));

    // Products keep their add-ons and extras nodes for the caller, unread.
    XmlNode products("value");
    XmlNode& product = NewStruct(ArrayOf(products));
    AddIntMember("product_code", kBurger, product);
    AddInt(AddMember("addons", product), 5);
    std::optional<std::vector<LineRequest>> requests = DecodeProducts(&products);
    ASSERT_TRUE(requests);
    ASSERT_EQ(requests->size(), 1u);
    EXPECT_EQ(requests->at(0).item.product_code, kBurger);
    ASSERT_NE(requests->at(0).addons, nullptr);
    EXPECT_EQ(requests->at(0).addons->GetInt("i4", 0), 5);
    EXPECT_EQ(requests->at(0).extras, nullptr);
}
