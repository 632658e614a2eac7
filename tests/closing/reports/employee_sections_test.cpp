// The employee sections of the session reports over a small stored day, against figures worked
// out here from the fixture.
#include <gtest/gtest.h>

#include <string>

#include "closing/reports/employee_sections.h"
#include "closing/reports/report_money.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "support/site_tables.h"

namespace {

// Anna is the employee the reports are printed for; Bruno's documents and lines are there mainly
// to be left out. Anna's code is also written as the text "3" in the offers test, so the two must
// change together.
constexpr int kAnna = 3;
constexpr int kBruno = 4;

// caption and amount in width columns.
std::string Row(const std::string& caption, const std::string& amount, size_t width = 40) {
    // The caption and the amount must fit in width together, because the sizes are unsigned and a
    // negative gap would wrap to a huge count. "Received" and "108.00" take 14 of 40 columns,
    // which leaves 26 spaces.
    return caption + std::string(width - caption.size() - amount.size(), ' ') + amount;
}

// Every text line gets its own line end, so a job that printed nothing gives "" and a blank
// printed line still shows as "\n".
std::string Printed(const PrintJob& job) {
    XmlNode node(String("text"));
    job.ToTextLines(node);
    std::string out;
    for (const auto& child : node.Children()) out += std::string(child->Text().View()) + "\n";
    return out;
}

// Tests store their documents first and then call one print function with docs_ and anna_. Detail
// lines take a detour: PutLine collects them and StoreLines writes them to the tables.
class EmployeeSectionsTest : public testing::Test {
  protected:
    void SetUp() override {
        // The money settings are shared by the whole process, so they are saved before the first
        // change and put back in TearDown.
        saved_money_ = CurrentMoneySettings();
        CurrentMoneySettings().formats[0] = {"", false, false, '.', 2, 0, 3};
        CurrentMoneySettings().current_currency = 0;
        SetReportMoneyMode(ReportMoneyMode::Current);
        site_.Of<ParamRecord>();
        PutMethod(1, "Cash", 1);
        PutMethod(2, "Card", 0);
        // The three rates differ on purpose: 1 changes nothing, 0 must not be used as a divisor,
        // and 0.5 turns 10.00 into 20.00.
        PutMethod(3, "Dollars", 0.5);
        ProductRecord beer{};
        beer.code = 1;
        CopyText(beer.short_name, "Beer");
        // This differs from every line price in the offers test, so a total shows whether the line
        // or the article supplied the price.
        beer.price2 = 4.00;
        site_.Put(beer);

        anna_.code = kAnna;
        CopyText(anna_.name, "Anna Silva");
        CopyText(anna_.internal_name, "Anna");
        // Half of an offer's value is charged: 6.00 offered whole comes to 3.00.
        anna_.perc_offer_price = 50;

        // docs_ only points at tables held by site_, so rows that a test stores later are reached
        // through these same pointers.
        docs_.fdocheader = &site_.Of<DocHeaderRecord>();
        docs_.fdocdetail = &site_.Of<DocDetailRecord>();
        docs_.fdocfooter = &site_.Of<DocFooterRecord>();
        docs_.docdetailinfo = &site_.Of<DocDetailInfoRecord>();
        docs_.docdetailextra = &site_.Of<DocDetailExtraRecord>();
        docs_.cashier = &site_.Of<CashMovement>();
    }
    void TearDown() override {
        CurrentMoneySettings() = saved_money_;
        SetReportMoneyMode(ReportMoneyMode::Current);
    }

    void PutParam(const char* code, int value) {
        ParamRecord param{};
        CopyText(param.tipo, code);
        param.valor = value;
        site_.Put(param);
    }
    void PutMethod(int code, const char* name, double rate) {
        PaymentMethodRecord method{};
        method.code = code;
        CopyText(method.name, name);
        method.rate = rate;
        site_.Put(method);
    }
    void PutDoc(int process, int abs, int type, double total, int opening, int closing, int table = 0,
                bool canceled = false) {
        DocHeaderRecord header{};
        header.process = process;
        header.abs_number = abs;
        header.doc_type = type;
        header.total = total;
        header.opening_emp = opening;
        header.closing_emp = closing;
        header.table_id = table;
        header.canceled = canceled;
        site_.Put(header);
    }
    void PutPayment(int process, int seq, int method, double value) {
        DocFooterRecord payment{};
        payment.process = process;
        payment.seq_number = seq;
        payment.pay_method = method;
        payment.pay_value = value;
        site_.Put(payment);
    }
    // The line waits in lines_ so that a test can still set its offer, discount or times through
    // the returned reference. That reference holds only until the next PutLine, since push_back
    // may move the vector's elements.
    DocDetailRecord& PutLine(int process, int seq, int operation, int abs, int employee, double qnt,
                             double price, const char* description = "Beer", int product = 1) {
        DocDetailRecord line{};
        line.process = process;
        line.seq_number = seq;
        line.operation_type = operation;
        line.abs_number = abs;
        line.employee_code = employee;
        line.qnt = qnt;
        line.base_price = price;
        line.product_code = product;
        CopyText(line.description, description);
        CopyText(line.operation_time, "12:00");
        CopyText(line.relation_time, "00:00");
        lines_.push_back(line);
        return lines_.back();
    }
    // Call this once, after the last change to a line: the tables get the lines as they stand now,
    // and a second call would put them all again.
    void StoreLines() {
        for (const DocDetailRecord& line : lines_) site_.Put(line);
    }
    void PutExtra(int process, int seq, int code, const char* value) {
        DocDetailExtraRecord extra{};
        extra.process = process;
        extra.seq_number = seq;
        extra.docdetailextra_code = code;
        CopyText(extra.value, value);
        site_.Put(extra);
    }
    // offer_perc is a percentage, 100 for a line offered whole. parent is the seq_number of the
    // menu line a component belongs to, 0 when there is none.
    void PutInfo(int process, int seq, double offer_perc, int parent = 0) {
        DocDetailInfoRecord info{};
        info.process = process;
        info.seq_number = seq;
        info.offer_perc = offer_perc;
        info.parent_id = parent;
        site_.Put(info);
    }

    SiteTables site_;
    DayDocuments docs_;
    // Anna is handed straight to the print functions and not stored in a table, so a test can
    // change her allowances between two calls.
    EmployeeRecord anna_{};
    std::vector<DocDetailRecord> lines_;
    MoneySettings saved_money_;
};

TEST_F(EmployeeSectionsTest, PaymentsFollowTheAttributionParameter) {
    // Document 1: 100.00 paid 60 cash and 40 card, opened by Bruno, closed by Anna; Anna sold 50.00
    // of it. Document 2 (Anna's, cancelled), 3 (type 4, not invoiced) and 4 (before the range) add
    // nothing; 5 is Anna's with an unknown method 42.
    PutDoc(1, 20, 1, 100, kBruno, kAnna);
    PutPayment(1, 0, 1, 60);
    PutPayment(1, 1, 2, 40);
    PutLine(1, 1, 1, 15, kAnna, 2, 25.00);
    PutLine(1, 2, 1, 15, kBruno, 1, 50.00);
    PutLine(1, 3, 1, 40, kAnna, 1, 9.00);  // outside the range
    PutDoc(2, 21, 1, 30, kAnna, kAnna, 0, true);
    PutPayment(2, 0, 1, 30);
    PutDoc(3, 22, 4, 30, kAnna, kAnna);
    PutPayment(3, 0, 1, 30);
    PutDoc(4, 5, 1, 10, kAnna, kAnna);
    PutPayment(4, 0, 1, 10);
    PutDoc(5, 23, 2, 8, kBruno, kAnna);
    PutPayment(5, 0, 42, 8);
    StoreLines();

    struct Case {
        int attribution;
        std::string expected;
    };
    // With 0 the documents Anna closed count whole: 60 + 40 + 8 = 108.00. With 1 the opener
    // counts, and Bruno opened both valid documents, so only the zero heading is left. With 2 her
    // lines decide: 50.00 of 100 gives half of each payment, 30.00 and 20.00, and document 5 has
    // no lines to share by.
    const Case cases[] = {
        {0, Row("Received", "108.00") + "\n" + Row(" Cash", "60.00", 39) + "\n" + Row(" Card", "40.00", 39) +
                "\n" + Row("  Unknown option", "8.00") + "\n"},
        {1, Row("Received", "0.00") + "\n"},
        {2, Row("Received", "50.00") + "\n" + Row(" Cash", "30.00", 39) + "\n" + Row(" Card", "20.00", 39) +
                "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribution);
        // Drops the attribution of the case before, so that one ABREFX row is stored at a time.
        site_.Of<ParamRecord>().Clear();
        PutParam("ABREFX", c.attribution);
        PrintJob job;
        PrintFundsAndPayments(10, 30, docs_, false, job, anna_, false);
        EXPECT_EQ(Printed(job), c.expected);
    }
}

TEST_F(EmployeeSectionsTest, FundsAndConvertedAmountsInFundsMode) {
    CashMovement fund{};
    fund.doc_type = 35;
    fund.abs_number = 12;
    fund.debt_entity_type = 1;
    fund.debt_entity_number = kAnna;
    fund.credit_entity_type = 0;
    fund.cashier_value = 25;
    site_.Put(fund);
    // The second fund keeps the amount of 25.00, so counting Bruno's as well would show 50.00 in
    // the heading.
    fund.doc_number = 1;
    fund.debt_entity_number = kBruno;  // another purse
    site_.Put(fund);
    PutDoc(1, 20, 1, 30, kAnna, kAnna);
    PutPayment(1, 0, 3, 10);
    PutPayment(1, 1, 2, 20);

    for (const bool convert : {false, true}) {
        SCOPED_TRACE(convert);
        PrintJob job;
        // No end number is given here, and the last argument asks for the funds layout with its
        // spaced headings.
        PrintFundsAndPayments(10, std::nullopt, docs_, convert, job, anna_, true);
        const std::string text = Printed(job);
        EXPECT_NE(text.find(" F U N D S                     2 5 . 0 0\n\n"), std::string::npos) << text;
        EXPECT_NE(text.find(" I N V O I C E D               3 0 . 0 0\n"), std::string::npos) << text;
        EXPECT_NE(text.find(Row(" Card", "20.00", 39) + "\n"), std::string::npos) << text;
        // Card's rate 0 counts as 1: only Dollars is converted.
        const std::string converted = Row("converted", "20.00", 36) + "\n";
        // 10.00 at rate 0.5 converts to 20.00, the same figure as the Card payment, so the search
        // includes the caption "converted".
        EXPECT_EQ(text.find(converted) != std::string::npos, convert) << text;
        // The first and the last match coincide when the word occurs once, and also when it is
        // absent, so this holds in both rounds.
        EXPECT_EQ(text.find("converted"), text.rfind("converted")) << text;
    }
}

TEST_F(EmployeeSectionsTest, CancellationsListTheirTimesAcrossMidnight) {
    PutDoc(1, 20, 1, 10, kAnna, kAnna, 12);
    // Ordered at 23:50 and cancelled at 00:10: a plain subtraction would be negative, while the
    // report has to show 00:20.
    DocDetailRecord& late = PutLine(1, 1, 3, 20, kAnna, 2, 1.50);
    CopyText(late.operation_time, "00:10");
    CopyText(late.relation_time, "23:50");
    PutLine(1, 2, 2, 21, kAnna, 1, 2.00, "Cake", 77);  // an article no longer stored
    PutLine(1, 3, 2, 21, kBruno, 1, 5.00);             // another employee's
    // The number 30 equals the end passed below, so this line also pins down that the end itself
    // is excluded.
    PutLine(1, 4, 2, 30, kAnna, 1, 5.00);              // after the session
    StoreLines();

    PrintJob summary;
    PrintCancellations(10, 30, docs_, summary, anna_, false);
    // The whole text is compared, so the short form must be this single line: 2 x 1.50 + 1 x 2.00
    // = 5.00.
    EXPECT_EQ(Printed(summary), Row("Cancelations", "5.00") + "\n");

    PrintJob job;
    PrintCancellations(10, 30, docs_, job, anna_, true);
    const std::string text = Printed(job);
    // The columns are table, quantity, relation time, elapsed time and value. Operation type 3
    // carries the star, while type 2 below starts with a space.
    EXPECT_NE(text.find("*Beer      12    2 23:50 00:20      3.00"), std::string::npos) << text;
    EXPECT_NE(text.find(" Cake      12    1 00:00 12:00      2.00"), std::string::npos) << text;
    EXPECT_NE(text.find("Total        5.00"), std::string::npos) << text;
    EXPECT_EQ(text.find("Bruno"), std::string::npos);
}

TEST_F(EmployeeSectionsTest, OffersAreChargedAboveTheAllowanceToWhoeverGaveThem) {
    PutDoc(1, 20, 1, 0, kAnna, kAnna);
    // 2 x 3.00 offered whole by Anna: 6.00 x 100% x 50% = 3.00.
    DocDetailRecord& whole = PutLine(1, 1, 1, 20, kBruno, 2, 3.00);
    whole.offer = 3.00;
    PutInfo(1, 1, 100);
    // The offer is Anna's through this value although the line itself is Bruno's.
    PutExtra(1, 1, 307, "3");
    // The number must be read as 21 despite the trailing letter. The component depends on it,
    // because its own number 99 is outside 10 to 30.
    PutExtra(1, 1, 308, "21x");
    // A menu component: its offer's employee and number come from its menu line 1.
    DocDetailRecord& component = PutLine(1, 2, 1, 99, kBruno, 1, 2.00);
    component.offer = 1.00;
    component.promotion = 1;
    PutInfo(1, 2, 50, 1);
    // Offered by Bruno: not Anna's.
    DocDetailRecord& bruno = PutLine(1, 3, 1, 20, kBruno, 1, 8.00);
    bruno.offer = 8.00;
    PutInfo(1, 3, 100);
    // Offered by Anna after the session.
    DocDetailRecord& later = PutLine(1, 4, 1, 40, kAnna, 1, 8.00);
    later.offer = 8.00;
    PutInfo(1, 4, 100);
    StoreLines();

    struct Case {
        const char* name;
        int price_level;
        double base;
        // The allowance is taken off the sum, which never goes below zero: 3.50 less 1 is 2.50,
        // and 3.50 less 5 is 0, not -1.50.
        double charged;
    };
    // 3.00 + 2.00 x 50% x 50% = 3.50; at price level 2 (4.00): 8.00 x 50% + 4.00 x 25% = 5.00.
    const Case cases[] = {
        {"line prices", 0, 0, 3.50},
        {"allowance above the offers", 0, 5, 0},
        {"allowance in part", 0, 1, 2.50},
        {"article price level", 2, 0, 5.00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fields are set in every round, so no case inherits the price level or allowance of
        // the one before.
        anna_.offer_price_code = c.price_level;
        anna_.base_offer = c.base;
        PrintJob summary;
        EXPECT_NEAR(PrintEmployeeOffers(10, 30, docs_, summary, anna_, false, false, true), c.charged, 1e-9);
        // The short form leaves the section out when nothing is charged; the detailed form below
        // still prints its heading and a zero total.
        EXPECT_EQ(Printed(summary).find("Offers") != std::string::npos, c.charged > 0);
        PrintJob detailed;
        EXPECT_NEAR(PrintEmployeeOffers(10, 30, docs_, detailed, anna_, true, false, true), c.charged, 1e-9);
        const std::string text = Printed(detailed);
        EXPECT_NE(text.find("OFFERS"), std::string::npos) << text;
        EXPECT_NE(text.find(Row("Total", FormatMoney(c.charged).CStr(), 20) + "\n"), std::string::npos)
            << text;
    }
}

TEST_F(EmployeeSectionsTest, ConsumptionShowsGrossValueAndNetPercentage) {
    DocDetailRecord& drink = PutLine(1, 1, 4, 20, kAnna, 2, 5.00);
    // The discount is per unit: 2 x 1.25 = 2.50 off 10.00 leaves 7.50, or 75%.
    drink.discount = 1.25;  // net 7.50 of 10.00
    PutLine(1, 2, 4, 21, kAnna, 1, 2.00, "Tea", 77);
    PutLine(1, 3, 1, 21, kAnna, 1, 2.00);  // a sale, not consumption
    StoreLines();
    anna_.base_consumption = 4;

    PrintJob job;
    // The subtotal adds net values, 7.50 + 2.00 = 9.50, and the allowance of 4 leaves 5.50. Only
    // the detail table is passed, so no document headers are needed.
    EXPECT_NEAR(PrintEmployeeConsumption(10, 30, docs_.fdocdetail, job, anna_, true, false, true), 5.50,
                1e-9);
    const std::string text = Printed(job);
    EXPECT_NE(text.find("CONSUMPTION"), std::string::npos) << text;
    EXPECT_NE(text.find("Beer              2 12:00     10.00x 75%"), std::string::npos) << text;
    // Article 77 is not stored, so the name comes from the line, and the quantity is expected as
    // 1.00 where the stored Beer shows 2.
    EXPECT_NE(text.find("Tea            1.00 12:00      2.00x100%"), std::string::npos) << text;
    EXPECT_NE(text.find("SubTotal        9.50"), std::string::npos) << text;
    EXPECT_NE(text.find("Total           5.50"), std::string::npos) << text;

    PrintJob none;
    // Starting at 30 leaves out the lines at 20 and 21. The result is 0 and not -4, and no heading
    // is printed.
    EXPECT_EQ(PrintEmployeeConsumption(30, std::nullopt, docs_.fdocdetail, none, anna_, false, false, true),
              0);
    EXPECT_EQ(Printed(none), "");
}

}  // namespace
