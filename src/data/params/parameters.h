#pragma once
// The parameter table config.orvtsc01: short records keyed by a terminal number (0 for the whole
// site) and a six-letter code, each holding a text and an integer. Every reader takes a default
// that stands when the table or the record is missing; a missing table is never an error. Writes
// go through the journal, so a change made on any terminal reaches every terminal, and
// ApplyParameters (the table's change listener) refreshes the values held in program globals.
#include <functional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class Table;

inline constexpr const char* kParamTableName = "config.orvtsc01";
inline constexpr int kParamCodeLength = 6;
inline constexpr int kParamTextLength = 20;

// The parameter table as registered, or null before it is opened.
Table* ParamTable();

// The integer / text of the general record (0, code); the default when there is none.
int GetParamInt(std::string_view code, int fallback);
String GetParamText(std::string_view code, std::string_view fallback = {});
// The same for the record (terminal, code); terminal 0 means this terminal, never the general
// record.
int GetTerminalParamInt(std::string_view code, int fallback, int terminal = 0);
String GetTerminalParamText(std::string_view code, std::string_view fallback = {}, int terminal = 0);
// The general text read as a decimal number; the default when the record is missing.
int GetParamTextInt(std::string_view code, int fallback);

// Stores the text (cut to 20 characters) under the general record of code (cut to 6), with integer
// 0, marked changed, and saves the table through the journal. Without an open table nothing happens.
void SetParamText(std::string_view code, std::string_view text);
// SetParamText with the value written "%d"; read it back with GetParamTextInt.
void SetParamInt(std::string_view code, int value);

// The store zone: general "ZONABO", its integer when not 0, else its text read as a number; 2 when
// missing. Cached until the parameter table changes.
int GetStoreZone();
// On the master terminal, when "ZONABO" is missing or both its values are 0: asks for the store
// zone with the prompt below (which must give a non-zero number) and stores it as the text of
// "ZONABO". Without a prompt nothing is asked.
void AskStoreZone();
// The number dialog that AskStoreZone shows (title "Insert store zone number", OK only for a
// non-zero value, no Cancel); the ui connects it.
using StoreZonePrompt = std::function<int(const char* title)>;
void SetStoreZonePrompt(StoreZonePrompt prompt);

// General "MRRG": 5 when missing, else its integer when not 0, else its text read as a number.
int GetMrrgParam();
// General "PRZN" read as a number: the store zone that exports the document archive (0 = any).
int GetPrznParam();
// Toolbar option n (1..7) of this terminal: 0 for a terminal of type 3, else the integer of this
// terminal's "OPC<n>", 7 when missing. Bit 0 enables button n for the anonymous employee.
int GetToolbarOption(int n);
// The key code that this terminal binds to a function number (table orvtttec); 0 when none.
int KeyForFunction(int function);

// "Text as number": the leading decimal number of a text (0 without digits).
int TextAsNumber(std::string_view text);
