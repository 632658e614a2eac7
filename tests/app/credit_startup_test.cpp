// The sale's refund at a refund local that always asks for the purchase document reaches the choice
// of that document once the credit notes are connected, and is not registered when none is credited.
#include "app/credit_startup.h"

#include <gtest/gtest.h>

#include <string>

#include "data/access/current_employee.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "sales/lines/order_line_list.h"
#include "sales/registers/register_actions.h"
#include "sales/screens/sales_request_steps.h"
#include "sales/tables/mesa.h"
#include "support/sale_day.h"
#include "support/site_tables.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/input/key_ring.h"

namespace {

class CreditStartupTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        clock_.realtime_ns = sale_day::AfternoonNanos();
        sale_day::PutOpenTill(tables_);
        tables_.Of<AccessRightRecord>();
        LocalRecord local{};
        local.code = 1;
        local.mloc_aut2 = kLocal2Refund;
        tables_.Put(local);
        LocalSettingRecord always_ask{};
        always_ask.local_code = 1;
        always_ask.conf_id = 47;
        always_ask.value = 1;
        tables_.Put(always_ask);
        tables_.Of<DocHeaderRecord>();
        SetCurrentEmployee(sale_day::kWaiter, false);
        LineItem beer;
        beer.operation_type = 1;
        beer.product_code = 10;
        beer.qnt = 1;
        lines_.Append(beer);
        ConnectCreditNotes();
    }
    void TearDown() override {
        SetPurchaseDocumentChoice(nullptr);
        SetCreditNoteAction(nullptr);
        SetProcessDetailAction(nullptr);
        DialogFixture::TearDown();
    }

    SiteTables tables_;
    Mesa table_{5, 1, true};
    OrderLineList lines_;
};

TEST_F(CreditStartupTest, TheRefundAsksForItsPurchaseDocumentAndStopsWhenNoneIsCredited) {
    EXPECT_TRUE(RegistersCreditNote()) << "the registers show their credit note button";
    EXPECT_TRUE(RegistersProcessDetail());

    // Today holds a document: the choice opens on it, and leaving it stops the refund.
    DocHeaderRecord sale{};
    sale.process = 77;
    sale.doc_type = 13;
    sale.doc_number = 1;
    tables_.Put(sale);
    std::string title;
    ScriptedSteps choose({[&] {
        title = TopWindow() ? TopWindow()->title : "";
        Key(kKeyEsc, 27);
    }});
    EXPECT_EQ(AskPurchaseDocument(table_, lines_), PurchaseDocumentStep::Stop);
    EXPECT_EQ(title, "Select Purchase Document");
    EXPECT_EQ(lines_.Count(), 1) << "the refund's lines wait on the screen";
}

TEST_F(CreditStartupTest, WithoutRegistersTheRefundIsToldSoAndStops) {
    // The day list says that there are no files of any day, then the choice that there is nothing.
    std::vector<std::string> last_lines;
    auto read_box = [&] {
        const std::vector<std::string> labels = TopLabels();
        last_lines.push_back(labels.empty() ? "" : labels.back());
    };
    ScriptedSteps boxes({read_box, [&] { clock_.AdvanceMs(1000); }, [] { Key(kKeyEnter, 13); }, read_box,
                         [&] { clock_.AdvanceMs(1000); }, [] { Key(kKeyEnter, 13); }});
    EXPECT_EQ(AskPurchaseDocument(table_, lines_), PurchaseDocumentStep::Stop);
    EXPECT_EQ(last_lines,
              (std::vector<std::string>{"Cashier files don't exist.", "Registers do not exist."}));
}

}  // namespace
