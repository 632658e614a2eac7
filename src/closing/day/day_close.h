#pragma once
// The end of a business day on the master terminal: it refuses while something is unfinished,
// closes the open tables, clocks everybody out and closes the cashiers, exports the day, moves the
// business day on, prints the day's reports and ends the program on every terminal.
//
// Nothing of the day is emptied until every export file is on disk; a failed export stops the close
// with the day unchanged, and a close repeated after a crash merges into the day's export. Every
// refusal before the day moves leaves the business day as it was (tables, sessions and cashiers
// closed on the way stay closed).
#include <cstdint>
#include <functional>
#include <optional>

#include "closing/sessions/clock_out.h"
#include "foundation/time/calendar.h"

// Interactive (0) from the cashier operations menu; Automatic (1) from the automatic checker, which
// stops at anything open; Forced (2) closes what is open. The automatic modes show no box.
using DayCloseMode = ClockOutMode;

// The day's reports and checks that other modules print or answer; unset ones are skipped (without
// a beverage-credits report no credit counts as negative).
struct DayCloseReports {
    // Prints the beverage dispensers' credits; true when one is negative.
    std::function<bool()> beverage_credits;
    // Prints the maintenance documents when "MNTTOT" is set and they are pending.
    std::function<void()> maintenance_documents;
    // The report definitions printed at the end of the day, for the closed day.
    std::function<void(DayNumber day)> event_reports;
    // The daily report of the closed day, as "GAP41", "GAP43", "GAP45" and "PRTHOR" ask.
    std::function<void(DayNumber day)> daily_report;
    // The sessions report of every employee of the closed day ("GAP11".."GAP14").
    std::function<void(DayNumber day)> sessions_report;
};
void SetDayCloseReports(DayCloseReports reports);

// What the close hands to the integrations around it; unset ones are skipped.
struct DayCloseServices {
    // Asks the card terminals to close their day.
    std::function<void()> card_terminals_close;
    // Updates the promotional-ticket campaigns.
    std::function<void()> ticket_campaigns;
    // Builds the day's data-integration files and deletes the partial ones of the day.
    std::function<void(DayNumber day)> data_integration_files;
    // Uploads the day's sales once the upload agreement has been accepted.
    std::function<void(DayNumber day)> sales_upload;
    // Tells the outside API clients of this terminal an event ("DAY_CLOSE").
    std::function<void(const char* event)> api_event;
    // Hands the day's sales total to the daily totals record.
    std::function<void(DayNumber day, double total)> daily_total;
};
void SetDayCloseServices(DayCloseServices services);

// The choice of the next business day in an interactive close ("Cashier Date Actualization");
// nullopt stops the close. The screens connect it; unset, an interactive close stops there.
void SetNextBusinessDayChooser(std::function<std::optional<DayNumber>()> chooser);

enum class [[nodiscard]] DayCloseCheck : uint8_t{
    MayClose,  // no table left open that counts, nobody clocked in, no cashier open
    Refused,   // the reason was shown or queued
};
// Closes the open tables (as the mode allows), clocks everybody out and closes every cashier.
DayCloseCheck CheckDayCloseConditions(int employee, DayCloseMode mode);

enum class [[nodiscard]] DayCloseResult : uint8_t{
    Closed,   // exported, the day moved on and the reports printed: the program is to end
    Refused,  // stopped before the day moved; what was shown or queued says why
};
// Every step of the close up to the end of the program. A close that stops after it told the other
// terminals to end listens for them again.
DayCloseResult RunDayClose(int employee, DayCloseMode mode);
// The day close: RunDayClose and, when the day closed, the end of the program on this terminal
// (the others end on the broadcast). Returns only when refused.
void CloseDay(int employee, DayCloseMode mode);

// When send is set: closes the master's listener, tells the API clients "DAY_CLOSE", warns the
// terminals of the shutdown and orders every other terminal to end with "End of Day.".
void DayCloseBroadcast(bool send);

// The day's sales: the total of today's document headers that are not cancelled and whose type is
// one of 1, 2, 3, 5, 6, 9 to 20, 22, 23, 24.
double DaySalesTotal();
// Hands DaySalesTotal with the business day to the daily totals record.
void StoreDayTotal();

// The day an automatic close moves to: the system date, or the next working day of the business
// day when the system date is the business day or earlier.
DayNumber AutomaticNextBusinessDay(DayNumber business_day, DayNumber system_day);
