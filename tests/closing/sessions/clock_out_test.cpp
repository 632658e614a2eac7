#include "closing/sessions/clock_out.h"

#include <gtest/gtest.h>

#include "cashday/cashiers/cashiers.h"
#include "cashday/movements/cash_movements.h"
#include "cashday/sessions/clock_in.h"
#include "closing/screens/close_problems.h"
#include "closing/sessions/attendance_clock.h"
#include "closing/support/closing_master.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/payment_records.h"
#include "sales/tables/table_list.h"
#include "sales/tables/table_ownership.h"

namespace {

// A master with tables 5 and 6 and the consumption tables 9001-9050, cashier 2 printing on
// printer 4, and Eva (7) clocked in on it with a purse.
class ClockOutTest : public ClosingMasterTest {
  protected:
    void SetUp() override {
        SetUpMaster("5:6");
        ASSERT_EQ(ClockIn(7, 2, true, 0.0, 0, false, true), ClockInResult::ClockedIn);
    }
    void TearDown() override {
        SetClockOutReports({});
        ClosingMasterTest::TearDown();
    }
    CurSessionRecord Session(int employee) {
        return *rig_->tables.Of<CurSessionRecord>().GetByCode<CurSessionRecord>(employee);
    }
    int Operations(int type) {
        int count = 0;
        for (const SessionRecord& record : rig_->Sessions()) count += record.operation_type == type;
        return count;
    }
};

TEST_F(ClockOutTest, OpenBusinessRefusesAndChangesNothing) {
    struct Case {
        const char* name;
        int tvaprm;
        int holder;      // of table 5
        int line_owner;  // of its one line
        bool owns;
    } cases[] = {
        {"holds the table", 1, 7, 8, true},
        {"a colleague's table", 1, 8, 7, false},
        {"lines belong to who ordered them", 0, 8, 7, true},
        {"nothing of his", 0, 8, 8, false},
    };
    for (const Case& c : cases) {
        rig_->Param("TVAPRM", c.tvaprm);
        Mesa& table = *FindMesa(5);
        table.Open(c.holder, 2, 100);
        table.lines.Append(Item(20, 4.5, c.line_owner));
        EXPECT_EQ(EmployeeOwnsOpenTables(7), c.owns) << c.name;
        table.ClearDocument();
    }

    FindMesa(5)->Open(7, 2, 101);
    EXPECT_EQ(ClockOut(7, true, 0, ClockOutMode::Interactive), ClockOutResult::OpenTables);
    EXPECT_EQ(Session(7).numero, 1);
    EXPECT_EQ(Operations(kClockOut), 0);
    FindMesa(5)->ClearDocument();

    EXPECT_EQ(ClockOut(8, true, 0, ClockOutMode::Interactive), ClockOutResult::NotClockedIn);
}

TEST_F(ClockOutTest, AConsumptionTableInUseElsewhereRefusesTheClockOut) {
    Mesa& own = *FindMesa(Mesa::consumption_base + 7);
    own.Open(7, 1, 5150);
    own.lines.Append(Item(20, 4.5, 7));
    own.RecalcTotal();
    HoldLockOnMaster("MESA9007", kLongHold);

    EXPECT_EQ(ClockOut(7, true, 0, ClockOutMode::Forced), ClockOutResult::OpenTables);
    EXPECT_EQ(own.lines.Count(), 1);
    EXPECT_EQ(Session(7).numero, 1);
    EXPECT_EQ(Operations(kClockOut), 0);
}

TEST_F(ClockOutTest, PurseGoesBackMethodByMethodBeforeTheSessionIsLoggedOnce) {
    PaymentMethodRecord card;
    card.code = 2;
    CopyText(card.sigla, "CC");
    rig_->tables.Put(card);
    (void)RegisterCashMovement(rig_->Movement(kTillTransfer, kPurseEndpoint, 7, kCashierEndpoint, 2, 25.0, 1),
                               true, nullptr, 7, false);
    (void)RegisterCashMovement(rig_->Movement(kTillTransfer, kPurseEndpoint, 7, kCashierEndpoint, 2, 10.0, 2),
                               true, nullptr, 7, false);
    FindMesa(5)->Open(8, 2, 100);  // a colleague's table does not stop him

    ASSERT_EQ(ClockOut(7, true, 3, ClockOutMode::Interactive), ClockOutResult::ClockedOut);
    const auto movements = rig_->Movements();
    ASSERT_EQ(movements.size(), 4u);
    EXPECT_EQ(movements[2].debt_entity_type, kCashierEndpoint);
    EXPECT_EQ(movements[2].debt_entity_number, 2);
    EXPECT_EQ(movements[2].credit_entity_type, kPurseEndpoint);
    EXPECT_EQ(movements[2].credit_entity_number, 7);
    EXPECT_DOUBLE_EQ(movements[2].cashier_value, 25.0);
    EXPECT_STREQ(movements[2].description, "Empl. Eva");  // cash is not on file here
    EXPECT_DOUBLE_EQ(movements[3].cashier_value, 10.0);
    EXPECT_STREQ(movements[3].description, "CC Eva");
    EXPECT_NEAR(CashierBalance(kPurseEndpoint, 7), 0.0, 1e-9);

    const auto sessions = rig_->Sessions();
    ASSERT_EQ(Operations(kClockOut), 1);
    EXPECT_EQ(sessions.back().operation_type, kClockOut);
    EXPECT_EQ(sessions.back().shift_number, 1);
    EXPECT_EQ(sessions.back().cashier_code, 2);
    EXPECT_GT(sessions.back().abs_number, movements[3].abs_number);
    EXPECT_EQ(Session(7).numero, 0);
    EXPECT_EQ(Session(7).comando, 0);
    EXPECT_FALSE(EmployeeClockedIn(7));

    EXPECT_EQ(ClockOut(7, true, 0, ClockOutMode::Interactive), ClockOutResult::NotClockedIn);
    EXPECT_EQ(Operations(kClockOut), 1);
}

TEST_F(ClockOutTest, NegativeBeverageCreditsAskOnlyAnAttendedAutomaticClockOut) {
    struct Case {
        ClockOutMode mode;
        bool quiet;
        bool answer;
        ClockOutResult result;
        size_t questions;
    } cases[] = {
        {ClockOutMode::Interactive, false, true, ClockOutResult::NegativeBeverageCredits, 0},
        {ClockOutMode::Automatic, true, true, ClockOutResult::NegativeBeverageCredits, 0},
        {ClockOutMode::Automatic, false, false, ClockOutResult::NegativeBeverageCredits, 1},
        {ClockOutMode::Automatic, false, true, ClockOutResult::ClockedOut, 1},
        {ClockOutMode::Forced, true, false, ClockOutResult::ClockedOut, 0},
    };
    ClockOutReports reports;
    reports.beverage_credits = [] { return true; };
    SetClockOutReports(reports);
    for (const Case& c : cases) {
        if (!EmployeeClockedIn(7)) {
            ASSERT_EQ(ClockIn(7, 2, false, 0.0, 0, false, true), ClockInResult::ClockedIn);
        }
        rig_->boxes.clear();
        rig_->answer = c.answer;
        EXPECT_EQ(ClockOut(7, c.quiet, 0, c.mode), c.result) << static_cast<int>(c.mode) << c.quiet;
        EXPECT_EQ(rig_->boxes.size(), c.questions);
        EXPECT_EQ(EmployeeClockedIn(7), c.result != ClockOutResult::ClockedOut);
    }
}

TEST_F(ClockOutTest, SlipAndSessionReports) {
    std::vector<SessionReportRequest> requests;
    std::vector<std::pair<int, int>> closing_reports;
    ClockOutReports reports;
    reports.session_report = [&](const SessionReportRequest& request) -> std::optional<double> {
        requests.push_back(request);
        return std::nullopt;
    };
    reports.session_close_reports = [&](int employee, int number) {
        closing_reports.push_back({employee, number});
    };
    SetClockOutReports(reports);

    ASSERT_EQ(ClockOut(7, true, 3, ClockOutMode::Interactive), ClockOutResult::ClockedOut);
    ASSERT_EQ(rig_->printed.size(), 1u);
    EXPECT_EQ(rig_->printed[0].printer, 4);
    EXPECT_THAT(rig_->printed[0].text, testing::ContainsRegex("CLOCK-OUT\\| *Eva\\|"));
    EXPECT_THAT(rig_->printed[0].text, testing::HasSubstr("Clock-in n.1 cashier 2"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].employee, 7);
    EXPECT_EQ(requests[0].clock_in_number, 1);
    EXPECT_EQ(requests[0].commission, 3);
    EXPECT_EQ(closing_reports, (std::vector<std::pair<int, int>>{{7, 1}}));

    // "GAPUR1" leaves the printing to the session report; "PRTSES" suppresses the slip as well.
    for (const char* param : {"GAPUR1", "PRTSES"}) {
        rig_->Param(param, 1);
        ASSERT_EQ(ClockIn(7, 2, false, 0.0, 0, false, true), ClockInResult::ClockedIn);
        ASSERT_EQ(ClockOut(7, true, 0, ClockOutMode::Interactive), ClockOutResult::ClockedOut);
        EXPECT_EQ(rig_->printed.size(), 1u) << param;
        rig_->Param(param, 0);
    }
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(ClockOutTest, TheSessionBalanceSettlesAgainstAnAccountKeptUpToDate) {
    EmployeeRecord eva = *rig_->tables.Of<EmployeeRecord>().GetByCode<EmployeeRecord>(7);
    eva.update_cc = 1;
    rig_->tables.Put(eva);
    struct Case {
        double balance;
        int type;
        int debit_kind;
        int credit_kind;
    } cases[] = {{-12.5, kTillReceipt, kCashierEndpoint, kEmployeeAccount},
                 {8.0, kTillOutgoing, kEmployeeAccount, kCashierEndpoint}};
    for (const Case& c : cases) {
        ClockOutReports reports;
        reports.session_report = [&](const SessionReportRequest&) -> std::optional<double> {
            return c.balance;
        };
        SetClockOutReports(reports);
        if (!EmployeeClockedIn(7)) {
            ASSERT_EQ(ClockIn(7, 2, false, 0.0, 0, false, true), ClockInResult::ClockedIn);
        }
        ASSERT_EQ(ClockOut(7, true, 0, ClockOutMode::Interactive), ClockOutResult::ClockedOut);
        const CashMovement last = rig_->Movements().back();
        EXPECT_EQ(last.doc_type, c.type);
        EXPECT_EQ(last.debt_entity_type, c.debit_kind);
        EXPECT_EQ(last.credit_entity_type, c.credit_kind);
        EXPECT_DOUBLE_EQ(last.cashier_value, c.balance < 0 ? -c.balance : c.balance);
        EXPECT_STREQ(last.description, "Balance Eva");
    }
}

TEST_F(ClockOutTest, AReservedCashierRefusesAnotherEmployee) {
    CashierDefRecord till = *FindCashier(2);
    till.single_user = 1;
    rig_->tables.Put(till);
    rig_->Session(2, 1, kCashierOpened, 8);
    AccessRightRecord denied;  // level 0 may not use a cashier reserved to another
    denied.group_code = 0;
    denied.access_id = kUseReservedCashier;
    denied.allow = 0;
    rig_->tables.Put(denied);
    EXPECT_EQ(ClockOut(7, true, 0, ClockOutMode::Interactive), ClockOutResult::CashierRefused);
    EXPECT_TRUE(EmployeeClockedIn(7));
    EXPECT_EQ(Operations(kClockOut), 0);
}

TEST(CloseProblems, AnAutomaticCloseQueuesWhatStopsIt) {
    CashDayRig rig;
    ReportCloseProblem(ErrorType::Access, "Employee has open tables or articles at tables.",
                       ClockOutMode::Automatic);
    EXPECT_TRUE(rig.boxes.empty());
    const auto queued = TakeBufferedMessage();
    ASSERT_TRUE(queued.has_value());
    EXPECT_STREQ(queued->text.CStr(),
                 "Day can't be auto closed due to:\nEmployee has open tables or articles at tables.");
    ReportCloseProblem(ErrorType::Internal, "Employee session is closed.", ClockOutMode::Interactive);
    EXPECT_EQ(rig.boxes, (std::vector<std::string>{"Employee session is closed."}));
}

}  // namespace
