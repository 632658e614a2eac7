/*
 * Follows a sale from the display list to the messages for a customer screen run by another
 * terminal. Items, total, change, extra lines and content live in global state; builders turn them
 * into an XML document of left and right texts, and send functions pass it to the display named by
 * "DSPDEF". A router installed by the fixture catches the messages, so the tests can check both
 * the document and the bytes. Because the state is global, it is cleared before and after each
 * test.
 */
#include "devices/displays/customer_screen_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "devices/config/device_config.h"
#include "devices/displays/customer_display_sale.h"
#include "devices/displays/display_list.h"
#include "foundation/format/money.h"
#include "foundation/settings/terminal_identity.h"
#include "net/messages/net_message.h"
#include "support/site_tables.h"

namespace {

// Formats with the current currency as the code under test is expected to, so the expected texts
// do not depend on the money settings.
std::string Money(double amount) {
    return std::string(FormatMoneyIn(CurrentMoneySettings().current_currency, amount).View());
}

using Line = std::pair<std::string, std::string>;

// Flattens a lines document into pairs that can be compared; a missing text becomes an empty
// string.
std::vector<Line> LinesOf(const XmlNode& document) {
    std::vector<Line> lines;
    for (const auto& line : document.Children())
        lines.emplace_back(line->GetText("left", "").CStr(), line->GetText("right", "").CStr());
    return lines;
}

// Terminal 1 sells; its "DSPDEF" names display 6, which terminal 2 runs. The messages for it are
// caught on their way.
class CustomerScreenMessagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_terminal_ = ThisTerminal.number;
        ThisTerminal.number = 1;
        SetDisplay(6);
        auto config = std::make_unique<DeviceConfig>("01020006");
        config->SetString("DEV_ID", "0x01020006");
        config->SetInt("POSTO", 2);
        DeviceConfigs().push_back(std::move(config));
        // Display 7 is a character display: it is not sent the customer screen's messages.
        auto character = std::make_unique<DeviceConfig>("01020007");
        character->SetString("DEV_ID", "0x01020001");
        character->SetInt("POSTO", 2);
        DeviceConfigs().push_back(std::move(character));
        SetNetMessageRouter([this](const NetMessagePtr& message) {
            const std::vector<uint8_t>& payload = message->payload;
            // Drops the first five payload bytes, so that index 0 of a kept entry is the kind of
            // message. Payloads of five bytes or fewer are ignored.
            if (payload.size() > 5) sent_.emplace_back(payload.begin() + 5, payload.end());
        });
        Product(10, "Soup", 0);
        Product(11, "Bread", 0);
        Product(12, "Hidden part", 2);
        // Clears what an earlier test may have left, or its items would show up in the first
        // document built here.
        ClearCustomerScreen(true, true);
    }
    void TearDown() override {
        // The router's lambda holds this fixture's pointer, so it has to go before the fixture
        // does.
        SetNetMessageRouter(nullptr);
        FreeDeviceConfigs();
        ClearCustomerScreen(true, true);
        ThisTerminal.number = saved_terminal_;
    }
    void SetDisplay(int display) {
        ParamRecord param{};
        // Code and type stay the same in each call, so a later call gives the same parameter a new
        // value, as the test with displays 0 and 7 needs.
        param.codigo = 1;
        CopyText(param.tipo, "DSPDEF");
        param.valor = display;
        tables_.Put(param);
    }
    void Product(int code, const char* name, int type) {
        ProductRecord product{};
        product.code = code;
        CopyText(product.name, name);
        product.product_type = type;
        tables_.Put(product);
    }
    static DisplayListItem Item(int product, double quantity, const char* name) {
        return {product, quantity, String(name), 0};
    }
    // The sale: 2 Soup (with a bread and a hidden part as components), and an unknown product.
    void Sell() {
        // Type 2 keeps the hidden part out of the lines although it has a product record; "Gone"
        // stays out because product 99 has no record at all.
        const DisplayListItem parts[] = {Item(11, 1, "Bread"), Item(12, 1, "Hidden part")};
        AddCustomerScreenLine(Item(10, 2, "Soup"), 7.5, parts);
        AddCustomerScreenLine(Item(99, 1, "Gone"), 1, {});
    }
    std::vector<std::string> Sent() const {
        std::vector<std::string> out;
        // Built from a byte range, so zero bytes inside a message are kept.
        for (const auto& bytes : sent_) out.emplace_back(bytes.begin(), bytes.end());
        return out;
    }

    SiteTables tables_;
    std::vector<std::vector<uint8_t>> sent_;
    int saved_terminal_ = 1;
};

TEST_F(CustomerScreenMessagesTest, TheSaleListsItsItemsThenTotalAndChangeWhereNotZero) {
    struct Case {
        double total, change;
        std::vector<Line> tail;
    };
    // One blank line separates the sale from the sums, and it appears once whether one sum or both
    // follow. With both at 0 neither it nor a sum is shown.
    const Case cases[] = {
        {0, 0, {}},
        {9.5, 0, {{"", ""}, {"TOTAL", Money(9.5)}}},
        {0, 2.5, {{"", ""}, {"CHANGE", Money(2.5)}}},
        {9.5, 2.5, {{"", ""}, {"TOTAL", Money(9.5)}, {"CHANGE", Money(2.5)}}},
    };
    for (const Case& c : cases) {
        // Without this the second case would list the sale twice.
        ClearCustomerScreen(true);
        Sell();
        SetCustomerDisplayTotal(c.total);
        SetCustomerDisplayChange(c.change);
        // A component keeps its own quantity, 1 and not 2 x 1, and has no price of its own.
        std::vector<Line> expected = {{"2 Soup", Money(7.5)}, {"1 Bread", ""}};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(LinesOf(BuildCustomerScreenLines()), expected) << c.total << " " << c.change;
    }
}

TEST_F(CustomerScreenMessagesTest, ALongNameIsCutAndExtraLinesFollowTheSale) {
    // With "1 " in front the text has 82 characters; the limit applies to the whole left text,
    // quantity included.
    const std::string name(80, 'x');
    AddCustomerScreenLine(Item(10, 1, name.c_str()), 1, {});
    XmlNode* extra = CustomerScreenExtraLines().AddElement("line");
    (void)extra->AddText("left", "Points");
    (void)extra->AddText("right", "120");
    const std::vector<Line> lines = LinesOf(BuildCustomerScreenLines());
    // The total is 0, so no blank line or sum stands between the item and the extra line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first.size(), size_t(customer_screen::kMaxLeftText));
    EXPECT_EQ(lines[1], Line("Points", "120"));
}

TEST_F(CustomerScreenMessagesTest, MessagesGoToTheDisplayOfTheTerminalAndCarryTheHoldFlag) {
    Sell();
    SendCustomerScreenLines();
    (void)CustomerScreenExtraLines().AddElement("line");
    SendCustomerScreenLines();
    SetCustomerScreenAutoHide(true);
    SendCustomerScreenContent();
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    // A lines message is the byte 2, the hold flag and then the XML. The length is passed
    // explicitly because the text would otherwise end at the zero byte.
    EXPECT_EQ(sent[0].substr(0, 2), std::string("\x02\x00", 2));
    std::optional<XmlNode> lines = XmlNode::Parse(std::string_view(sent[0]).substr(2));
    ASSERT_TRUE(lines);
    EXPECT_EQ(LinesOf(*lines).size(), 2u);
    // The extra line added before the second send turns the flag to 1.
    EXPECT_EQ(sent[1].substr(0, 2), std::string("\x02\x01", 2));
    // In the flag's place, ff marks an auto-hide message, and the byte after it is the setting.
    EXPECT_EQ(sent[2], std::string("\x02\xff\x01", 3));
    EXPECT_EQ(sent[3], std::string("\x03", 1));  // no content: the pane empties

    // Without a display of its own, or with a character display, the terminal sends nothing.
    for (int display : {0, 7}) {
        sent_.clear();
        SetDisplay(display);
        SendCustomerScreenLines();
        // Auto-hide was on, so this is a real change, and the silence is due to the display rather
        // than to an unchanged setting.
        SetCustomerScreenAutoHide(false);
        EXPECT_TRUE(sent_.empty()) << display;
    }
}

TEST_F(CustomerScreenMessagesTest, GraphicalContentReplacesWhatItNamesAndSendsOnlyThat) {
    auto graphical = [](const char* xml) {
        std::optional<XmlNode> document = XmlNode::Parse(xml, {.force_xml = true});
        EXPECT_TRUE(document);
        return std::move(*document);
    };
    // A picture alone: the content changes, the extra lines stay and are not sent again.
    (void)CustomerScreenExtraLines().AddElement("line");
    XmlNode picture =
        graphical("<graphical><extra_image><header>Hi</header><body>AA==</body></extra_image></graphical>");
    ShowCustomerDisplayContent(6, &picture);
    // The content takes the name of the element it came from, which tells one kind of content from
    // another.
    EXPECT_EQ(CustomerScreenContent().Name(), String("extra_image"));
    EXPECT_EQ(CustomerScreenContent().GetText("header", ""), String("Hi"));
    EXPECT_EQ(CustomerScreenExtraLines().ChildCount(), 1);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0][0], customer_screen::kContentMessage);

    // Lines alone replace the extra lines; the content stays.
    sent_.clear();
    XmlNode lines = graphical(
        "<graphical><content><line><left>A</left><right>1</right></line>"
        "<line><left>B</left><right>2</right></line></content></graphical>");
    ShowCustomerDisplayContent(6, &lines);
    EXPECT_EQ(CustomerScreenExtraLines().ChildCount(), 2);
    EXPECT_EQ(CustomerScreenContent().Name(), String("extra_image"));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0][0], customer_screen::kLinesMessage);
    EXPECT_EQ(sent_[0][1], 1);  // held while extra lines are shown

    // Cleanup empties the sale and the content and sends both.
    sent_.clear();
    Sell();
    // Gives cleanup a total to reset as well as items; neither step sends anything, as the count
    // of two below shows.
    SetCustomerDisplayTotal(9);
    XmlNode cleanup = graphical("<graphical><cleanup>1</cleanup><extra_text/></graphical>");
    ShowCustomerDisplayContent(6, &cleanup);
    EXPECT_EQ(CustomerScreenContent().ChildCount(), 0);
    EXPECT_EQ(CustomerScreenExtraLines().ChildCount(), 0);
    EXPECT_TRUE(DisplayListItems().empty());
    EXPECT_EQ(CustomerDisplayTotal(), 0);
    EXPECT_EQ(sent_.size(), 2u);

    // No document at all empties both and sends both.
    sent_.clear();
    ShowCustomerDisplayContent(6, &lines);
    ShowCustomerDisplayContent(6, nullptr);
    EXPECT_EQ(CustomerScreenExtraLines().ChildCount(), 0);
    // One message for the lines, then two for the missing document: 1 + 2 = 3.
    EXPECT_EQ(sent_.size(), 3u);
}

}  // namespace
