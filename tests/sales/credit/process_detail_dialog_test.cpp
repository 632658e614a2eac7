// The process detail's change buttons, as an employee finds them: the employee changes are offered on
// today's documents only, for the first session of the list and with the right to change employees;
// the payment method only to a document paid once and with its own right.
#include <gtest/gtest.h>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "documents/day/day_documents.h"
#include "sales/credit/closed_document_change.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "support/sale_day.h"
#include "support/site_tables.h"
#include "ui/components/button.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/input/key_ring.h"

namespace {

constexpr int kProcess = 100;
constexpr int kAna = sale_day::kWaiter;
enum Buttons : int { kOpening = 3, kClosing = 4, kMethod = 5 };

class ProcessDetailDialogTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        clock_.realtime_ns = sale_day::AfternoonNanos();
        sale_day::PutOpenTill(tables_);
        sale_day::OpenDayTables(tables_);
        tables_.Of<AccessRightRecord>();
        SessionRecord clock_in;
        clock_in.abs_number = 10;
        clock_in.operation_type = 31;
        clock_in.employee_code = kAna;
        clock_in.shift_number = 1;
        tables_.Put(clock_in);
        DocHeaderRecord header;
        header.process = kProcess;
        header.doc_type = kDocSimpleInvoice;
        header.doc_number = 1;
        header.abs_number = 50;
        header.opening_emp = kAna;
        header.closing_emp = kAna;
        tables_.Put(header);
        Pay(0);
        CashMovement movement;
        movement.doc_type = DocumentClass(kDocSimpleInvoice);
        movement.doc_number = 1;
        movement.pay_method = 1;
        tables_.Put(movement);
        // Today's tables as the registers hand them over.
        day_.fdocheader = &tables_.Of<DocHeaderRecord>();
        day_.fdocdetail = &tables_.Of<DocDetailRecord>();
        day_.fdocfooter = &tables_.Of<DocFooterRecord>();
        day_.cashier = &tables_.Of<CashMovement>();
    }
    void Pay(int seq) {
        DocFooterRecord footer;
        footer.process = kProcess;
        footer.seq_number = seq;
        footer.pay_method = 1;
        tables_.Put(footer);
    }
    void Deny(int operation) {
        AccessRightRecord denied{};
        denied.group_code = 0;
        denied.access_id = operation;
        denied.allow = 0;
        tables_.Put(denied);
    }
    // Which of the opening, closing and method buttons the window enables.
    std::vector<bool> Enabled(bool current_day) {
        std::vector<bool> enabled;
        ScriptedSteps look({[&] {
            for (int code : {kOpening, kClosing, kMethod}) {
                const Component* button = TopWindow()->FindComponentByCode(code);
                enabled.push_back(button && button->IsEnabled());
            }
            Key(kKeyEsc, 27);
        }});
        ProcessDetailDialog(kProcess, day_, current_day, kAna);
        return enabled;
    }

    SiteTables tables_;
    DayDocuments day_;
};

TEST_F(ProcessDetailDialogTest, TheChangesAreOfferedAsTheDayTheSessionsAndTheRightsAllow) {
    EXPECT_EQ(Enabled(true), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Enabled(false), (std::vector<bool>{false, false, true})) << "another day: only the method";

    Deny(418);
    EXPECT_EQ(Enabled(true), (std::vector<bool>{true, true, false}));
    Deny(417);
    EXPECT_EQ(Enabled(true), (std::vector<bool>{false, false, false}));
}

TEST_F(ProcessDetailDialogTest, AClockedOutFirstSessionOrASecondPaymentTakeTheirButtonsAway) {
    // A session before Ana's in the list, clocked out: nobody is offered, although Ana is in.
    CurSessionRecord out;
    out.codigo = 1;
    out.numero = 0;
    tables_.Put(out);
    EXPECT_EQ(Enabled(true), (std::vector<bool>{false, false, true}));

    Pay(1);
    EXPECT_EQ(Enabled(true), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(CheckClosedDocumentChange(kProcess, 0, 0, 2), ClosedDocumentCheck::MoreThanOnePayment);
}

}  // namespace
