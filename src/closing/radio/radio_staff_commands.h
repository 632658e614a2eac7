#pragma once
// The staff commands of a radio hand-held: clock-in and clock-out, attaching the hand-held to its
// employee, information, reports, the hand-held's code table and the supervisor's remote keyboard.
// Every outcome is an answer to the hand-held (two 16-character lines); a refusal changes nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "foundation/text/string.h"
#include "sales/printing/radio_request.h"

// One entry of the texts a hand-held shows: its index and 16 characters with a terminating NUL.
struct HandheldCodeEntry {
    int index = 0;
    char text[17] = {};
};
inline constexpr int kHandheldCodes = 1024;
inline constexpr int kHandheldCodeWidth = 16;
using HandheldCodeTable = std::array<std::array<char, kHandheldCodeWidth>, kHandheldCodes>;

// Where a staff command's answers go: the texts, and the code-table entries sent to the hand-held.
struct RadioStaffReplies : RadioReplies {
    std::function<void(std::span<const HandheldCodeEntry> entries)> send_codes;
};

// The sub-commands, in the command's argument word.
enum class RadioStaffCommand : int {
    ClockIn = 1,
    ClockOut = 2,
    Information = 3,
    Attach = 4,
    Functions = 5,
    Reset = 6,
    RemoteKeyboard = 7,
};

// Runs the staff command (type 'O'): the employee is named by the first item (code 900 + request
// slot, quantity the password; a command without items names nobody).
void ExecuteRadioStaffCommand(const RadioCommand& command, std::span<const RadioEntry> items,
                              const RadioStaffReplies& replies);

// The employee of a request code: the one the request slot (code - 900) records, else the slot
// number itself.
int RadioRequestEmployee(int code);
// Whether the password typed is the employee's; an employee without a password needs none.
bool RadioPasswordMatches(int employee, int password);

// Clock-in and clock-out from a hand-held, with the rules the screens enforce: the site must allow
// them on hand-helds ("ASESCM", "FSESCM") and the password must match (nullopt: the hand-held's
// login proved it). terminal is the hand-held's number (0 for one known by its address). True when
// done; the answer went to replies.
bool RadioClockIn(int employee, std::optional<int> password, int terminal, const RadioStaffReplies& replies);
bool RadioClockOut(int employee, std::optional<int> password, int terminal, const RadioStaffReplies& replies);

// The report functions of the hand-held, each behind the access operation it needs.
enum class RadioReport : int {
    Session = 890,     // the session of the employee in argument (operation 514)
    Cashier = 891,     // the cashier in argument in its current shift (515)
    Shift = 892,       // the shift in argument (516)
    Daily = 893,       // the day's report (517)
    OpenTables = 894,  // the open tables of the employee in argument, 999 for all (100)
};
// The access operation a report needs.
int RadioReportOperation(RadioReport report);
// Prints the report to printer (-1 for the report's own). A report that cannot run answers why.
void PrintRadioReport(RadioReport report, int argument, int printer, const RadioReplies& replies);

// The code table as it is now: menu texts, payment methods, articles by order code, report
// captions and the employees of the request slots.
HandheldCodeTable BuildHandheldCodeTable();
// Sends the hand-held the entries from 10 on that changed since it was last sent its table (every
// one when full) and keeps the table in the cache file for next time.
void SendHandheldCodeTable(int handheld, bool full, const RadioStaffReplies& replies);

// Runs the remote keyboard's keys on this terminal: each quantity is a key scan code, the arrows
// as extended keys; 684 followed by 351 ends the day on every terminal.
void RunRemoteKeys(std::span<const RadioEntry> items);
// The handler of the keyboard message a hand-held's supervisor sends to another terminal.
void OnRadioKeyboardMessage();
// Registers that handler and the empty one of the receiver message.
void RegisterRadioStaffHandlers();
