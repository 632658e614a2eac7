// The session report of one employee's session over the live tables of a small business day.
#include "closing/reports/session_reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "closing/reports/report_money.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

constexpr DayNumber kToday = 20000 + 25202;
constexpr int kAnna = 3;
constexpr int kTill = 1;

// Flattens the job into one string with a newline after each text line, so that a test can match a
// line together with its end.
std::string Printed(const PrintJob& job) {
    XmlNode node(String("text"));
    job.ToTextLines(node);
    std::string out;
    for (const auto& child : node.Children()) out += std::string(child->Text().View()) + "\n";
    return out;
}

// Takes the messages off the queue while reading them, so a second call returns only what was
// queued since the first.
std::vector<std::string> QueuedTexts() {
    std::vector<std::string> out;
    while (const std::optional<BufferedMessage> message = TakeBufferedMessage()) {
        out.emplace_back(message->text.View());
    }
    return out;
}

class SessionReportTest : public testing::Test {
  protected:
    SessionReportTest() {
        // The old path is kept for the destructor. The directory changes before the tables are
        // opened, so a relative path used from here on resolves inside the temporary folder.
        old_ = std::filesystem::current_path();
        std::filesystem::create_directories(std::filesystem::path(folder_.Path()) / "files" / "data");
        std::filesystem::current_path(folder_.Path());
        for (const char* name : {"fdocheader", "fdocdetail", "fdocfooter", "docdetailinfo", "docdetailextra",
                                 "cashier", "session"}) {
            const CatalogueTable* declared = FindCatalogueTable(name);
            auto table = std::make_unique<Table>();
            table->Open(declared->Definition());
            table->SetTableCode(0, declared->code[0]);
            live_.push_back(std::move(table));
        }
        saved_money_ = CurrentMoneySettings();
        // Both formats are set alike, with two decimals after a point, so an amount prints the
        // same whichever of the two applies to the report's day.
        CurrentMoneySettings().formats[0] = {"", false, false, '.', 2, 0, 3};
        CurrentMoneySettings().formats[1] = {"", false, false, '.', 2, 0, 3};  // days after the changeover
        CurrentMoneySettings().current_currency = 0;
        site_.Of<ParamRecord>();
        BusinessDayRecord day;
        day.data = kToday;
        site_.Put(day);
        EmployeeRecord anna{};
        anna.code = kAnna;
        CopyText(anna.name, "Anna Silva");
        CopyText(anna.internal_name, "Anna");
        site_.Put(anna);
        // Comes last, so that a message left by an earlier test or by this setup cannot turn up in
        // QueuedTexts.
        ClearBufferedMessages();
    }
    // The live tables go first, while the working directory is still the one they were opened in;
    // then the process-wide state is put back, or later tests would inherit it. folder_ is the
    // first member and so is destroyed last, after the directory has been left.
    ~SessionReportTest() override {
        live_.clear();
        std::filesystem::current_path(old_);
        CurrentMoneySettings() = saved_money_;
        SetReportMoneyMode(ReportMoneyMode::Current);
        ClearBufferedMessages();
    }

    // The table is found through the record type's kTableName, so it has to be one that the
    // constructor opened. The result of Put is dropped: a refused record would show only as a
    // wrong report.
    template <class Record>
    void PutLive(const Record& record) {
        (void)Table::Lookup(Record::kTableName)->Put(&record, false);
    }
    // Type 31 is a clock-in and 32 a clock-out. abs places the event in the same numbering as the
    // sales, which is how a test puts a sale inside or outside a session.
    void PutClock(int abs, int type, int number, const char* hour) {
        SessionRecord record{};
        record.abs_number = abs;
        record.operation_type = type;
        record.shift_number = number;
        record.employee_code = kAnna;
        record.cashier_code = kTill;
        CopyText(record.session_hour, hour);
        PutLive(record);
    }
    // Header and payment are tied together by process. The payment equals the total, so the sale
    // is fully paid; no detail line is stored.
    void PutSale(int process, int abs, double total) {
        DocHeaderRecord header{};
        header.process = process;
        header.abs_number = abs;
        header.doc_type = 1;
        header.total = total;
        header.closing_emp = kAnna;
        PutLive(header);
        DocFooterRecord payment{};
        payment.process = process;
        payment.pay_method = 1;
        payment.pay_value = total;
        PutLive(payment);
    }
    // number is the shift the employee is in at present; the tests pass 0 for an employee who is
    // not clocked in.
    void ClockedIn(int number) {
        CurSessionRecord record{};
        record.codigo = kAnna;
        record.caixa = kTill;
        record.numero = number;
        site_.Put(record);
    }

    TempFolder folder_;
    std::filesystem::path old_;
    std::vector<std::unique_ptr<Table>> live_;
    SiteTables site_;
    MoneySettings saved_money_;
};

// The session runs from number 10 to number 30. The sale at 20 falls inside and the one at 40
// outside, so the invoiced total is 12.50 and not 111.50.
TEST_F(SessionReportTest, ClosedSessionCoversItsClockInToItsClockOut) {
    PutClock(10, 31, 1, "09:00");
    PutSale(1, 20, 12.50);
    PutClock(30, 32, 1, "17:00");
    PutSale(2, 40, 99.00);  // after the clock-out
    ClockedIn(0);

    PrintJob job;
    SessionReportOptions options;
    EXPECT_EQ(PrintSessionReport(kToday, kAnna, 1, options, &job), 0);
    const std::string rule = std::string(40, '-') + "\n";
    const std::string text = Printed(job);
    // The lines are centred in 40 columns: the name has 10 characters, so (40 - 10) / 2 = 15
    // blanks precede it; the hours line has 32, which leaves 4.
    const std::string expected_head = rule + "               Anna Silva\n" + "         " +
                                      std::string(FormatDate(kToday).CStr()) + "   shift  1\n" + rule +
                                      "    Receipts: 09:00 Outgoings: 17:00\n" + rule;
    EXPECT_EQ(text.substr(0, expected_head.size()), expected_head) << text;
    // Wide print puts a blank before each character. INVOICED, 7 blanks and 12.50 make 20
    // characters, which fill the 40 columns.
    EXPECT_NE(text.find(" I N V O I C E D               1 2 . 5 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("SESSION"), std::string::npos) << text;
    EXPECT_TRUE(QueuedTexts().empty());
}

// With no clock-out and a current session of the same number, 2, nothing bounds the session above.
// The sale at 40 now counts too: 12.50 + 7.50 = 20.00.
TEST_F(SessionReportTest, OpenSessionRunsToThePresent) {
    PutClock(10, 31, 2, "09:00");
    PutSale(1, 20, 12.50);
    PutSale(2, 40, 7.50);
    ClockedIn(2);

    PrintJob job;
    EXPECT_EQ(PrintSessionReport(kToday, kAnna, 2, SessionReportOptions{}, &job), 0);
    const std::string text = Printed(job);
    EXPECT_NE(text.find("Receipts: 09:00\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Outgoings"), std::string::npos) << text;
    EXPECT_NE(text.find(" I N V O I C E D               2 0 . 0 0\n"), std::string::npos) << text;
}

TEST_F(SessionReportTest, ErrorsAreQueuedAndGiveNoBalance) {
    PutClock(10, 31, 1, "09:00");
    ClockedIn(0);
    struct Case {
        const char* name;
        int employee;
        int number;
        std::string message;
    };
    // In the last case the clock-in exists, but there is no clock-out and the current session is 0
    // instead of 1, so the session has no end that could be used.
    const Case cases[] = {
        {"unknown employee", 99, 1, "Unknown employee"},
        {"no such clock-in", kAnna, 5,
         "Clock-in with number 5 for employee 3 on day " + std::string(FormatDate(kToday).CStr()) +
             " does not exist."},
        {"neither clocked out nor in", kAnna, 1, "Clock-out not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJob job;
        // Good reports return 0 in these tests as well, so the result alone does not reveal an
        // error; the queued message and the empty job do.
        EXPECT_EQ(PrintSessionReport(kToday, c.employee, c.number, SessionReportOptions{}, &job), 0);
        EXPECT_EQ(QueuedTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(job.LineNodeCount(), 0);
    }

    // Its own job for a till that no longer exists: nothing is sent and the balance is 0.
    PutClock(30, 32, 1, "17:00");
    // The clock-out was stored only after the loop, because it would have completed the session
    // that the last case needs unfinished.
    SessionReportOptions options;
    options.print = false;
    EXPECT_EQ(PrintSessionReport(kToday, kAnna, 1, options), 0);
    EXPECT_EQ(QueuedTexts(), std::vector<std::string>{"Unknown cashier."});
}

}  // namespace
