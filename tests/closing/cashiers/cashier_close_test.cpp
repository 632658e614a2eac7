/*
 * Runs cashier closes against a small cash day built in test tables and checks the movements,
 * session records, messages, prints and drawer pulses they leave. SetUp opens cashier 2 with two
 * sales and routes print jobs and drawer pulses into vectors, noting the journal depth at the
 * moment of each call, so a depth of 0 shows that the output came outside any transaction. Tests
 * set parameters and replace the count, withdrawal and report hooks, call CountAndCloseCashier,
 * then read the result back through helpers such as Booked, Operations and Queued. The later tests
 * also cover safe bag codes, their cancellation, and the choice of reports after a close.
 */
#include "closing/cashiers/cashier_close.h"
#include "closing/reports/cashier_reports.h"

#include <gtest/gtest.h>

#include <map>

#include "cashday/cashiers/cashiers.h"
#include "cashday/movements/cash_movements.h"
#include "cashday/support/cash_day_rig.h"
#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/payment_records.h"
#include "data/journal/journal.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Cashier 2 (drawer 2, opening it automatically) open on shift 1 by Eva (7), holding 100.00 cash
// and 30.00 by card from the day's sales.
class CashierCloseTest : public testing::Test {
  protected:
    void SetUp() override {
        rig_.Employee(7, "Eva");
        rig_.Employee(8, "Rui");
        rig_.Cashier(2, true, 1, 1, 4);
        rig_.Session(2, 1, kCashierOpened, 7);
        Method(1, "Cash");
        Method(2, "Card");
        Sale(100.0, 1);
        Sale(30.0, 2);
        CashdayLinks links;
        links.send_print_job = [this](PrintJob& job, int printer) {
            printed_.push_back({CashDayRig::Text(job), printer, Journal::Instance().Depth()});
        };
        links.device_message = [this](uint32_t instance, uint8_t) {
            drawers_.push_back({instance, Journal::Instance().Depth()});
        };
        SetCashdayLinks(std::move(links));
    }
    // The dialog and report hooks outlive a test, and several tests install lambdas that capture
    // their own locals by reference. Emptying the hooks here keeps a later close from calling into
    // a finished test. The current employee is reset because one test sets it to 8.
    void TearDown() override {
        SetCashierCloseDialogs({});
        SetCashierCloseReports({});
        SetCurrentEmployee(0, false);
    }

    void Method(int code, const char* name) {
        PaymentMethodRecord method;
        method.code = code;
        CopyText(method.name, name);
        method.forpay = true;
        rig_.tables.Put(method);
    }
    // Puts the sale straight into the tables, with the cashier on the debit side and the sales
    // account on the credit side, so it raises the cashier's balance. The count dialog of one test
    // also calls it in the middle of a close.
    void Sale(double amount, int method) {
        CashMovement sale =
            rig_.Movement(17, kCashierEndpoint, 2, kHouseEndpoint, kSalesAccount, amount, method);
        // SetUp uses document numbers 1 and 2, so a sale added by a test starts at 3.
        sale.doc_number = ++sales_;
        rig_.tables.Put(sale);
    }
    // The movements the close added, as "type debit-kind/number>credit-kind/number method amount text".
    std::vector<std::string> Booked() {
        std::vector<std::string> out;
        for (const CashMovement& m : rig_.Movements()) {
            // Type 17 is what Sale stores, so the list leaves out the takings and keeps what the
            // close booked.
            if (m.doc_type == 17) continue;
            out.push_back(String::Format("%d %d/%d>%d/%d m%d %.2f %s", m.doc_type, m.debt_entity_type,
                                         m.debt_entity_number, m.credit_entity_type, m.credit_entity_number,
                                         m.pay_method, m.cashier_value, m.description)
                              .CStr());
        }
        // The expected lists are therefore in text order, not booking order: "33 ..." comes before
        // "34 ..." even if it was booked later.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::pair<int, int>> Operations() {
        std::vector<std::pair<int, int>> out;
        for (const SessionRecord& s : rig_.Sessions()) out.push_back({s.operation_type, s.shift_number});
        return out;
    }
    // Reads the stored record afresh and returns a copy, so a change has to be put back into the
    // tables, as ReserveToOpener does. Cashier 2 must exist, since the result is dereferenced
    // unchecked.
    CashierDefRecord Till() { return *FindCashier(2); }
    // Takes the messages out of the queue, so a second call returns only the warnings raised since
    // the first.
    std::vector<std::string> Queued() {
        std::vector<std::string> out;
        while (auto message = TakeBufferedMessage()) out.emplace_back(message->text.CStr());
        return out;
    }
    // Ties cashier 2 to its opener and denies group 0 the right to use a reserved cashier. After
    // this a close by employee 8 is refused, while one by Eva (7) goes through. Nothing undoes it
    // within a test, so it also holds for the closes that follow.
    void ReserveToOpener() {
        CashierDefRecord till = Till();
        till.single_user = 1;
        rig_.tables.Put(till);
        AccessRightRecord denied;
        denied.group_code = 0;
        denied.access_id = kUseReservedCashier;
        denied.allow = 0;
        rig_.tables.Put(denied);
    }

    // A job handed to the print link. The depth is read when the job is sent, because by the time
    // a test looks at it the journal would be back at 0 in any case.
    struct Print {
        std::string text;
        int printer;
        int depth;
    };
    struct Pulse {
        uint32_t instance;
        int depth;
    };
    CashDayRig rig_;
    std::vector<Print> printed_;
    std::vector<Pulse> drawers_;
    int sales_ = 0;
};

TEST_F(CashierCloseTest, ClosingEmptiesTheTillAndKeepsTheTransportFund) {
    MethodAmounts unknown{};
    Sale(5.0, 9);  // a method no longer on file
    // The arguments after the cashier are the fund to keep, the next shift (0 for a plain close)
    // and the closing employee. Cash of 100.00 is split into 20.00 for the fund and 80.00 for the
    // closing; the 5.00 of method 9 is still booked, but its text carries no method name.
    ASSERT_EQ(CountAndCloseCashier(2, 20.0, 0, 7, CashierCloseMode::Interactive), CashierCloseResult::Closed);

    EXPECT_THAT(Booked(),
                ElementsAre("34 4/2>0/2 m1 20.00 Balance transport", "34 4/3>0/2 m1 80.00 Closing: Cash",
                            "34 4/3>0/2 m2 30.00 Closing: Card", "34 4/3>0/2 m9 5.00 Closing"));
    // Balances are sums of doubles, so a tiny tolerance is allowed around zero.
    EXPECT_NEAR(CashierBalance(kCashierEndpoint, 2, &unknown), 0.0, 1e-9);
    EXPECT_EQ(Till().aberta, 0);
    // 21 is the opening stored by SetUp and 22 the closing, both on shift 1.
    EXPECT_THAT(Operations(), ElementsAre(std::pair{21, 1}, std::pair{22, 1}));
    MethodAmounts fund{};
    EXPECT_DOUBLE_EQ(TransportFund(2, &fund), 20.0);
    EXPECT_DOUBLE_EQ(fund[1], 20.0);
    // The automatic drawer opens once, after the commit.
    ASSERT_EQ(drawers_.size(), 1u);
    EXPECT_EQ(drawers_[0].depth, 0);
    EXPECT_TRUE(rig_.boxes.empty());
}

TEST_F(CashierCloseTest, ShiftTransferCarriesTheFundIntoTheNextShift) {
    // A next shift of 2 closes shift 1 and opens shift 2 in one call. The 20.00 leaves for 4/2 and
    // comes back with the type 33 movement, so the cashier ends at 130 - 20 - 80 - 30 + 20 = 20.00
    // and the fund at 0. Employee 8 becomes the opener of the new shift.
    ASSERT_EQ(CountAndCloseCashier(2, 20.0, 2, 8, CashierCloseMode::Interactive), CashierCloseResult::Closed);
    EXPECT_THAT(Booked(),
                ElementsAre("33 0/2>4/2 m1 20.00 Bal. transported", "34 4/2>0/2 m1 20.00 Balance transport",
                            "34 4/3>0/2 m1 80.00 Closing: Cash", "34 4/3>0/2 m2 30.00 Closing: Card"));
    EXPECT_EQ(Till().aberta, 1);
    EXPECT_EQ(Till().turno, 2);
    EXPECT_THAT(Operations(), ElementsAre(std::pair{21, 1}, std::pair{22, 1}, std::pair{21, 2}));
    EXPECT_EQ(ShiftOpener(2), 8);
    EXPECT_DOUBLE_EQ(CashierBalance(kCashierEndpoint, 2), 20.0);
    EXPECT_DOUBLE_EQ(TransportFund(2), 0.0);  // the fund stayed in the open cashier
}

TEST_F(CashierCloseTest, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        int cashier, next_shift, employee;
        CashierCloseMode mode;
        bool reserved;
        const char* told;  // box for an interactive close, else the queued warning
    };
    const Case cases[] = {
        {"closed cashier", 3, 0, 7, CashierCloseMode::Interactive, false, "Closed cashier."},
        {"no shift beyond 9", 2, 10, 7, CashierCloseMode::Interactive, false,
         "Cashier was opened today on superior shift."},
        {"reserved to its opener", 2, 0, 8, CashierCloseMode::Interactive, true,
         "This cashier was assigned to user: Eva"},
        {"reserved, unattended", 2, 0, 8, CashierCloseMode::Automatic, true, "assigned to user: Eva"},
    };
    // Cashier 3 is stored closed for the first case; the checks on Till still look at cashier 2,
    // which must stay open throughout.
    rig_.Cashier(3, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reservation remains for the cases after it, so the reserved cases stand last in the
        // table.
        if (c.reserved) ReserveToOpener();
        rig_.boxes.clear();
        EXPECT_EQ(CountAndCloseCashier(c.cashier, 0.0, c.next_shift, c.employee, c.mode),
                  CashierCloseResult::Stopped);
        EXPECT_TRUE(Booked().empty());
        EXPECT_EQ(Till().aberta, 1);
        EXPECT_EQ(Operations().size(), 1u);
        const std::vector<std::string> queued = Queued();
        // An interactive refusal must show exactly one box with the whole text and queue nothing.
        // An unattended one must queue exactly one warning, compared by substring because the
        // queued text may hold more than the part expected here.
        if (c.mode == CashierCloseMode::Interactive) {
            EXPECT_THAT(rig_.boxes, ElementsAre(c.told));
            EXPECT_TRUE(queued.empty());
        } else {
            EXPECT_TRUE(rig_.boxes.empty());
            EXPECT_THAT(queued, ElementsAre(HasSubstr(c.told)));
        }
    }
}

TEST_F(CashierCloseTest, MovementsAreBookedForTheCheckedEmployeeNotTheOneAtTheTerminal) {
    // With the cashier reserved, a check made against employee 8 at the terminal would refuse the
    // close. It succeeds only because the employee passed in, 7, is the one checked.
    ReserveToOpener();
    SetCurrentEmployee(8, false);  // Rui works at this terminal; Eva, the opener, closes
    ASSERT_EQ(CountAndCloseCashier(2, 0.0, 0, 7, CashierCloseMode::Interactive), CashierCloseResult::Closed);
    EXPECT_NEAR(CashierBalance(kCashierEndpoint, 2), 0.0, 1e-9);
    // One closing movement for cash and one for card; a fund of 0.0 adds no transport movement.
    EXPECT_EQ(Booked().size(), 2u);
    EXPECT_TRUE(rig_.boxes.empty());
}

TEST_F(CashierCloseTest, CountAndWithdrawalFollowTheMode) {
    rig_.Param("CXCONT", 1);
    ProgramSettings.Set("SAFEBAG", "1");
    int counts = 0, withdrawals = 0;
    CashierCloseDialogs dialogs;
    // The comma expression counts the call and then returns false, which stands for a cancelled
    // count. The withdrawal below cancels by returning an empty optional.
    dialogs.count = [&](int, int, const char*, MethodAmounts&, double&) { return ++counts, false; };
    dialogs.withdrawal = [&](int, int, const MethodAmounts&, const SafeBagMethodSet&) {
        ++withdrawals;
        return std::optional<SafeBagWithdrawal>();
    };
    SetCashierCloseDialogs(dialogs);

    // Unattended, a needed count stops the close with a warning and no dialog.
    EXPECT_EQ(CountAndCloseCashier(2, 0.0, 0, 7, CashierCloseMode::Automatic), CashierCloseResult::Stopped);
    EXPECT_THAT(Queued(),
                ElementsAre("The day cannot be auto closed because its need to do manually the safebag"));
    rig_.Param("CXCONT", 0);
    EXPECT_EQ(CountAndCloseCashier(2, 0.0, 0, 7, CashierCloseMode::Automatic), CashierCloseResult::Stopped);
    EXPECT_THAT(Queued(),
                ElementsAre("The day cannot be auto closed becuase its need to do manually an withdrawal"));
    rig_.Param("CXCONT", 1);
    // A cancelled count leaves the cashier as it was.
    EXPECT_EQ(CountAndCloseCashier(2, 0.0, 0, 7, CashierCloseMode::Interactive), CashierCloseResult::Stopped);
    EXPECT_EQ(counts, 1);
    EXPECT_TRUE(Booked().empty());
    // The cancelled count ended the close before the withdrawal was asked for.
    EXPECT_EQ(withdrawals, 0);
    // Forced: neither is asked and no count is booked.
    ASSERT_EQ(CountAndCloseCashier(2, 0.0, 0, 7, CashierCloseMode::Forced), CashierCloseResult::Closed);
    // The sum is still the 1 from the cancelled count, so the forced close called neither dialog.
    EXPECT_EQ(counts + withdrawals, 1);
    EXPECT_EQ(Booked().size(), 2u);
    // An empty cashier closes without either, whatever the settings.
    rig_.Cashier(3, true);
    rig_.Session(3, 1, kCashierOpened, 7);
    ASSERT_EQ(CountAndCloseCashier(3, 0.0, 0, 7, CashierCloseMode::Interactive), CashierCloseResult::Closed);
    EXPECT_EQ(counts + withdrawals, 1);
}

TEST_F(CashierCloseTest, BalanceIsReadAgainWhenTheCloseCommits) {
    rig_.Param("CXCONT", 1);
    std::vector<std::tuple<int, int, double>> counted_reports;
    CashierCloseReports reports;
    reports.cashier_count = [&](int cashier, int employee, double transport) {
        counted_reports.push_back({cashier, employee, transport});
    };
    SetCashierCloseReports(reports);
    CashierCloseDialogs dialogs;
    dialogs.count = [&](int, int cashier, const char* title, MethodAmounts& counted, double& transport) {
        EXPECT_STREQ(title, "Till 2");
        counted[1] = 99.0;
        transport = 10.0;
        Sale(12.5, 1);  // another terminal's sale registered while the count was on screen
        return true;
    };
    SetCashierCloseDialogs(dialogs);
    // The dialog replaces the fund of 20.00 passed here with 10.00. The cash closing is then 100 +
    // 12.50 - 10 = 102.50, which includes the late sale. The counted 99.00 is booked only as a
    // type 35 movement with the same endpoint on both sides, so it does not alter the cashier's
    // balance.
    ASSERT_EQ(CountAndCloseCashier(2, 20.0, 0, 7, CashierCloseMode::Interactive), CashierCloseResult::Closed);
    EXPECT_THAT(Booked(),
                ElementsAre("34 4/2>0/2 m1 10.00 Balance transport", "34 4/3>0/2 m1 102.50 Closing: Cash",
                            "34 4/3>0/2 m2 30.00 Closing: Card", "35 9/2>9/2 m1 99.00 Count: Cash"));
    EXPECT_NEAR(CashierBalance(kCashierEndpoint, 2), 0.0, 1e-9);
    EXPECT_THAT(counted_reports, ElementsAre(std::tuple{2, 7, 10.0}));
}

TEST_F(CashierCloseTest, SafeBagIsBookedArchivedAndPrintedAfterTheCommit) {
    ProgramSettings.Set("SAFEBAG", "1");
    CashierCloseDialogs dialogs;
    dialogs.withdrawal = [&](int, int, const MethodAmounts& amounts, const SafeBagMethodSet& methods) {
        // SAFEBAG "1" puts only method 1, cash, in the bag, so the card amount stays out of it.
        EXPECT_TRUE(methods.in_bag[1]);
        EXPECT_FALSE(methods.in_bag[2]);
        EXPECT_DOUBLE_EQ(amounts[1], 100.0);
        EXPECT_EQ(CheckSafeBagCode("12345678"), SafeBagCodeCheck::Valid);
        return std::optional<SafeBagWithdrawal>({String("12345678"), 3, 4});
    };
    SetCashierCloseDialogs(dialogs);
    ASSERT_EQ(CountAndCloseCashier(2, 0.0, 0, 7, CashierCloseMode::Interactive), CashierCloseResult::Closed);

    std::map<int, CashMovement> bag;
    // Keyed by payment method: 1 and 2 are the cash and card movements, and 0 is the bag's total.
    for (const CashMovement& m : rig_.Movements())
        if (m.debt_entity_type == kSafeBagEndpoint) bag[m.pay_method] = m;
    ASSERT_EQ(bag.size(), 3u);
    // The text is the bag code behind a leading "0"; cancelling the bag turns that mark into "1".
    EXPECT_STREQ(bag[1].description, "012345678");
    EXPECT_STREQ(bag[1].nif, "7");
    EXPECT_STREQ(bag[2].description, "Count: Card");
    // The total movement holds just the cash that went into the bag, 100.00, while SafeBagTotal
    // below gives 130.00, cash and card together.
    EXPECT_DOUBLE_EQ(bag[0].cashier_value, 100.0);
    EXPECT_STREQ(bag[0].description, "012345678");
    // Two numbers, each padded to six characters, with the last value of the withdrawal (4) ahead
    // of the middle one (3).
    EXPECT_STREQ(bag[0].nif, "     4     3");
    EXPECT_NE(bag[0].doc_number, 0);
    EXPECT_DOUBLE_EQ(SafeBagTotal(2), 130.0);
    // The dialog found this same code valid before the close; the booked movements now make it
    // used for the day.
    EXPECT_EQ(CheckSafeBagCode("12345678"), SafeBagCodeCheck::AlreadyUsedToday);

    ASSERT_EQ(printed_.size(), 2u);
    for (const Print& print : printed_) {
        EXPECT_EQ(print.depth, 0);
        EXPECT_EQ(print.printer, 4);
        EXPECT_THAT(print.text, HasSubstr("WITHDRAWAL"));
        EXPECT_THAT(print.text, HasSubstr("Bag:  12345678"));
        EXPECT_THAT(print.text, HasSubstr("TOTAL:"));
    }
}

TEST_F(CashierCloseTest, WithdrawalCopiesOfACashierWithoutPrinterGoToTheSystemPrinter) {
    ProgramSettings.Set("SAFEBAG", "1");
    // Stores cashier 2 again with printer 0 in place of 4, which sends both copies to the system
    // printer, 9.
    rig_.Cashier(2, true, 1, 1, 0);
    SetReportSystemPrinterSource([] { return 9; });
    CashierCloseDialogs dialogs;
    dialogs.withdrawal = [](int, int, const MethodAmounts&, const SafeBagMethodSet&) {
        return std::optional<SafeBagWithdrawal>({String("12345678"), 3, 4});
    };
    SetCashierCloseDialogs(dialogs);
    ASSERT_EQ(CountAndCloseCashier(2, 0.0, 0, 7, CashierCloseMode::Interactive), CashierCloseResult::Closed);
    // TearDown does not touch the printer source, so the test clears it itself before checking the
    // prints.
    SetReportSystemPrinterSource({});
    ASSERT_EQ(printed_.size(), 2u);
    for (const Print& print : printed_) EXPECT_EQ(print.printer, 9);
}

TEST(SafeBagCodes, CodesAreCheckedForCharactersSizeAndCheckDigit) {
    // CheckSafeBagCode also looks for codes already used today, so this test needs tables of its
    // own, here without any bag.
    CashDayRig rig;
    // For 4006381333931 the EAN-13 weights 1 and 3 give 89 over the first twelve digits, so the
    // check digit is 1 and a final 7 is refused. The eight-digit 12345678 is accepted although an
    // EAN-8 check digit would be 0, so that length is not held to a checksum.
    const std::pair<const char*, SafeBagCodeCheck> cases[] = {
        {"12345678", SafeBagCodeCheck::Valid},
        {"1234567", SafeBagCodeCheck::WrongSize},
        {"123456789", SafeBagCodeCheck::WrongSize},
        {"4006381333931", SafeBagCodeCheck::Valid},
        {"4006381333937", SafeBagCodeCheck::WrongChecksum},
        {"400638133393177", SafeBagCodeCheck::Valid},         // digits after the 13th are not checked
        {"400638133393100000", SafeBagCodeCheck::WrongSize},  // would not fit the movement's text
        {"12a45678", SafeBagCodeCheck::InvalidCharacters},
        {"", SafeBagCodeCheck::WrongSize},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(CheckSafeBagCode(code), expected) << code;
    EXPECT_STREQ(SafeBagRefusalText(SafeBagCodeCheck::WrongChecksum), "Invalid barcode: wrong checksum");
    // 1x1 + 2x2 + 3x3 ... over the digits only.
    EXPECT_EQ(ControlNumberCheckDigit("123"), 14);
    // Eleven nines weighted 1 to 11 give 9 x 66 = 594, and 594 % 99 is 0. The 14 above is below 99
    // and so is unchanged by the remainder.
    EXPECT_EQ(ControlNumberCheckDigit("99999999999"), (9 * 66) % 99);
}

TEST_F(CashierCloseTest, ShiftReportsWaitForTheLastCashierOfTheShift) {
    std::vector<std::string> calls;
    CashierCloseReports reports;
    reports.cashier_report = [&](int shift, int cashier) {
        calls.push_back(String::Format("cashier %d %d", shift, cashier).CStr());
    };
    reports.sessions_report = [&](int cashier) {
        calls.push_back(String::Format("sessions %d", cashier).CStr());
    };
    reports.shift_report = [&](int shift) { calls.push_back(String::Format("shift %d", shift).CStr()); };
    reports.event_reports = [&](int event, int shift, int cashier) {
        calls.push_back(String::Format("event %d %d %d", event, shift, cashier).CStr());
    };
    SetCashierCloseReports(reports);
    // These parameters switch on the reports expected below.
    for (const char* code : {"GAPUR2", "GAP2S", "GAPUR3", "GAP3S"}) rig_.Param(code, 1);
    rig_.Cashier(3, true, 1);

    // No close runs in this test: PrintCloseReports is called directly with a copy of cashier 2's
    // record, which is on shift 1.
    const CashierDefRecord before = Till();
    PrintCloseReports(before);
    // Cashier 3 is still open on shift 1, so only the reports of cashier 2 are made. Once it moves
    // to shift 2, the shift's own reports follow, with 0 in place of a cashier number.
    EXPECT_THAT(calls, ElementsAre("cashier 1 2", "sessions 2", "event 2 1 2"));
    calls.clear();
    rig_.Cashier(3, true, 2);  // the other cashier works a later shift
    PrintCloseReports(before);
    EXPECT_THAT(calls, ElementsAre("cashier 1 2", "sessions 2", "event 2 1 2", "shift 1", "sessions 0",
                                   "event 1 1 0"));
}

}  // namespace

namespace {

TEST_F(CashierCloseTest, CancellingAWithdrawalFreesItsCodeForTheDay) {
    // Both methods go in the bag this time, so its deposit is 100 + 30 = 130.00.
    ProgramSettings.Set("SAFEBAG", "1,2");
    CashierCloseDialogs dialogs;
    dialogs.withdrawal = [](int, int, const MethodAmounts&, const SafeBagMethodSet&) {
        return std::optional<SafeBagWithdrawal>({String("4006381333931"), 7, 7});
    };
    SetCashierCloseDialogs(dialogs);
    ASSERT_EQ(CountAndCloseCashier(2, 0.0, 0, 7, CashierCloseMode::Interactive), CashierCloseResult::Closed);
    // Asking for cashier 0 finds the bag of cashier 2, so 0 does not narrow the list to one
    // cashier, whereas 3 finds nothing.
    EXPECT_THAT(DepositedSafeBags(0), ElementsAre(std::pair{std::string("4006381333931"), 130.0}));
    EXPECT_TRUE(DepositedSafeBags(3).empty());
    EXPECT_EQ(CheckSafeBagCode("4006381333931"), SafeBagCodeCheck::AlreadyUsedToday);

    CancelSafeBag("4006381333931");
    EXPECT_TRUE(DepositedSafeBags(0).empty());
    EXPECT_EQ(CheckSafeBagCode("4006381333931"), SafeBagCodeCheck::Valid);
    int cancelled = 0;
    // Cancelling keeps the movements and changes their leading "0" to "1", which is why the code
    // can be used again the same day.
    for (const CashMovement& m : rig_.Movements())
        cancelled += std::string_view(m.description) == "14006381333931";
    EXPECT_EQ(cancelled, 3);  // both methods and the bag's total
}

}  // namespace
