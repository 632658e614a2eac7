/*
 * Runs clock-ins against a CashDayRig and checks the result code, the session and movement tables,
 * the message queue and the print jobs they leave behind. Each test first puts employees, cashiers
 * and earlier sessions into the rig, because the outcome depends on them, then makes the call and
 * reads the tables back. A rig lives for one test or one loop pass, so shift numbers, movements
 * and queued messages start afresh with it.
 */
#include "cashday/sessions/clock_in.h"

#include "cashday/cashiers/cashiers.h"
#include "cashday/movements/cash_movements.h"
#include "cashday/support/cash_day_rig.h"

TEST(ClockIn, NumbersCountThroughTheDay) {
    CashDayRig rig;
    rig.Employee(7, "Eva");
    rig.Cashier(1, true);
    rig.Session(1, 1, kClockIn, 7);
    rig.Session(1, 1, kClockOut, 7);
    rig.Session(1, 2, kClockIn, 7);
    rig.Session(1, 2, kClockOut, 7);
    // Shifts 1 and 2 of cashier 1 are already used and clocked out, so this clock-in must get
    // number 3.
    EXPECT_EQ(ClockIn(7, 1, false, 0.0, 0, false, true), ClockInResult::ClockedIn);
    const auto session = rig.tables.Of<CurSessionRecord>().GetByCode<CurSessionRecord>(7);
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->numero, 3);
    EXPECT_EQ(session->caixa, 1);
    EXPECT_TRUE(EmployeeClockedIn(7));
    const auto sessions = rig.Sessions();
    EXPECT_EQ(sessions.back().operation_type, kClockIn);
    EXPECT_EQ(sessions.back().shift_number, 3);
    EXPECT_EQ(ClockIn(7, 1, false, 0.0, 0, false, true), ClockInResult::AlreadyClockedIn);
}

TEST(ClockIn, Refusals) {
    CashDayRig rig;
    rig.Employee(7, "Eva");
    rig.Cashier(1, false);
    // Cashier 1 is closed here too, so this result also shows that the employee is checked before
    // the cashier.
    EXPECT_EQ(ClockIn(8, 1, false, 0.0, 0, false, true), ClockInResult::UnknownEmployee);
    EXPECT_EQ(ClockIn(7, 1, false, 0.0, 0, false, true), ClockInResult::CashierClosed);
    // The writing step refuses a closed cashier by itself, without relying on the check in
    // ClockIn().
    EXPECT_EQ(WriteClockInRecord(7, 1, 0, false, 1), ClockInRecordResult::Refused);
    const auto queued = TakeBufferedMessage();
    ASSERT_TRUE(queued.has_value());
    EXPECT_STREQ(queued->text.CStr(), "Clock-in on a closed cashier.");
    EXPECT_EQ(rig.tables.Of<CurSessionRecord>().Count(), 0);
    EXPECT_TRUE(rig.Sessions().empty());
}

TEST(ClockIn, PurseMoneyGoesIntoTheCashier) {
    struct Case {
        double amount;
        // An amount too small to be money, such as 0.0000001, still clocks the employee in but
        // writes no movement.
        size_t movements;
    } cases[] = {{25.0, 1}, {0.0000001, 0}};
    for (const Case& c : cases) {
        CashDayRig rig;
        rig.Employee(7, "Eva");
        rig.Cashier(2, true);
        EXPECT_EQ(ClockIn(7, 2, true, c.amount, 0, true, true), ClockInResult::ClockedIn);
        EXPECT_EQ(rig.tables.Of<CurSessionRecord>().GetByCode<CurSessionRecord>(7)->bolsa, 1);
        const auto movements = rig.Movements();
        ASSERT_EQ(movements.size(), c.movements);
        if (c.movements == 0) continue;
        // The money leaves the purse of employee 7 on the debit side and enters cashier 2 on the
        // credit side.
        EXPECT_EQ(movements[0].doc_type, kTillTransfer);
        EXPECT_EQ(movements[0].debt_entity_type, kPurseEndpoint);
        EXPECT_EQ(movements[0].debt_entity_number, 7);
        EXPECT_EQ(movements[0].credit_entity_type, kCashierEndpoint);
        EXPECT_EQ(movements[0].credit_entity_number, 2);
        EXPECT_DOUBLE_EQ(movements[0].cashier_value, 25.0);
        EXPECT_STREQ(movements[0].description, "Employee purse Eva");
    }
}

TEST(ClockIn, SlipOnTheCashiersPrinter) {
    CashDayRig rig;
    rig.Employee(7, "Eva");
    rig.Cashier(2, true, 1, 0, 3);
    ASSERT_EQ(ClockIn(7, 2, false, 0.0, 0, false, true), ClockInResult::ClockedIn);
    PrintClockInSlip(7);
    ASSERT_EQ(rig.printed.size(), 1u);
    EXPECT_EQ(rig.printed[0].printer, 3);
    EXPECT_THAT(rig.printed[0].text, testing::ContainsRegex("CLOCK-IN\\| *Eva\\|"));
    EXPECT_THAT(rig.printed[0].text, testing::HasSubstr("Clock-in n.1 Cashier 2"));

    // With PRTSES at 1 the second call prints nothing, so the count stays at the one slip from
    // before.
    rig.Param("PRTSES", 1);
    PrintClockInSlip(7);
    EXPECT_EQ(rig.printed.size(), 1u);
}

TEST(ClockIn, RefusalInsideTheClockInIsQueuedNotShown) {
    CashDayRig rig;
    rig.Employee(5, "Ana");
    rig.Employee(7, "Eva");
    // Filled in by hand because rig.Cashier() has no argument for single_user.
    CashierDefRecord till;
    till.codigo = 1;
    till.aberta = 1;
    till.turno = 1;
    till.single_user = 1;
    rig.tables.Put(till);
    rig.Session(1, 1, kCashierOpened, 5);
    AccessRightRecord denied;
    denied.group_code = 0;
    denied.access_id = kUseReservedCashier;
    denied.allow = 0;
    rig.tables.Put(denied);

    // The refusal stops the transfer of the 25.00 but not the clock-in: the result is still
    // ClockedIn, and the reason waits in the queue.
    EXPECT_EQ(ClockIn(7, 1, true, 25.0, 0, true, false), ClockInResult::ClockedIn);
    EXPECT_TRUE(rig.boxes.empty());  // no box while the transaction is open
    const auto queued = TakeBufferedMessage();
    ASSERT_TRUE(queued.has_value());
    EXPECT_STREQ(queued->text.CStr(), "This cashier was assigned to user: Ana");
    EXPECT_TRUE(rig.Movements().empty());
    EXPECT_TRUE(EmployeeClockedIn(7));
}
