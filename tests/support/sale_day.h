#pragma once
// The day on which a test site sells and registers: its business day, till 1 open in its first shift
// with the waiter "Ana" clocked in on it, and the empty day tables that a registration writes.
#include <cstdint>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "foundation/time/calendar.h"
#include "support/site_tables.h"

namespace sale_day {

inline constexpr DayNumber kToday = 20000 + 25202;
inline constexpr int kWaiter = 3;
inline constexpr int kTill = 1;

// One in the afternoon of kToday, for the fake clock.
inline int64_t AfternoonNanos() {
    return DayToUnix(kToday) * int64_t{1000000000} + 13 * 3600 * int64_t{1000000000};
}

inline void PutOpenTill(SiteTables& site) {
    BusinessDayRecord day;
    day.data = kToday;
    site.Put(day);
    CashierDefRecord cashier;
    cashier.codigo = kTill;
    CopyText(cashier.dscr, "Till 1");
    cashier.aberta = 1;
    cashier.turno = 1;
    site.Put(cashier);
    EmployeeRecord waiter;
    waiter.code = kWaiter;
    CopyText(waiter.name, "Ana");
    site.Put(waiter);
    CurSessionRecord session;
    session.codigo = kWaiter;
    session.caixa = kTill;
    session.numero = 1;
    site.Put(session);
}

// Local 1, holding tables 5 and 6, with price and payment type 1.
inline void PutDiningRoom(SiteTables& site) {
    LocalRecord local;
    local.code = 1;
    CopyText(local.tables, "5:6");
    local.price_type = 1;
    local.payment_type = 1;
    site.Put(local);
}

// The document, line, payment, signature, counter, till movement and session tables, registered empty.
inline void OpenDayTables(SiteTables& site) {
    site.Of<DocHeaderRecord>();
    site.Of<DocDetailRecord>();
    site.Of<DocDetailInfoRecord>();
    site.Of<DocDetailExtraRecord>();
    site.Of<DocHeaderExtraRecord>();
    site.Of<DocFooterRecord>();
    site.Of<DocSignRecord>();
    site.Of<SubDocDetailRecord>();
    site.Of<DocCounterRecord>();
    site.Of<CashMovement>();
    site.Of<SessionRecord>();
}

}  // namespace sale_day
