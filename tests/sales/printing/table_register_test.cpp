#include "sales/printing/table_register.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/product_records.h"
#include "documents/delivery/print_delivery.h"
#include "documents/templates/template_store.h"
#include "sales/documents/document_types.h"
#include "sales/printing/document_printing.h"
#include "sales/tables/mesa.h"
#include "support/local_table_test.h"

namespace {

class CountingPrinters : public PrinterDevices {
  public:
    int routed = 0;
    std::optional<PrinterSetup> Setup(int) override { return PrinterSetup{0, 0, "Receipts"}; }
    void Route(uint32_t, std::string_view, int, int, bool) override { ++routed; }
    String EmployeeName(int) override { return "Ana"; }
};

// Local 1 (tables 1-20) sells soup (article 10); employee 3 enters two soups on table 5.
class TableRegisterTest : public LocalTableTest {
  protected:
    void SetUp() override {
        LocalTableTest::SetUp();
        ProductRecord soup;
        soup.code = 10;
        CopyText(soup.short_name, "Soup");
        soup.price1 = 3.5;
        site_.Put(soup);
        DocTemplate bill;
        bill.key = TemplateKey(kTemplateCheck, 0);
        bill.header = {"BILL \\nd"};
        LoadedTemplates().Add(std::move(bill));
        LoadedTemplates().Sort();
        SetPrinterDevices(&printers_);
        pending_.Append(Soup(2));
    }
    void TearDown() override {
        SetPrinterDevices(nullptr);
        LoadedTemplates().Clear();
        LocalTableTest::TearDown();
    }
    static LineItem Soup(double qnt) {
        LineItem item;
        item.operation_type = 1;
        item.product_code = 10;
        item.qnt = qnt;
        item.base_price = 3.5;
        item.warehouse_code = 1;
        std::memcpy(item.relation_time, "00:00", 6);
        CopyText(item.description, "Soup");
        return item;
    }

    CountingPrinters printers_;
    OrderLineList pending_;
};

TEST_F(TableRegisterTest, OpensTheTableAndMovesTheEnteredLinesIntoTheDocument) {
    ASSERT_EQ(table_.Register(pending_, 3, kPrintNothing, 0, 4, 0), RequestResult::Ok);
    EXPECT_TRUE(table_.state.is_open);
    EXPECT_EQ(table_.header.persons, 4);
    ASSERT_EQ(table_.lines.Count(), 1);
    EXPECT_EQ(table_.lines.At(0).state, LineState::Registered);
    EXPECT_EQ(table_.lines.At(0).main.process, table_.header.process);
    EXPECT_TRUE(pending_.IsEmpty());
    EXPECT_NEAR(table_.header.total, 7.0, 1e-6);
    EXPECT_EQ(printers_.routed, 0);
}

TEST_F(TableRegisterTest, RefusedLinesLeaveTheDocumentAsItWas) {
    ASSERT_EQ(table_.Register(pending_, 3, kPrintNothing, 0, 0, 0), RequestResult::Ok);
    OrderLineList unknown;
    LineItem ghost = Soup(1);
    ghost.product_code = 99;
    unknown.Append(ghost);
    EXPECT_EQ(table_.Register(unknown, 3, kPrintNothing, 0, 0, 0), RequestResult::UnknownProduct);
    EXPECT_EQ(table_.lines.Count(), 1);
    EXPECT_NEAR(table_.header.total, 7.0, 1e-6);
}

TEST_F(TableRegisterTest, ALocalThatBillsAfterEveryRequestPrintsTheBill) {
    SetLocal(kLocalBillAfterRequest);
    ASSERT_EQ(table_.Register(pending_, 3, kPrintNothing, 0, 0, 0), RequestResult::Ok);
    EXPECT_EQ(printers_.routed, 1);
    EXPECT_EQ(table_.state.subtotal_printed, 1);
}

TEST_F(TableRegisterTest, AClockedOutEmployeeMayNotRegister) {
    EXPECT_EQ(table_.RegisterIfClockedIn(pending_, 3, kPrintNothing, 0, 0, 0),
              RequestResult::EmployeeClockedOut);
    EXPECT_FALSE(table_.state.is_open);
    EXPECT_EQ(pending_.Count(), 1);
}

TEST_F(TableRegisterTest, RadioAnswersCoverTheRefusalsAndNothingElse) {
    EXPECT_STREQ(RegisterRadioAnswer(RequestResult::EmployeeClockedOut), "   Emplyoee is     clocked-out");
    EXPECT_STREQ(RegisterRadioAnswer(RequestResult::UnknownProduct), "     Unknown         product");
    EXPECT_EQ(RegisterRadioAnswer(RequestResult::Ok), nullptr);
    EXPECT_EQ(RegisterRadioAnswer(kRegisterDatesRefused), nullptr);
}

}  // namespace
