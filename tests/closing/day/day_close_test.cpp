// The end of a business day on a master whose catalogue is open on disk: what is exported, what is
// emptied, where the day moves, and what a refusal leaves as it was.
#include "closing/day/day_close.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "cashday/cashiers/cashiers.h"
#include "cashday/sessions/clock_in.h"
#include "cashday/support/cash_day_rig.h"
#include "closing/automatic/automatic_checkers.h"
#include "closing/automatic/automatic_openings.h"
#include "closing/automatic/automatic_settings.h"
#include "closing/sessions/attendance_clock.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/local_records.h"
#include "data/exchange/day_files.h"
#include "data/exchange/exchange_fixture.h"
#include "data/files/table_file.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/text/fixed_text.h"
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "sales/lines/line_item.h"
#include "sales/tables/table_list.h"

namespace {

constexpr DayNumber kToday = CashDayRig::kToday;

class DayCloseTest : public ExchangeSite {
  protected:
    void SetUp() override {
        ExchangeSite::SetUp();
        rig_ = std::make_unique<CashDayRig>();
        ProgramSettings.Set("no_backup", "1");
        rig_->Employee(7, "Eva");
        rig_->Employee(8, "Rui");
        rig_->Cashier(2, true, 1, 0, 4);
        rig_->Cashier(3, false, 1, 0, 4);
        AddLocal(1, "5:6", 0);
        ResetNetworkLocks();
        RegisterLockHandlers();
        CreateTables();
        DayCloseServices services;
        services.daily_total = [this](DayNumber day, double total) {
            stored_totals.emplace_back(day, total);
        };
        SetDayCloseServices(std::move(services));
    }
    void TearDown() override {
        SetDayCloseServices({});
        FreeTables();
        ResetNetworkLocks();
        while (ProcessDeferredMessages(-1)) {
        }
        rig_.reset();
        ExchangeSite::TearDown();
    }

    void AddLocal(int code, const char* tables, int aut2) {
        LocalRecord local;
        local.code = code;
        CopyText(local.tables, tables);
        local.mloc_aut2 = aut2;
        local.price_type = 1;
        rig_->tables.Put(local);
    }
    static DocHeaderRecord Document(int process, int type, double total, bool canceled = false) {
        DocHeaderRecord header{};
        header.process = process;
        header.doc_type = type;
        header.total = total;
        header.canceled = canceled ? 1 : 0;
        header.doc_date = kToday;
        return header;
    }
    void PutDocument(int process, double total) { rig_->tables.Put(Document(process, 1, total)); }
    void OpenTable(int number, int holder) {
        Mesa& table = *FindMesa(number);
        table.Open(holder, 2, 100 + number);
        LineItem item;
        item.operation_type = 1;
        item.product_code = 20;
        item.qnt = 1;
        item.base_price = 4.5;
        item.employee_code = holder;
        std::memcpy(item.relation_time, "00:00", 6);
        table.lines.Append(item);
        table.RecalcTotal();
    }

    // The processes of the documents in the day's export of the document headers.
    std::vector<int> ExportedProcesses(DayNumber day) {
        const Table& headers = *Table::Lookup(DocHeaderRecord::kTableName);
        const String path = DayExportPath("files\\export\\", headers.TableCode(), day);
        std::vector<int> processes;
        if (auto records = ReadTableFileAt(headers.Definition(), path.CStr()))
            for (const RecordRef& record : *records)
                processes.push_back(static_cast<int>(headers.GetIntByName(record.Bytes(), "process")));
        std::sort(processes.begin(), processes.end());
        return processes;
    }
    std::vector<int> ExportedSessionOperations(DayNumber day) {
        const Table& sessions = *Table::Lookup(SessionRecord::kTableName);
        const String path = DayExportPath("files\\export\\", sessions.TableCode(), day);
        std::vector<int> types;
        if (auto records = ReadTableFileAt(sessions.Definition(), path.CStr()))
            for (const RecordRef& record : *records)
                types.push_back(static_cast<int>(sessions.GetIntByName(record.Bytes(), "operation_type")));
        return types;
    }
    int LiveDocuments() { return Table::Lookup(DocHeaderRecord::kTableName)->Count(); }
    std::vector<std::string> Queued() {
        std::vector<std::string> texts;
        while (auto message = TakeBufferedMessage()) texts.emplace_back(message->text.CStr());
        return texts;
    }

    std::unique_ptr<CashDayRig> rig_;
    std::vector<std::pair<DayNumber, double>> stored_totals;
};

// A forced close clocks Eva out, closes till 2, exports the day with its session operations and
// leaves the live day tables empty, the next working day current; nothing waits for a user.
TEST_F(DayCloseTest, AForcedCloseExportsTheDayEmptiesItAndMovesOn) {
    ASSERT_EQ(ClockIn(7, 2, false, 0.0, 0, false, true), ClockInResult::ClockedIn);
    PutDocument(1, 12.5);
    PutDocument(2, 7.5);

    ASSERT_EQ(RunDayClose(8, DayCloseMode::Forced), DayCloseResult::Closed);

    EXPECT_EQ(CurrentBusinessDay(), kToday + 1);
    EXPECT_EQ(ExportedProcesses(kToday), (std::vector<int>{1, 2}));
    const std::vector<int> operations = ExportedSessionOperations(kToday);
    for (int type : {kClockIn, kClockOut, kCashierClosed})
        EXPECT_NE(std::find(operations.begin(), operations.end(), type), operations.end()) << type;
    EXPECT_EQ(LiveDocuments(), 0);
    EXPECT_EQ(Table::Lookup(SessionRecord::kTableName)->Count(), 0);
    EXPECT_FALSE(EmployeeClockedIn(7));
    EXPECT_TRUE(NoCashierOpen());
    EXPECT_TRUE(rig_->boxes.empty()) << rig_->boxes.front();
    ASSERT_EQ(stored_totals.size(), 1u);
    EXPECT_EQ(stored_totals[0], (std::pair<DayNumber, double>{kToday, 20.0}));
}

// Nothing of the day is emptied and the day stays when an export cannot be written.
TEST_F(DayCloseTest, AnExportThatCannotBeWrittenStopsTheCloseWithTheDayWhole) {
    PutDocument(1, 12.5);
    ASSERT_EQ(rmdir("files/export"), 0);
    ExchangeSite::WriteFile("files/export", "not a folder");

    EXPECT_EQ(RunDayClose(8, DayCloseMode::Forced), DayCloseResult::Refused);

    EXPECT_EQ(CurrentBusinessDay(), kToday);
    EXPECT_EQ(LiveDocuments(), 1);
    EXPECT_FALSE(Queued().empty());
}

// A close that crashed after writing part of the day's export left its file; closing again adds the
// documents made since and keeps the earlier ones.
TEST_F(DayCloseTest, ARepeatedCloseMergesIntoTheDaysExport) {
    const Table& headers = *Table::Lookup(DocHeaderRecord::kTableName);
    const DocHeaderRecord earlier = Document(1, 1, 3.0);
    const void* records[] = {&earlier};
    ASSERT_TRUE(SaveTableAs(headers.Definition(),
                            DayExportPath("files\\export\\", headers.TableCode(), kToday), records,
                            kSaveRewrite | kSaveCommit));
    PutDocument(2, 4.0);

    ASSERT_EQ(RunDayClose(8, DayCloseMode::Forced), DayCloseResult::Closed);
    EXPECT_EQ(ExportedProcesses(kToday), (std::vector<int>{1, 2}));
}

// The automatic close stops at an open table and changes nothing, with a queued warning only; a
// table of an "EMPAUT" employee in an automatic local stays open through a forced close.
TEST_F(DayCloseTest, OpenTablesStopTheAutomaticCloseAndAutomaticTablesOutliveAForcedOne) {
    AddLocal(4, "40", 0x4);
    CreateTables();
    OpenTable(5, 7);
    PutDocument(1, 2.0);

    EXPECT_EQ(RunDayClose(8, DayCloseMode::Automatic), DayCloseResult::Refused);
    EXPECT_EQ(CurrentBusinessDay(), kToday);
    EXPECT_TRUE(FindMesa(5)->state.is_open);
    EXPECT_EQ(LiveDocuments(), 1);
    EXPECT_TRUE(rig_->boxes.empty());
    EXPECT_EQ(Queued(), (std::vector<std::string>{"Day can't be auto closed due to:\nOpened tables"}));

    FindMesa(5)->ClearDocument();
    OpenTable(40, 7);
    rig_->Param("EMPAUT", 1, "", 7);
    ASSERT_EQ(RunDayClose(8, DayCloseMode::Forced), DayCloseResult::Closed);
    EXPECT_TRUE(FindMesa(40)->state.is_open);
    EXPECT_EQ(FindMesa(40)->lines.Count(), 1);
}

// What stops a close before anything is closed: the user's "Cancel", negative beverage credits, and
// unattended a day without its data integration. Each refusal is said, and the day, its tables, sessions and
// tills stay.
TEST_F(DayCloseTest, RefusalsBeforeTheCloseChangeNothing) {
    ASSERT_EQ(ClockIn(7, 2, false, 0.0, 0, false, true), ClockInResult::ClockedIn);
    PutDocument(1, 2.0);
    auto unchanged = [&](const char* name) {
        EXPECT_EQ(CurrentBusinessDay(), kToday) << name;
        EXPECT_EQ(LiveDocuments(), 1) << name;
        EXPECT_TRUE(EmployeeClockedIn(7)) << name;
        EXPECT_FALSE(NoCashierOpen()) << name;
    };

    rig_->answer = false;
    EXPECT_EQ(RunDayClose(8, DayCloseMode::Interactive), DayCloseResult::Refused);
    EXPECT_EQ(rig_->boxes, (std::vector<std::string>{"Are you sure you want to close the day?"}));
    unchanged("cancelled");

    DayCloseReports reports;
    reports.beverage_credits = [] { return true; };
    SetDayCloseReports(reports);
    EXPECT_EQ(RunDayClose(8, DayCloseMode::Automatic), DayCloseResult::Refused);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"Day can't be closed due to:\nBeverage negative credits. "
                                                  "Please, regularize the situation."}));
    unchanged("negative credits");
    SetDayCloseReports({});

    // Unattended nobody can confirm a close without the day's data integration.
    rig_->Param("RAVIRO", 1);
    EXPECT_EQ(RunDayClose(8, DayCloseMode::Automatic), DayCloseResult::Refused);
    EXPECT_EQ(Queued(),
              (std::vector<std::string>{"Day can't be closed due to:\nData integration from Centrova "
                                        "was not performed for the current day."}));
    unchanged("no data integration");
    EXPECT_EQ(rig_->boxes.size(), 1u);
    // The day's marker says the integration was done.
    ExchangeSite::WriteFile(DayExportPath("temp/_zurud", "", kToday).CStr(), "");
    EXPECT_EQ(RunDayClose(8, DayCloseMode::Automatic), DayCloseResult::Closed);
    EXPECT_EQ(access(DayExportPath("temp/_zurud", "", kToday).CStr(), F_OK), -1) << "the marker is deleted";
}

// Only the sales documents count in the day's total: not cancelled, of types 1, 2, 3, 5, 6, 9..20,
// 22, 23 and 24.
TEST_F(DayCloseTest, TheDaysTotalCountsSalesDocumentsOnly) {
    const struct {
        int type;
        bool canceled;
        bool counted;
    } cases[] = {{1, false, true},  {2, false, true},   {4, false, false},  {7, false, false},
                 {9, false, true},  {20, false, true},  {21, false, false}, {22, false, true},
                 {24, false, true}, {25, false, false}, {1, true, false}};
    double expected = 0;
    int process = 0;
    for (const auto& c : cases) {
        const double total = 1 << process;
        rig_->tables.Put(Document(++process, c.type, total, c.canceled));
        if (c.counted) expected += total;
    }
    EXPECT_DOUBLE_EQ(DaySalesTotal(), expected);
}

TEST(AutomaticDayClose, TheCloseTimeBelongsToTheBusinessDayOrTheNextMorning) {
    constexpr DayNumber day = kToday;
    constexpr int three = 3 * 3600;
    constexpr int half_past_eleven = 23 * 3600 + 30 * 60;
    const struct {
        DayNumber today;
        int now;
        int close;
        bool due;
    } cases[] = {
        {day, 4 * 3600, three, false},              // 03:00 is tomorrow morning's
        {day + 1, 2 * 3600, three, false},          // not yet
        {day + 1, 3 * 3600 + 1, three, true},       // tomorrow after 03:00
        {day, 23 * 3600, half_past_eleven, false},  // before 23:30 of the day itself
        {day, half_past_eleven + 1, half_past_eleven, true},
        {day - 1, half_past_eleven + 1, half_past_eleven, false},  // the clock is behind the day
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoCloseDayDue(c.today, c.now, day, c.close), c.due) << c.today - day << " " << c.now;

    EXPECT_EQ(AutomaticNextBusinessDay(day, day), day + 1);
    EXPECT_EQ(AutomaticNextBusinessDay(day, day + 2), day + 2);
    EXPECT_EQ(AutomaticNextBusinessDay(day, day - 1), day + 1);  // never backwards
}

// The automatic clock-out on the replaced clock (12:00): after "CKTIME" everybody on the attendance
// clock goes out with operation 53, silently, and the checker stops.
TEST_F(DayCloseTest, TheAutomaticClockOutClocksEverybodyOutOnceItsTimeHasPassed) {
    rig_->Param("CKAUTO", 1);
    rig_->Param("CKTIME", 0, "13:00:00");
    (void)RecordClockInOut(7, true);
    ASSERT_EQ(EmployeeClockState(7), 1);
    EXPECT_FALSE(AutoClockOutStep());
    EXPECT_EQ(EmployeeClockState(7), 1);

    rig_->Param("CKTIME", 0, "11:59:00");
    EXPECT_TRUE(AutoClockOutStep());
    EXPECT_EQ(EmployeeClockState(7), 0);
    EXPECT_EQ(rig_->Sessions().back().operation_type, static_cast<int>(AttendanceChange::AutomaticOut));
    EXPECT_TRUE(rig_->boxes.empty());
}

// The automatic close in the name of "CXAEMP" (integer, else text), forced by "CXFOR", once the
// checker finds its time passed on the replaced clock.
TEST_F(DayCloseTest, TheAutomaticCloseRunsUnattendedInTheNameOfItsEmployee) {
    rig_->Param("CXAEMP", 0, "8");
    EXPECT_EQ(AutomaticCloseEmployee(), 8);
    rig_->Param("CXAEMP", 7, "8");
    EXPECT_EQ(AutomaticCloseEmployee(), 7);

    rig_->Param("CXAUTO", 1);
    rig_->Param("CXTIME", 0, "23:30:00");
    EXPECT_FALSE(AutoCloseDayStep());
    rig_->Param("CXTIME", 0, "11:30:00");
    EXPECT_FALSE(AutoCloseDayStep());  // before noon: tomorrow morning's

    ASSERT_EQ(ClockIn(7, 2, false, 0.0, 0, false, true), ClockInResult::ClockedIn);
    rig_->Param("CXFOR", 1);
    ASSERT_EQ(RunDayClose(AutomaticCloseEmployee(), DayCloseMode::Forced), DayCloseResult::Closed);
    EXPECT_EQ(CurrentBusinessDay(), kToday + 1);
    EXPECT_TRUE(rig_->boxes.empty());
}

// At start-up the marked closed cashiers open and the marked employees clock in on their cashier;
// "AUTFOR" skips the countdowns.
TEST_F(DayCloseTest, AutomaticOpeningsOpenTheMarkedCashiersThenClockInTheMarkedEmployees) {
    rig_->Param("AUTFOR", 1);
    rig_->Param("GCXAUT", 0, "", 3);
    rig_->Param("GCXAUT", 1, "", 2);
    rig_->Param("EMPAUT", 0, "", 8);
    rig_->Param("EMPAUT", 1, "", 7);
    rig_->Param("CXDEMP", 3, "", 8);
    EXPECT_EQ(CashiersToOpen(), (std::vector<int>{3}));
    EXPECT_EQ(EmployeesToClockIn(), (std::vector<int>{8}));

    AutomaticOpenings();
    EXPECT_EQ(FindCashier(3)->aberta, 1);
    EXPECT_TRUE(EmployeeClockedIn(8));
    EXPECT_EQ(rig_->tables.Of<CurSessionRecord>().GetByCode<CurSessionRecord>(8)->caixa, 3);
    EXPECT_FALSE(EmployeeClockedIn(7));
    EXPECT_TRUE(EmployeesToClockIn().empty());
}

// The setup forms' stores: a mark is value 0; unmarking keeps an existing record (value 1), since any
// "EMPAUT" record keeps the employee's automatic tables open, and makes none; general integers and
// texts land where the checkers read them.
TEST_F(DayCloseTest, TheSetupStoresMarksAndGeneralValuesWhereTheyAreRead) {
    rig_->Param("EMPAUT", 0, "", 7);
    StoreOpeningMarks("EMPAUT", {{7, false}, {8, true}, {9, false}});
    EXPECT_FALSE(MarkedForAutomaticOpening("EMPAUT", 7));
    EXPECT_EQ(GetTerminalParamInt("EMPAUT", -5, 7), 1);
    EXPECT_TRUE(MarkedForAutomaticOpening("EMPAUT", 8));
    EXPECT_EQ(GetTerminalParamInt("EMPAUT", -5, 9), -5);

    StoreGeneralParams({{"CXAUTO", 1, std::nullopt}, {"CXTIME", 0, "23:30:00"}, {"CXAEMP", 8, std::nullopt}});
    EXPECT_EQ(GetParamInt("CXAUTO", 0), 1);
    EXPECT_EQ(GetParamText("CXTIME"), "23:30:00");
    EXPECT_EQ(AutomaticCloseEmployee(), 8);
    StoreRecordValues("CXDEMP", {{8, 3}});
    EXPECT_EQ(GetTerminalParamInt("CXDEMP", 1, 8), 3);
}

}  // namespace
