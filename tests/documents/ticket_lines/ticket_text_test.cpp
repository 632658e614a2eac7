#include "documents/ticket_lines/ticket_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "foundation/codepage/code_pages.h"
#include "support/site_tables.h"

namespace {

class TicketText : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(InitCodePages()) << "config/orvtsc00.uni is built with the program";
        tables_.Of<TicketTextRecord>();
    }

    // The lines of a ticket in line order, as UTF-8.
    std::vector<std::string> Lines(int code) {
        std::vector<std::string> lines;
        const Table& table = tables_.Of<TicketTextRecord>();
        for (int i = 0; i < table.Count(); ++i) {
            const std::optional<TicketTextRecord> line = table.GetAt<TicketTextRecord>(i);
            if (line->code != code) continue;
            EXPECT_EQ(line->line, static_cast<int>(lines.size()) + 1);
            lines.push_back(ToUtf8(line->text).CStr());
        }
        return lines;
    }

    SiteTables tables_;
};

TEST_F(TicketText, SplitsLinesAsStored) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const std::string seventy(70, 'x');
    const Case cases[] = {
        {"Two for one\r\nEvery Monday", {"Two for one", "Every Monday"}},
        {"One line\n", {"One line", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"Coffee 1 \xE2\x82\xAC", {"Coffee 1 \xE2\x82\xAC"}},              // the euro sign is kept
        {"Caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 ok", {"Caf\xC3\xA9  ok"}},  // CJK dropped
        {"cr\rinside", {"cr\rinside"}},
    };
    for (const Case& c : cases) {
        StoreTicketText(7, c.text);
        EXPECT_EQ(Lines(7), c.lines) << c.text;
    }
    StoreTicketText(7, seventy);
    EXPECT_EQ(Lines(7), std::vector<std::string>{seventy.substr(0, 55)});
}

TEST_F(TicketText, ReplacesOnlyItsOwnCode) {
    StoreTicketText(1, "first\nsecond\nthird");
    StoreTicketText(2, "other");
    StoreTicketText(1, "new");
    EXPECT_EQ(Lines(1), std::vector<std::string>{"new"});
    EXPECT_EQ(Lines(2), std::vector<std::string>{"other"});
    StoreTicketText(1, "");
    EXPECT_TRUE(Lines(1).empty());
    EXPECT_EQ(Lines(2), std::vector<std::string>{"other"});
}

}  // namespace
