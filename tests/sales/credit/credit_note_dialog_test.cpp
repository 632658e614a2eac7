// The credit note window confirmed at once for lines chosen at the till: with "CNLORG" an original
// paid by two methods asks which one the refund goes back in, and leaving that choice credits nothing.
#include "sales/credit/credit_note_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "documents/day/day_documents.h"
#include "foundation/settings/terminal_identity.h"
#include "net/locks/network_locks.h"
#include "sales/credit/refunded_quantities.h"
#include "sales/documents/document_types.h"
#include "sales/tables/mesa.h"
#include "support/sale_day.h"
#include "support/site_tables.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/input/key_ring.h"

namespace {

// Runs CreditNoteDialog against a sale of two beers paid half in cash and half by card, with one
// beer chosen for credit. Scripted steps play the user while the dialog waits for input. The tests
// look at the result it returns and at what it leaves behind: refunded quantities, an open edit,
// windows and the lock on the original.
constexpr int kOriginal = 4711;

class CreditNoteDialogTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        clock_.realtime_ns = sale_day::AfternoonNanos();
        ThisTerminal.number = 1;
        // Locks are kept outside the fixture, so they are cleared here and again in TearDown; one
        // left over would make the original look as if it were being credited.
        ResetNetworkLocks();
        RegisterLockHandlers();
        sale_day::PutOpenTill(tables_);
        sale_day::OpenDayTables(tables_);
        tables_.Of<RefundedQuantityRecord>();
        ParamRecord by_method{};
        CopyText(by_method.tipo, "CNLORG");
        by_method.valor = 1;
        tables_.Put(by_method);
        // One pass stores a method and the payment made with it. Payments are numbered 0 and 1,
        // and 2.5 each adds up to the two beers at 2.5.
        for (auto [code, name] : {std::pair{1, "Cash"}, std::pair{2, "Card"}}) {
            PaymentMethodRecord method{};
            method.code = code;
            CopyText(method.name, name);
            method.forpay = 1;
            tables_.Put(method);
            DocFooterRecord footer;
            footer.process = kOriginal;
            footer.seq_number = code - 1;
            footer.pay_method = code;
            footer.pay_value = 2.5;
            tables_.Put(footer);
        }
        original_.header.process = kOriginal;
        original_.header.doc_type = kDocSimpleInvoice;
        original_.header.doc_number = 1;
        original_.state.is_open = 1;
        LineItem beer;
        beer.process = kOriginal;
        beer.seq_number = 1;
        beer.operation_type = 1;
        beer.product_code = 10;
        beer.qnt = 2;
        beer.base_price = 2.5;
        original_.lines.Append(beer);
        original_.RecalcTotal();
        // The same item now serves as the wanted line: one beer of the two, with process 0 because
        // it was entered at the till and does not come from the original.
        beer.process = 0;
        beer.qnt = 1;
        wanted_.Append(beer);
        // The day points at tables that tables_ owns, so the dialog and the expectations work on
        // the same rows. tables_ is declared first and therefore outlives day_.
        day_.fdocheader = &tables_.Of<DocHeaderRecord>();
        day_.fdocfooter = &tables_.Of<DocFooterRecord>();
        day_.cashier = &tables_.Of<CashMovement>();
    }
    void TearDown() override {
        ResetNetworkLocks();
        DialogFixture::TearDown();
    }

    SiteTables tables_;
    DayDocuments day_;
    Mesa original_{5, 1, true};
    OrderLineList wanted_;
};

TEST_F(CreditNoteDialogTest, LeavingTheRefundMethodChoiceCreditsNothing) {
    std::string title;
    // The step has to be in place before the dialog is called, since the call does not return
    // until the choice is left. It notes the title first because Esc closes the window.
    ScriptedSteps steps({[&] {
        title = TopWindow() ? TopWindow()->title : "";
        Key(kKeyEsc, 27);
    }});
    EXPECT_EQ(CreditNoteDialog(original_, day_, sale_day::kWaiter, &wanted_, 0, CreditKind::Ordinary, true),
              CreditDialogResult::Left);
    EXPECT_EQ(title, "Select payment method to use");
    EXPECT_TRUE(tables_.All<RefundedQuantityRecord>().empty());
    EXPECT_FALSE(tables_.Of<RefundedQuantityRecord>().IsEditing());
    EXPECT_TRUE(WindowList.IsEmpty());
    // Taking the lock succeeds only if the dialog gave it up; the temporary releases it again at
    // the end of the statement.
    EXPECT_TRUE(CreditLock(kOriginal)) << "the original is free to be credited again";
}

TEST_F(CreditNoteDialogTest, AnEmployeeWhoIsNotClockedInOrADocumentThatIsNoSaleIsLeftAlone) {
    // Both calls have to return before any window waits for input, so reaching this step is itself
    // a failure.
    ScriptedSteps never({[] { ADD_FAILURE() << "a window waited"; }});
    EXPECT_EQ(CreditNoteDialog(original_, day_, 99, &wanted_, 0, CreditKind::Ordinary, true),
              CreditDialogResult::Left);
    // The employee is the waiter again, so the document type is what makes this second call leave.
    original_.header.doc_type = kDocCreditNote;
    EXPECT_EQ(CreditNoteDialog(original_, day_, sale_day::kWaiter, &wanted_, 0, CreditKind::Ordinary, true),
              CreditDialogResult::Left);
}

}  // namespace
