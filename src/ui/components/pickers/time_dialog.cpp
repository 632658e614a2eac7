/*
 * Lets the user pick a time with toggle keys and writes it back as text. TimePicker parses the
 * field once into time_, and Run changes time_ from the dialog codes, redrawing the shown text on
 * each pass. The field itself stays untouched until OK.
 */
#include "ui/components/pickers/time_dialog.h"

#include <array>

#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/pickers/picker_loop.h"
#include "ui/components/pickers/picker_rules.h"
#include "ui/window/window.h"

namespace {

// The code ranges must stay apart, and clear of the picker codes 1 to 3: seconds 10, minutes 100
// to 159, hours 1000 to 1023.
constexpr int kSecondsCode = 10;
constexpr int kFirstMinuteCode = 100;
constexpr int kFirstHourCode = 1000;
constexpr int kDetailLayer = 1;

String TimeText(const PickerTime& t) { return String::Format("%d:%02d:%02d", t.hours, t.minutes, t.seconds); }

class TimePicker {
  public:
    explicit TimePicker(Edit& field) : field_(field), time_(ParsePickerTime(field.text)) {
        window_.Init(1, 8, 62, 46, Translate("Edit Time"));
        shown_.Init(&window_, 1, 1, 13, TimeText(time_).CStr(), int(EditType::Text), false, -1, "Time", 0,
                    511, false, 0);
        seconds_.Init(&window_, 16, 2, 14, String::Format("%d", time_.seconds).CStr(),
                      int(EditType::WholeNumber), true, kSecondsCode, "Seconds", 0, 2, false, 9);
        seconds_.SetLayer(kDetailLayer);
        ok_.Init(&window_, 51, 1, 10, 6, Translate("OK"), kPickerOk, 511, 28);
        cancel_.Init(&window_, 40, 1, 10, 6, Translate("Cancel"), kPickerCancel, 767, 1);
        detail_.Init(&window_, 32, 1, 6, 6, "", kPickerAction, 2047, 60);
        detail_.SetType(kButtonToggle);
        // Opens the detail at once when the time needs it: 14:07:00 has its minute key on the
        // detail layer, where it would otherwise be out of sight, while 14:05:00 starts collapsed.
        detail_.SetState(time_.seconds != 0 || time_.minutes % 5 != 0);
        for (int h = 0; h < 24; ++h) {
            hours_[h].Init(&window_, (h % 12) * 5 + 1, h < 12 ? 9 : 14, 5, 5, String::Format("%d", h).CStr(),
                           kFirstHourCode + h, 255, 0);
            hours_[h].SetType(kButtonToggle);
        }
        for (int m = 0; m < 60; ++m) {
            bool five = m % 5 == 0;
            // Each column holds five consecutive minutes with the multiple of five on top: 37 goes
            // to x = 7 * 5 + 1 = 36, y = 2 * 5 + 20 = 30.
            minutes_[m].Init(&window_, (m / 5) * 5 + 1, (m % 5) * 5 + 20, 5, 5,
                             String::Format("%d", m).CStr(), kFirstMinuteCode + m, five ? 255 : 129, 0);
            minutes_[m].SetType(kButtonToggle);
            if (!five) minutes_[m].SetLayer(kDetailLayer);
        }
        hours_[time_.hours].SetState(1);
        minutes_[time_.minutes].SetState(1);
    }

    int Run() {
        int code = 0;
        while (code != kPickerOk && code != kPickerCancel) {
            shown_.SetText(TimeText(time_).CStr());
            // The toggle is read afresh on each pass, so its code needs no branch below. Its
            // state, 0 or 1, is both the layer and the factor for the four extra minute rows of 5
            // cells each.
            int detail = detail_.GetState();
            window_.SetActiveLayer(detail);
            window_.SetSize(62, 26 + 20 * detail);
            code = PickerEvents(window_);
            if (code >= kFirstHourCode && code < kFirstHourCode + 24) {
                // Old key off before new key on: in the other order, pressing the key already
                // chosen would leave it switched off.
                hours_[time_.hours].SetState(0);
                time_.hours = code - kFirstHourCode;
                hours_[time_.hours].SetState(1);
            } else if (code >= kFirstMinuteCode && code < kFirstMinuteCode + 60) {
                minutes_[time_.minutes].SetState(0);
                time_.minutes = code - kFirstMinuteCode;
                minutes_[time_.minutes].SetState(1);
            } else if (code == kSecondsCode) {
                // The clamped number goes back into the field, so a typed 75 becomes 59 there too.
                // Closing the detail does not reset the seconds.
                time_.seconds = Clamp(seconds_.GetInt(), 0, 59);
                seconds_.SetInt(time_.seconds);
            }
        }
        EndPicker();
        if (code != kPickerOk) return -1;
        field_.SetText(TimeText(time_).CStr());
        return field_.code;
    }

  private:
    Edit& field_;
    PickerTime time_;
    Window window_;
    Edit shown_;
    Edit seconds_;
    Button ok_;
    Button cancel_;
    Button detail_;
    std::array<Button, 24> hours_;
    std::array<Button, 60> minutes_;
};

}  // namespace

int TimeDialog(Edit& field) { return TimePicker(field).Run(); }
