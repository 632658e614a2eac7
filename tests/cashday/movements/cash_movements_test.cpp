/*
 * Books movements between cashiers, house accounts, purses and other endpoints, and checks what
 * follows from each: the stored row, the printed voucher, the opened drawers, the till limit
 * warning and the balances. The first endpoint given to the rig's Movement receives the money and
 * the second gives it, so the balance of a cashier rises when it stands first. Later tests read
 * the stored rows back through the balance functions and the lookup of a document's tax number.
 */
#include "cashday/movements/cash_movements.h"

#include "cashday/support/cash_day_rig.h"
#include "foundation/format/money.h"

TEST(CashMovements, ZeroAmountsNeedForce) {
    CashDayRig rig;
    rig.Cashier(1, true);
    const CashMovement zero =
        rig.Movement(kTillReceipt, kHouseEndpoint, kSalesAccount, kCashierEndpoint, 1, 0.0);
    // The last argument is the force. Without it a zero amount still reports Registered, though no
    // row is written, so the result alone does not prove that something was stored.
    EXPECT_EQ(RegisterCashMovement(zero, true, nullptr, 5, false), MovementResult::Registered);
    EXPECT_TRUE(rig.Movements().empty());
    EXPECT_EQ(RegisterCashMovement(zero, true, nullptr, 5, true), MovementResult::Registered);
    const auto stored = rig.Movements();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].doc_number, 1);  // numbered from counter 6
    EXPECT_EQ(stored[0].cashier_date, CashDayRig::kToday);
    EXPECT_STREQ(stored[0].cashier_hour, "12:00");
}

TEST(CashMovements, VoucherOfANegativeReceiptIsAnOutgoing) {
    CashDayRig rig;
    rig.Cashier(1, true, 1, 0, 4);
    EXPECT_EQ(RegisterCashMovement(
                  rig.Movement(kTillReceipt, kHouseEndpoint, kSalesAccount, kCashierEndpoint, 1, -12.5), true,
                  nullptr, 5, false),
              MovementResult::Registered);
    // The negative amount turns the direction round. The house stands first as receiver, but -12.5
    // is printed as 12.5 going from sales to cashier 1, under the title of an outgoing.
    ASSERT_EQ(rig.printed.size(), 1u);
    EXPECT_EQ(rig.printed[0].printer, 4);  // the receiving cashier's printer
    EXPECT_THAT(rig.printed[0].text, testing::HasSubstr("Till Outgoings|"));
    EXPECT_THAT(rig.printed[0].text, testing::HasSubstr("Return receipt|"));
    EXPECT_THAT(rig.printed[0].text, testing::HasSubstr(FormatMoney(12.5).CStr()));
    EXPECT_THAT(rig.printed[0].text, testing::Not(testing::HasSubstr(FormatMoney(-12.5).CStr())));
    EXPECT_THAT(rig.printed[0].text, testing::HasSubstr("from: sales"));
    EXPECT_THAT(rig.printed[0].text, testing::HasSubstr("to  : Cashier 1"));
}

TEST(CashMovements, ExcludedPairIsStoredButNotPrinted) {
    CashDayRig rig;
    rig.Cashier(1, true);
    // This parameter excludes the pair of house and cashier from printing. The call is otherwise
    // like the one that prints above.
    rig.Param("EXCL04", 0);
    (void)RegisterCashMovement(
        rig.Movement(kTillReceipt, kHouseEndpoint, kSalesAccount, kCashierEndpoint, 1, 5.0), true, nullptr, 5,
        false);
    EXPECT_TRUE(rig.printed.empty());
    EXPECT_EQ(rig.Movements().size(), 1u);
}

TEST(CashMovements, AutomaticDrawersOpenForTheirMethods) {
    struct Case {
        int cash_only;
        int method;
        size_t drawers;
    } cases[] = {{1, 3, 0}, {1, 1, 2}, {0, 3, 2}};
    // With the cash-only setting on, method 3 opens nothing and method 1 opens both drawers. With
    // it off, method 3 opens them too.
    for (const Case& c : cases) {
        CashDayRig rig;
        rig.Cashier(1, true, 1, 1);
        rig.Cashier(2, true, 1, 1);
        ProgramSettings.SetInt(c.cash_only, "DRAWERCASHONLY");
        (void)RegisterCashMovement(
            rig.Movement(kTillTransfer, kCashierEndpoint, 1, kCashierEndpoint, 2, 8.0, c.method), false,
            nullptr, 5, false);
        EXPECT_EQ(rig.drawers.size(), c.drawers) << c.cash_only << " " << c.method;
        if (c.drawers == 2) {
            // A transfer has a cashier at each end, and both drawers open, one entry for each.
            EXPECT_THAT(rig.drawers, testing::ElementsAre(0x07010001u, 0x07010002u));
        }
    }
}

TEST(CashMovements, TillLimitWarnsAfterStoring) {
    CashDayRig rig;
    rig.Cashier(1, true);
    // The warning comes only above this value, not at it.
    ProgramSettings.SetFloat(500.0, "WARNTILLVALUE");
    // A handling fund and a safe-bag deposit do not count towards the limit.
    (void)RegisterCashMovement(
        rig.Movement(kTillReceipt, kCashierEndpoint, 1, kHouseEndpoint, kCompensationAccount, 50.0), true,
        nullptr, 5, false);
    (void)RegisterCashMovement(rig.Movement(kTillTransfer, kSafeBagEndpoint, 1, kSafeBagEndpoint, 1, 30.0),
                               true, nullptr, 5, false);
    (void)RegisterCashMovement(
        rig.Movement(kTillReceipt, kCashierEndpoint, 1, kHouseEndpoint, kTransportAccount, 530.0), true,
        nullptr, 5, false);
    // The receipts without the handling fund make 530.0, and the 30.0 put in the safe bag is taken
    // off, which leaves exactly 500.0. That is still within the limit, and the next 0.01 goes over
    // it.
    EXPECT_EQ(BufferedMessageCount(), 0u);
    (void)RegisterCashMovement(
        rig.Movement(kTillReceipt, kCashierEndpoint, 1, kHouseEndpoint, kTransportAccount, 0.01), true,
        nullptr, 5, false);
    const auto warning = TakeBufferedMessage();
    ASSERT_TRUE(warning.has_value());
    EXPECT_STREQ(warning->text.CStr(), "Surpassed max value in till");
    // The warning does not hold the movement back: all four rows are there, including the one that
    // passed the limit.
    EXPECT_EQ(rig.Movements().size(), 4u);

    // Only a cashier endpoint holds a till: the purse of employee 1 is not cashier 1.
    rig.Cashier(2, true);
    (void)RegisterCashMovement(rig.Movement(kTillTransfer, kPurseEndpoint, 1, kCashierEndpoint, 2, 5.0), true,
                               nullptr, 5, false);
    // Cashier 1 is still over its limit and the first warning was already taken out, so a mix-up
    // of purse 1 with cashier 1 would show here as a new message.
    EXPECT_EQ(BufferedMessageCount(), 0u);
}

TEST(CashMovements, HandlingFundTakesOnlyTheCompensationAccount) {
    CashDayRig rig;
    rig.Cashier(1, true);
    rig.Cashier(3, true);
    (void)RegisterCashMovement(
        rig.Movement(kTillReceipt, kCashierEndpoint, 1, kHouseEndpoint, kCompensationAccount, 40.0), true,
        nullptr, 5, false);
    (void)RegisterCashMovement(
        rig.Movement(kTillOutgoing, kHouseEndpoint, kCompensationAccount, kCashierEndpoint, 1, 15.0), true,
        nullptr, 5, false);
    // Transfers with cashier 3 and with a client numbered 3 are not the handling fund.
    (void)RegisterCashMovement(rig.Movement(kTillTransfer, kCashierEndpoint, 1, kCashierEndpoint, 3, 7.0),
                               true, nullptr, 5, false);
    (void)RegisterCashMovement(rig.Movement(kTillTransfer, kCashierEndpoint, 1, kClientAccount, 3, 9.0), true,
                               nullptr, 5, false);
    // The fund is 40.0 received less 15.0 given back. The transfers of 7.0 and 9.0 have other
    // endpoint kinds with the number 3, so matching on the number alone would wrongly add them.
    EXPECT_DOUBLE_EQ(HandlingFundBalance(1), 25.0);
    // The cashier's own balance takes in all four movements, which gives 41.0.
    EXPECT_DOUBLE_EQ(CashierBalance(kCashierEndpoint, 1), 40.0 - 15.0 + 7.0 + 9.0);
}

TEST(CashMovements, ReservedCashierRefusesTheMovement) {
    CashDayRig rig;
    rig.Employee(5, "Ana");
    CashierDefRecord till;
    till.codigo = 1;
    till.aberta = 1;
    till.turno = 1;
    till.single_user = 1;
    rig.tables.Put(till);
    rig.Session(1, 1, 21, 5);
    // Employee 5 opened the current shift of this reserved cashier, so a movement entered by
    // employee 6 is turned away before it is stored, with a single box.
    EXPECT_EQ(RegisterCashMovement(rig.Movement(kTillReceipt, kCashierEndpoint, 1, kHouseEndpoint, 2, 5.0),
                                   false, nullptr, 6, false),
              MovementResult::Refused);
    EXPECT_TRUE(rig.Movements().empty());
    EXPECT_EQ(rig.boxes.size(), 1u);
}

TEST(CashMovements, EndpointLabels) {
    struct Case {
        int kind, number;
        const char* label;
    } cases[] = {{0, 2, "Cashier 2"},
                 {1, 7, "Purse of emp. 7"},
                 {2, 40, "client account 40"},
                 {3, 7, "employee account 7"},
                 {4, 0, "sales"},
                 {4, 3, "compensation"},
                 {4, 4, ""},
                 {9, 1, ""}};
    // The number means different things by kind: for kind 4 it picks a named account, for kinds 0
    // to 3 it is printed. An unknown account or kind gives an empty text.
    for (const Case& c : cases) EXPECT_STREQ(DescribeCashEndpoint(c.kind, c.number).CStr(), c.label);
}

TEST(CashMovements, DocumentNifPrefersTheCorrectionMovements) {
    CashDayRig rig;
    Table& table = rig.tables.Of<CashMovement>();
    // Writes rows straight into the table, without RegisterCashMovement, so that the document
    // number and tax number can be chosen freely. Rows of the same document differ in their
    // payment method.
    auto put = [&](int type, int number, int method, const char* nif) {
        CashMovement movement = rig.Movement(type, 4, 0, 0, 1, 1.0, method);
        movement.doc_number = number;
        CopyText(movement.nif, nif);
        (void)table.Put(&movement, false);
    };
    DocHeaderRecord header{};
    header.process = 700;
    header.doc_number = 12;
    put(19, 12, 1, "B222");
    put(19, 12, 2, "A111");
    put(19, 13, 3, "A000");  // another document
    // Only the two rows numbered 12 are candidates, and A111 is the one returned.
    EXPECT_STREQ(DocumentMovementNif(table, header, 19).CStr(), "A111");
    // Correction rows of type 119 are found by the header's process 700, not by its document
    // number 12. Once one exists it decides, even when empty, and the A111 of the original rows is
    // no longer used.
    put(119, 700, 1, "");
    EXPECT_STREQ(DocumentMovementNif(table, header, 19).CStr(), "");  // corrected without a tax number
    put(119, 700, 2, "C333");
    // Asking for type 119 directly finds the same correction rows, and the filled number is
    // returned although another row is empty.
    EXPECT_STREQ(DocumentMovementNif(table, header, 119).CStr(), "C333");
}
