#pragma once
// Document-series masks: how the series of a fiscal document (the letters and digits in front of
// its number) is composed. A mask holds at most kMaxSeriesMaskLength characters; a run of n equal
// mask letters writes its value as exactly n digits, an upper-case letter or a digit stands for
// itself, and any other character writes nothing.
#include <span>
#include <string_view>

#include "foundation/text/string.h"

struct DocSignRecord;

inline constexpr int kMaxSeriesMaskLength = 5;
// The mask in force when none is configured: the store in three digits.
inline constexpr const char* kDefaultSeriesMask = "sss";

// One mask letter: the letter, its native name (translated with the context "docseries") and the
// code of its item in the configuration screen's list.
struct MaskLetter {
    char letter;
    const char* name;
    int list_code;
};

// y the current year, e the employee, a the area, s the store; in list order.
std::span<const MaskLetter> MaskLetters();
// The translated name of a mask letter's row.
const char* MaskLetterName(const MaskLetter& row);

bool IsMaskLetter(char c);
// False when the mask starts with 'M' or 'D' (which mark special series in stored documents) or
// holds a character that is neither an upper-case letter, a digit nor a mask letter. An empty mask
// is valid.
bool IsValidSeriesMask(std::string_view mask);
// Appends the letter count times, never letting the mask exceed kMaxSeriesMaskLength characters.
void AppendMaskLetter(String& mask, char letter, int count);

// The series that mask gives for the employee, area and store, reading at most the first
// kMaxSeriesMaskLength characters; the year is read from the clock at each call.
String ExpandSeriesMask(std::string_view mask, int employee, int area, int store);

// The series kept in a document-hash record: its invoice_series without a first 'M' or 'D', at
// most kMaxSeriesMaskLength characters.
String SeriesFromHashRecord(const DocSignRecord& record);
