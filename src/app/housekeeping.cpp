#include "app/housekeeping.h"

#include "app/backoffice_services.h"
#include "app/shutdown.h"
#include "data/access/access_checks.h"
#include "data/exchange/data_import.h"
#include "data/memory/remembered_values.h"
#include "data/params/applied_parameters.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "net/link/network.h"
#include "sales/tables/mesa.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/graphics/graphics_environment.h"
#include "ui/input/card_data.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// The clock, the status light and the console's heartbeat light look at the time this often; a card
// read waits at most this long to wake a dialog.
constexpr int64_t kFastClockPeriod = 100;
constexpr int64_t kSlowClockPeriod = 10000;
constexpr int64_t kImportsPeriod = 5000;
constexpr int64_t kSaveEvery = 2730;       // ticks, 30 s
constexpr int64_t kTablePassEvery = 2730;  // ticks, 30 s
constexpr int64_t kMealCheckEvery = 910;   // ticks, 10 s
constexpr int kLedBlinkRuns = 2;           // the heartbeat light changes every 200 ms
constexpr int64_t kTicksPerSecond = 91;
constexpr int64_t kDefaultImportSeconds = 5;

struct ClockState {
    int runs = 0;
    int64_t last_full_run = 0;
    int status = 0;
    bool card_was_pending = false;
};
ClockState clock_state;

int64_t last_table_pass = 0;
int64_t last_save = 0;
int64_t last_meal_check = 0;
// Whether bytes went over the terminal network since its indicator last looked.
bool network_traffic = false;

// The first automatic import waits for the start-up's; then one every "TIMIMP" seconds (5 s and
// only scheduled packets without it).
bool ImportIsDue(int64_t now) {
    const std::optional<int64_t> last = LastImportPassTicks();
    if (!last) return false;
    const int64_t interval = CurrentParameters().import_interval_seconds;
    return now > *last + (interval != 0 ? interval : kDefaultImportSeconds) * kTicksPerSecond;
}

bool ToolbarHidden() { return ScreenTurned || Options.no_toolbar; }

int64_t Period(int64_t ticks) { return ticks / 100; }
bool FirstHalf(int64_t ticks) { return (ticks / 5) % 20 * 5 <= 50; }

// The status state: in the second half of the period the error-box flag (bit 0) and the network's
// traffic flag (bit 2, never set without a terminal network); in the first half the maintenance flag.
void UpdateStatusIcon(int64_t ticks) {
    int state = FirstHalf(ticks) ? (InMaintenanceMode() ? 2 : 0)
                                 : (ErrorBoxOpen() ? 1 : 0) | (network_traffic ? 4 : 0);
    if (state == clock_state.status) return;
    clock_state.status = state;
    ToolbarStatusIcon = 0;
    for (int bit = 0; bit < 3; ++bit)
        if (state & (1 << bit)) {
            ToolbarStatusIcon = bit + 1;
            break;
        }
    InvalidateScreenCells(66, 56, 6, 4);
}

}  // namespace

bool ClockUpdateTick(void*) {
    if (!GraphicsStarted) return false;
    bool slow = ToolbarHidden() && !CurrentParameters().focus_animation;
    SetProcessPeriod(&ClockUpdateTick, nullptr, slow ? kSlowClockPeriod : kFastClockPeriod);
    const int64_t now = GetTicks();
    CurrentTicks = now;
    // A card read that arrived since the last run wakes a waiting dialog.
    bool pending = CardDataPending();
    const bool card = pending && !clock_state.card_was_pending;
    if (card) SignalCardEvent();
    clock_state.card_was_pending = pending;
    // With "CFOCUS" the focus frame's dashes move with the ticks, so the focus is redrawn each run.
    const bool animated_focus = CurrentParameters().focus_animation;
    Graphics().animated_focus = animated_focus;
    if (animated_focus) InvalidateTopFocus();
    if (++clock_state.runs % kLedBlinkRuns == 0) BlinkConsoleLed(2);

    // A run that changed nothing on the screen and woke no dialog is no work: the waits sleep on.
    const int64_t last = clock_state.last_full_run;
    if (Period(now) == Period(last) && FirstHalf(now) == FirstHalf(last) && Period(now) % 5 != 0)
        return card || animated_focus;
    if (!ToolbarHidden()) {
        if ((now / 5 + 12) % 100 <= 24) InvalidateScreenCells(66, 50, 6, 3);
        UpdateStatusIcon(now);
    } else if (ScreenTurned) {
        InvalidateScreenCells(58, 68, 10, 3);
    }
    clock_state.last_full_run = now;
    return true;
}

bool AutomaticImportsTick(void*) {
    const int64_t now = CurrentTicks;
    bool work = false;
    if (ThisTerminal.IsMaster() && ImportIsDue(now)) {
        ImportPendingFiles(CurrentParameters().import_interval_seconds != 0);
        work = true;
    }
    if (now > last_table_pass + kTablePassEvery) {
        RefreshAllTableViews();
        last_table_pass = now;
        work = true;
    }
    if (ThisTerminal.IsMaster() && now > last_save + kSaveEvery) {
        last_save = now;
        SaveRememberedValues();
        work = true;
    }
    if (now > last_meal_check + kMealCheckEvery) {
        last_meal_check = now;
        work |= MealCheckTick();
    }
    if (ExitRequested && ShutdownAllowed) Shutdown(nullptr, false);
    return work;
}

void StartHousekeeping() {
    last_save = GetTicks();
    last_table_pass = last_save;
    SetTrafficIndicator([](bool busy) { network_traffic = busy; });
    RegisterProcess("Clock Update", &ClockUpdateTick, nullptr, kRunsWhenRestricted);
    SetProcessPeriod(&ClockUpdateTick, nullptr, kFastClockPeriod);
    RegisterProcess("Automatic Imports", &AutomaticImportsTick, nullptr, kIdleProcess);
    SetProcessPeriod(&AutomaticImportsTick, nullptr, kImportsPeriod);
}
