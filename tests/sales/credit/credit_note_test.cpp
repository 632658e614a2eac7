// Credit notes of a closed sale, registered by the master: what is left to credit, the records of
// what was credited, the lock on the original and what a refused close leaves behind.
#include "sales/credit/credit_note.h"

#include <gtest/gtest.h>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/site/business_day.h"
#include "documents/day/day_documents.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "net/counters/counters.h"
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "sales/credit/credit_note_dialog.h"
#include "sales/credit/refunded_quantities.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/registration/registration.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "support/fake_clock.h"
#include "support/master_folder.h"
#include "support/sale_day.h"
#include "support/site_tables.h"

namespace {

// Credits a closed sale and follows the result from the request to the stored records.
// CreditDocumentLines sends the close, and RunMaster then processes the queued messages so that
// the master registers the note. Refunded quantity records link a note to the original's lines,
// and FillRemainingLines uses them to work out what can still be credited. Sessions, tables, locks
// and the message queue are shared by these steps, so the fixture sets them up and clears them
// around each test.
constexpr int kTable = 5;
constexpr int kOriginal = 4711;
using sale_day::kWaiter;

class CreditNoteTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        clock_.realtime_ns = sale_day::AfternoonNanos();
        ProgramSettings.Clear();
        // The country has to be set before ApplyCountrySetting, which takes it from the settings.
        // TearDown clears both the settings and CountryFlags, so later tests do not inherit them.
        ProgramSettings.Set("Country", "ES");
        ApplyCountrySetting();
        sale_day::PutOpenTill(site_);
        sale_day::PutDiningRoom(site_);
        sale_day::OpenDayTables(site_);
        site_.Of<RefundedQuantityRecord>();
        site_.Of<ParamRecord>();
        site_.Of<ClientRecord>();
        ResetNetworkLocks();
        RegisterLockHandlers();
        // The handlers have to be registered before a test runs the queue, since the closes it
        // sends are dealt with there.
        RegisterCounterHandlers();
        RegisterRegistrationHandler();
        CreateTables();
        day_.OpenDay(CurrentBusinessDay());
    }
    void TearDown() override {
        day_.Close();
        FreeTables();
        // The tables are already freed, so the registration handler is withdrawn before the queue
        // is emptied; a close still waiting there must not be registered now.
        UnregisterNetHandler(NetCode::RegistaMesa);
        while (ProcessDeferredMessages(-1)) {
        }
        ResetNetworkLocks();
        ProgramSettings.Clear();
        CountryFlags = 0;
        MasterFolderTest::TearDown();
    }

    // Lines belong to the original by default, and seq is the number by which refunded quantities
    // find them. Beers overrides both.
    static LineItem Item(int product, double qnt, double price, int seq) {
        LineItem item;
        item.process = kOriginal;
        item.seq_number = seq;
        item.operation_type = 1;
        item.product_code = product;
        item.qnt = qnt;
        item.base_price = price;
        item.tax = 10;
        item.warehouse_code = 1;
        std::memcpy(item.relation_time, "00:00", 6);
        return item;
    }
    // A closed cash sale: 3 beers and a menu of 2 with its main course and dessert.
    void MakeOriginal() {
        original_.Init(kTable, 1, true);
        original_.header.process = kOriginal;
        original_.header.doc_type = kDocCashSale;
        original_.header.doc_number = 1;
        original_.header.client_code = kNoClient;
        original_.state.is_open = 1;
        original_.lines.Append(Item(10, 3, 2.5, 1));
        // The menu itself costs 0 and its parts carry the prices, 6 and 2. The parts have line
        // numbers of their own, 3 and 4, so each can be credited apart from the menu.
        OrderLine* menu = original_.lines.Append(Item(40, 2, 0, 2));
        ASSERT_TRUE(menu->AddComponent(Item(41, 2, 6, 3)));
        ASSERT_TRUE(menu->AddComponent(Item(42, 2, 2, 4)));
        original_.lines.Recalculate();
        original_.RecalcTotal();
    }
    // Writes the record of a credited quantity directly, without registering a note. The note
    // number matters when one line is credited more than once.
    void Refunded(int seq, double qnt, int credit_note = 9000) {
        RefundedQuantityRecord record;
        record.process = kOriginal;
        record.seq_number = seq;
        record.qnt = qnt;
        record.credit_note = credit_note;
        site_.Put(record);
    }
    // Beers to credit, as a refund at the till enters them.
    const OrderLineList* Beers(double quantity) {
        // There is a single wanted_ list: each call replaces its contents, and a pointer from an
        // earlier call then shows the new beers.
        wanted_.Clear();
        LineItem beer = Item(10, quantity, 2.5, 0);
        beer.process = 0;
        wanted_.Append(beer);
        wanted_.Recalculate();
        return &wanted_;
    }
    CreditNoteClose Close() const {
        CreditNoteClose close;
        close.employee = kWaiter;
        close.reference = "FS 001/1";
        return close;
    }
    // Sending a credit does not store its document. Tests call this before they look at headers,
    // details or movements, and between two credits so that the first is registered before the
    // second is worked out.
    static void RunMaster() {
        while (ProcessDeferredMessages(-1)) {
        }
    }
    // What is left of each original item, by line number.
    std::map<int, double> Left() {
        // A line with nothing left is not in the map at all, so count() tells whether it is gone,
        // while the index operator would give 0 for it.
        Mesa remaining(kTable, 1, true);
        FillRemainingLines(original_, remaining);
        std::map<int, double> left;
        remaining.lines.ForEachItem([&](const LineItem& item) { left[item.seq_number] = item.qnt; });
        return left;
    }

    FakeClock clock_;
    SiteTables site_;
    DayDocuments day_;
    Mesa original_;
    OrderLineList wanted_;
};

TEST_F(CreditNoteTest, WhatIsLeftKeepsTheMenuPartsThatStillHaveSomething) {
    MakeOriginal();
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> refunded;
        std::map<int, double> left;
    } cases[] = {
        {"nothing credited", {}, {{1, 3}, {2, 2}, {3, 2}, {4, 2}}},
        {"one menu credited, its parts with it", {{2, 1}, {3, 1}, {4, 1}}, {{1, 3}, {2, 1}, {3, 1}, {4, 1}}},
        {"the dessert credited alone", {{4, 2}}, {{1, 3}, {2, 2}, {3, 2}}},
        {"everything credited", {{1, 3}, {2, 2}, {3, 2}, {4, 2}}, {}},
        {"beers credited in two notes", {{1, 2}, {1, 1}}, {{2, 2}, {3, 2}, {4, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The original is built once and stays as it is, so emptying the records is enough to
        // start the next case.
        site_.Of<RefundedQuantityRecord>().Clear();
        int note = 9000;
        for (auto [seq, qnt] : c.refunded) Refunded(seq, qnt, note++);
        EXPECT_EQ(Left(), c.left);
    }
}

TEST_F(CreditNoteTest, ACreditNoteIsNegatedNumberedApartAndOffersOnlyWhatIsLeftAfterwards) {
    MakeOriginal();
    ASSERT_EQ(CreditDocumentLines(original_, day_, Beers(2), Close()), CreditOutcome::Sent);
    RunMaster();
    ASSERT_EQ(CreditDocumentLines(original_, day_, Beers(1), Close()), CreditOutcome::Sent);
    RunMaster();
    // Three beers were sold and 2 + 1 are credited, so a fourth has no line to come from.
    EXPECT_EQ(CreditDocumentLines(original_, day_, Beers(1), Close()), CreditOutcome::NothingToCredit);
    EXPECT_GT(BufferedMessageCount(), 0u) << "the beer that is not there any more is reported";
    EXPECT_EQ(Left().count(1), 0u);

    const auto headers = site_.All<DocHeaderRecord>();
    ASSERT_EQ(headers.size(), 2u);
    for (size_t i = 0; i < headers.size(); ++i) {
        EXPECT_EQ(headers[i].doc_type, kDocCreditNote);
        // The original is also number 1, but of another document type, so the notes start again at
        // 1 and 2.
        EXPECT_EQ(headers[i].doc_number, static_cast<int>(i) + 1) << "credit notes count on their own";
        EXPECT_NE(headers[i].process, kOriginal);
    }
    EXPECT_NEAR(headers[0].total, -5.0, 1e-9);
    EXPECT_NEAR(headers[1].total, -2.5, 1e-9);
    for (const DocDetailRecord& line : site_.All<DocDetailRecord>()) EXPECT_LT(double{line.qnt}, 0);
    double moved = 0;
    for (const CashMovement& movement : site_.All<CashMovement>()) {
        EXPECT_EQ(movement.doc_type, DocumentClass(kDocCreditNote));
        EXPECT_EQ(movement.pay_method, 1);
        moved += movement.cashier_value;
    }
    // Two beers and one beer at 2.5 give -5.0 and -2.5, together -7.5.
    EXPECT_NEAR(moved, -7.5, 1e-9) << "the till gives back what was credited";
    const auto refunded = site_.All<RefundedQuantityRecord>();
    ASSERT_EQ(refunded.size(), 2u);
    EXPECT_EQ(refunded[0].process, kOriginal);
    EXPECT_EQ(refunded[0].seq_number, 1);
    EXPECT_NE(refunded[0].credit_note, refunded[1].credit_note);
    EXPECT_TRUE(HasRefunds(original_));
    DeleteRefundedQuantities(refunded[0].credit_note);
    // The first note took 2 beers. With its record deleted, the second note's 1 remains, and 3 - 1
    // leaves 2.
    EXPECT_EQ(Left()[1], 2.0) << "a cancelled credit note gives its quantities back";
}

TEST_F(CreditNoteTest, AnInvoiceOnAccountIsCreditedToTheAccountWithoutMoney) {
    // The type of the note depends on the original's type and on the kind of credit: an ordinary
    // credit of an invoice and of a cash sale differ, and a cash sale gives three different types
    // for its three kinds.
    EXPECT_EQ(CreditNoteType(kDocInvoice, CreditKind::Ordinary), kDocCreditNote18);
    EXPECT_EQ(CreditNoteType(kDocCashSale, CreditKind::Ordinary), kDocCreditNote);
    EXPECT_EQ(CreditNoteType(kDocCashSale, CreditKind::Recovered), kDocRecoveredCreditNote);
    EXPECT_EQ(CreditNoteType(kDocCashSale, CreditKind::Manual), kDocManualCreditNote);
    MakeOriginal();
    original_.header.doc_type = kDocInvoice;
    EXPECT_EQ(CreditDocumentLines(original_, day_, nullptr, Close()), CreditOutcome::NoAccount)
        << "without the original's movement there is no account to credit";
    EXPECT_TRUE(site_.All<RefundedQuantityRecord>().empty());
}

TEST_F(CreditNoteTest, TheLockOnTheOriginalKeepsASecondCreditOut) {
    // The optional builds the lock in place and lets the test release it at a chosen moment with
    // reset(), instead of at the end of the scope.
    std::optional<CreditLock> first(std::in_place, kOriginal);
    ASSERT_TRUE(*first);
    EXPECT_FALSE(CreditLock(kOriginal)) << "the original is being credited";
    EXPECT_TRUE(CreditLock(kOriginal + 1)) << "another document is not";
    first.reset();
    EXPECT_TRUE(CreditLock(kOriginal));
}

TEST_F(CreditNoteTest, ARefusedCloseMarksNothingAsRefunded) {
    MakeOriginal();
    // Shift number 0 in the waiter's current session stands for being clocked out, which makes the
    // close be refused.
    CurSessionRecord out;
    out.codigo = kWaiter;
    out.caixa = 1;
    out.numero = 0;
    site_.Put(out);
    EXPECT_EQ(CreditDocumentLines(original_, day_, Beers(2), Close()), CreditOutcome::Refused);
    // The queue is run even after the refusal, so that a close sent by mistake would be registered
    // and show up in the records below.
    RunMaster();
    EXPECT_TRUE(site_.All<RefundedQuantityRecord>().empty());
    // No record may be left half entered either, since a later save could still store it.
    EXPECT_FALSE(site_.Of<RefundedQuantityRecord>().IsEditing());
    EXPECT_TRUE(site_.All<DocHeaderRecord>().empty());
    EXPECT_EQ(Left()[1], 3.0);
}

// Supplies no fiscal data and leaves both arguments untouched; with true the return is closed, as
// the first call below shows.
bool NoFiscalData(Mesa&, String&) { return true; }

TEST_F(CreditNoteTest, AReturnWithoutItsDocumentIsCancelledWholeWhenItsCloseIsRefused) {
    // The return is closed for a local, not for an original document, so the site tables need at
    // least one local record.
    const LocalRecord local = site_.All<LocalRecord>()[0];
    const OrderLineList* returned = Beers(2);
    ASSERT_EQ(CloseReturnWithoutDocument(*returned, local, kWaiter, "XY 2015AB", "17", NoFiscalData),
              kCredited);
    RunMaster();
    ASSERT_EQ(site_.All<DocHeaderRecord>().size(), 1u);
    EXPECT_EQ(site_.All<DocHeaderRecord>()[0].doc_type, kDocCreditNote);
    ASSERT_EQ(site_.All<RefundedQuantityRecord>().size(), 1u);

    // The first return was closed while the waiter had a session. Taking it away now makes the
    // second be refused, and the counts must stay at the 1 that the first left.
    CurSessionRecord out;
    out.codigo = kWaiter;
    out.caixa = 1;
    out.numero = 0;
    site_.Put(out);
    EXPECT_EQ(CloseReturnWithoutDocument(*Beers(1), local, kWaiter, "XY 2015AB", "18", NoFiscalData),
              kNotCredited)
        << "a refused close is not reported as closed";
    RunMaster();
    EXPECT_EQ(site_.All<RefundedQuantityRecord>().size(), 1u) << "and marks nothing as refunded";
    EXPECT_FALSE(site_.Of<RefundedQuantityRecord>().IsEditing());
    EXPECT_EQ(site_.All<DocHeaderRecord>().size(), 1u);
}

}  // namespace
