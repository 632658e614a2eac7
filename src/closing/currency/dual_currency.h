#pragma once
// The currency the screens show while a site still has two: the national currency (0) and the
// Euro (1). Dual display is on while "EURACT" is 0.

// Whether the screens may show either currency.
bool DualCurrencyOn();
// Whether the Euro is shown.
bool EuroShown();
// With dual display on, flips the shown currency; otherwise goes back to the base currency. Every
// table view and the whole screen are redrawn. Returns whether dual display is on.
bool ToggleDualCurrency();
