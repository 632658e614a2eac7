#include "api/requests/request_editing.h"

#include <gtest/gtest.h>

#include "api/requests/line_coding.h"
#include "support/pricing_site.h"
#include "ui/components/list_box.h"

namespace {

using namespace pricing_site;

struct Part {
    int article;
    double quantity = 1;
    std::vector<Part> addons = {};
};

// Fills a value node with the array of part structures, as a hand-held sends add-ons.
void PutParts(XmlNode& value, const std::vector<Part>& parts) {
    XmlNode* data = value.AddElement("array")->AddElement("data");
    for (const Part& part : parts) {
        XmlNode& structure = *data->AddElement("value")->AddElement("struct");
        AddIntMember("product_code", part.article, structure);
        AddMember("qnt", structure).AddDouble("double", part.quantity);
        if (!part.addons.empty()) PutParts(AddMember("addons", structure), part.addons);
    }
}

class RequestEditing : public PricingSiteTest {
  protected:
    void SetUp() override {
        PricingSiteTest::SetUp();
        rows_.width = 40;
    }

    RequestFault Insert(int article, double quantity, const std::vector<Part>& addons) {
        XmlNode value(String("value"));
        PutParts(value, addons);
        return InsertProduct(article, table_, 0, quantity, lines_, rows_, addons.empty() ? nullptr : &value,
                             nullptr);
    }
    // The articles and quantities of the lines, components after their line.
    std::vector<std::pair<int, double>> Items() const {
        std::vector<std::pair<int, double>> items;
        lines_.ForEachItem(
            [&](const LineItem& item) { items.emplace_back(int{item.product_code}, double{item.qnt}); });
        return items;
    }

    OrderLineList lines_;
    ListBox rows_;
};

TEST_F(RequestEditing, AProductWithItsAddOnsBecomesOneSelectedLine) {
    ASSERT_EQ(Insert(kBeer, 2, {}), RequestFault::Ok);
    ASSERT_EQ(Insert(kBurger, 1, {{kCheese}, {kBacon, 2}}), RequestFault::Ok);
    EXPECT_EQ(Items(),
              (std::vector<std::pair<int, double>>{{kBeer, 2}, {kBurger, 1}, {kCheese, 1}, {kBacon, 2}}));
    EXPECT_EQ(lines_.SelectedLine(rows_), &lines_.At(1));
    EXPECT_EQ(lines_.SelectedItem(rows_), &lines_.At(1).main);
    ExpectMoney(2 * 2.45 + 7.35 + 0.85 + 2 * 1.15, lines_.NetTotal());
}

TEST_F(RequestEditing, RefusedProductsAndAddOns) {
    struct Case {
        const char* what;
        int article;
        double quantity;
        std::vector<Part> addons;
        RequestFault fault;
    } cases[] = {
        {"unknown article", 99, 1, {}, RequestFault::InvalidProduct},
        {"no quantity", kBurger, 0, {}, RequestFault::QuantityNotPositive},
        {"negative quantity", kBurger, -1, {}, RequestFault::QuantityNotPositive},
        {"an add-on with add-ons", kBurger, 1, {{kCheese, 1, {{kBacon}}}}, RequestFault::AddonWithAddons},
        {"an unknown add-on", kBurger, 1, {{99}}, RequestFault::InvalidProduct},
        {"an add-on of no quantity", kBurger, 1, {{kCheese, 0}}, RequestFault::QuantityNotPositive},
        {"an article that is no add-on", kBurger, 1, {{kBeer}}, RequestFault::AddonsMustBeAddons},
    };
    for (const Case& c : cases) {
        lines_.Clear();
        EXPECT_EQ(Insert(c.article, c.quantity, c.addons), c.fault) << c.what;
    }
    // An add-ons value without its array is malformed.
    XmlNode empty(String("value"));
    EXPECT_EQ(InsertProduct(kBurger, table_, 0, 1, lines_, rows_, &empty, nullptr),
              RequestFault::NotProcessed);
}

TEST_F(RequestEditing, AMenuIsComposedFromThePartsItsPositionsOffer) {
    ASSERT_EQ(Insert(kMenu, 1, {{kSteak}, {kSoup}, {kBeer}}), RequestFault::Ok);
    ASSERT_EQ(lines_.Count(), 1);
    // Each part takes the position that offers it, whatever the order it came in.
    EXPECT_EQ(lines_.At(0).components.size(), 3u);
    ExpectMoney(12.00 + 2.50, lines_.At(0).NetValue());

    struct Case {
        const char* what;
        std::vector<Part> parts;
        RequestFault fault;
    } cases[] = {
        {"more parts than positions", {{kSoup}, {kSteak}, {kBeer}, {kWater}}, RequestFault::TooManyMenuParts},
        {"a part no free position offers", {{kSoup}, {kSalad}}, RequestFault::ExecutionFailed},
        {"an article not on the menu", {{kCoffee}}, RequestFault::ExecutionFailed},
        {"an unknown part", {{99}}, RequestFault::InvalidProduct},
    };
    for (const Case& c : cases) {
        lines_.Clear();
        EXPECT_EQ(Insert(kMenu, 1, c.parts), c.fault) << c.what;
        EXPECT_TRUE(lines_.IsEmpty()) << c.what;
    }
}

TEST_F(RequestEditing, QuantityChangesOfTheSelectedRow) {
    EXPECT_EQ(ChangeSelectedQuantity(1, lines_, rows_), RequestFault::NoLineSelected);
    ASSERT_EQ(Insert(kBurger, 1, {{kCheese}}), RequestFault::Ok);
    EXPECT_EQ(ChangeSelectedQuantity(0, lines_, rows_), RequestFault::QuantityZero);

    // The line's own row: up by one, then down again.
    EXPECT_EQ(ChangeSelectedQuantity(1, lines_, rows_), RequestFault::Ok);
    EXPECT_EQ(lines_.At(0).main.qnt, 2);
    EXPECT_EQ(ChangeSelectedQuantity(-1, lines_, rows_), RequestFault::Ok);
    EXPECT_EQ(lines_.At(0).main.qnt, 1);

    // The add-on's row: its last unit taken off removes it.
    rows_.SetSelectedIndex(1);
    EXPECT_EQ(ChangeSelectedQuantity(1, lines_, rows_), RequestFault::Ok);
    EXPECT_EQ(Items(), (std::vector<std::pair<int, double>>{{kBurger, 1}, {kCheese, 2}}));
    rows_.SetSelectedIndex(1);
    EXPECT_EQ(ChangeSelectedQuantity(-2, lines_, rows_), RequestFault::Ok);
    EXPECT_EQ(Items(), (std::vector<std::pair<int, double>>{{kBurger, 1}}));

    // A menu never grows, but it may shrink.
    lines_.Clear();
    ASSERT_EQ(Insert(kMenu, 2, {{kSoup}, {kSteak}, {kBeer}}), RequestFault::Ok);
    EXPECT_EQ(ChangeSelectedQuantity(1, lines_, rows_), RequestFault::MenuQuantityFixed);
    EXPECT_EQ(ChangeSelectedQuantity(-1, lines_, rows_), RequestFault::Ok);
    EXPECT_EQ(lines_.At(0).main.qnt, 1);
}

TEST(RequestFaults, EveryCodeHasItsTextAndUnknownCodesThatOf101) {
    EXPECT_STREQ(RequestFaultText(RequestFault::TableInUse), "Table being used by another terminal");
    EXPECT_STREQ(RequestFaultText(139), "The total value of the table exceeds the configured limit");
    for (int code : {99, 135, 140, -1})
        EXPECT_STREQ(RequestFaultText(code), "The request could not be processed");
    EXPECT_EQ(FaultOfRegistration(RequestResult::TableUsedToday), RequestFault::TableUsedToday);
    EXPECT_EQ(FaultOfRegistration(RequestResult::EmployeeClockedOut), RequestFault::NotClockedIn);
    EXPECT_EQ(FaultOfRegistration(static_cast<RequestResult>(8)), RequestFault::DeliveryNotProcessed);
}

}  // namespace
