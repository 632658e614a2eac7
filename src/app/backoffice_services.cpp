#include "app/backoffice_services.h"

#include "app/backoffice/touch_calibration.h"
#include "data/params/applied_parameters.h"
#include "data/site/site_lookups.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/toolbar_state.h"

namespace {

constexpr double kEuroFactorTolerance = 1e-6;

void CalibrateWhenIdle(void*) { CalibrateTouchScreen(); }

bool ColoursDiffer(const AppliedParameters& a, const AppliedParameters& b) {
    return a.button_colour != b.button_colour || a.button_colour2 != b.button_colour2 ||
           a.window_colour != b.window_colour || a.background_colour != b.background_colour;
}

bool CurrencyDiffers(const AppliedParameters& a, const AppliedParameters& b) {
    const double factor = a.euro_factor - b.euro_factor;
    return a.base_currency != b.base_currency || a.euro_flag != b.euro_flag ||
           factor > kEuroFactorTolerance || factor < -kEuroFactorTolerance;
}

void FollowParameters(const AppliedParameters& before, const AppliedParameters& after) {
    // A turned screen maps the touches anew, so the old calibration no longer fits.
    if (after.tilt90 != before.tilt90 || after.upside_down != before.upside_down)
        (void)PostIdleCall(&CalibrateWhenIdle, nullptr);
    ReconfigureScreen(after.resolution_option, after.screen_number, after.upside_down != 0,
                      after.tilt90 != 0);
    if (ColoursDiffer(before, after))
        LoadScreenAssets();
    else if (CurrencyDiffers(before, after))
        InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
    RefreshToolbarStates();
}

MealStartCheck& TheMealCheck() {
    static MealStartCheck check;
    return check;
}

bool MealStartTick(void*) { return MealCheckTick(); }

}  // namespace

void ConnectBackOfficeServices() {
    ParameterHooks hooks;
    hooks.graphics_up = [] { return GraphicsStarted; };
    hooks.screen = &FollowParameters;
    SetParameterHooks(std::move(hooks));
}

bool MealStartCheck::Check(int meal) {
    const bool started = meal_ && *meal_ != meal;
    meal_ = meal;
    if (started) Log(LogCategory::Flow, 2, "meal %d started", meal);
    return started;
}

bool MealCheckTick() { return TheMealCheck().Check(GetCurrentMeal()); }

void StartMealStartChecker(int period_ms) {
    if (!ThisTerminal.IsMaster()) return;
    RegisterProcess("Automatic Meal Start Checker", &MealStartTick, nullptr, 0);
    SetProcessPeriod(&MealStartTick, nullptr, period_ms);
}
