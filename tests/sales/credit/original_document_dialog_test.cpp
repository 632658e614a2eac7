// The reference of a recovered or manual credit note's original, typed as a cashier would: the date
// within the terminal's margin of the business day and not after today, the series of a recovered
// document with exactly one space; a refusal keeps the window open, a confirmation stores the reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/parameter_records.h"
#include "foundation/time/calendar.h"
#include "sales/credit/credit_note_dialog.h"
#include "sales/tables/mesa.h"
#include "support/sale_day.h"
#include "support/site_tables.h"
#include "ui/components/edit.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/input/key_ring.h"

namespace {

// The clock, the business day and the margin of 5 days are set here, so each case in the test
// differs just in what is typed and in whether the series is checked.
class OriginalDocumentDialogTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        clock_.realtime_ns = sale_day::AfternoonNanos();
        BusinessDayRecord day;
        day.data = sale_day::kToday;
        tables_.Put(day);
        // The value 5 marks the border between the first two cases: five days back is accepted,
        // six days back is refused, and the refusal text names the 5.
        ParamRecord margin{};
        CopyText(margin.tipo, "MRRG");
        margin.valor = 5;
        tables_.Put(margin);
    }
    // Returns the n-th edit of the top window, counted from 0 over edits alone. The kind is tested
    // before n-- runs, so labels and buttons between the edits do not use up the count: TopEdit(2)
    // passes two edits and returns the third. The result is null when no window is open or it has
    // too few edits.
    static Edit* TopEdit(int n) {
        Window* top = TopWindow();
        for (int i = 0; top != nullptr && i < top->components.Count(); ++i)
            if (top->components.Get(i)->Kind() == ComponentKind::Edit && n-- == 0)
                return static_cast<Edit*>(top->components.Get(i));
        return nullptr;
    }

    SiteTables tables_;
};

TEST_F(OriginalDocumentDialogTest, DatesAndSeriesAreCheckedBeforeTheReferenceIsStored) {
    struct Case {
        const char* name;
        // Counted back from today, so -1 gives kToday + 1, which is tomorrow.
        int days_before;
        const char* series;
        bool check_series;
        const char* refusal;  // null when accepted
    } cases[] = {
        {"five days back", 5, "XY 2015AB", true, nullptr},
        {"six days back", 6, "XY 2015AB", true,
         "Original document date cannot be larger than the casbox date by more than 5 days."},
        {"tomorrow", -1, "XY 2015AB", true,
         "Original document date cannot be larger than the current system date."},
        {"a series without a space", 0, "XY2015AB", true,
         "Original document series is malformed.\nExample: XY 2015AB/999999"},
        {"a series with two spaces", 0, "XY 20 15AB", true,
         "Original document series is malformed.\nExample: XY 2015AB/999999"},
        {"any series of a manual document", 0, "XY2015AB", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, so the counts of header_extra below hold what this case
        // stored and nothing from the one before.
        Mesa credit(5, 1, true);
        std::string refusal;
        // The steps are prepared before the dialog opens, because the call to
        // OriginalDocumentDialog returns only after the window has been confirmed or left.
        std::vector<std::function<void()>> script = {
            [&] {
                // The edits are reached by position: series first, number second, date third. A
                // new edit placed before them in the window would shift these indexes.
                TopEdit(0)->SetText(c.series);
                TopEdit(1)->SetInt(999999);
                TopEdit(2)->SetInt(sale_day::kToday - c.days_before);
                Key(kKeyEnter, 13);
            },
        };
        if (c.refusal) {
            // This step runs while the refusal is the top window. It joins the labels with line
            // breaks, so the title "Database" and the message become the one string compared
            // below.
            script.push_back([&] {
                const std::vector<std::string> labels = TopLabels();
                for (const std::string& label : labels) refusal += (refusal.empty() ? "" : "\n") + label;
                clock_.AdvanceMs(1000);
            });
            // Enter closes the message and Esc then leaves the dialog, which is still open
            // underneath. Without the second key the call would not come back.
            script.push_back([] { Key(kKeyEnter, 13); });
            script.push_back([] { Key(kKeyEsc, 27); });
        }
        ScriptedSteps steps(script);
        const bool confirmed = OriginalDocumentDialog(credit, c.check_series);
        EXPECT_EQ(confirmed, c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(refusal, std::string("Database\n") + c.refusal);
            // A refused reference must leave nothing behind, not even the series when just the
            // date was wrong.
            EXPECT_EQ(credit.header_extra.Count(), 0);
            continue;
        }
        // Two entries are stored, the series with the number under code 302 and then the date
        // under 303. The reads below rely on that order.
        ASSERT_EQ(credit.header_extra.Count(), 2);
        const auto series = credit.header_extra.GetAt<DocHeaderExtraRecord>(0);
        const auto date = credit.header_extra.GetAt<DocHeaderExtraRecord>(1);
        EXPECT_EQ(series->docextra_code, 302);
        EXPECT_STREQ(series->value, (std::string(c.series) + "/999999").c_str());
        EXPECT_EQ(date->docextra_code, 303);
        const PackedDate day = DayToDate(sale_day::kToday - c.days_before);
        char expected[16];
        // The date is stored as text of ten characters, year first with leading zeros, so 16 bytes
        // leave room for the terminator.
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02d", day.Year(), day.Month(), day.Day());
        EXPECT_STREQ(date->value, expected);
    }
    // Checked once after the loop: accepted and refused cases alike must have closed their
    // windows.
    EXPECT_TRUE(WindowList.IsEmpty());
}

}  // namespace
