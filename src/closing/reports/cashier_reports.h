#pragma once
// The printed accounts of the tills: the cashier report (one cashier over one shift of a day), the
// shift report (every cashier opened in that shift) and the count print, which sets the counted
// money of a cashier beside what its movements say should be there.
#include <functional>
#include <optional>

#include "foundation/time/calendar.h"

class DayDocuments;
class PrintJob;

inline constexpr int kDefaultReportPrinter = -1;  // the cashier's own, or the system printer

struct CashierReportOptions {
    bool partial_totals = true;  // receipts and outgoings by counter-party, and what is on the till
    bool documents = true;       // the movements per payment method
    bool convert = false;        // a second pass of the totals in the foreign currencies
    bool closing = false;        // printed as the cashier closes
    bool hide_details = false;   // no line per movement
};

struct ShiftReportOptions {
    bool distinguish_movements = false;  // one line per movement under each counter-party
    bool convert = false;
    bool closing = false;
};

// Prints the cashier report of the business day and sends it to printer, or to the cashier's own
// printer for kDefaultReportPrinter. An unknown cashier, or one not opened in that shift, queues an
// error and prints nothing.
void PrintCashierReport(DayNumber day, int shift, int cashier, const CashierReportOptions& options,
                        int printer = kDefaultReportPrinter);
// The same report of a day already open, as a job not yet sent; nullopt after the queued error.
std::optional<PrintJob> BuildCashierReport(const DayDocuments& docs, int shift, int cashier,
                                           const CashierReportOptions& options);

// Prints the shift report of the business day to printer, or to the system printer for
// kDefaultReportPrinter. A shift in which no cashier was opened queues an error.
void PrintShiftReport(DayNumber day, int shift, const ShiftReportOptions& options,
                      int printer = kDefaultReportPrinter);
std::optional<PrintJob> BuildShiftReport(const DayDocuments& docs, int shift,
                                         const ShiftReportOptions& options);

// Prints "ACTUAL VALUES" of a cashier in its current shift from today's tables, on the cashier's
// printer: per payment method what was counted and, with show_theoretical, what the movements say
// and the difference, the transport fund set apart. employee (0 for none) signs at the foot. An
// unknown cashier, or one not opened in its shift, is told in an error box.
void PrintCashierCount(int cashier, bool show_theoretical, int employee, double transport);
std::optional<PrintJob> BuildCashierCount(int cashier, bool show_theoretical, int employee, double transport);

// Where a report for kDefaultReportPrinter goes when it has no cashier: the terminal's system
// printer. The printers connect it; unset gives printer 1.
void SetReportSystemPrinterSource(std::function<int()> source);
// The number of that printer.
[[nodiscard]] int ReportSystemPrinter();
