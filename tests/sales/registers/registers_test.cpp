/*
 * Stores documents, payments, cash movements and sessions of a day and checks what the register
 * functions make of them: loading a document back into a mesa, listing and filtering, cancelling
 * and reversing, statistics, and revising a stored document. The fixture opens the day's tables in
 * a temporary folder, and its Put finds them by the record's table name; catalogue records go
 * through site_. The functions read through the DayDocuments that Today() opens. A test that
 * stores more day records after such a read closes day_ first, so that the next Today() takes them
 * in.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../documents/templates/job_text.h"
#include "cashday/movements/cash_movements.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/open_catalogue.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/files/table_file.h"
#include "data/journal/journal.h"
#include "documents/day/day_documents.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/registers/day_document_loading.h"
#include "sales/registers/day_statistics.h"
#include "sales/registers/document_revision.h"
#include "sales/registers/register_list.h"
#include "sales/registers/register_listing.h"
#include "sales/tables/mesa.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"
#include "ui/components/list_box.h"

namespace {

// The constructor stores this as the business day, which makes its documents the live ones; kToday
// - 1 is then a past day, read from an archive.
const DayNumber kToday = DateToDay(2024, 3, 5);
constexpr int kTill = 1;
constexpr int kWaiter = 3;

// A closed document of table 5. The abs_number of 100 places it among the sessions of the day, so
// a session numbered 120 comes after it. Client 999999 is the one shown as "Regular Client". The
// total is not set here; tests that add up money set it themselves.
DocHeaderRecord Header(int process, int type, int number, const char* closed = "12:00") {
    DocHeaderRecord header;
    header.process = process;
    header.doc_type = type;
    header.doc_number = number;
    header.abs_number = 100;
    header.table_id = 5;
    header.closing_emp = kWaiter;
    header.client_code = 999999;
    CopyText(header.closing_hour, closed);
    return header;
}

// One piece with operation type 1, a line that counts. Tests turn it into a cancelled line by
// setting the type to 2. The description is stored with the line, so it outlives the article.
DocDetailRecord Detail(int process, int seq, int product, double price, const char* description) {
    DocDetailRecord line;
    line.process = process;
    line.seq_number = seq;
    line.operation_type = 1;
    line.product_code = product;
    line.qnt = 1;
    line.base_price = price;
    CopyText(line.description, description);
    return line;
}

// Method 0 stands for an amount put on account and not paid, which the reversal tests rely on.
DocFooterRecord Payment(int process, int seq, int method, double value) {
    DocFooterRecord payment;
    payment.process = process;
    payment.seq_number = seq;
    payment.pay_method = method;
    payment.pay_value = value;
    payment.client_code = 999999;
    return payment;
}

// The debt side is where the money went, a till or a client's account, and the credit side is the
// sales account of the house. A reversal is expected to turn the two round.
CashMovement Movement(int type, int number, int method, double value, int debt_type, int debt_number) {
    CashMovement movement;
    movement.doc_type = type;
    movement.doc_number = number;
    movement.pay_method = method;
    movement.cashier_value = value;
    movement.abs_number = 100;
    movement.debt_entity_type = debt_type;
    movement.debt_entity_number = debt_number;
    movement.credit_entity_type = kHouseEndpoint;
    movement.credit_entity_number = kSalesAccount;
    CopyText(movement.cashier_hour, "12:00");
    return movement;
}

// Today's document tables as the catalogue opens them, in a folder of the test's own, with an
// article, a waiter and a client.
class RegistersTest : public testing::Test {
  protected:
    // The working folder is changed before the tables open, because they are found by relative
    // path under it. The folders for data and export are made beforehand.
    RegistersTest() {
        old_ = std::filesystem::current_path();
        std::filesystem::create_directories(std::filesystem::path(folder_.Path()) / "files" / "data");
        std::filesystem::create_directories(std::filesystem::path(folder_.Path()) / "files" / "export");
        std::filesystem::current_path(folder_.Path());
        for (const char* name : {"fdocheader", "fdochash", "fdocdetail", "docdetailinfo", "docdetailextra",
                                 "docheaderextra", "fdocfooter", "cashier", "session"}) {
            // Each table is opened with the definition and code the catalogue declares, so the
            // tests run on the real layout. The names listed must be declared there, since the
            // result is used directly.
            const CatalogueTable* declared = FindCatalogueTable(name);
            auto table = std::make_unique<Table>();
            table->Open(declared->Definition());
            ApplyTableCode(*table, declared->code);
            live_.push_back(std::move(table));
        }
        BusinessDayRecord day;
        day.data = kToday;
        site_.Put(day);
        ProductRecord tea;
        tea.code = 1;
        CopyText(tea.short_name, "Tea");
        site_.Put(tea);
        EmployeeRecord waiter;
        waiter.code = kWaiter;
        CopyText(waiter.internal_name, "Ana");
        site_.Put(waiter);
        ClientRecord client;
        client.code = 42;
        CopyText(client.name, "Bodega Ruiz");
        site_.Put(client);
        // Opened without a record: parameters are at their defaults until a test calls SetParam.
        site_.Of<ParamRecord>();
    }
    // The tables go first, while their folder is still the working one. The old folder is restored
    // before folder_ is destroyed, as some systems refuse to remove a folder in use. CountryFlags
    // is global and one test sets it.
    ~RegistersTest() override {
        live_.clear();
        std::filesystem::current_path(old_);
        CountryFlags = 0;
    }

    // Writes to whichever open table bears the record's name, so that table must have been opened
    // by the constructor. A record with a key already stored replaces the old one.
    template <class Record>
    void Put(const Record& record) {
        (void)Table::Lookup(Record::kTableName)->Put(&record, false);
    }
    void SetParam(const char* code, int value) {
        ParamRecord param;
        param.codigo = 0;
        CopyText(param.tipo, code);
        param.valor = value;
        site_.Put(param);
    }
    // Safe to call for each read, and it leaves day_ open, so later lines of a test may pass day_
    // itself.
    DayDocuments& Today() {
        day_.OpenDay(kToday);
        return day_;
    }

    // Declared first and so destroyed last, after the tables and the day that have files in it.
    TempFolder folder_;
    std::filesystem::path old_;
    SiteTables site_;
    std::vector<std::unique_ptr<Table>> live_;
    DayDocuments day_;
};

}  // namespace

TEST_F(RegistersTest, ADocumentComesBackWholeEvenWhenAnArticleWasDeletedSince) {
    Put(Header(7, 13, 1));
    Put(Detail(7, 1, 1, 2.50, "Tea"));
    Put(Detail(7, 2, 99, 4.00, "Old wine"));  // article 99 is gone from the catalogue
    DocDetailRecord cancelled = Detail(7, 3, 1, 2.50, "Tea");
    cancelled.operation_type = 2;  // cancelled before the close: not part of the document
    Put(cancelled);
    Put(Payment(7, 0, 1, 6.50));

    Mesa mesa(0, 0, true);
    std::vector<PaymentLine> payments;
    // Of three stored lines two come back, 2.50 + 4.00 = 6.50; the line of type 2 is skipped. The
    // missing article 99 costs neither its price nor its description, as both are read from the
    // stored line.
    ASSERT_TRUE(LoadDocument(Today(), mesa, 7, &payments));
    ASSERT_EQ(mesa.lines.Count(), 2);
    EXPECT_STREQ(mesa.lines.At(1).main.description, "Old wine");
    EXPECT_DOUBLE_EQ(mesa.lines.NetTotal(), 6.50) << "the reprint and a credit note carry all the money";
    EXPECT_EQ(mesa.state.table_number, 5);
    EXPECT_EQ(mesa.state.is_open, 1);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_DOUBLE_EQ(payments[0].value, 6.50);

    // Process 8 does not exist. The mesa still held two lines from the load before, and a failed
    // load must leave it empty rather than with another document's lines.
    EXPECT_FALSE(LoadDocument(Today(), mesa, 8, &payments));
    EXPECT_TRUE(mesa.lines.IsEmpty());
}

// When the whole document was cancelled, its lines are all of type 2, and the rule that skips such
// lines would load nothing. The relation number tells the cases apart.
TEST_F(RegistersTest, ACancelledDocumentLoadsTheLinesItCancelledAndAtMost32Payments) {
    DocHeaderRecord header = Header(9, 13, 2);
    header.canceled = 1;
    Put(header);
    for (int seq = 1; seq <= 2; ++seq) {
        DocDetailRecord line = Detail(9, seq, 1, 1.00, "Tea");
        line.operation_type = 2;
        line.relation_seq_number = seq;
        Put(line);
    }
    DocDetailRecord other = Detail(9, 3, 1, 1.00, "Tea");
    other.operation_type = 2;
    other.relation_seq_number = 1;  // a cancellation of line 1 before the close
    Put(other);
    // Forty payments are stored and 32 come back; the load still succeeds.
    for (int seq = 0; seq < 40; ++seq) Put(Payment(9, seq, 1, 0.05));

    Mesa mesa(0, 0, true);
    std::vector<PaymentLine> payments;
    ASSERT_TRUE(LoadDocument(Today(), mesa, 9, &payments));
    EXPECT_EQ(mesa.lines.Count(), 2);
    EXPECT_EQ(payments.size(), 32u);
}

TEST_F(RegistersTest, TheListFiltersByEveryFieldAndOrdersTheNightAfterTheEvening) {
    Put(Header(1, 13, 3, "23:00"));
    Put(Header(2, 13, 4, "05:30"));  // the same session, after midnight
    Put(Header(3, 13, 1, "09:59"));
    Put(Header(4, 2, 2, "10:00"));
    // These three types are stored as processes 14, 17 and 31 with an ordinary hour and number, so
    // only their type can keep them off the list.
    for (const int hidden : {4, 7, 21}) Put(Header(10 + hidden, hidden, 9, "12:00"));
    Put(Header(30, 0, 0, "12:00"));

    auto processes = [&](const RegisterFilters& filters) {
        std::vector<int> found;
        for (const DocHeaderRecord& header : CollectRegisters(Today(), filters))
            found.push_back(header.process);
        return found;
    };
    // Order is by hour within the business day: 09:59, 10:00, 23:00, then 05:30, which belongs to
    // the same night although its clock time is the smallest.
    EXPECT_EQ(processes({}), (std::vector<int>{3, 4, 1, 2}));
    RegisterFilters from_ten;
    from_ten.first_hour = 10;
    // The filter goes by the hour on the clock and not by the place in the list: 05:30 is listed
    // last, yet a start at ten removes it.
    EXPECT_EQ(processes(from_ten), (std::vector<int>{4, 1})) << "10:00 excludes 09:59; 05:30 is before ten";
    RegisterFilters evening;
    evening.first_hour = 23;
    evening.last_hour = 24;
    EXPECT_EQ(processes(evening), (std::vector<int>{1})) << "24:00 includes 23:00 to 23:59";
    RegisterFilters numbers;
    numbers.first_doc = 2;
    numbers.last_doc = 3;
    // Both ends are included: number 2 is process 4 and number 3 is process 1. The result is still
    // ordered by hour, not by number.
    EXPECT_EQ(processes(numbers), (std::vector<int>{4, 1}));
    RegisterFilters other_waiter;
    other_waiter.employee = kWaiter + 1;
    EXPECT_TRUE(processes(other_waiter).empty());

    CountryFlags = kListsDocumentsWithoutType;
    // The four listed before and process 30, the document of type 0; types 4, 7 and 21 stay
    // hidden.
    EXPECT_EQ(processes({}).size(), 5u) << "type 0 is listed only where the country lists it";
}

TEST_F(RegistersTest, EntriesNameTheirEmployeeAndTheClientFieldNamesTheClient) {
    Put(Header(1, 13, 1, "12:30"));
    DocHeaderRecord unknown = Header(2, 13, 2, "12:40");
    unknown.closing_emp = 77;
    unknown.canceled = 1;
    Put(unknown);
    ListBox list;
    FillRegisterList(Today(), list, {}, true, false);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_STREQ(list.GetTextFromIndex(0), "12:30 M5 Ana");
    // No employee 77 is stored, so the entry shows the number in place of a name.
    EXPECT_STREQ(list.GetTextFromIndex(1), "12:40 M5 Emprg.77");
    // An entry's code is the process number moved up by a fixed base; code that reads the
    // selection has to take the base off again.
    EXPECT_EQ(list.CodeFromIndex(0), 1 + kRegisterCodeBase);
    // The colour shares the flags with other bits, so it is masked out before the comparison.
    EXPECT_EQ(list.ItemAt(1)->flags & kItemColourMask, kCancelledColour);
    // The last entry is the selected one after filling.
    EXPECT_EQ(list.SelectedIndex(), 1);

    EXPECT_EQ(RegisterClientText(999999), "Regular Client");
    EXPECT_EQ(RegisterClientText(42), "Bodega Ruiz");
    // Client 43 is not stored, and the field says so instead of staying blank.
    EXPECT_EQ(RegisterClientText(43), "Invalid");
}

TEST_F(RegistersTest, AnUnpaidAccountPaymentIsNeverGivenBackAsCash) {
    Put(Header(5, 13, 1));
    Put(Payment(5, 0, 1, 5.00));
    Put(Payment(5, 1, 2, 3.00));
    Put(Payment(5, 2, 0, 2.00));
    const DocHeaderRecord header = Header(5, 13, 1);

    // The 2.00 of method 0 forms a group of its own. Methods 1 and 2 are joined under method 1,
    // 5.00 + 3.00 = 8.00, so money paid by either is given back in one sum.
    std::vector<ReversalGroup> groups = ReversalGroups(header, Today());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].method, 0);
    EXPECT_DOUBLE_EQ(groups[0].value, 2.00);
    EXPECT_EQ(groups[1].method, 1);
    EXPECT_DOUBLE_EQ(groups[1].value, 8.00);

    // With this parameter at 1 each method is reversed by itself, so the 3.00 of method 2 becomes
    // a third group.
    SetParam("CNLORG", 1);
    day_.Close();
    groups = ReversalGroups(header, Today());
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[2].method, 2);
    EXPECT_DOUBLE_EQ(groups[2].value, 3.00);
}

TEST_F(RegistersTest, TheReversalGoesWhereTheMoneyWentUnlessItsHolderClosedSince) {
    // A simple invoice paid into the till, and a credit ticket booked to client 42's account.
    Put(Header(5, 13, 1));
    Put(Payment(5, 0, 1, 7.50));
    Put(Movement(DocumentClass(13), 1, 1, 7.50, kCashierEndpoint, kTill));
    DocHeaderRecord account = Header(6, 18, 1);
    Put(account);
    Put(Payment(6, 0, 0, 12.00));
    Put(Movement(DocumentClass(18), 1, 0, 12.00, kClientAccount, 42));

    // The holder is read from the debt side of the document's movement: till 1 here, client 42
    // further down.
    const PaymentHolder till = CheckDocumentPayments(Header(5, 13, 1), Today());
    ASSERT_FALSE(till.refused);
    EXPECT_EQ(till.kind, kCashierEndpoint);
    EXPECT_EQ(till.number, kTill);
    // The reversal runs the other way: the house is now on the debt side and the till on the
    // credit side. The amount stays positive, and the direction lies in the two ends.
    const CashMovement back =
        ReversalMovement(Header(5, 13, 1), Today(), till, {1, 7.50}, "001", std::nullopt);
    EXPECT_EQ(back.doc_type, kTillReceipt);
    EXPECT_EQ(back.debt_entity_type, kHouseEndpoint);
    EXPECT_EQ(back.credit_entity_type, kCashierEndpoint);
    EXPECT_EQ(back.credit_entity_number, kTill);
    EXPECT_DOUBLE_EQ(back.cashier_value, 7.50);
    // The text names the document reversed by the store's "001" and its number 1.
    EXPECT_STREQ(back.description, "#FS 001/1");

    const PaymentHolder client = CheckDocumentPayments(account, Today());
    ASSERT_FALSE(client.refused);
    ASSERT_TRUE(client.named) << "a client-account document is reversed too";
    const CashMovement owed = ReversalMovement(account, Today(), client, {0, 12.00}, "001", std::nullopt);
    // No cash leaves a till for a client's account, so this is a transfer, under method 0 like the
    // payment it reverses.
    EXPECT_EQ(owed.doc_type, kTillTransfer);
    EXPECT_EQ(owed.credit_entity_type, kClientAccount);
    EXPECT_EQ(owed.credit_entity_number, 42);
    EXPECT_EQ(owed.pay_method, 0);

    // The session number 120 is above the document's 100, so till 1 was closed after the sale and
    // its money has already been counted.
    SessionRecord closing;
    closing.abs_number = 120;
    closing.cashier_code = kTill;
    closing.operation_type = 22;
    Put(closing);
    // The day was read above, so it is closed to let the next read find the new session.
    day_.Close();
    EXPECT_TRUE(CheckDocumentPayments(Header(5, 13, 1), Today()).refused) << "the till closed after the sale";
    EXPECT_TRUE(CheckDocumentPayments(Header(8, 13, 3), Today()).refused) << "no payment";
    EXPECT_FALSE(CheckDocumentPayments(Header(8, 0, 0), Today()).refused) << "type 0 has nothing to check";
}

TEST_F(RegistersTest, ADocumentMayBeCancelledOnlyOnceAndNotWhenPartOfItWasCredited) {
    Put(Header(5, 13, 1));
    Put(Payment(5, 0, 1, 7.50));
    Put(Movement(DocumentClass(13), 1, 1, 7.50, kCashierEndpoint, kTill));
    site_.Of<RefundedQuantityRecord>();
    // The plain case is allowed first, so that each refusal below can only come from the one thing
    // it changes.
    EXPECT_TRUE(MayCancelClosedDocument(Header(5, 13, 1), Today(), kWaiter));

    // Only the header handed over is marked; the stored one stays as it was. The check goes by its
    // argument.
    DocHeaderRecord cancelled = Header(5, 13, 1);
    cancelled.canceled = 1;
    EXPECT_FALSE(MayCancelClosedDocument(cancelled, Today(), kWaiter)) << "cancelled already";
    EXPECT_FALSE(MayCancelClosedDocument(Header(5, kDocEmployeeConsumption, 1), Today(), kWaiter));

    RefundedQuantityRecord refunded;
    refunded.process = 5;
    refunded.seq_number = 1;
    refunded.qnt = 1;
    refunded.credit_note = 6;
    site_.Put(refunded);
    EXPECT_FALSE(MayCancelClosedDocument(Header(5, 13, 1), Today(), kWaiter)) << "part of it was credited";
}

TEST_F(RegistersTest, TheListingBracketsCancelledDocumentsAndLeavesThemOutOfTheTotal) {
    Put(Header(1, 13, 1, "12:30"));
    DocHeaderRecord cancelled = Header(2, 13, 2, "12:40");
    cancelled.canceled = 1;
    cancelled.total = 4.00;
    Put(cancelled);
    // Replaces the first record of process 1, now with a total, so the day still has two
    // documents.
    DocHeaderRecord sold = Header(1, 13, 1, "12:30");
    sold.total = 6.50;
    Put(sold);
    ListBox list;
    FillRegisterList(Today(), list, {}, true, false);
    // The list was filled without filters, and these only go to the listing, to see how they are
    // printed. The upper bound left alone appears as 99999.
    RegisterFilters filters;
    filters.first_table = 2;
    const std::string text = JobText(RegisterListingJob(Today(), list, filters, "", "", kListingNoDetails));
    EXPECT_NE(text.find("RECORD REPORT"), std::string::npos);
    EXPECT_NE(text.find("Tables: 2 a 99999"), std::string::npos);
    EXPECT_EQ(text.find("Hours:"), std::string::npos) << "filters at their defaults are not printed";
    EXPECT_NE(text.find("Type      Doc Tabl Emp  Hour       Value"), std::string::npos);
    // The expected text is built with FormatMoney, so the test does not depend on how amounts are
    // written.
    const std::string bracketed = "[" + std::string(FormatMoney(4.00).View()) + "*]";
    EXPECT_NE(text.find(bracketed), std::string::npos) << text;
    // The cancelled document counts as a record, though its 4.00 is missing from the total of
    // 6.50.
    EXPECT_NE(text.find("    2 Records"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(FormatMoney(6.50).View()) + "{7}* Canceled"), std::string::npos)
        << "the cancelled document is not added: " << text;
    EXPECT_NE(text.find("* Canceled documents"), std::string::npos);
}

TEST_F(RegistersTest, StatisticsBucketTheDayFromItsFirstSessionAcrossMidnight) {
    // Ana clocks in at 22:10 and out at 00:40, at 12.00 an hour (category 2); documents close at
    // 22:20 (two guests), 23:50 (none given: one) and 00:30; a cancelled one is left out.
    EmployeeRecord waiter;
    waiter.code = kWaiter;
    // The category is 12 while the rate below is stored under "2"; the expected costs hold only if
    // the one leads to the other.
    waiter.category = 12;
    CopyText(waiter.internal_name, "Ana");
    site_.Put(waiter);
    TypedParamRecord rate;
    CopyText(rate.param_type, "NACS");
    CopyText(rate.code, "2");
    rate.param_value = 12.00;
    site_.Put(rate);
    // Operation 31 clocks the waiter in and 32 clocks him out. The hour of the second is smaller
    // than that of the first, so the span must be worked out across midnight.
    auto session = [&](int number, const char* hour, int operation) {
        SessionRecord record;
        record.abs_number = number;
        CopyText(record.session_hour, hour);
        record.operation_type = operation;
        record.employee_code = kWaiter;
        Put(record);
    };
    session(1, "22:10", 31);
    session(5, "00:40", 32);
    DocHeaderRecord first = Header(1, 13, 1, "22:20");
    first.total = 10.00;
    first.persons = 2;
    Put(first);
    DocHeaderRecord second = Header(2, 13, 2, "23:50");
    second.total = 6.00;
    Put(second);
    DocHeaderRecord night = Header(3, 13, 3, "00:30");
    night.total = 4.00;
    Put(night);
    DocHeaderRecord cancelled = Header(4, 13, 4, "22:30");
    cancelled.total = 99.00;
    cancelled.canceled = 1;
    Put(cancelled);

    // The buckets are 60 minutes long and begin at the full hour of the first session: 22:10 gives
    // 22:00, then 23:00 and 00:00.
    const StatisticsChart income = ComputeStatisticsChart(StatisticsKind::Income, 60, Today());
    ASSERT_EQ(income.points.size(), 3u);
    EXPECT_EQ(income.points[0].label, "22:00");
    EXPECT_EQ(income.points[2].label, "00:00");
    EXPECT_DOUBLE_EQ(income.points[0].value, 10.00);
    EXPECT_DOUBLE_EQ(income.points[1].value, 6.00);
    EXPECT_DOUBLE_EQ(income.points[2].value, 4.00) << "after midnight counts as the same night";
    // 10.00 + 6.00 + 4.00; the cancelled 99.00 at 22:30 would show in both the first bucket and
    // this sum.
    EXPECT_EQ(income.summary, "Grand Total " + FormatMoney(20.00));

    const StatisticsChart clients = ComputeStatisticsChart(StatisticsKind::Clients, 60, Today());
    EXPECT_DOUBLE_EQ(clients.points[0].value, 2);
    EXPECT_DOUBLE_EQ(clients.points[1].value, 1);
    // 2 + 1 + 1: a document without a number of guests counts as one.
    EXPECT_EQ(clients.summary, "# Clients 4");

    // 50 minutes, 60 and 40 at 12.00 an hour.
    const StatisticsChart costs = ComputeStatisticsChart(StatisticsKind::PersonnelCosts, 60, Today());
    // At 12.00 an hour, 50 minutes from 22:10 cost 10.00, the full hour 12.00 and the 40 minutes
    // up to 00:40 8.00.
    EXPECT_NEAR(costs.points[0].value, 10.00, 1e-9);
    EXPECT_NEAR(costs.points[1].value, 12.00, 1e-9);
    EXPECT_NEAR(costs.points[2].value, 8.00, 1e-9);
    // Costs of 30.00 against an income of 20.00 make 150 percent, so the ratio may exceed 100.
    EXPECT_EQ(ComputeStatisticsChart(StatisticsKind::CostsPerIncome, 60, Today()).summary,
              "Total Costs / Grand Total 150.0%");

    const std::string text =
        JobText(StatisticsChartJob(costs, StatisticsKind::PersonnelCosts, "Statistics", kToday));
    EXPECT_NE(text.find("23:00 "), std::string::npos);
    EXPECT_NE(text.find(std::string(20, '#')), std::string::npos) << "the largest value has the longest bar";
    // Together with the check above, this fixes the longest bar at exactly 20 signs, drawn for the
    // 12.00 of 23:00.
    EXPECT_EQ(text.find(std::string(21, '#')), std::string::npos);
}

// The document was paid in two ways and so has two movements. Both must get the tax number, not
// just the first one found.
TEST_F(RegistersTest, ARevisionStoresTheCopyTypeAndGivesTheTaxNumberToEveryMovement) {
    Put(Header(5, 3, 1));
    Put(Payment(5, 0, 1, 5.00));
    Put(Payment(5, 1, 2, 3.00));
    Put(Movement(DocumentClass(3), 1, 1, 5.00, kCashierEndpoint, kTill));
    Put(Movement(DocumentClass(3), 1, 2, 3.00, kCashierEndpoint, kTill));

    Mesa mesa(0, 0, true);
    std::vector<PaymentLine> payments;
    ASSERT_TRUE(LoadDocument(Today(), mesa, 5, &payments));
    mesa.header.doc_type = 1;  // a sale ticket is reprinted as a cash sale
    PaymentSet set;
    // The day passed is the one Today() opened for the load, and the payments are those just
    // loaded, so only the type and the tax number change.
    ASSERT_TRUE(ReviseClosedDocument(mesa, day_, set, kWaiter, false, String("B12345678"), payments));
    EXPECT_EQ(Table::Lookup(DocHeaderRecord::kTableName)->Get<DocHeaderRecord>({5})->doc_type, 1);
    const std::optional<String> tax_number = CashierMovementTaxNumber(mesa.header, day_);
    ASSERT_TRUE(tax_number);
    EXPECT_EQ(*tax_number, "B12345678");
    for (const CashMovement& movement : DocumentMovements(Header(5, 3, 1), day_))
        EXPECT_STREQ(movement.nif, "B12345678");
    // Without this count the loop above would also pass on an empty list.
    EXPECT_EQ(DocumentMovements(Header(5, 3, 1), day_).size(), 2u);

    mesa.header.process = 6;  // no such document: nothing is stored
    EXPECT_FALSE(ReviseClosedDocument(mesa, day_, set, kWaiter, false, std::nullopt, payments));
    // The false result alone would not show that no header was written under the unknown process.
    EXPECT_FALSE(Table::Lookup(DocHeaderRecord::kTableName)->Exists({6}));
}

// A document's movements can be stored in two forms, and the tax number is taken from the
// corrected one when it exists.
TEST_F(RegistersTest, TheCorrectionFormOfTheMovementsComesBeforeThePlainOne) {
    const DocHeaderRecord header = Header(5, 13, 1);
    CashMovement plain = Movement(DocumentClass(13), 1, 1, 7.50, kCashierEndpoint, kTill);
    CopyText(plain.nif, "PLAIN");
    Put(plain);
    EXPECT_EQ(*CashierMovementTaxNumber(header, Today()), "PLAIN");
    // The correction form adds 100 to the document class and is numbered by the process, 5, where
    // the plain form uses the document number, 1. A lookup with the wrong number would find
    // nothing.
    CashMovement corrected = Movement(DocumentClass(13) + 100, 5, 1, 7.50, kCashierEndpoint, kTill);
    CopyText(corrected.nif, "CORRECTED");
    Put(corrected);
    Put(Movement(DocumentClass(13) + 100, 5, 2, 1.00, kCashierEndpoint, kTill));
    day_.Close();
    EXPECT_EQ(*CashierMovementTaxNumber(header, Today()), "CORRECTED");
    EXPECT_EQ(FindCashierMovements(DocumentClass(13) + 100, 5, day_).size(), 2u);
    // The optional last argument narrows the two movements to one.
    EXPECT_EQ(FindCashierMovements(DocumentClass(13) + 100, 5, day_, 1).size(), 1u);
    EXPECT_FALSE(CashierMovementTaxNumber(Header(6, 13, 2), day_)) << "a document without movements";
}

TEST_F(RegistersTest, AReprintOfAPastDayRevisesItsArchive) {
    const DayNumber yesterday = kToday - 1;
    constexpr int kZone = 2;  // the store zone without a "ZONABO" parameter
    {
        // The archive takes its layout from the live header table. The inner block ends its life
        // before the day is opened below, and the save must come first or there would be no file
        // to open.
        Table archive;
        archive.OpenLike(DayDocuments::ArchiveName("c", yesterday, kZone).View(),
                         *Table::Lookup(DocHeaderRecord::kTableName));
        DocHeaderRecord header = Header(3, 13, 7);
        (void)archive.Put(&header, true);
        ASSERT_EQ(archive.Save(kSaveRewrite), Table::SaveResult::Saved);
    }
    DayDocuments past;
    past.OpenDay(yesterday);
    ASSERT_FALSE(past.IsLive());
    Mesa mesa(0, 0, true);
    // The list of payments may be left out when the caller has no use for them.
    ASSERT_TRUE(LoadDocument(past, mesa, 3));
    mesa.header.doc_type = 16;
    PaymentSet set;
    ASSERT_TRUE(ReviseClosedDocument(mesa, past, set, kWaiter, false, std::nullopt, {}));
    EXPECT_EQ(Table::Lookup(DocHeaderRecord::kTableName)->Count(), 0) << "today's documents are not touched";

    // A second object opens the day afresh, so the new type is read from what was stored and not
    // from what past still holds in memory.
    DayDocuments again;
    again.OpenDay(yesterday);
    ASSERT_TRUE(again.fdocheader);
    EXPECT_EQ(again.fdocheader->Get<DocHeaderRecord>({3})->doc_type, 16);
}

// The last argument of ReviseClosedDocument is a step that runs after the header is written but
// before the transaction ends. What it stores therefore stands or falls with the cancellation.
TEST_F(RegistersTest, WhatTheCancellationAddsIsStoredInTheRevisionsOwnTransaction) {
    Put(Header(5, 13, 1));
    Put(Detail(5, 1, 1, 2.50, "Tea"));
    Mesa mesa(0, 0, true);
    ASSERT_TRUE(LoadDocument(Today(), mesa, 5));
    mesa.header.canceled = 1;
    PaymentSet set;
    // Both start at values that fail the checks below, so a step that is never called cannot pass
    // unnoticed.
    int depth_inside = 0;
    bool header_stored_before = false;
    ASSERT_TRUE(ReviseClosedDocument(mesa, day_, set, kWaiter, false, std::nullopt, {}, [&] {
        depth_inside = Journal::Instance().Depth();
        header_stored_before =
            Table::Lookup(DocHeaderRecord::kTableName)->Get<DocHeaderRecord>({5})->canceled == 1;
    }));
    EXPECT_EQ(depth_inside, 1) << "the reversal is committed with the cancelled header, not after it";
    EXPECT_TRUE(header_stored_before);
    // Back at 0, the transaction is finished when the function returns, and the caller has nothing
    // left to commit.
    EXPECT_EQ(Journal::Instance().Depth(), 0);
}
