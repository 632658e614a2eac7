/*
 * Shows a window with day, month and year fields over a grid of day buttons, and writes the chosen
 * date back to an Edit field. The constructor builds the controls from the field's date, and Run
 * then loops over picker events until OK or Cancel. The year and month are read from their
 * controls on each pass, while the day is kept in day_ and mirrored in both its field and the
 * grid. The grid is laid out again only when the month or year shown changes.
 */
#include "ui/components/pickers/date_dialog.h"

#include <array>

#include "data/site/business_day.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/components/pickers/picker_loop.h"
#include "ui/window/window.h"

namespace {

constexpr int kYearCode = 13;
constexpr int kDayCode = 14;
// The low four bits mark a day event and the rest carry the day: the button for day 5 has code 5 *
// 16 + 14 = 94, and 94 / 16 gives 5 back. The bare 14 is the day field itself.
constexpr int kDayCodeMask = 15;
constexpr int kFirstYear = 1901;
constexpr int kLastYear = 2099;
constexpr int kWeeks = 6;
constexpr int kWeekDays = 7;

class DatePicker {
  public:
    explicit DatePicker(Edit& field) : field_(field) {
        PackedDate date = DayToDate(field.GetDate());
        // A field whose date lies outside the supported years opens on the current business day.
        if (date.Year() < kFirstYear || date.Year() > kLastYear) date = DayToDate(CurrentBusinessDay());
        year_ = date.Year();
        month_ = date.Month();
        day_ = date.Day();

        window_.Init(13, 4, 37, 48, Translate("Edit Date"));
        day_field_.Init(&window_, 1, 1, 6, String::Format("%d", day_).CStr(), int(EditType::WholeNumber),
                        true, kDayCode, Translate("Day"), 0, 2, false, 0);
        months_.Init(&window_, 8, 1, 20, 6, Translate("Month"), -1);
        for (int m = 0; m < 12; ++m) months_.AddItem(MonthName(m), m * 16 + 15, 0);
        months_.SetSelectedIndex(month_ - 1);
        year_field_.Init(&window_, 29, 1, 7, String::Format("%d", year_).CStr(), int(EditType::WholeNumber),
                         true, kYearCode, Translate("Year"), 0, 4, false, 0);
        ok_.Init(&window_, 26, 41, 10, 6, Translate("OK"), kPickerOk, 511, 28);
        cancel_.Init(&window_, 15, 41, 10, 6, Translate("Cancel"), kPickerCancel, 767, 1);
        today_.Init(&window_, 1, 41, 10, 6, Translate("Today"), kPickerAction, -1, 0);
        for (int i = 0; i < kWeekDays; ++i)
            week_days_[i].Init(&window_, 5 * i + 2, 8, WeekDayName(i, false), 1, 255, 0, 0);
        // Buttons stand 5 cells apart, seven to a row: number 10 falls in column 3 of row 1, at
        // 16, 15.
        for (int i = 0; i < kWeeks * kWeekDays; ++i) {
            days_[i].Init(&window_, 1 + 5 * (i % kWeekDays), 10 + 5 * (i / kWeekDays), 5, 5, "", -1, 255, 0);
            days_[i].SetType(kButtonToggle);
        }
    }

    // Returns the field's code after OK, or -1 after Cancel with the field left as it was.
    int Run() {
        int code = 0;
        // No real year or month is -1, so the first pass lays out the grid.
        int shown_year = -1, shown_month = -1;
        while (code != kPickerOk && code != kPickerCancel) {
            // The clamped year is written back, so a typed 1850 shows as 1901 and the calendar
            // functions get a year in range.
            year_ = Clamp(year_field_.GetInt(), kFirstYear, kLastYear);
            year_field_.SetInt(year_);
            month_ = months_.SelectedIndex() + 1;
            if (year_ != shown_year || month_ != shown_month) {
                shown_year = year_;
                shown_month = month_;
                LayOutMonth();
            }
            code = PickerEvents(window_);
            if (code == kPickerAction) {
                PackedDate today = DayToDate(CurrentDayAndTime().day);
                year_field_.SetInt(today.Year());
                months_.SetSelectedIndex(today.Month() - 1);
                SelectDay(today.Day());
                // SelectDay has just worked with the old month_ and year_. Forgetting the shown
                // year makes the next pass lay out the grid for today's month and set each
                // button's state again.
                shown_year = -1;
            } else if (code >= 0 && (code & kDayCodeMask) == kDayCode) {
                int day = code == kDayCode ? day_field_.GetInt() : code / 16;
                SelectDay(Clamp(day, 1, DaysInMonth(month_, year_)));
            }
        }
        EndPicker();
        if (code != kPickerOk) return -1;
        field_.SetInt(DateToDay(year_, month_, day_));
        return field_.code;
    }

  private:
    // The weekday of the 1st is the offset into the grid: if it is 3, day 31 has index 33, column
    // 5 of row 4. The highest index, 6 + 30 = 36, fits in the 42 buttons.
    Button* ToggleOf(int day) {
        int first = WeekDay(DateToDay(year_, month_, 1));
        int index = first + day - 1;
        return index >= 0 && index < kWeeks * kWeekDays ? &days_[index] : nullptr;
    }

    void SelectDay(int day) {
        // The old button must be released before day_ changes, because it is found through day_.
        if (Button* previous = ToggleOf(day_)) previous->SetState(0);
        day_ = day;
        day_field_.SetInt(day_);
        if (Button* next = ToggleOf(day_)) next->SetState(1);
    }

    // Each day of the month in its weekday's column, a new row after every Saturday.
    void LayOutMonth() {
        // Months differ in length and first column, so buttons of the previous month could
        // otherwise stay visible.
        for (Button& toggle : days_) toggle.Hide();
        int count = DaysInMonth(month_, year_);
        // Going from 31 January to a February of 28 days makes the day 28.
        if (day_ > count) day_ = count;
        day_field_.SetInt(day_);
        for (int d = 1; d <= count; ++d) {
            Button* toggle = ToggleOf(d);
            if (toggle == nullptr) continue;
            toggle->SetCaption(String::Format("%d", d).CStr());
            toggle->code = d * 16 + kDayCode;
            toggle->SetState(d == day_);
            toggle->SetVisibleState(true);
        }
    }

    Edit& field_;
    int year_ = 0, month_ = 1, day_ = 1;
    // Declared before the controls that were given its address, so it is destroyed after them.
    Window window_;
    Edit day_field_;
    ListBox months_;
    Edit year_field_;
    Button ok_;
    Button cancel_;
    Button today_;
    std::array<Label, kWeekDays> week_days_;
    std::array<Button, kWeeks * kWeekDays> days_;
};

}  // namespace

int DateDialog(Edit& field) { return DatePicker(field).Run(); }
