/*
 * Polls the clock on the master terminal and starts two unattended jobs, the day close and the
 * clock-out of employees. The Start functions register a checker and its period, and the scheduler
 * then makes each step, which tests its parameters and times before acting. The close step only
 * posts an idle call; that call warns the other terminals, shows the countdown and, unless
 * cancelled, closes the day. The clock-out step does its work directly. Both jobs end their own
 * polling by unregistering the checker with the same function and null argument it was registered
 * with.
 */
#include "closing/automatic/automatic_checkers.h"

#include "closing/day/day_close.h"
#include "closing/screens/automatic_countdown.h"
#include "closing/sessions/attendance_clock.h"
#include "data/catalogue/cash_records.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/templates/field_codes.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/string.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/messages/net_message.h"
#include "ui/input/user_event.h"

namespace {

constexpr int kNoon = 12 * 3600;
constexpr const char* kCloseCheckerName = "initializing checker for automatic closing day";
constexpr const char* kClockOutCheckerName = "initializing checker for automatic clock out";

bool CloseChecker(void*) { return AutoCloseDayStep(); }
bool ClockOutChecker(void*) { return AutoClockOutStep(); }

int NowSeconds() { return CurrentDayAndTime().time.Seconds(); }

// The other terminals are told to finish their work; the master shows its own countdown.
void WarnTerminalsOfAutomaticClose() {
    const String text = Translate(
        "Server will make auto close day in 120 seconds.\nPlease, finish all your work or cancel the auto "
        "close "
        "day in the server.");
    // The message is one code byte, the text and a closing zero byte; Length() counts all three
    // parts, so the zero is sent too.
    String payload;
    payload.AppendChar(static_cast<char>(NetCode::UserMessage));
    payload += text;
    payload.AppendChar(0);
    NetworkSendMessage(
        kToOthers, {reinterpret_cast<const uint8_t*>(payload.Data()), static_cast<size_t>(payload.Length())});
}

void AutomaticCloseCountdownCall(void*) {
    // Unregistered before the countdown, so that no later run can post a second one while it is on
    // screen. A cancelled close is therefore not offered again until the checker is registered
    // anew.
    UnregisterProcess(&CloseChecker, nullptr);
    WarnTerminalsOfAutomaticClose();
    if (AutomaticCloseCountdown() == CountdownAnswer::Cancelled) {
        Log(LogCategory::Flow, 1, "automatic day close cancelled");
        return;
    }
    RunAutomaticDayClose();
}

bool AutomaticClockOutLogged() {
    const Table* sessions = Table::Lookup(SessionRecord::kTableName);
    if (!sessions) return false;
    // One automatic clock-out among the session records is enough: it shows that the job already
    // ran, even if the program was restarted since.
    for (int i = 0; i < sessions->Count(); ++i)
        if (const auto record = sessions->GetAt<SessionRecord>(i);
            record && record->operation_type == static_cast<int>(AttendanceChange::AutomaticOut))
            return true;
    return false;
}

}  // namespace

bool AutoCloseDayDue(DayNumber today, int now_seconds, DayNumber business_day, int close_seconds) {
    if (today < business_day) return false;
    // With business day 10 and close_seconds 7200 (02:00), day 10 at 15:00 gives false here
    // although 54000 > 7200; day 11 gives true from 7201. With 82800 (23:00) the close is due on
    // day 10 from 82801.
    if (today == business_day && close_seconds <= kNoon) return false;
    return now_seconds > close_seconds;
}

int AutomaticCloseEmployee() {
    const int value = GetParamInt("CXAEMP", 0);
    // An integer of 0 counts as not set, and the text of the same parameter is read instead.
    return value != 0 ? value : GetParamTextInt("CXAEMP", 0);
}

bool AutoCloseDayStep() {
    if (GetParamInt("CXAUTO", 0) != 1) return false;
    RefreshPrintDateTime();
    const DayAndTime now = CurrentDayAndTime();
    const int close = ParseHms(GetParamText("CXTIME").View());
    if (!AutoCloseDayDue(now.day, now.time.Seconds(), CurrentBusinessDay(), close)) return false;
    return PostIdleCall(&AutomaticCloseCountdownCall, nullptr);
}

void RunAutomaticDayClose() {
    const DayCloseMode mode = GetParamInt("CXFOR", 0) != 0 ? DayCloseMode::Forced : DayCloseMode::Automatic;
    CloseDay(AutomaticCloseEmployee(), mode);
}

bool AutoClockOutStep() {
    if (GetParamInt("CKAUTO", 0) != 1) return false;
    if (AutomaticClockOutLogged()) {
        UnregisterProcess(&ClockOutChecker, nullptr);
        return false;
    }
    const DayAndTime now = CurrentDayAndTime();
    if (now.day < CurrentBusinessDay() || NowSeconds() <= ParseHms(GetParamText("CKTIME").View()))
        return false;
    const Table* clock = Table::Lookup(AttendanceClockRecord::kTableName);
    if (!clock) return false;
    // The codes are gathered before anyone is clocked out, so the walk over the clock table is
    // finished when RecordClockInOut starts.
    std::vector<int> present;
    for (int i = 0; i < clock->Count(); ++i)
        if (const auto record = clock->GetAt<AttendanceClockRecord>(i); record && record->state == 1)
            present.push_back(record->code);
    // With nobody present the checker stays registered and looks again at the next period.
    if (present.empty()) return false;
    for (int employee : present) (void)RecordClockInOut(employee, true);
    Log(LogCategory::Flow, 1, "automatic clock-out of %zu employees", present.size());
    UnregisterProcess(&ClockOutChecker, nullptr);
    return true;
}

void StartAutoCloseDayChecker(int period_ms) {
    if (!ThisTerminal.IsMaster()) return;
    RegisterProcess(kCloseCheckerName, &CloseChecker, nullptr, kProcessOrdinary);
    SetProcessPeriod(&CloseChecker, nullptr, period_ms);
}

void StartAutoClockOutChecker(int period_ms) {
    if (!ThisTerminal.IsMaster()) return;
    RegisterProcess(kClockOutCheckerName, &ClockOutChecker, nullptr, kProcessOrdinary);
    SetProcessPeriod(&ClockOutChecker, nullptr, period_ms);
}
