/*
 * Exercises the choice of a cashier for a sale, the reservation of a cashier to its opener, and
 * the opening of a cashier with its shift number and starting fund. Each test fills the rig's
 * tables, calls the function and then reads back the cashier record, sessions, movements and
 * message boxes. An opening touches three of these together: the cashier becomes open with a
 * shift, a session row is stored and the fund is booked as movements. A refused opening must leave
 * them as they were.
 */
#include "cashday/cashiers/cashiers.h"

#include "cashday/movements/cash_movements.h"
#include "cashday/support/cash_day_rig.h"
#include "data/catalogue/employee_records.h"

namespace {

// Stores the employee's current session. A number of 0 leaves a row that names a cashier but no
// longer counts.
void ClockedIn(CashDayRig& rig, int employee, int cashier, int number) {
    CurSessionRecord session;
    session.codigo = employee;
    session.caixa = cashier;
    session.numero = number;
    rig.tables.Put(session);
}

}  // namespace

TEST(Cashiers, CashierForSaleTakesTheTerminalsFixedCashierFirst) {
    CashDayRig rig;
    rig.Param("CXFIXA", 3, "", 4);
    ClockedIn(rig, 7, 2, 1);
    ClockedIn(rig, 8, 2, 0);  // clocked out
    // Terminal 4 has fixed cashier 3, which wins over cashier 2 of the employee's own session.
    EXPECT_EQ(CashierForSale(7, 4), 3);
    EXPECT_EQ(CashierForSale(7, 0), 2);
    EXPECT_EQ(CashierForSale(7, 5), 2);  // a terminal without a fixed cashier
    // Employee 8 has a clocked-out row and employee 9 has no row; both give 0, meaning no cashier.
    EXPECT_EQ(CashierForSale(8, 0), 0);
    EXPECT_EQ(CashierForSale(9, 0), 0);
}

TEST(Cashiers, ReservedCashierServesOnlyItsOpener) {
    CashDayRig rig;
    rig.Employee(5, "Ana");
    rig.Employee(6, "Rui");
    CashierDefRecord till;
    till.codigo = 1;
    till.aberta = 1;
    till.turno = 2;
    till.single_user = 1;
    rig.tables.Put(till);
    rig.Session(1, 1, kCashierOpened, 6);  // an earlier shift by somebody else
    // The cashier stands at shift 2, so the session of that shift names the opener. Employee 6
    // opened shift 1 and gains nothing from it.
    rig.Session(1, 2, kCashierOpened, 5);
    AccessRightRecord denied;  // level 0 may not use a cashier reserved to another
    denied.group_code = 0;
    denied.access_id = kUseReservedCashier;
    denied.allow = 0;
    rig.tables.Put(denied);

    EXPECT_EQ(CheckCashierUser(5, 1, true), CashierUse::Allowed);
    // The last argument decides whether a refusal is shown: false refuses silently, true also puts
    // up the box.
    EXPECT_EQ(CheckCashierUser(6, 1, false), CashierUse::Refused);
    EXPECT_TRUE(rig.boxes.empty());
    EXPECT_EQ(CheckCashierUser(6, 1, true), CashierUse::Refused);
    EXPECT_THAT(rig.boxes, testing::ElementsAre("This cashier was assigned to user: Ana"));
    EXPECT_EQ(CheckCashierUser(6, 9, true), CashierUse::Allowed);  // no such cashier
    // With the right granted, employee 6 may use the cashier although it is still reserved to
    // employee 5.
    denied.allow = 1;
    rig.tables.Put(denied);
    EXPECT_EQ(CheckCashierUser(6, 1, true), CashierUse::Allowed);
}

TEST(Cashiers, OpeningBooksTheTransportFundPerMethod) {
    CashDayRig rig;
    rig.Employee(5, "Ana");
    rig.Cashier(1, false);
    for (auto [method, value] : {std::pair{1, 50.0}, std::pair{3, 20.0}}) {
        CashierTransportRecord fund;
        fund.code = 1;
        fund.pay_method = method;
        fund.value = value;
        rig.tables.Put(fund);
    }
    // The fund is the sum over the payment methods: 50.0 + 20.0.
    EXPECT_DOUBLE_EQ(TransportFund(1), 70.0);

    EXPECT_EQ(OpenCashier(5, 1, 0, std::nullopt), CashierOpening::Opened);
    const auto till = FindCashier(1);
    EXPECT_EQ(till->aberta, 1);
    EXPECT_EQ(till->turno, 1);  // shift 0 opens shift 1
    const auto sessions = rig.Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].operation_type, kCashierOpened);
    EXPECT_EQ(sessions[0].employee_code, 5);
    EXPECT_EQ(sessions[0].session_date, CashDayRig::kToday);
    const auto movements = rig.Movements();
    // There is one movement for each payment method with a fund, so the two rows add up to the
    // balance of 70.0 checked below.
    ASSERT_EQ(movements.size(), 2u);
    for (const CashMovement& movement : movements) {
        EXPECT_EQ(movement.doc_type, kTillReceipt);
        EXPECT_EQ(movement.debt_entity_type, kCashierEndpoint);
        EXPECT_EQ(movement.credit_entity_type, kHouseEndpoint);
        EXPECT_EQ(movement.credit_entity_number, kTransportAccount);
        EXPECT_STREQ(movement.description, "Transf.to cashier ");  // the field holds 18 characters
    }
    EXPECT_DOUBLE_EQ(CashierBalance(kCashierEndpoint, 1), 70.0);
    // The session operation draws a new number; the movements share the current one.
    EXPECT_THAT(rig.counter_calls, testing::Contains(std::pair{2, 1}));
    EXPECT_THAT(rig.counter_calls, testing::Contains(std::pair{2, 0}));
}

TEST(Cashiers, AnOpenCashierIsNotOpenedAgain) {
    CashDayRig rig;
    rig.Employee(5, "Ana", 100.0);
    rig.Cashier(1, false);
    ASSERT_EQ(OpenCashier(5, 1, 1, std::nullopt), CashierOpening::Opened);
    ASSERT_EQ(rig.Movements().size(), 1u);  // the personal fund in cash

    // Neither another shift nor an explicit fund of 30.0 gets past the open state. The refusal
    // comes before anything is stored, so the counts and the shift stay the same.
    EXPECT_EQ(OpenCashier(5, 1, 2, 30.0), CashierOpening::AlreadyOpen);
    EXPECT_THAT(rig.boxes, testing::Contains("Cashier is already open"));
    EXPECT_EQ(rig.Movements().size(), 1u);
    EXPECT_EQ(rig.Sessions().size(), 1u);
    EXPECT_EQ(FindCashier(1)->turno, 1);
}

TEST(Cashiers, ShiftsAreNumberedForwardWithinTheDay) {
    CashDayRig rig;
    rig.Employee(5, "Ana");
    rig.Cashier(1, false);
    rig.Session(1, 1, kCashierOpened, 5);
    rig.Session(1, 2, kCashierOpened, 5);
    EXPECT_EQ(NextCashierShift(1), 3);
    // Cashier 2 has no session today, so its numbering starts at 1.
    EXPECT_EQ(NextCashierShift(2), 1);

    // Shift 2 is already taken, so asking for it again is refused and the fund of 10.0 is not
    // booked.
    EXPECT_EQ(OpenCashier(5, 1, 2, 10.0), CashierOpening::ShiftUsed);
    EXPECT_THAT(rig.boxes, testing::Contains("Cashier was opened today on superior shift."));
    EXPECT_EQ(FindCashier(1)->aberta, 0);
    EXPECT_TRUE(rig.Movements().empty());

    // A shift of 12 is accepted but stored as 9.
    EXPECT_EQ(OpenCashier(5, 1, 12, 10.0), CashierOpening::Opened);
    EXPECT_EQ(FindCashier(1)->turno, 9);
}

TEST(Cashiers, SessionOperationOnAnUnknownCashierIsRefused) {
    CashDayRig rig;
    SessionRecord record;
    record.cashier_code = 4;
    record.operation_type = kCashierClosed;
    EXPECT_FALSE(RegisterSessionOperation(record));
    EXPECT_TRUE(rig.Sessions().empty());
    // The refusal leaves its message in the buffer. Taking it also removes it, so it does not
    // linger there.
    const auto queued = TakeBufferedMessage();
    ASSERT_TRUE(queued.has_value());
}
