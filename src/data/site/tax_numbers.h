#pragma once
// Tax keys and tax numbers.
#include <string_view>

#include "foundation/text/string.h"

// The key text of a tax table and rate code: "%d%d", and for a rate code above 9 the code as one
// character '0' + code after the table ("%d%c"), so keys keep the order of their codes.
String FormatTaxKey(int tax_table, int rate_code);

// True for a valid Portuguese tax number: nine digits (blanks and a leading "PT" ignored) whose
// last digit is the modulo-11 check digit of the first eight.
bool CheckPtTaxNumber(std::string_view number);

// A record's custom text when it is not blank, else its standard text.
std::string_view TextRecord(std::string_view custom, std::string_view standard);
