#pragma once
// The time stamps that cash-day records keep as text.
#include "foundation/text/fixed_text.h"
#include "foundation/text/string.h"

// The time of the print clock as records keep it: "%02d:%02d".
String CurrentHourText();
