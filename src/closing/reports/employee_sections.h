#pragma once
// The sections of an employee's session reports: the purse funds and the payments invoiced, the
// cancellations, the offers and the consumption. Each reads one business day's tables over the
// operation numbers [from_abs, to_abs); no to_abs means no upper bound.
#include <optional>

#include "data/catalogue/employee_records.h"

class DayDocuments;
class PrintJob;
class Table;

// The purse movements to the employee and what he invoiced per payment method. The parameter
// "ABREFX" chooses the attribution: 0 the closing employee, 1 the opening employee, 2 and more a
// share of each payment in proportion to his own sale lines. convert adds the amount in the
// method's currency; funds_mode prints the funds and total in double width.
void PrintFundsAndPayments(int from_abs, std::optional<int> to_abs, const DayDocuments& docs, bool convert,
                           PrintJob& job, const EmployeeRecord& employee, bool funds_mode);

// The lines the employee cancelled, listed with details, else their total on one line.
void PrintCancellations(int from_abs, std::optional<int> to_abs, const DayDocuments& docs, PrintJob& job,
                        const EmployeeRecord& employee, bool details);

// The offers the employee gave, valued at his offer price level and percentage; returns what is
// charged to him above his free allowance, booked to his account with register.
double PrintEmployeeOffers(int from_abs, std::optional<int> to_abs, const DayDocuments& docs, PrintJob& job,
                           const EmployeeRecord& employee, bool details, bool register_charge, bool quiet);

// The employee's own consumption lines; returns what is charged to him above his free allowance,
// booked to his account with register.
double PrintEmployeeConsumption(int from_abs, std::optional<int> to_abs, const Table* fdocdetail,
                                PrintJob& job, const EmployeeRecord& employee, bool details,
                                bool register_charge, bool quiet);
