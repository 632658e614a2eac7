#pragma once
// Till movements, cashiers, clock-ins and the business day. Each table is declared once here;
// data-dictionary.md in docs/ is generated from these declarations.
#include "data/tables/record_declaration.h"

// cashier: Till movements (`CashMovement`). The tills themselves are in `orvtcaix`.
#define CASH_MOVEMENT_FIELDS(F)                                                                               \
    F(doc_type, 'E', 2, 0, kKey, kNoRelation,                                                                 \
      "17 to 29 the class of a sales document (plus 100 under series masks), 33 receipt, 34 outgoing, 35 "    \
      "transfer")                                                                                             \
    F(doc_number, 'N', 9, 0, kKey, kNoRelation,                                                               \
      "the document's number (its process number from type 100 up), or a number from counter 6")              \
    F(abs_number, 'N', 9, 0, kData, kNoRelation, "operation number")                                          \
    F(cashier_date, 'D', 10, 0, kData, kNoRelation, "business day")                                           \
    F(cashier_hour, 'C', 5, 0, kData, kNoRelation, "time of day")                                             \
    F(debt_entity_type, 'N', 2, 0, kData, kNoRelation,                                                        \
      "who is debited: 0 cashier, 1 employee's purse, 2 client account, 3 employee account, 4 house "         \
      "account, 9 safe bag")                                                                                  \
    F(debt_entity_number, 'N', 6, 0, kData, kNoRelation,                                                      \
      "number of that cashier, employee or client (→ client.code for kind 2); house accounts are 0 sales, " \
      "1 purchases, 2 transport, 3 compensation")                                                             \
    F(credit_entity_type, 'N', 2, 0, kData, kNoRelation, "who is credited, coded the same way")               \
    F(credit_entity_number, 'N', 6, 0, kData, kNoRelation, "its number")                                      \
    F(pay_method, 'N', 2, 0, kKey, Refers("paymentmethod", "code"), "")                                       \
    F(cashier_value, 'N', 10, 2, kData, kNoRelation, "amount")                                                \
    F(description, 'C', 18, 0, kData, kNoRelation,                                                            \
      "free text; for a safe bag \"0\" and the bag code, \"1\" and the code once cancelled")                  \
    F(nif, 'C', 32, 0, kData, kNoRelation,                                                                    \
      "client tax number or fiscal-data reference (`fiscaldata.number`); employee codes on safe-bag "         \
      "movements")
ORVANTO_RECORD(CashMovement, "cashier", CASH_MOVEMENT_FIELDS)
#undef CASH_MOVEMENT_FIELDS

// session: The day's log of cashier and employee operations.
#define SESSION_RECORD_FIELDS(F)                                                                          \
    F(abs_number, 'N', 9, 0, kKey, kNoRelation, "operation number, from counter 2")                       \
    F(session_date, 'D', 10, 0, kData, kNoRelation,                                                       \
      "business day (the attendance clock writes its own date)")                                          \
    F(session_hour, 'C', 5, 0, kData, kNoRelation, "time of day")                                         \
    F(cashier_code, 'N', 2, 0, kData, Refers("cashierdef", "codigo"), "0 for the attendance clock")       \
    F(shift_number, 'N', 2, 0, kData, kNoRelation,                                                        \
      "the cashier's shift (21, 22) or the employee's clock-in number of the day")                        \
    F(operation_type, 'N', 2, 0, kData, kNoRelation,                                                      \
      "21 cashier opened, 22 cashier closed, 31 clock-in, 32 clock-out, 41 drawer opened, 51 attendance " \
      "in, 52 attendance out, 53 automatic attendance out")                                               \
    F(employee_code, 'N', 6, 0, kData, Refers("employee", "code"), "")
ORVANTO_RECORD(SessionRecord, "session", SESSION_RECORD_FIELDS)
#undef SESSION_RECORD_FIELDS

// orvtcaix: The cashiers (tills) and their present state.
#define CASHIER_DEF_RECORD_FIELDS(F)                                               \
    F(codigo, 'N', 2, 0, kKey, kNoRelation, "cashier number, 1 to 99")             \
    F(dscr, 'C', 19, 0, kData, kNoRelation, "name")                                \
    F(auto_, 'N', 1, 0, kData, kNoRelation, "non-zero: movements open the drawer") \
    F(impr, 'N', 2, 0, kData, kNoRelation, "printer number, -1 for none")          \
    F(gaveta, 'N', 2, 0, kData, kNoRelation, "drawer number")                      \
    F(aberta, 'N', 1, 0, kData, kNoRelation, "1 while open")                       \
    F(turno, 'N', 2, 0, kData, kNoRelation, "shift it is open for, 1 to 9")        \
    F(single_user, 'N', 1, 0, kData, kNoRelation,                                  \
      "non-zero: only the employee who opened the shift may use it")               \
    F(reserved, 'C', 6, 0, kData, kNoRelation, "emptied at every opening")         \
    F(ndent, 'N', 9, 0, kData, kNoRelation, "carried unchanged")                   \
    F(ndsai, 'N', 9, 0, kData, kNoRelation, "carried unchanged")                   \
    F(valor_res1, 'N', 9, 2, kData, kNoRelation,                                   \
      "transport fund of older files; start-up moves it to `cashiertransport`")    \
    F(valor_res2, 'N', 9, 2, kData, kNoRelation, "carried unchanged")              \
    F(valor_res3, 'N', 9, 2, kData, kNoRelation, "carried unchanged")              \
    F(valor_res4, 'N', 9, 2, kData, kNoRelation, "carried unchanged")              \
    F(valor_res5, 'N', 9, 2, kData, kNoRelation, "carried unchanged")              \
    F(valor_res6, 'N', 9, 2, kData, kNoRelation, "carried unchanged")              \
    F(valor_res7, 'N', 9, 2, kData, kNoRelation, "carried unchanged")              \
    F(valor_res8, 'N', 9, 2, kData, kNoRelation, "carried unchanged")              \
    F(valor_res9, 'N', 9, 2, kData, kNoRelation, "carried unchanged")
ORVANTO_RECORD(CashierDefRecord, "orvtcaix", CASHIER_DEF_RECORD_FIELDS)
#undef CASHIER_DEF_RECORD_FIELDS

// cashiertransport: The fund left in a cashier for its next opening.
#define CASHIER_TRANSPORT_RECORD_FIELDS(F)                              \
    F(code, 'N', 6, 0, kKey, Refers("cashierdef", "codigo"), "")        \
    F(pay_method, 'N', 4, 0, kKey, Refers("paymentmethod", "code"), "") \
    F(value, 'N', 9, 2, kData, kNoRelation, "amount")
ORVANTO_RECORD(CashierTransportRecord, "cashiertransport", CASHIER_TRANSPORT_RECORD_FIELDS)
#undef CASHIER_TRANSPORT_RECORD_FIELDS

// orvtses: Each employee's latest clock-in; the record stays after the clock-out.
#define CUR_SESSION_RECORD_FIELDS(F)                                                            \
    F(codigo, 'N', 6, 0, kKey, Refers("employee", "code"), "")                                  \
    F(hora, 'N', 10, 0, kData, kNoRelation, "timestamp of the clock-in")                        \
    F(comando, 'N', 8, 0, kData, kNoRelation, "hand-held attached to the employee, 0 for none") \
    F(caixa, 'N', 2, 0, kData, Refers("cashierdef", "codigo"), "")                              \
    F(bolsa, 'L', 1, 0, kData, kNoRelation, "the employee carries a purse")                     \
    F(numero, 'N', 2, 0, kData, kNoRelation, "clock-in number of the day; 0 means clocked out") \
    F(reserved, 'C', 6, 0, kData, kNoRelation, "blank")                                         \
    F(valor_res1, 'N', 9, 2, kData, kNoRelation, "written 0")                                   \
    F(valor_res2, 'N', 9, 2, kData, kNoRelation, "written 0")                                   \
    F(valor_res3, 'N', 9, 2, kData, kNoRelation, "written 0")                                   \
    F(valor_res4, 'N', 9, 2, kData, kNoRelation, "written 0")                                   \
    F(valor_res5, 'N', 9, 2, kData, kNoRelation, "written 0")                                   \
    F(valor_res6, 'N', 9, 2, kData, kNoRelation, "written 0")                                   \
    F(valor_res7, 'N', 9, 2, kData, kNoRelation, "written 0")                                   \
    F(valor_res8, 'N', 9, 2, kData, kNoRelation, "written 0")                                   \
    F(valor_res9, 'N', 9, 2, kData, kNoRelation, "written 0")
ORVANTO_RECORD(CurSessionRecord, "orvtses", CUR_SESSION_RECORD_FIELDS)
#undef CUR_SESSION_RECORD_FIELDS

// orvttclk: The attendance clock, independent of `orvtses`.
#define ATTENDANCE_CLOCK_RECORD_FIELDS(F)                                            \
    F(code, 'N', 6, 0, kKey, Refers("employee", "code"), "")                         \
    F(state, 'N', 1, 0, kData, kNoRelation, "1 in, 0 out")                           \
    F(date, 'D', 10, 0, kData, kNoRelation, "calendar day of the last change")       \
    F(number, 'N', 2, 0, kData, kNoRelation, "count of clock-ins that day, 1 to 99") \
    F(cashbox_date, 'D', 10, 0, kData, kNoRelation, "business day of the last clock-in")
ORVANTO_RECORD(AttendanceClockRecord, "orvttclk", ATTENDANCE_CLOCK_RECORD_FIELDS)
#undef ATTENDANCE_CLOCK_RECORD_FIELDS

// orvtdata: The current business day; at most one record. The logger also reads the file directly.
#define BUSINESS_DAY_RECORD_FIELDS(F) F(data, 'D', 10, 0, kKey, kNoRelation, "the business day")
ORVANTO_RECORD(BusinessDayRecord, "orvtdata", BUSINESS_DAY_RECORD_FIELDS)
#undef BUSINESS_DAY_RECORD_FIELDS

// orvtdlyc: Daily report numbers and totals, kept only under country rule 0x10.
#define DAILY_REPORT_RECORD_FIELDS(F)                                              \
    F(date, 'D', 10, 0, kKey, kNoRelation, "business day")                         \
    F(serial, 'N', 9, 0, kData, kNoRelation, "running number of the daily report") \
    F(value, 'M', 10, 4, kData, kNoRelation, "the day's sales total")
ORVANTO_RECORD(DailyReportRecord, "orvtdlyc", DAILY_REPORT_RECORD_FIELDS)
#undef DAILY_REPORT_RECORD_FIELDS

// dayclosures: Signed tax totals per closed day and rate, chained by their signatures.
#define DAY_CLOSURE_RECORD_FIELDS(F)                                                \
    F(date, 'D', 10, 0, kKey, kNoRelation, "business day")                          \
    F(tax, 'N', 3, 2, kKey, kNoRelation, "rate in percent")                         \
    F(tax_value, 'M', 7, 2, kData, kNoRelation, "tax at that rate")                 \
    F(base, 'M', 7, 2, kData, kNoRelation, "taxable base")                          \
    F(rec_timestamp, 'N', 10, 0, kData, kNoRelation, "when the record was written") \
    F(hash, 'C', 200, 0, kData, kNoRelation, "Base64 signature")
ORVANTO_RECORD(DayClosureRecord, "dayclosures", DAY_CLOSURE_RECORD_FIELDS)
#undef DAY_CLOSURE_RECORD_FIELDS
