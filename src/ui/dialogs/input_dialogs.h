#pragma once
// Small modal dialogs that ask for one value: a text, a whole number or a decimal number. Each builds
// its window on the stack, runs the dialog loop and removes everything before it returns.
#include "foundation/text/string.h"

// Texts asked for by InputTextDialog are cut to this many characters.
inline constexpr int kMaxInputText = 127;

// A one-line field that opens for typing at once; the text (at most max_length characters, never
// more than kMaxInputText), "" when cancelled.
String InputTextDialog(const char* title, int max_length, const char* initial);
// The same for a whole number of at most max_digits digits; 0 when cancelled.
int InputNumberDialog(const char* title, int max_digits);
// A calculator field with that many decimals, starting at 0; 0 when cancelled.
double InputDecimalDialog(const char* title, int max_digits, int decimals);

// A field with OK and Cancel: the text after OK, the fallback after Cancel.
String InputTextBox(const char* title, const char* initial, const char* fallback);
// A number field with OK and, when asked, Cancel. With require_non_zero OK stays disabled while the
// field holds 0. The number after OK, the fallback after Cancel.
int InputNumberBox(const char* title, int initial, int fallback, bool require_non_zero, bool show_cancel);
