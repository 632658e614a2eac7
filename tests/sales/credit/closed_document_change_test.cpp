// A closed document of today changed in place: its payment method, its opening and its closing
// employee. The document, payment and till tables are files of a master's folder, read back from
// disk after each change, so that what a change leaves unsaved is seen.
#include "sales/credit/closed_document_change.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/journal/journal.h"
#include "data/tables/record_declaration.h"
#include "foundation/translation/translate.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "support/master_folder.h"
#include "support/site_tables.h"

namespace {

// Changes a closed document through CheckClosedDocumentChange and ChangeClosedDocument and
// compares the stored rows afterwards. The fixture holds header, payment and till movement tables
// open in the master's folder, while the employees' sessions go to a separate set of site tables.
// A test stores a document with Store, asks for another opening employee, closing employee or
// payment method, calls ReadBack and then looks at the rows. 0 is passed for whatever is not meant
// to change.
constexpr int kProcess = 100;
constexpr int kNumber = 7;
// Clock-ins are weighed against this operation number: 10 and 20 lie before the close, so Ana and
// Bea had a session by then, while the 51 given to employee 5 lies after it.
constexpr int kCloseOperation = 50;
constexpr int kAna = 3;
constexpr int kBea = 4;
constexpr int kCash = 1;
constexpr int kCard = 3;

class ClosedDocumentChangeTest : public MasterFolderTest {
  protected:
    // The base class goes first because the tables are files in the folder it prepares. Both
    // employees start at cashier 1 without a purse, so they differ in nothing that the cashier and
    // purse refusals look at.
    void SetUp() override {
        MasterFolderTest::SetUp();
        OpenFiles();
        ClockIn(kAna, 1, false, 1, 10);
        ClockIn(kBea, 1, false, 1, 20);
    }
    // The tables are dropped while their folder still stands, before the base class ends it.
    void TearDown() override {
        headers_.reset();
        footers_.reset();
        movements_.reset();
        MasterFolderTest::TearDown();
    }

    // The record type supplies both the table name and the fields, so opening again with the same
    // type leads back to the same file.
    template <class Record>
    static std::unique_ptr<Table> OpenFile() {
        auto table = std::make_unique<Table>();
        table->Open(TableDef(Record::kTableName, FieldsOf<Record>()));
        return table;
    }
    void OpenFiles() {
        headers_ = OpenFile<DocHeaderRecord>();
        footers_ = OpenFile<DocFooterRecord>();
        movements_ = OpenFile<CashMovement>();
    }
    // Drops the tables and reads them again from their files.
    void ReadBack() {
        // Whatever the old tables held in memory without a Save is lost here, which is what makes
        // a forgotten save visible in the expectations that follow.
        headers_.reset();
        footers_.reset();
        movements_.reset();
        OpenFiles();
    }

    // Writes two records for one employee: the current session, with cashier and purse, and the
    // clock-in, placed in time by its operation number. The shift number is the same in both and
    // ties them together.
    void ClockIn(int employee, int cashier, bool purse, int number, int operation) {
        CurSessionRecord session;
        session.codigo = employee;
        session.caixa = cashier;
        session.bolsa = purse;
        session.numero = number;
        site_.Put(session);
        SessionRecord clock_in;
        clock_in.abs_number = operation;
        clock_in.operation_type = 31;
        clock_in.employee_code = employee;
        clock_in.shift_number = number;
        site_.Put(clock_in);
    }

    // A document of type closed by Ana, paid by the given methods, with one till movement.
    void Store(int type, std::initializer_list<int> methods, CashMovement movement) {
        BeginTransaction();
        DocHeaderRecord header;
        header.process = kProcess;
        header.doc_type = type;
        header.doc_number = kNumber;
        header.abs_number = kCloseOperation;
        header.opening_emp = kAna;
        header.closing_emp = kAna;
        header.total = 10;
        (void)headers_->Put(&header, true);
        int seq = 0;
        // Payments are numbered from 0, so Footer() without an argument finds the first one. The
        // total of 10 is split evenly: two methods give 5.0 each. With no methods the body does
        // not run, so nothing is divided by zero.
        for (int method : methods) {
            DocFooterRecord footer;
            footer.process = kProcess;
            footer.seq_number = seq++;
            footer.pay_method = method;
            footer.pay_value = 10.0 / static_cast<double>(methods.size());
            (void)footers_->Put(&footer, true);
        }
        // The movement is filed under the class of the document type, not the type itself.
        // Document, operation and value are overwritten here, while the entities, method and hour
        // stay as the caller set them.
        movement.doc_type = DocumentClass(type);
        movement.doc_number = kNumber;
        movement.abs_number = kCloseOperation;
        movement.cashier_value = 10;
        (void)movements_->Put(&movement, true);
        (void)headers_->Save();
        (void)footers_->Save();
        (void)movements_->Save();
        EndTransaction();
    }
    // The debit side defaults to type 0, number 1. The purse test passes type 1 with Ana's code
    // instead, and the account test type 2 with account 77.
    static CashMovement IntoCashier(int method, int kind = 0, int number = 1) {
        CashMovement movement;
        movement.debt_entity_type = kind;
        movement.debt_entity_number = number;
        movement.credit_entity_type = 4;
        movement.pay_method = method;
        // Six bytes are the five characters and the closing zero.
        std::memcpy(movement.cashier_hour, "13:00", 6);
        return movement;
    }

    // Footer and Header dereference what Get finds, so the row has to exist. They return copies,
    // which do not depend on the table staying open.
    DocFooterRecord Footer(int seq = 0) { return *footers_->Get<DocFooterRecord>({kProcess, seq}); }
    DocHeaderRecord Header() { return *headers_->Get<DocHeaderRecord>({kProcess}); }

    SiteTables site_;
    std::unique_ptr<Table> headers_, footers_, movements_;
};

TEST_F(ClosedDocumentChangeTest, ANewPaymentMethodReachesThePaymentRecordAndTheTillMovementOnDisk) {
    Store(kDocSimpleInvoice, {kCash}, IntoCashier(kCash));
    ASSERT_EQ(CheckClosedDocumentChange(kProcess, 0, 0, kCard), ClosedDocumentCheck::Passes);
    EXPECT_FALSE(ChangeClosedDocument(kProcess, 0, 0, kCard).has_value());

    ReadBack();
    EXPECT_EQ(Footer().pay_method, kCard) << "the payment record is saved with the movement";
    // One row means that the movement was changed in place, not cancelled and followed by a second
    // one.
    ASSERT_EQ(movements_->Count(), 1);
    const CashMovement moved = *movements_->GetAt<CashMovement>(0);
    EXPECT_EQ(moved.pay_method, kCard);
    EXPECT_DOUBLE_EQ(moved.cashier_value, 10);
    EXPECT_EQ(Header().closing_emp, kAna);
}

// The last two cases show that Passes from the check is no promise: a different cashier or purse
// is refused by ChangeClosedDocument itself, so callers have to look at its result too.
TEST_F(ClosedDocumentChangeTest, RefusalsStoreNothing) {
    struct Case {
        const char* name;
        int type;
        std::vector<int> methods;
        int opening, closing, method;
        ClosedDocumentCheck check;
        const char* message;
    } cases[] = {
        {"two payments",
         kDocSimpleInvoice,
         {kCash, kCard},
         0,
         0,
         kCard,
         ClosedDocumentCheck::MoreThanOnePayment,
         "Process was closed with more than one payment method."},
        {"invoice on account",
         kDocInvoice,
         {kCash},
         0,
         0,
         kCard,
         ClosedDocumentCheck::ClientAccount,
         "Process was closed to a client account."},
        {"cash sale to method 9",
         kDocCashSale,
         {kCash},
         0,
         0,
         9,
         ClosedDocumentCheck::ClientAccount,
         "Process was closed to a client account."},
        {"clocked in after the close",
         kDocCashSale,
         {kCash},
         0,
         5,
         0,
         ClosedDocumentCheck::NoSessionAtClose,
         "The employee hadn't session when the table was closed."},
        {"clocked out",
         kDocCashSale,
         {kCash},
         6,
         0,
         0,
         ClosedDocumentCheck::SessionClosed,
         "Session already closed."},
        {"other cashier",
         kDocCashSale,
         {kCash},
         0,
         7,
         0,
         ClosedDocumentCheck::Passes,
         "The employees aren't working to the same cashier."},
        {"purse against none",
         kDocCashSale,
         {kCash},
         0,
         8,
         0,
         ClosedDocumentCheck::Passes,
         "One of the employees was working with purse and the other wasn't."},
    };
    ClockIn(5, 1, false, 1, kCloseOperation + 1);
    // Employee 6 gets a current session record with nothing but the code filled in and no
    // clock-in, which counts as a closed session.
    CurSessionRecord out;
    out.codigo = 6;
    site_.Put(out);
    // Employees 7 and 8 clocked in before the close, at 30 and 31, so they get past the session
    // checks. Each differs from Ana in one point: 7 works at cashier 2, 8 has a purse.
    ClockIn(7, 2, false, 1, 30);
    ClockIn(8, 1, true, 1, 31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves payments 0 and 1 behind. Without clearing, payment 1 would still
        // be there for the later cases, which are meant to have a single payment.
        footers_->Clear(true);
        (void)footers_->Save();
        Store(c.type, {}, IntoCashier(kCash));
        // Store takes an initializer list, which cannot be made from the case's vector, so it is
        // called without methods and the payments are added here with the same numbering from 0.
        for (size_t i = 0; i < c.methods.size(); ++i) {
            DocFooterRecord footer;
            footer.process = kProcess;
            footer.seq_number = static_cast<int>(i);
            footer.pay_method = c.methods[i];
            BeginTransaction();
            (void)footers_->Put(&footer, true);
            (void)footers_->Save();
            EndTransaction();
        }
        EXPECT_EQ(CheckClosedDocumentChange(kProcess, c.opening, c.closing, c.method), c.check);
        const std::optional<String> refusal = ChangeClosedDocument(kProcess, c.opening, c.closing, c.method);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_STREQ(refusal->CStr(), c.message);
        // Reading back shows that the refusal left neither the payment, the employees nor the
        // movement changed on disk.
        ReadBack();
        EXPECT_EQ(Footer().pay_method, c.methods[0]);
        EXPECT_EQ(Header().opening_emp, kAna);
        EXPECT_EQ(Header().closing_emp, kAna);
        EXPECT_EQ(movements_->GetAt<CashMovement>(0)->pay_method, kCash);
    }
    EXPECT_EQ(CheckClosedDocumentChange(kProcess + 1, 0, 0, 0), ClosedDocumentCheck::ProcessNotFound);
    EXPECT_STREQ(ChangeClosedDocument(kProcess + 1, 0, 0, 0)->CStr(), "Process not found.");
}

TEST_F(ClosedDocumentChangeTest, APurseSaleHandedToAnotherPurseMovesItsDebitToThatPurse) {
    // Both are clocked in again with the same shift and operation as in SetUp, now with a purse,
    // so that the handover is between two purses at one cashier.
    ClockIn(kAna, 1, true, 1, 10);
    ClockIn(kBea, 1, true, 1, 20);
    Store(kDocCashSale, {kCash}, IntoCashier(kCash, 1, kAna));
    EXPECT_FALSE(ChangeClosedDocument(kProcess, kBea, kBea, 0).has_value());
    ReadBack();
    EXPECT_EQ(Header().opening_emp, kBea);
    EXPECT_EQ(Header().closing_emp, kBea);
    // The debit side named Ana's purse, number 3, and has to follow the new employee to number 4.
    EXPECT_EQ(movements_->GetAt<CashMovement>(0)->debt_entity_number, kBea);
}

TEST_F(ClosedDocumentChangeTest, AnAccountSaleChangesWithItsNearestEarlierCashCounterpart) {
    // The sale takes its money from account 77 at 13:00, so the cash that was paid into that
    // account is a movement of its own.
    CashMovement account = IntoCashier(kCash, 2, 77);
    Store(kDocCashSale, {kCash}, account);
    // Two cash payments into the account, one and thirty minutes earlier, and one of another value.
    auto counterpart = [&](int number, const char* hour, double value) {
        CashMovement cash;
        cash.doc_type = 33;
        cash.doc_number = number;
        cash.abs_number = kCloseOperation;
        cash.debt_entity_type = 0;
        cash.debt_entity_number = 1;
        cash.credit_entity_type = 2;
        cash.credit_entity_number = 77;
        cash.pay_method = kCash;
        cash.cashier_value = value;
        std::memcpy(cash.cashier_hour, hour, 6);
        BeginTransaction();
        (void)movements_->Put(&cash, true);
        (void)movements_->Save();
        EndTransaction();
    };
    // Candidates must match the sale's value of 10. Numbers 1 and 2 do, and 12:59 is nearer to
    // 13:00 than 12:30, so number 2 is the counterpart. Number 3 has the closest hour but a value
    // of 11.
    counterpart(1, "12:30", 10);
    counterpart(2, "12:59", 10);
    counterpart(3, "13:00", 11);
    EXPECT_FALSE(ChangeClosedDocument(kProcess, 0, 0, kCard).has_value());
    ReadBack();
    EXPECT_EQ(Footer().pay_method, kCard);
    auto method_of = [&](int type, int number) {
        for (int i = 0; i < movements_->Count(); ++i) {
            const CashMovement movement = *movements_->GetAt<CashMovement>(i);
            if (movement.doc_type == type && movement.doc_number == number) return movement.pay_method;
        }
        // No payment method used here is -1, so a movement that is not found fails the comparison
        // instead of passing as unchanged.
        return -1;
    };
    EXPECT_EQ(method_of(DocumentClass(kDocCashSale), kNumber), kCard);
    EXPECT_EQ(method_of(33, 2), kCard) << "the counterpart one minute earlier follows";
    EXPECT_EQ(method_of(33, 1), kCash);
    EXPECT_EQ(method_of(33, 3), kCash);
}

}  // namespace
