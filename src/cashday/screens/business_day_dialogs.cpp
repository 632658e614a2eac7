/*
 * Finds out from the user which business day comes next and returns it as a day number, or nullopt
 * when the day close must not go on. ChooseNextBusinessDay first tests the state of the day, then
 * shows a window with ready-made days, and that window can pass control to a second one for a
 * typed date. A nullopt from either window travels up unchanged, so the caller sees one kind of
 * "no". Both windows work on day numbers, which makes the next day a plain + 1, and turn them into
 * text just for display.
 */
#include "cashday/screens/business_day_dialogs.h"

#include "cashday/cashiers/cashiers.h"
#include "cashday/common/cashday_links.h"
#include "cashday/day/working_days.h"
#include "data/catalogue/document_records.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/window/window.h"

namespace {

enum DialogCode : int {
    kOk = 1,
    kCancel = 2,
    kHelp = 3,
    kNextDay = 4,
};
// The two windows number their buttons independently: 1 is OK in the manual window and the next
// day in this one. A code has a meaning only inside the loop of the window that produced it.
enum ChoiceCode : int {
    kChooseNext = 1,
    kChooseDayOff = 2,
    kChooseManually = 3,
    kStop = 4,
    kChoiceHelp = 5,
};
constexpr int kNewDayHelp = 5048;
constexpr int kChoiceHelpPage = 5051;

// Pads day and month to two digits and the year to four, so 7 March 2024 reads 07/03/2024.
String DayText(DayNumber day) {
    const PackedDate date = DayToDate(day);
    return String::Format("%02d/%02d/%04d", date.Day(), date.Month(), date.Year());
}

// A button caption names the weekday and the date on lines of their own.
String DayCaption(const char* label, DayNumber day) {
    // The label must hold two %s, the first for the weekday and the second for the date.
    return TranslateFormat(label, WeekDayName(WeekDay(day), true), DayText(day).CStr());
}

class NewBusinessDayDialog {
  public:
    NewBusinessDayDialog()
        : window_(15, 15, 34, 16, Translate("Cashier Date")),
          date_(&window_, 1, 2, 30, "", static_cast<int>(EditType::Date), true, 0,
                Translate("New Cashier Date"), 0, 10, false, 0),
          next_(&window_, 1, 6, 15, 4, Translate("Next\\Day"), kNextDay, -1, 0),
          ok_(&window_, 17, 6, 15, 4, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 1, 11, 15, 4, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          help_(&window_, 17, 11, 15, 4, Translate("Help"), kHelp, kHelpButtonColour, 0) {}

    // The chosen day lives in a local variable that is written to the field at the top of each
    // turn and read back after each event. Starting from business day 100, OK is disabled; Next
    // Day makes it 101, and the following turn shows 101 and enables OK.
    std::optional<DayNumber> Run() {
        const DayNumber business_day = CurrentBusinessDay();
        DayNumber day = business_day;
        for (;;) {
            date_.SetInt(day);
            ok_.SetEnableState(day > business_day);
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            // The field is read before the button code is handled, so Next Day counts from a date
            // just typed: with 105 in the field it gives 106, not the day after the previous
            // value.
            day = date_.GetDate();
            ok_.SetEnableState(day > business_day);
            if (code == kHelp) ShowHelpPage(kNewDayHelp);
            if (code == kNextDay) ++day;
            if (code == kCancel) break;
            // The button state was set for the date shown before the wait, and the field may have
            // changed since. The date is therefore compared again when OK arrives; a day equal to
            // the business day is not enough.
            if (code != kOk || day <= business_day) continue;
            // With the system day at 100, day 105 is still accepted and 106 is refused. After the
            // message the window stays open with the refused date in it, ready to be corrected.
            if (TooFarAheadOfClock(day, SystemDay())) {
                ReportCashError(
                    ErrorType::Database,
                    TranslateFormat("Can not advance the date more than %d days over the system clock.",
                                    kMaxDaysAheadOfClock)
                        .CStr());
                continue;
            }
            const String question = TranslateFormat("You want to increase date by %d days (%s)?",
                                                    day - business_day, DayText(day).CStr());
            // Answering no falls through to the next turn and keeps the date; only a yes returns
            // it.
            if (CashLinks().confirm(question.CStr())) {
                window_.hide();
                return day;
            }
        }
        window_.hide();
        return std::nullopt;
    }

  private:
    // The window must stay the first member: members are built in declaration order, and each
    // control receives the window's address in its constructor.
    Window window_;
    Edit date_;
    Button next_;
    Button ok_;
    Button cancel_;
    Button help_;
};

class NextBusinessDayDialog {
  public:
    NextBusinessDayDialog(DayNumber business_day, DayNumber working_day)
        : window_(2, 12, 58, 17, Translate("Cashier Date Actualization")),
          label_(&window_, 2, 1, Translate("Set cashier date"), 0, -1, 0, 0),
          next_(&window_, 1, 3, 18, 6, DayCaption("Next Day:\\%s\\%s", business_day + 1).CStr(), kChooseNext,
                -1, 0),
          manual_(&window_, 20, 3, 18, 6, Translate("Set\\Manually"), kChooseManually, -1, 0),
          day_off_(&window_, 39, 3, 18, 6, DayCaption("Day-off:\\%s\\%s", working_day).CStr(), kChooseDayOff,
                   -1, 0),
          help_(&window_, 1, 10, 18, 6, Translate("Help"), kChoiceHelp, kHelpButtonColour, 0),
          cancel_(&window_, 39, 10, 18, 6, Translate("Cancel"), kStop, kCancelButtonColour, 0),
          business_day_(business_day),
          working_day_(working_day) {
        // When the next working day is simply tomorrow, both buttons would return the same day, so
        // one is enough. With business day 100 and working day 103 both remain.
        if (working_day == business_day + 1) day_off_.Hide();
    }

    // Three buttons end the loop with an answer, while help and a declined stop return to waiting.
    std::optional<DayNumber> Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            switch (code) {
                case kChooseNext:
                    window_.hide();
                    return business_day_ + 1;
                case kChooseDayOff:
                    window_.hide();
                    return working_day_;
                // This window is gone before the manual one opens. Cancelling there yields nullopt
                // for the whole choice; it does not lead back to the three buttons.
                case kChooseManually:
                    window_.hide();
                    return AskNewBusinessDay();
                case kChoiceHelp:
                    ShowHelpPage(kChoiceHelpPage);
                    break;
                case kStop:
                    if (CashLinks().confirm(
                            Translate("Are you sure you want to stop the day closing process?"))) {
                        window_.hide();
                        return std::nullopt;
                    }
                    break;
                default:
                    break;
            }
        }
    }

  private:
    Window window_;
    Label label_;
    Button next_;
    Button manual_;
    Button day_off_;
    Button help_;
    Button cancel_;
    // Both days are fixed at construction, so the value returned is the one printed on the button.
    DayNumber business_day_;
    DayNumber working_day_;
};

// A table that cannot be found counts as empty, which means the user is asked in that case too.
bool NoDocumentsToday() {
    const Table* headers = Table::Lookup(DocHeaderRecord::kTableName);
    return !headers || headers->IsEmpty();
}

}  // namespace

std::optional<DayNumber> AskNewBusinessDay() { return NewBusinessDayDialog().Run(); }

// The tests run before the window is built, and each returns nullopt on failure. Having no
// documents is a question the user may overrule; the tests after it end the choice with a message.
std::optional<DayNumber> ChooseNextBusinessDay() {
    if (NoDocumentsToday() &&
        !CashLinks().confirm(
            Translate("There are no records today. Are you sure you want to advance system date?")))
        return std::nullopt;
    const DayNumber business_day = CurrentBusinessDay();
    const DayNumber working_day = NextWorkingDay(business_day);
    const DayNumber clock = SystemDay();
    if (business_day > clock) {
        const String text = TranslateFormat(
            "Clock date is already higher than cashbox date.\n  Clock: %s\n  Cashbox: %s\nIf this is an "
            "error, please "
            "set the system clock.",
            DayText(clock).CStr(), DayText(business_day).CStr());
        ReportCashError(ErrorType::Database, text.CStr());
        return std::nullopt;
    }
    // A single open cashier is enough to stop here, before any day can be picked.
    if (!NoCashierOpen()) {
        ReportCashError(ErrorType::Internal, Translate("Cannot set cashier date."));
        return std::nullopt;
    }
    std::optional<DayNumber> chosen = NextBusinessDayDialog(business_day, working_day).Run();
    // Applies just to countries with the certified documents flag, and to a chosen day behind the
    // clock. With the clock at 110 and 101 chosen, yes returns 110 and no keeps 101. Without the
    // flag, 101 is returned unasked. The test for a value comes first because a cancelled window
    // leaves nothing to compare.
    if (chosen && (CountryFlags & kCertifiedDocuments) && *chosen < clock) {
        const String question = TranslateFormat(
            "Clock date is higher than cashier date:\n- Clock: %s\n- Cashier: %s\nDo you want to set the "
            "cashier date "
            "to clock date?",
            DayText(clock).CStr(), DayText(*chosen).CStr());
        if (CashLinks().choose(question.CStr(), Translate("Yes"), Translate("No"))) chosen = clock;
    }
    return chosen;
}
