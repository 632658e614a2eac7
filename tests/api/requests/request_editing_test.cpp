/*
 * Builds order lines from request data, changes them and books them again, against the articles
 * and prices of the pricing fixture. The first tests call InsertProduct and ChangeSelectedQuantity
 * on one shared pair, lines_ and rows_, where the selected row decides which item a change
 * reaches. The later ones encode those lines into sent_, alter single members there as a client
 * could, then decode and rebuild them, expecting the articles' own prices and the same quantity
 * rules. Loops over cases clear the lines or encode them afresh, so that no case sees the one
 * before it. The last test covers fault texts and the mapping of registration results.
 */
#include "api/requests/request_editing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/requests/line_coding.h"
#include "sales/pricing/recalculation.h"
#include "support/pricing_site.h"
#include "ui/components/list_box.h"

namespace {

using namespace pricing_site;

// The defaults let a case write {kCheese} for one unit without add-ons. Parts nest so that a case
// can express an add-on with add-ons of its own, which InsertProduct refuses.
struct Part {
    int article;
    double quantity = 1;
    std::vector<Part> addons = {};
};

// Fills a value node with the array of part structures, as a hand-held sends add-ons.
void PutParts(XmlNode& value, const std::vector<Part>& parts) {
    // The nesting is array, data, value, struct: the same path that Member walks in an encoded
    // list.
    XmlNode* data = value.AddElement("array")->AddElement("data");
    for (const Part& part : parts) {
        XmlNode& structure = *data->AddElement("value")->AddElement("struct");
        AddIntMember("product_code", part.article, structure);
        AddMember("qnt", structure).AddDouble("double", part.quantity);
        // Without add-ons the member is left out altogether; otherwise the recursion writes the
        // nested array in the same shape.
        if (!part.addons.empty()) PutParts(AddMember("addons", structure), part.addons);
    }
}

class RequestEditing : public PricingSiteTest {
  protected:
    void SetUp() override {
        PricingSiteTest::SetUp();
        rows_.width = 40;
    }

    // An empty add-ons list goes in as a null pointer, not as a value with an empty array, so it
    // stands for a request that carries no add-ons.
    RequestFault Insert(int article, double quantity, const std::vector<Part>& addons) {
        XmlNode value(String("value"));
        PutParts(value, addons);
        return InsertProduct(article, table_, 0, quantity, lines_, rows_, addons.empty() ? nullptr : &value,
                             nullptr);
    }
    // The articles and quantities of the lines, components after their line.
    std::vector<std::pair<int, double>> Items() const {
        std::vector<std::pair<int, double>> items;
        // The braces make plain copies: emplace_back takes its arguments by reference, and a
        // reference cannot bind to a packed field.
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
    // The line inserted last is the selected one, and the selection is on its main item, not on an
    // add-on.
    EXPECT_EQ(lines_.SelectedLine(rows_), &lines_.At(1));
    EXPECT_EQ(lines_.SelectedItem(rows_), &lines_.At(1).main);
    // 4.90 + 7.35 + 0.85 + 2.30 = 15.40: the total includes the add-ons, each times its own
    // quantity.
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
    // Called directly, because Insert turns an empty list into a null pointer and would never
    // reach this case.
    EXPECT_EQ(InsertProduct(kBurger, table_, 0, 1, lines_, rows_, &empty, nullptr),
              RequestFault::NotProcessed);
}

TEST_F(RequestEditing, AMenuIsComposedFromThePartsItsPositionsOffer) {
    ASSERT_EQ(Insert(kMenu, 1, {{kSteak}, {kSoup}, {kBeer}}), RequestFault::Ok);
    // The parts become components of the menu's line, not lines of their own.
    ASSERT_EQ(lines_.Count(), 1);
    // Each part takes the position that offers it, whatever the order it came in.
    EXPECT_EQ(lines_.At(0).components.size(), 3u);
    ExpectMoney(12.00 + 2.50, lines_.At(0).NetValue());

    // A known article that finds no position gives ExecutionFailed, whether no fitting position is
    // free or the menu does not offer it at all. InvalidProduct is kept for an article that does
    // not exist.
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
        // A refused menu leaves nothing behind, not even a line with the parts that did fit, such
        // as the soup in the second case.
        EXPECT_TRUE(lines_.IsEmpty()) << c.what;
    }
}

// The first argument of ChangeSelectedQuantity is a difference, not the new quantity. It applies
// to the item of the selected row: row 0 is the burger, row 1 its cheese.
TEST_F(RequestEditing, QuantityChangesOfTheSelectedRow) {
    // Checked before the first insert, because an insert selects the line it adds.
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
    // Only the add-on grows: the cheese goes from 1 to 2 while the burger stays at 1.
    EXPECT_EQ(Items(), (std::vector<std::pair<int, double>>{{kBurger, 1}, {kCheese, 2}}));
    // Selected again, so that the next step does not depend on which row a change leaves selected.
    rows_.SetSelectedIndex(1);
    // 2 - 2 = 0, so the cheese goes and its burger line stays.
    EXPECT_EQ(ChangeSelectedQuantity(-2, lines_, rows_), RequestFault::Ok);
    EXPECT_EQ(Items(), (std::vector<std::pair<int, double>>{{kBurger, 1}}));

    // A menu never grows, but it may shrink.
    lines_.Clear();
    ASSERT_EQ(Insert(kMenu, 2, {{kSoup}, {kSteak}, {kBeer}}), RequestFault::Ok);
    // The refusal leaves the quantity at 2, which is why the next change, by -1, ends at 1.
    EXPECT_EQ(ChangeSelectedQuantity(1, lines_, rows_), RequestFault::MenuQuantityFixed);
    EXPECT_EQ(ChangeSelectedQuantity(-1, lines_, rows_), RequestFault::Ok);
    EXPECT_EQ(lines_.At(0).main.qnt, 1);
}

// The limit holds for lines, add-ons and menus alike. 1e300 is a finite double far outside the
// range of the integer types, so the check has to come before any conversion to one, which would
// be undefined.
TEST_F(RequestEditing, NoQuantityPassesItsArticlesLimit) {
    struct Case {
        const char* what;
        int article;
        double quantity;
        std::vector<Part> addons;
    } cases[] = {
        {"a huge line", kBeer, 1e300, {}},
        {"one over the default limit of 999", kBeer, 1000, {}},
        {"a huge add-on", kBurger, 1, {{kCheese, 1e300}}},
        {"a huge menu", kMenu, 1e300, {{kSoup}}},
    };
    for (const Case& c : cases) {
        lines_.Clear();
        EXPECT_EQ(Insert(c.article, c.quantity, c.addons), RequestFault::QuantityOverLimit) << c.what;
    }
    // A line merged with an equal one may not pass the limit either.
    lines_.Clear();
    ASSERT_EQ(Insert(kBeer, 999, {}), RequestFault::Ok);
    EXPECT_EQ(Insert(kBeer, 1, {}), RequestFault::QuantityOverLimit);

    // "QTMAXN" sets the limit of the articles sold by the unit.
    AddParam(0, "QTMAXN", "10");
    lines_.Clear();
    EXPECT_EQ(Insert(kBeer, 11, {}), RequestFault::QuantityOverLimit);
    // Line and add-on are measured each on its own: 10 burgers with 10 cheeses pass a limit of 10,
    // though they are 20 units together.
    ASSERT_EQ(Insert(kBurger, 10, {{kCheese, 10}}), RequestFault::Ok);
    EXPECT_EQ(ChangeSelectedQuantity(1e300, lines_, rows_), RequestFault::QuantityOverLimit);
    // 10 + 1 = 11 is refused just as the huge change before it.
    EXPECT_EQ(ChangeSelectedQuantity(1, lines_, rows_), RequestFault::QuantityOverLimit);
    rows_.SetSelectedIndex(1);  // the cheese
    EXPECT_EQ(ChangeSelectedQuantity(1e300, lines_, rows_), RequestFault::QuantityOverLimit);
    // None of the refused changes altered a quantity. An item that stands at its limit can still
    // be lowered, as the next call shows.
    EXPECT_EQ(Items(), (std::vector<std::pair<int, double>>{{kBurger, 10}, {kCheese, 10}}));
    EXPECT_EQ(ChangeSelectedQuantity(-1, lines_, rows_), RequestFault::Ok);
}

// The lines a hand-held orders, as "RequestServer.Order" books them.
class OrderedLines : public RequestEditing {
  protected:
    // The client's lines as the editing methods sent them, decoded as Order decodes them, then booked.
    RequestFault Book(XmlNode& value, OrderLineList& booked) {
        // A value that cannot be decoded ends here, before booked is touched.
        std::optional<OrderLineList> decoded = DecodeLines(&value);
        if (!decoded) return RequestFault::NotProcessed;
        // Rebuilding works on the decoded lines, so they must be in booked first. When the rebuild
        // returns a fault, booked has already lost its former content.
        booked = std::move(*decoded);
        return RebuildOrderedLines(&value, booked, table_, 0);
    }
    RequestFault BookSent(OrderLineList& booked) {
        // A fresh node, so that nothing of an earlier encoding stays in it. It is a field because
        // Member and Set work on it after the encoding.
        sent_ = XmlNode(String("value"));
        EncodeLines(sent_, lines_);
        return Book(sent_, booked);
    }
    // The value of a member of the line structure at index (a component when part >= 0).
    XmlNode& Member(int line, int part, const char* name) {
        // Indices count from 0, and part -1 means the line itself. The results of Find and Child
        // are used unchecked, so sent_ must already hold the encoded line and component.
        XmlNode* structure = sent_.Find("array.data")->Child(line)->Find("struct");
        if (part >= 0)
            structure = MemberOf(*structure, "addons").Find("array.data")->Child(part)->Find("struct");
        return MemberOf(*structure, name);
    }
    // Returns the value node of the member whose name child matches. A member that is not there is
    // added, so a test can also set one that was not sent; a misspelt name therefore adds a member
    // and does not fail.
    static XmlNode& MemberOf(XmlNode& structure, const char* name) {
        for (const auto& child : structure.Children())
            if (child->GetText("name", "").Equals(name)) return *child->Find("value");
        return AddMember(name, structure);
    }
    void Set(int line, int part, const char* name, double x) {
        XmlNode& value = Member(line, part, name);
        // The old content goes first; the new double must replace it, not stand beside it.
        value.FreeContent(true);
        value.AddDouble("double", x);
    }
    // The defaulted comparison lets one assertion compare whole lists. Doubles are compared
    // exactly, without the tolerance of a money check.
    struct Booked {
        int article;
        double quantity;
        double price;
        std::string description;
        bool operator==(const Booked&) const = default;
    };
    static std::vector<Booked> Items(const OrderLineList& lines) {
        std::vector<Booked> items;
        lines.ForEachItem([&](const LineItem& item) {
            // The price is what remains after discount and offer, so an accepted client discount
            // would show here. The description has a fixed size, and strnlen keeps the read inside
            // it when the text fills the field without a terminator.
            items.push_back(
                {item.product_code, item.qnt, item.base_price - item.discount - item.offer,
                 std::string(item.description, strnlen(item.description, sizeof item.description))});
        });
        return items;
    }
    static void ExpectSameItems(const OrderLineList& expected, const OrderLineList& booked) {
        // The flat lists do not show which line a component belongs to; the component counts in
        // the loop do. A failing ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(Items(expected), Items(booked));
        for (int i = 0; i < expected.Count(); ++i) {
            const OrderLine& a = expected.At(i);
            const OrderLine& b = booked.At(i);
            ASSERT_EQ(a.components.size(), b.components.size());
            // k runs up to and including the component count: 0 is the main item and k is
            // component k - 1. A burger with two add-ons gives 0, 1 and 2.
            for (size_t k = 0; k <= a.components.size(); ++k) {
                const LineItem& x = k == 0 ? a.main : a.components[k - 1];
                const LineItem& y = k == 0 ? b.main : b.components[k - 1];
                // Packed fields: compared by value.
                EXPECT_EQ(int{x.promotion}, int{y.promotion}) << "line " << i << " item " << k;
                EXPECT_EQ(double{x.pre_campaign_price}, double{y.pre_campaign_price})
                    << "line " << i << " item " << k;
                EXPECT_EQ(double{x.campaign_price_extra}, double{y.campaign_price_extra})
                    << "line " << i << " item " << k;
            }
        }
    }

    XmlNode sent_{String("value")};
};

TEST_F(OrderedLines, TheLinesTheEditingMethodsGaveAreBookedAsTheyWere) {
    // Added before the menu is inserted, so that its line already has the bread when it is
    // encoded.
    AddMenuEntry(kMenu, 4, kBread, 0.40);  // a fixed course of the menu
    ASSERT_EQ(Insert(kBeer, 2, {}), RequestFault::Ok);
    ASSERT_EQ(Insert(kBurger, 1, {{kCheese}, {kBacon, 2}}), RequestFault::Ok);
    ASSERT_EQ(Insert(kMenu, 2, {{kSteak}, {kSoup}, {kWater}}), RequestFault::Ok);
    ASSERT_EQ(lines_.At(2).components.size(), 4u);  // the bread comes with the menu
    OrderLineList booked;
    ASSERT_EQ(BookSent(booked), RequestFault::Ok);
    // Nothing was altered on the way, so every item must match. The bread is among the sent
    // components and must not be added a second time by the rebuild.
    ExpectSameItems(lines_, booked);
    ExpectMoney(lines_.NetTotal(), booked.NetTotal());
}

TEST_F(OrderedLines, TheClientsPricesDiscountsAndOffersAreNotTaken) {
    ASSERT_EQ(Insert(kBeer, 1, {}), RequestFault::Ok);
    ASSERT_EQ(Insert(kBurger, 1, {{kCheese}}), RequestFault::Ok);
    ASSERT_EQ(Insert(kMenu, 1, {{kSteak}, {kSoup}, {kBeer}}), RequestFault::Ok);
    sent_ = XmlNode(String("value"));
    EncodeLines(sent_, lines_);
    // Each altered member must be replaced by the article's own value: the beer sent at 0.01 is
    // booked at 2.45. The comparison is therefore with lines_, which never saw these changes.
    Set(0, -1, "total_price", 0.01);  // a beer of 2.45
    Set(1, -1, "discount", 7.35);
    Set(1, 0, "total_price", 0);  // the cheese
    Set(1, 0, "offer", 0.85);
    Set(2, -1, "total_price", 0.01);  // the menu of 14.50
    Set(2, 1, "total_price", 0.01);   // its soup
    Set(2, -1, "pre_campaign_price", 0.01);
    OrderLineList booked;
    ASSERT_EQ(Book(sent_, booked), RequestFault::Ok);
    ExpectSameItems(lines_, booked);
    // 25.15 in all, the same as without the altered members.
    ExpectMoney(2.45 + 7.35 + 0.85 + 12.00 + 2.50, booked.NetTotal());
}

TEST_F(OrderedLines, AnArticlePricedAtTheSaleKeepsTheClientsPriceAndAnInformationItsText) {
    ProductRecord wine = AddArticle(20, "House wine", 9.00, 2);
    // wine is a copy of the record, so the flag counts only once PutArticle stores it.
    wine.change_sale_price = 1;
    PutArticle(wine);
    ProductRecord note = AddArticle(21, "Note", 0, 1, kProductInformation);
    note.change_sale_price = 1;
    PutArticle(note);
    ASSERT_EQ(Insert(20, 2, {}), RequestFault::Ok);
    ASSERT_EQ(Insert(21, 1, {}), RequestFault::Ok);
    sent_ = XmlNode(String("value"));
    EncodeLines(sent_, lines_);
    // The total is for the whole line: 25.00 for 2 bottles is booked as a base price of 12.50
    // each, in place of the article's 9.00.
    Set(0, -1, "total_price", 2 * 12.50);
    XmlNode& text = Member(1, -1, "description");
    text.FreeContent(true);
    AddUtf8String("No onions", text);
    Set(1, -1, "total_price", 5);  // the price of the note is no the client's to give
    OrderLineList booked;
    ASSERT_EQ(Book(sent_, booked), RequestFault::Ok);
    ASSERT_EQ(booked.Count(), 2);
    ExpectMoney(12.50, booked.At(0).main.base_price);
    EXPECT_STREQ(booked.At(0).main.description, "House wine");
    // The note has the same flag as the wine, yet the 5 sent for it is dropped; only its text is
    // taken over.
    ExpectMoney(0, booked.At(1).main.base_price);
    EXPECT_STREQ(booked.At(1).main.description, "No onions");

    // A price typed at the sale is never below 0.
    Set(0, -1, "total_price", -2);
    EXPECT_EQ(Book(sent_, booked), RequestFault::NotProcessed);
}

TEST_F(OrderedLines, EveryQuantityIsCheckedAsTheEditingMethodsCheckIt) {
    ASSERT_EQ(Insert(kBeer, 1, {}), RequestFault::Ok);
    ASSERT_EQ(Insert(kBurger, 1, {{kCheese}}), RequestFault::Ok);
    ASSERT_EQ(Insert(kMenu, 1, {{kSteak}, {kSoup}, {kBeer}}), RequestFault::Ok);
    struct Case {
        const char* what;
        int line;
        int part;
        double quantity;
        RequestFault fault;
    } cases[] = {
        {"a negative line", 0, -1, -3, RequestFault::QuantityNotPositive},
        {"a line of nothing", 0, -1, 0, RequestFault::QuantityNotPositive},
        {"a line of almost nothing", 0, -1, 1e-7, RequestFault::QuantityNotPositive},
        {"a huge line", 0, -1, 1e300, RequestFault::QuantityOverLimit},
        {"a negative add-on", 1, 0, -1, RequestFault::QuantityNotPositive},
        {"a huge add-on", 1, 0, 1e300, RequestFault::QuantityOverLimit},
        {"a negative menu", 2, -1, -1, RequestFault::QuantityNotPositive},
        {"a huge menu", 2, -1, 1e300, RequestFault::QuantityOverLimit},
    };
    for (const Case& c : cases) {
        sent_ = XmlNode(String("value"));
        // Encoded anew for each case, so that the quantity set by the case before does not remain.
        // lines_ itself keeps its valid quantities.
        EncodeLines(sent_, lines_);
        Set(c.line, c.part, "qnt", c.quantity);
        OrderLineList booked;
        EXPECT_EQ(Book(sent_, booked), c.fault) << c.what;
    }
}

TEST_F(OrderedLines, AComponentTheEditingMethodsWouldNotAttachIsRefused) {
    AddArticle(30, "Service", 10, 1, kProductServiceTax);
    ASSERT_EQ(Insert(kBurger, 1, {{kCheese}}), RequestFault::Ok);
    sent_ = XmlNode(String("value"));
    EncodeLines(sent_, lines_);
    // The cheese is inserted as a proper add-on and exchanged only in the encoded lines. Article
    // 30 exists, so the refusal is for the kind of article and not for an unknown code.
    XmlNode& code = Member(0, 0, "product_code");
    code.FreeContent(true);
    AddInt(code, 30);
    OrderLineList booked;
    EXPECT_EQ(Book(sent_, booked), RequestFault::ExecutionFailed);
}

TEST(RequestFaults, EveryCodeHasItsTextAndUnknownCodesThatOf101) {
    EXPECT_STREQ(RequestFaultText(RequestFault::TableInUse), "Table being used by another terminal");
    EXPECT_STREQ(RequestFaultText(139), "The total value of the table exceeds the configured limit");
    // 135 lies below the known 139, so gaps between codes must fall back to the general text as
    // well as numbers outside them.
    for (int code : {99, 135, 140, -1})
        EXPECT_STREQ(RequestFaultText(code), "The request could not be processed");
    EXPECT_EQ(FaultOfRegistration(RequestResult::TableUsedToday), RequestFault::TableUsedToday);
    EXPECT_EQ(FaultOfRegistration(RequestResult::EmployeeClockedOut), RequestFault::NotClockedIn);
    EXPECT_EQ(FaultOfRegistration(static_cast<RequestResult>(8)), RequestFault::DeliveryNotProcessed);
}

}  // namespace
