#pragma once
// The back-office services that the start-up, the housekeeping and the parameters rely on: the
// screen's answer to changed parameters, the meal-start check and the first-run terminal wizard.
#include <optional>

// Connects the parameters' screen step: with the graphics up, a change of the screen's orientation
// ("TILT90", "UPDNMD") queues the touch calibration, the screen follows its mode and orientation,
// changed colours reload the screen's pictures, a changed currency redraws the screen, and the
// toolbar follows the rights.
void ConnectBackOfficeServices();

// Notices when the meal in force changes. The first look only learns the meal.
class MealStartCheck {
  public:
    // True when the meal differs from the one seen at the last look (logged as the meal's start).
    bool Check(int meal);

  private:
    std::optional<int> meal_;
};

// The meal check of the housekeeping: true when a meal started since the last check.
bool MealCheckTick();
// The master's periodic meal-start check, every period_ms.
void StartMealStartChecker(int period_ms);
