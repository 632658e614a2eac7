#pragma once
// The line breaker of labels and message boxes: breaks a text into lines narrower than a width in
// pixels in a font slot, at blanks where it can. A line feed or '|' forces a break; every line takes
// at least one character, so a font wider than the box still ends.
#include <vector>

#include "foundation/text/string.h"

std::vector<String> WrapTextLines(const char* text, int width, int font);
