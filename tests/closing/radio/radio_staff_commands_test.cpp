// The staff commands of a radio hand-held: who a request code names, clock-in behind the password
// and the site's rule, and the code table sent only where it changed.
#include "closing/radio/radio_staff_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/access/password_scramble.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "support/fake_clock.h"
#include "support/master_folder.h"
#include "support/master_services.h"
#include "support/sale_day.h"
#include "support/site_tables.h"

namespace {

constexpr int kHandheld = 12;
using sale_day::kWaiter;

// Runs the staff commands against master services with one waiter, Ana, who starts clocked out.
// The replies are gathered in answers_ and sent_ instead of going to a hand-held.
class RadioStaffCommandsTest : public MasterFolderTest {
  public:
    void SetUp() override {
        MasterFolderTest::SetUp();
        clock_.realtime_ns = sale_day::AfternoonNanos();
        StartMasterServices();
        sale_day::PutOpenTill(site_);
        sale_day::OpenDayTables(site_);
        site_.Of<ParamRecord>();
        site_.Of<AccessRightRecord>();
        site_.Of<ShortEmployeeCodeRecord>();
        site_.Of<PaymentMethodRecord>();
        site_.Of<ProductRecord>();
        EmployeeRecord waiter;
        waiter.code = kWaiter;
        // The record holds the scrambled form, while the radio items in the tests carry the plain
        // 1234.
        waiter.passwfo = ScramblePassword(1234);
        CopyText(waiter.name, "Ana");
        CopyText(waiter.internal_name, "Ana");
        site_.Put(waiter);
        CurSessionRecord out;
        // The session number is left at its default, which ClockedIn reads as clocked out.
        out.codigo = kWaiter;
        site_.Put(out);
        replies_.tell = [this](const char* text, bool error) { answers_.push_back({text, error}); };
        replies_.send_codes = [this](std::span<const HandheldCodeEntry> entries) {
            // A span does not own its entries, so they are copied. Each batch replaces the one
            // before, and sent_ therefore shows the latest batch.
            sent_.assign(entries.begin(), entries.end());
        };
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the services stop before the base fixture
        // ends.
        StopMasterServices();
        MasterFolderTest::TearDown();
    }
    void Allow(const char* code) {
        ParamRecord record{};
        CopyText(record.tipo, code);
        record.valor = 1;
        site_.Put(record);
    }
    void Staff(int sub_command, std::vector<RadioEntry> items) {
        // Starting from an empty list makes the answers those of this command alone.
        answers_.clear();
        RadioCommand command;
        command.type = 'O';
        command.terminal = kHandheld;
        command.argument = sub_command;
        ExecuteRadioStaffCommand(command, items, replies_);
    }
    bool ClockedIn() {
        const auto sessions = site_.All<CurSessionRecord>();
        return !sessions.empty() && sessions[0].numero != 0;
    }

    FakeClock clock_;
    SiteTables site_;
    RadioStaffReplies replies_;
    std::vector<std::pair<std::string, bool>> answers_;
    std::vector<HandheldCodeEntry> sent_;
};

TEST_F(RadioStaffCommandsTest, ARequestCodeNamesTheEmployeeOfItsSlotOrTheSlotItself) {
    ShortEmployeeCodeRecord slot;
    slot.slot = 5;
    slot.code = 123;
    site_.Put(slot);
    // The last digits select the slot: 905 means slot 5, which holds code 123. Slot 7 has no
    // record, so 907 yields 7 itself.
    EXPECT_EQ(RadioRequestEmployee(905), 123);
    EXPECT_EQ(RadioRequestEmployee(907), 7);
}

TEST_F(RadioStaffCommandsTest, AClockInNeedsTheSiteRuleAndThePassword) {
    struct Case {
        const char* name;
        bool allowed;
        std::vector<RadioEntry> items;
        const char* answer;
    };
    // Each case breaks a single condition: no item to name an employee, a wrong password, or the
    // right password without the site's rule. The texts are two rows of 16 columns run together,
    // which explains the blanks in the middle.
    const std::vector<Case> cases = {
        {"no first item", true, {}, "  Employee not     registered"},
        {"wrong password", true, {{900 + kWaiter, 1111}}, "    INVALID         PASSWORD"},
        {"not on hand-helds", false, {{900 + kWaiter, 1234}}, " Must clock-in    at terminal."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the rule allowed by an earlier case would still hold in the last one.
        site_.Of<ParamRecord>().Clear();
        if (c.allowed) Allow("ASESCM");
        Staff(1, c.items);
        ASSERT_EQ(answers_.size(), 1u);
        EXPECT_EQ(answers_[0].first, c.answer);
        // The flag marks the answer as an error, and the waiter must still be clocked out
        // afterwards.
        EXPECT_TRUE(answers_[0].second);
        EXPECT_FALSE(ClockedIn());
    }
    Allow("ASESCM");
    Staff(1, {{900 + kWaiter, 1234}});
    ASSERT_FALSE(answers_.empty());
    EXPECT_EQ(answers_.back().first, "Clock-in for:   Ana");
    ASSERT_TRUE(ClockedIn());
    // The session keeps the number of the hand-held, 12, and that is what makes the next clock-in
    // on it fail.
    EXPECT_EQ(site_.All<CurSessionRecord>()[0].comando, kHandheld);
    // The hand-held is now in use: a second clock-in on it is refused.
    Staff(1, {{900 + kWaiter, 1234}});
    EXPECT_EQ(answers_.back().first, "  This command     is in use.");
}

TEST_F(RadioStaffCommandsTest, TheCodeTableIsSentOnlyWhereItChanged) {
    ProductRecord soup;
    soup.code = 10;
    soup.order_code = 7;
    CopyText(soup.short_name, "Soup");
    site_.Put(soup);
    SendHandheldCodeTable(kHandheld, false, replies_);
    // The first send holds all codes from index 10 on, so the entry for index n sits at position n
    // - 10.
    ASSERT_EQ(sent_.size(), static_cast<size_t>(kHandheldCodes - 10));
    EXPECT_EQ(sent_[0].index, 10);
    EXPECT_STREQ(sent_[0].text, "1Request 2Cancel");
    // Order code 7 belongs to index 7 + 32 = 39, found at position 29. The name is filled with
    // blanks to 16 columns.
    EXPECT_STREQ(sent_[7 + 32 - 10].text, "Soup            ");

    // Emptied first, so that entries left from the first send cannot pass for a new one.
    sent_.clear();
    SendHandheldCodeTable(kHandheld, false, replies_);
    EXPECT_TRUE(sent_.empty()) << "nothing changed";

    CopyText(soup.short_name, "Broth");
    // Storing the product again under code 10 changes its name, and just the entry at index 39
    // differs from the stored table.
    site_.Put(soup);
    SendHandheldCodeTable(kHandheld, false, replies_);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].index, 7 + 32);
    // Another hand-held has no stored table yet and gets all of it.
    SendHandheldCodeTable(kHandheld + 1, false, replies_);
    // The stored table is kept per hand-held, so number 13 gets the full set although 12 is up to
    // date.
    EXPECT_EQ(sent_.size(), static_cast<size_t>(kHandheldCodes - 10));
}

}  // namespace
