#pragma once
// The one masking of card numbers for every card-terminal log line, slip and spool file: every
// digit but the last four becomes '*'. Other characters (blanks, dashes) stay where they are, and a
// number that arrives masked already is left as it is, so masking twice changes nothing.
#include <string>
#include <string_view>

std::string MaskCardNumber(std::string_view number);
// Every character but blanks as '*': card holders, expiry dates and pinpad answers in logs.
std::string MaskAll(std::string_view text);
// The text with every run of 12 or more digits (blanks and dashes between them allowed) shown as
// its last four digits only: a card number, or one run together with the fields around it.
std::string MaskCardNumbersIn(std::string_view text);
