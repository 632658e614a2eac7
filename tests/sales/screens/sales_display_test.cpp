/*
 * Checks what the sales screen sends to a customer display when it shows totals, deletions and
 * change. Each call works on a table with one line worth 7.00 and a list of new lines worth 1.25,
 * so a sum of 8.25 proves that both were counted. Results are read in two places: the shared
 * display list, which holds the lines handed over, and shown_, which collects the records decoded
 * from outgoing network messages. The router, the device list and the terminal number are global,
 * so TearDown puts them back.
 */
#include "sales/screens/sales_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "devices/config/device_config.h"
#include "devices/displays/customer_display_sale.h"
#include "devices/displays/display_list.h"
#include "devices/displays/display_record.h"
#include "foundation/settings/terminal_identity.h"
#include "net/messages/net_message.h"
#include "sales/lines/order_line.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/mesa.h"
#include "support/site_tables.h"

namespace {

// Terminal 1 shows its sale on customer display 3, which terminal 2 owns; the records sent to it
// are caught on their way.
class SalesDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_terminal_ = ThisTerminal.number;
        ThisTerminal.number = 1;
        ParamRecord display{};
        // The parameter is stored for terminal 1, the number set just above, and its value 3 picks
        // the display.
        display.codigo = 1;
        CopyText(display.tipo, "DSPDEF");
        display.valor = 3;
        tables_.Put(display);
        auto config = std::make_unique<DeviceConfig>("01020003");
        config->SetInt("POSTO", 2);
        DeviceConfigs().push_back(std::move(config));
        SetNetMessageRouter([this](const NetMessagePtr& message) {
            const std::vector<uint8_t>& payload = message->payload;
            // The record starts after five leading bytes. The size check must come first, because
            // taking subspan(5) of a shorter payload is undefined.
            if (payload.size() > 5)
                if (auto record = DisplayRecord::Decode(std::span<const uint8_t>(payload).subspan(5)))
                    shown_.push_back(*record);
        });
        ClearCustomerScreen(true);
        table_.state.is_open = 1;
        table_.lines.Append(Item(10, 2, 3.5));
        table_.lines.Recalculate();
        // 2 x 3.50 gives 7.00. The lines are recalculated before their total is copied to the
        // header.
        table_.header.total = table_.lines.NetTotal();
        new_lines_.Append(Item(11, 1, 1.25));
        new_lines_.Recalculate();
    }
    void TearDown() override {
        // The router's lambda holds this fixture's pointer, so it has to go before the fixture is
        // destroyed.
        SetNetMessageRouter(nullptr);
        FreeDeviceConfigs();
        ClearCustomerScreen(true);
        ThisTerminal.number = saved_terminal_;
    }
    static LineItem Item(int product, double quantity, double price) {
        LineItem item;
        item.operation_type = 1;
        item.product_code = product;
        item.qnt = quantity;
        item.base_price = price;
        CopyText(item.description, "Soup");
        return item;
    }
    static std::string Text(const std::array<char, DisplayRecord::kFieldSize>& field) {
        return std::string(DisplayRecord::FieldText(field));
    }

    SiteTables tables_;
    Mesa table_{5, 1, true};
    OrderLineList new_lines_;
    std::vector<DisplayRecord> shown_;
    int saved_terminal_ = 1;
};

TEST_F(SalesDisplayTest, TheTableTotalHandsOverBothListsAndShowsTheirSum) {
    DisplayTableTotal(table_, &new_lines_, false, false);
    // One line comes from the table and one from the new list.
    EXPECT_EQ(DisplayListItems().size(), 2u);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(Text(shown_[0].text1), "TOTAL");
    EXPECT_NEAR(shown_[0].amount1, 8.25, 1e-9);

    // Without the total the display keeps the one it had.
    new_lines_.Clear();
    DisplayTableTotal(table_, &new_lines_, false, true);
    // The table's line alone is worth 7.00, but the last record caught still reads 8.25.
    EXPECT_EQ(DisplayListItems().size(), 1u);
    EXPECT_NEAR(shown_.back().amount1, 8.25, 1e-9);
}

TEST_F(SalesDisplayTest, ADeletionShowsTheLineLeftOrCanceled) {
    ShowDeletionOnDisplay(table_, new_lines_, nullptr, true);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(Text(shown_[0].text1), "Canceled");
    EXPECT_EQ(Text(shown_[0].amount_text2), "");

    // With the flag off, the same cancellation also fills the second row with the table's name and
    // the sum of 8.25.
    ShowDeletionOnDisplay(table_, new_lines_, nullptr, false);
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(Text(shown_[1].text1), "Canceled");
    EXPECT_EQ(Text(shown_[1].text2), std::string(table_.DisplayName().CStr()));
    EXPECT_NEAR(shown_[1].amount2, 8.25, 1e-9);

    // Given a line that is left, the first row shows that line's own 1.25 and the second the sum.
    ShowDeletionOnDisplay(table_, new_lines_, &new_lines_.At(0), false);
    ASSERT_EQ(shown_.size(), 3u);
    EXPECT_NEAR(shown_[2].amount1, 1.25, 1e-9);
    EXPECT_NEAR(shown_[2].amount2, 8.25, 1e-9);
}

TEST_F(SalesDisplayTest, ChangeIsShownAndTheSaleHandedOverOnlyWhenItChanged) {
    ShowChangeOnDisplay(table_, &new_lines_, 7.0, 3.0);
    EXPECT_EQ(DisplayListItems().size(), 2u);
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(Text(shown_[0].text2), "CHANGE");
    EXPECT_NEAR(shown_[0].amount2, 3.0, 1e-9);

    // Emptying the list here makes a second handover visible. The same amounts again send one
    // record and leave the list empty, while a change of 0 fills it with two lines again.
    ClearDisplayList();
    shown_.clear();
    ShowChangeOnDisplay(table_, &new_lines_, 7.0, 3.0);
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(DisplayListItems().empty());

    ShowChangeOnDisplay(table_, &new_lines_, 7.0, 0.0);
    EXPECT_EQ(Text(shown_.back().text2), "");
    EXPECT_EQ(DisplayListItems().size(), 2u);
}

}  // namespace
