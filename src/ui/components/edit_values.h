#pragma once
// What an edit field's content type means for its text: the characters it takes and how its text
// reads as a number or a date. Edit and the pickers share these.
#include <optional>
#include <string_view>

#include "foundation/time/calendar.h"

// The content type of an edit field; values above Time take any character.
enum class EditType : int {
    Text = 0,
    WholeNumber = 1,
    Calculator = 2,  // a calculator number without caret
    Date = 3,
    Money = 4,
    Time = 5,
};

// Number types run the calculator instead of the line editor.
inline bool IsNumberType(int type) {
    return type == int(EditType::Calculator) || type == int(EditType::Money);
}
// Whole, calculator and money texts are limited to 127 characters, the others to 511.
int ClampMaxChars(int type, int max_chars);

// The character filter of a content type: text refuses TAB, whole numbers take digits, dates digits
// and '/', calculator and money fields digits and "*+/-=.", other types everything.
bool EditAcceptsChar(int type, unsigned char c);

// The text read as a decimal integer (blanks and a sign first); a number beyond 32 bits saturates.
int ParseEditInt(std::string_view text);

// The text read as day/month/year: a year y below 50 is 2000 + y and one from 50 to 1899 is
// 1900 + y. nullopt when fewer than three numbers are read.
std::optional<DayNumber> ParseEditDate(std::string_view text);
