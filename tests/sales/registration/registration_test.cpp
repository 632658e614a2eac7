// A sale closed on a terminal and registered by the master: the records, the number, the till
// movements, and what happens to a message that arrives twice, damaged, or for an employee who
// has clocked out meanwhile.
#include "sales/registration/registration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "cashday/movements/cash_movements.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/journal/journal.h"
#include "data/params/doc_series.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/day_documents.h"
#include "documents/delivery/print_delivery.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/template_store.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/files/fake_file_system.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "net/counters/counters.h"
#include "net/messages/net_message.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/pricing/prices.h"
#include "sales/tables/table_list.h"
#include "support/fake_clock.h"
#include "support/master_folder.h"
#include "support/sale_day.h"
#include "support/site_tables.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/input/key_ring.h"

namespace {

// Notes, for every job it is given, whether a transaction was open and how many documents were
// registered by then.
class WatchingPrinters : public PrinterDevices {
  public:
    // One entry per routed job, taken at the moment of the call, because the state after the test
    // no longer tells whether the commit came first.
    struct Delivery {
        bool inside_transaction;
        int documents;
    };
    std::vector<Delivery> deliveries;

    // Answers with the same setup for whatever printer is asked for, so no printer has to be
    // configured.
    std::optional<PrinterSetup> Setup(int) override { return PrinterSetup{0, 0, "Receipts"}; }
    void Route(uint32_t, std::string_view, int, int, bool) override {
        const Journal& journal = Journal::Instance();
        const Table* headers = Table::Lookup(DocHeaderRecord::kTableName);
        // A commit in progress counts as inside the transaction too, even when the depth is
        // already zero. A header table that can't be found counts as no documents.
        deliveries.push_back({journal.Depth() > 0 || journal.IsCommitting(), headers ? headers->Count() : 0});
    }
    String EmployeeName(int) override { return "Ana"; }
};

constexpr int kTable = 5;
using sale_day::kWaiter;
constexpr int kCardMethod = 3;
using sale_day::kToday;

// Plays both sides in one process: a test closes a table or delivers a client's message, then
// calls RunMaster to have it registered, and reads the result from the site's tables.
class RegistrationTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        clock_.realtime_ns = sale_day::AfternoonNanos();
        ProgramSettings.Clear();
        ProgramSettings.Set("Country", "ES");
        // The country takes effect only through this call, so a test that changes the setting has
        // to call it again.
        ApplyCountrySetting();
        sale_day::PutOpenTill(site_);
        sale_day::PutDiningRoom(site_);
        sale_day::OpenDayTables(site_);
        site_.Of<ParamRecord>();
        site_.Of<ClientRecord>();
        RegisterCounterHandlers();
        RegisterRegistrationHandler();
        CreateTables();
    }
    void TearDown() override {
        FreeTables();
        // The handler goes before the queue is drained, so a message left over by a test can't
        // start a registration on tables already freed.
        UnregisterNetHandler(NetCode::RegistaMesa);
        while (ProcessDeferredMessages(-1)) {
        }
        ProgramSettings.Clear();
        // Set back by hand, as these flags are global and would carry one test's country into the
        // next.
        CountryFlags = 0;
        MasterFolderTest::TearDown();
    }

    // A number of 0 stands for an employee who has clocked out; the sales of such an employee are
    // refused. The session belongs to cashier 1.
    void ClockIn(int number) {
        CurSessionRecord session;
        session.codigo = kWaiter;
        session.caixa = 1;
        session.numero = number;
        site_.Put(session);
    }
    // Makes an ordinary sale line; a test that needs a cancellation entry changes the operation
    // type and passes a negative quantity.
    static LineItem Item(int product, double qnt, double price, double tax) {
        LineItem item;
        item.operation_type = 1;
        item.product_code = product;
        item.qnt = qnt;
        item.base_price = price;
        item.tax = tax;
        item.warehouse_code = 1;
        std::memcpy(item.relation_time, "00:00", 6);
        CopyText(item.description, "Dish");
        return item;
    }
    // Fills the table in the site's own list and returns a reference to it, so the test sees what
    // the master later does to the same table. The total is recalculated last, since it has to
    // cover the appended lines.
    Mesa& OpenTable(const std::vector<LineItem>& items, int process = 4711) {
        Mesa& mesa = *FindMesa(kTable);
        mesa.Open(kWaiter, 2, process);
        for (const LineItem& item : items) mesa.lines.Append(item);
        mesa.RecalcTotal();
        return mesa;
    }
    // Change is given twice by the callers: as a negative cash line, which makes the lines add up
    // to the total, and as the separate amount. For 27.11 paid with 20 by card and 10 in cash, the
    // lines are 20, 10 and -2.89, and the change is 2.89. Nothing is printed unless the test sets
    // another print kind.
    static PaymentSet Payments(std::vector<std::pair<int, double>> lines, double change = 0) {
        PaymentSet set;
        set.employee = kWaiter;
        set.document_type = kDocCashSale;
        set.print_kind = kPrintNothing;
        set.change = change;
        std::vector<PaymentLine> built;
        for (auto [method, value] : lines) {
            PaymentLine line;
            line.method = method;
            line.value = value;
            line.SetText("Payment table 5");
            built.push_back(line);
        }
        set.SetLines(std::move(built));
        return set;
    }
    // The message a client terminal sends for the whole table, delivered to the master as from it.
    static NetMessagePtr MessageFrom(int terminal, const Mesa& table, const PaymentSet& payments) {
        std::vector<CloseElement> elements;
        elements.push_back({std::make_unique<Mesa>(kTable, 1, true), payments});
        // The message works on a copy, so the caller's table stays as it is; tests that play a
        // finished close clear it themselves.
        elements[0].mesa->CopyFrom(table);
        // Never opened and without lines: this is the image of a table on which nothing remains.
        Mesa remaining(kTable, 1, true);
        const String bytes = BuildRegistrationMessage(kTable, false, elements, remaining.BuildImage().View());
        auto message = std::make_shared<NetMessage>();
        message->source = static_cast<int16_t>(terminal);
        message->destination = 1;
        message->payload.assign(bytes.Data(), bytes.Data() + bytes.Length());
        return message;
    }
    // Repeats until the call reports nothing more to do, so work queued while a message is handled
    // is also finished before the test looks.
    static void RunMaster() {
        while (ProcessDeferredMessages(-1)) {
        }
    }
    // Adds signed values: change and credit notes lower the sum, which is why it can be compared
    // directly with document totals.
    double MovementSum() {
        double sum = 0;
        for (const CashMovement& movement : site_.All<CashMovement>()) sum += movement.cashier_value;
        return sum;
    }

    FakeClock clock_;
    SiteTables site_;
};

TEST_F(RegistrationTest, CardAndCashWithChangeBookTheirMethodsAndNumberASimpleInvoice) {
    // Cash comes to 10 - 2.89 = 7.11, and with the card's 20 that makes 27.11, the price of the
    // one line.
    Mesa& table = OpenTable({Item(10, 1, 27.11, 10)});
    ASSERT_EQ(table.CloseDocument(
                  Payments({{kCardMethod, 20.0}, {kCashMethod, 10.0}, {kCashMethod, -2.89}}, 2.89), 0, false),
              Mesa::CloseResult::Sent);
    EXPECT_TRUE(table.lines.IsEmpty()) << "the paying terminal keeps nothing of the sale";
    RunMaster();

    const auto footers = site_.All<DocFooterRecord>();
    // The document keeps all three payment lines, the change among them, while the movements below
    // are compared per method.
    ASSERT_EQ(footers.size(), 3u);
    std::map<int, double> movements;
    for (const CashMovement& movement : site_.All<CashMovement>()) {
        // Summed by method, so the check doesn't depend on whether the change is booked as a
        // movement of its own.
        movements[movement.pay_method] += movement.cashier_value;
        EXPECT_EQ(movement.debt_entity_type, kCashierEndpoint);
        EXPECT_EQ(movement.debt_entity_number, 1);
        EXPECT_EQ(movement.doc_type, DocumentClass(kDocSimpleInvoice));
    }
    EXPECT_EQ(movements.size(), 2u);
    EXPECT_NEAR(movements[kCardMethod], 20.00, 1e-9);
    EXPECT_NEAR(movements[kCashMethod], 7.11, 1e-9);

    const auto headers = site_.All<DocHeaderRecord>();
    ASSERT_EQ(headers.size(), 1u);
    // The payments asked for a cash sale; the registration itself turns it into a simplified
    // invoice.
    EXPECT_EQ(headers[0].doc_type, kDocSimpleInvoice);
    EXPECT_EQ(headers[0].doc_number, 1);
    EXPECT_NEAR(headers[0].total, 27.11, 1e-9);
    const auto signatures = site_.All<DocSignRecord>();
    ASSERT_EQ(signatures.size(), 1u);
    // The signature record's number is the sale's process, 4711 from OpenTable, not the document
    // number, which is 1.
    EXPECT_EQ(signatures[0].number, 4711);
    EXPECT_STREQ(FormatSaftDocumentId(signatures[0], headers[0].doc_type, false).CStr(), "FS 002/1");
    EXPECT_FALSE(FindMesa(kTable)->state.is_open);
}

TEST_F(RegistrationTest, RandomSalesBalancePaymentsMovementsTotalsAndTaxes) {
    // The fixed seed repeats the same sales on each run, so a failure can be followed up.
    std::mt19937 random(1234);
    // Prices run from 0.01 to 50.00, with one to nine lines of one to four pieces. That spreads
    // the totals over both sides of the limit between the two document types expected at the end.
    std::uniform_int_distribution<int> cents(1, 5000), count(1, 9), quantity(1, 4), rate(0, 2);
    const double rates[] = {6, 13, 23};
    for (int sale = 0; sale < 40; ++sale) {
        std::vector<LineItem> items;
        for (int i = count(random); i > 0; --i)
            items.push_back(Item(10 + i, quantity(random), cents(random) / 100.0, rates[rate(random)]));
        Mesa& table = OpenTable(items, 5000 + sale);
        const double total = table.header.total;
        // The card takes 0 to 99 percent of the total, and cash the rest plus 0.01 to 50.00 too
        // much, which comes back as change. With a total of 20, a half by card and 1.25 too much,
        // that is card 10, cash 11.25 and change 1.25, and 10 + 11.25 - 1.25 is 20 again.
        const double card = RoundMoney(total * (cents(random) % 100) / 100.0);
        const double cash = RoundMoney(total - card + cents(random) / 100.0);
        const double change = RoundMoney(card + cash - total);
        ASSERT_EQ(table.CloseDocument(
                      Payments({{kCardMethod, card}, {kCashMethod, cash}, {kCashMethod, -change}}, change), 0,
                      false),
                  Mesa::CloseResult::Sent);
        // Each sale is registered before the next one, because all forty use the same table.
        RunMaster();
    }
    double totals = 0, payments = 0, taxes = 0;
    for (const DocHeaderRecord& header : site_.All<DocHeaderRecord>()) totals += header.total;
    for (const DocFooterRecord& footer : site_.All<DocFooterRecord>()) payments += footer.pay_value;
    // Grouped by tax rate and then added up again. The result is compared with the document
    // totals, so it is the value of all lines over the rates, not an amount of tax.
    std::map<double, double> by_rate;
    for (const DocDetailRecord& line : site_.All<DocDetailRecord>())
        by_rate[double{line.tax}] += DetailNetValue(line);
    for (const auto& [rate_value, value] : by_rate) taxes += value;
    EXPECT_EQ(site_.All<DocHeaderRecord>().size(), 40u);
    EXPECT_NEAR(payments, totals, 1e-6);
    EXPECT_NEAR(MovementSum(), totals, 1e-6);
    EXPECT_NEAR(taxes, totals, 1e-6);
    // Each type's numbers follow each other without a gap or a repeat.
    std::map<int, std::vector<int>> numbers;
    for (const DocHeaderRecord& header : site_.All<DocHeaderRecord>())
        numbers[header.doc_type].push_back(header.doc_number);
    EXPECT_EQ(numbers.size(), 2u) << "simplified invoices below the limit, invoice-receipts above";
    for (auto& [type, list] : numbers) {
        // Sorted first, as only the set of numbers matters here. After that the number at position
        // i must be i + 1: a repeat or a gap shifts the rest and fails.
        std::sort(list.begin(), list.end());
        for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], static_cast<int>(i) + 1) << type;
    }
}

// The local adds a service at payment, which expands into itself and a bread: the registration
// that adds it must not expand it again, so the document holds one bread.
TEST_F(RegistrationTest, AnAutomaticProductAddedAtPaymentIsExpandedOnce) {
    // Both articles need a price, since they are part of the expected total.
    for (const auto& [code, price] : {std::pair{20, 2.0}, std::pair{21, 1.0}}) {
        ProductRecord article;
        article.code = code;
        CopyText(article.short_name, "Extra");
        article.price1 = price;
        article.forsale = 1;
        site_.Put(article);
    }
    AutoProductRecord service;
    service.code = 1 + 200;
    service.product_code = 20;
    service.qnt = 1;
    site_.Put(service);
    // Product 20 is among its own results, so expanding the added line a second time would add to
    // the quantities of both products.
    for (const int product : {20, 21}) {
        AutoProductRecord expansion;
        expansion.code = 20 + 1000;
        expansion.product_code = product;
        expansion.qnt = 1;
        site_.Put(expansion);
    }
    Mesa& table = OpenTable({Item(10, 1, 5, 10)});
    // The table itself holds only 5.00, but the payment already covers the additions: 5 + 2 + 1 =
    // 8.
    ASSERT_EQ(table.CloseDocument(Payments({{kCashMethod, 8.0}}), 0, false), Mesa::CloseResult::Sent);
    RunMaster();

    // Quantities are summed per product, so a second bread is noticed whether it comes as another
    // line or as a quantity of 2.
    std::map<int, double> quantities;
    for (const DocDetailRecord& line : site_.All<DocDetailRecord>())
        quantities[line.product_code] += line.qnt;
    EXPECT_DOUBLE_EQ(quantities[20], 1);
    EXPECT_DOUBLE_EQ(quantities[21], 1);
    const auto headers = site_.All<DocHeaderRecord>();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_NEAR(headers[0].total, 8.0, 1e-9);
}

TEST_F(RegistrationTest, TheReceiptPrintsOnlyOnceTheRegistrationIsCommitted) {
    WatchingPrinters printers;
    // The devices are registered by address, so they have to be taken out again before this local
    // object ends.
    SetPrinterDevices(&printers);
    DocTemplate receipt;
    receipt.key = TemplateKey(kTemplateReceipt, 0);
    receipt.header = {"RECEIPT \\nd"};
    receipt.copies = 1;
    LoadedTemplates().Add(std::move(receipt));
    LoadedTemplates().Sort();

    Mesa& table = OpenTable({Item(10, 2, 4.5, 10)});
    PaymentSet payments = Payments({{kCashMethod, 9.0}});
    // Payments switches printing off, so this test has to ask for the document explicitly.
    payments.print_kind = kPrintDocument;
    DeliverNetMessage(MessageFrom(2, table, payments));
    table.ClearDocument();
    RunMaster();

    SetPrinterDevices(nullptr);
    LoadedTemplates().Clear();
    ASSERT_EQ(printers.deliveries.size(), 1u);
    // A crash before the commit would otherwise leave a printed number that is drawn again.
    EXPECT_FALSE(printers.deliveries[0].inside_transaction);
    // The header was already counted when the job was routed, so the receipt came after the
    // record.
    EXPECT_EQ(printers.deliveries[0].documents, 1);
}

TEST_F(RegistrationTest, AMessageDeliveredTwiceRegistersOnce) {
    Mesa& table = OpenTable({Item(10, 2, 4.5, 10)});
    const NetMessagePtr message = MessageFrom(2, table, Payments({{kCashMethod, 9.0}}));
    table.ClearDocument();
    // Both deliveries are waiting before the master runs, so the second is met right after the
    // first, with nothing in between.
    DeliverNetMessage(message);
    DeliverNetMessage(message);
    RunMaster();
    EXPECT_EQ(site_.All<DocHeaderRecord>().size(), 1u);
    EXPECT_EQ(site_.All<DocFooterRecord>().size(), 1u);
    EXPECT_NEAR(MovementSum(), 9.0, 1e-9);
    EXPECT_EQ(site_.All<DocHeaderRecord>()[0].doc_number, 1);
    // The counter holds the last number drawn: 1 after a single registration, 0 where none was
    // drawn.
    EXPECT_EQ(GetCounter(DocumentKind(kDocSimpleInvoice), 0, nullptr, DefaultDocSeries().View()).number, 1)
        << "the second delivery drew no number";
}

TEST_F(RegistrationTest, ASaleOfATableThisSiteDoesNotListRegistersWithTheImagesTableAndLocal) {
    // The test rests on this: with table 77 in the list, the registration could take the table and
    // local from there and not from the image.
    ASSERT_EQ(FindMesa(77), nullptr);
    Mesa unknown(77, 1, true);
    unknown.Open(kWaiter, 2, 4712);
    unknown.lines.Append(Item(10, 2, 4.5, 10));
    unknown.RecalcTotal();
    std::vector<CloseElement> elements;
    elements.push_back({std::make_unique<Mesa>(77, 1, true), Payments({{kCashMethod, 9.0}})});
    elements[0].mesa->CopyFrom(unknown);
    const Mesa remaining(77, 1, true);
    // Built by hand because MessageFrom puts the listed table's number into the message.
    const String bytes = BuildRegistrationMessage(77, false, elements, remaining.BuildImage().View());
    auto message = std::make_shared<NetMessage>();
    message->source = 2;
    message->destination = 1;
    message->payload.assign(bytes.Data(), bytes.Data() + bytes.Length());
    DeliverNetMessage(message);
    RunMaster();

    const auto headers = site_.All<DocHeaderRecord>();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].table_id, 77);
    // The local is the second value given to the Mesa constructor, and it reaches the header
    // through the image alone.
    EXPECT_EQ(headers[0].local, 1);
    EXPECT_NEAR(MovementSum(), 9.0, 1e-9);
}

TEST_F(RegistrationTest, DamagedMessagesAreDroppedWhole) {
    // The table is not cleared here, unlike in the tests of a finished close, so the end of the
    // test can show that a dropped message leaves it untouched.
    Mesa& table = OpenTable({Item(10, 2, 4.5, 10)});
    const NetMessagePtr whole = MessageFrom(2, table, Payments({{kCashMethod, 9.0}}));
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"cut in the final image", [](auto& bytes) { bytes.resize(bytes.size() - 7); }},
        {"cut in the payments", [](auto& bytes) { bytes.resize(16 + 50); }},
        {"bytes left over", [](auto& bytes) { bytes.push_back(0); }},
        {"negative block count", [](auto& bytes) { bytes[15] = 0x80; }},
        {"more blocks than sent", [](auto& bytes) { bytes[12] = 2; }},
        {"negative payment count", [](auto& bytes) { bytes[16 + 23] = 0x80; }},
    };
    for (const Case& c : cases) {
        // Copies the whole message, payload included, so the damage doesn't reach the original
        // that the next case starts from.
        auto message = std::make_shared<NetMessage>(*whole);
        c.damage(message->payload);
        // The parser is asked directly as well as through the handler, so a failure shows whether
        // the damage was overlooked or a refused message was still booked.
        EXPECT_FALSE(ParseRegistrationMessage(message->payload)) << c.what;
        DeliverNetMessage(message);
        RunMaster();
        EXPECT_TRUE(site_.All<DocHeaderRecord>().empty()) << c.what;
        EXPECT_TRUE(site_.All<CashMovement>().empty()) << c.what;
    }
    EXPECT_TRUE(FindMesa(kTable)->state.is_open) << "the table is left as it was";
    EXPECT_EQ(FindMesa(kTable)->lines.Count(), 1);
}

TEST_F(RegistrationTest, AClockedOutEmployeesSaleGoesBackToTheTableWithoutANumber) {
    Mesa& table = OpenTable({Item(10, 2, 4.5, 10), Item(11, 1, 3.0, 23)});
    const NetMessagePtr message = MessageFrom(2, table, Payments({{kCashMethod, 12.0}}));
    table.ClearDocument();
    // Clocks out after the message is built and before it is delivered, which puts the change
    // between the close on the terminal and the registration.
    ClockIn(0);
    EXPECT_EQ(FindSaleTarget(kWaiter, false, 2, false).booking, SaleBooking::NotClockedIn);
    DeliverNetMessage(message);
    RunMaster();

    EXPECT_TRUE(site_.All<DocHeaderRecord>().empty());
    EXPECT_TRUE(site_.All<DocFooterRecord>().empty());
    EXPECT_TRUE(site_.All<CashMovement>().empty());
    // Zero shows that the refusal came before a number was drawn; a number drawn and then given up
    // would leave a gap in the series.
    EXPECT_EQ(GetCounter(DocumentKind(kDocSimpleInvoice), 0, nullptr, DefaultDocSeries().View()).number, 0);
    const Mesa& back = *FindMesa(kTable);
    EXPECT_TRUE(back.state.is_open);
    // Both lines return, 2 x 4.50 and 3.00, which gives back the total of 12. The process is also
    // kept, so the returned sale is still the same one.
    ASSERT_EQ(back.lines.Count(), 2);
    EXPECT_NEAR(back.header.total, 12.0, 1e-9);
    EXPECT_EQ(back.header.process, 4711);
    EXPECT_EQ(BufferedMessageCount(), 1u) << "the refusal is queued, not shown";
}

TEST_F(RegistrationTest, AClosedCashierRefusesTheBookingAndAFixedOpenOneTakesIt) {
    CashierDefRecord closed;
    closed.codigo = 1;
    closed.aberta = 0;
    // Closes cashier 1, the one of the waiter's session, so the plain lookup is refused.
    site_.Put(closed);
    EXPECT_EQ(FindSaleTarget(kWaiter, false, 2, false).booking, SaleBooking::CashierClosed);
    CashierDefRecord fixed;
    fixed.codigo = 4;
    fixed.aberta = 1;
    site_.Put(fixed);
    ParamRecord param;
    // Here codigo 2 is the terminal passed to FindSaleTarget and valor 4 is the open cashier it is
    // tied to; that cashier then comes before the one of the session.
    param.codigo = 2;
    CopyText(param.tipo, "CXFIXA");
    param.valor = 4;
    site_.Put(param);
    const SaleTarget target = FindSaleTarget(kWaiter, false, 2, false);
    EXPECT_EQ(target.booking, SaleBooking::Allowed);
    EXPECT_EQ(target.cashier, 4);
    // With the flag set the lookup goes back to cashier 1, which is still closed, although the
    // terminal has an open one.
    EXPECT_EQ(FindSaleTarget(kWaiter, true, 2, false).booking, SaleBooking::CashierClosed)
        << "the own-cashier flag ignores the terminal's cashier";
}

TEST_F(RegistrationTest, APartialCloseRegistersThePartAndKeepsTheRest) {
    Mesa& table = OpenTable({Item(10, 2, 4.5, 10), Item(11, 1, 3.0, 23)});
    // The part is a document of its own with its own process, 4800, so the header can be told from
    // one made for the table. Its product is on neither line of the table.
    Mesa part(kTable, 1, true);
    part.Open(kWaiter, 1, 4800);
    part.lines.Append(Item(12, 1, 6.0, 23));
    part.RecalcTotal();
    ASSERT_EQ(table.ClosePart(part, Payments({{kCashMethod, 6.0}}), 0), Mesa::CloseResult::Sent);
    RunMaster();
    const auto headers = site_.All<DocHeaderRecord>();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].process, 4800);
    EXPECT_NEAR(headers[0].total, 6.0, 1e-9);
    const Mesa& rest = *FindMesa(kTable);
    EXPECT_TRUE(rest.state.is_open);
    // ClosePart leaves the lines of the table alone when sale lines remain: 2 x 4.50 + 3.00 is
    // still 12.
    EXPECT_EQ(rest.lines.Count(), 2);
    EXPECT_NEAR(rest.header.total, 12.0, 1e-9);
}

TEST_F(RegistrationTest, APartialCloseOfTheLastLinesTakesTheCancellationEntries) {
    // A negative quantity with operation type 2 is a cancellation entry. It is the only line left
    // on the table, so there is nothing more to sell there.
    LineItem cancelled = Item(10, -1, 4.5, 10);
    cancelled.operation_type = 2;
    Mesa& table = OpenTable({cancelled});
    Mesa part(kTable, 1, true);
    part.Open(kWaiter, 1, 4800);
    part.lines.Append(Item(12, 1, 6.0, 23));
    part.RecalcTotal();
    // The payment is the part less the cancelled piece: 6.00 - 4.50 = 1.50. The entry therefore
    // has to move into the document for payment and lines to agree.
    ASSERT_EQ(table.ClosePart(part, Payments({{kCashMethod, 1.5}}), 0), Mesa::CloseResult::Sent);
    RunMaster();
    EXPECT_EQ(site_.All<DocDetailRecord>().size(), 2u)
        << "the cancellation entry is registered with the part";
    // With its last entry gone the table is closed, not left open with a negative total.
    EXPECT_FALSE(FindMesa(kTable)->state.is_open);
    EXPECT_TRUE(FindMesa(kTable)->lines.IsEmpty());
}

TEST_F(RegistrationTest, ACreditNoteIsStoredWithNegatedQuantitiesPaymentsAndMovements) {
    // The message carries positive quantities and payments; the registration turns the signs, so 2
    // x 4.50 is stored as -9.
    Mesa& table = OpenTable({Item(10, 2, 4.5, 10)});
    PaymentSet payments = Payments({{kCashMethod, 9.0}});
    payments.document_type = kDocCreditNote;
    // The credit note window names the original in its payment's text.
    std::vector<PaymentLine> lines = payments.Lines();
    lines[0].SetText("FS 001/17");
    // The text is changed on a copy of the lines, so they have to be set again to take effect.
    payments.SetLines(lines);
    const NetMessagePtr message = MessageFrom(2, table, payments);
    table.ClearDocument();
    DeliverNetMessage(message);
    RunMaster();
    const auto headers = site_.All<DocHeaderRecord>();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].doc_type, kDocCreditNote);
    EXPECT_NEAR(headers[0].total, -9.0, 1e-9);
    for (const DocDetailRecord& line : site_.All<DocDetailRecord>()) EXPECT_LT(line.qnt, 0);
    ASSERT_EQ(site_.All<DocFooterRecord>().size(), 1u);
    EXPECT_NEAR(site_.All<DocFooterRecord>()[0].pay_value, -9.0, 1e-9);
    EXPECT_NEAR(MovementSum(), -9.0, 1e-9);
    EXPECT_EQ(site_.All<CashMovement>()[0].doc_type, DocumentClass(kDocCreditNote));
    // Its signature record carries the corrected document, which the audit file refers to.
    const auto signatures = site_.All<DocSignRecord>();
    ASSERT_EQ(signatures.size(), 1u);
    // The text is split at the slash: "FS 001" is the series and 17 the number, and
    // ReferenceDocumentText joins them again.
    EXPECT_STREQ(signatures[0].reference_series, "FS 001");
    EXPECT_EQ(signatures[0].reference_number, 17);
    EXPECT_EQ(ReferenceDocumentText(signatures[0]), "FS 001/17");
}

TEST_F(RegistrationTest, AZeroSaleWithoutDiscountsIsNoDocumentAndDrawsNoNumber) {
    // One line at price 0 and no payment lines give a total of zero with no discount to explain
    // it.
    Mesa& table = OpenTable({Item(10, 1, 0.0, 10)});
    const NetMessagePtr message = MessageFrom(2, table, Payments({}));
    table.ClearDocument();
    DeliverNetMessage(message);
    RunMaster();
    const auto headers = site_.All<DocHeaderRecord>();
    // A header is still stored, with type kDocNone and number 0, so the sale leaves a trace
    // although it takes no place in a series.
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].doc_type, kDocNone);
    EXPECT_EQ(headers[0].doc_number, 0);
    EXPECT_TRUE(site_.All<DocSignRecord>().empty());
    EXPECT_TRUE(site_.All<CashMovement>().empty());
}

TEST_F(RegistrationTest, WithoutASigningKeyASignedSaleDrawsNoNumberAndGoesBackToTheTable) {
    // SetUp applied another country, so the setting and its flags are both changed here; under
    // this one the sale has to be signed.
    ProgramSettings.Set("Country", "PT");
    ApplyCountrySetting();
    // Only the names of the key files are set. The files don't exist yet, so the first attempt has
    // nothing to sign with.
    ProgramSettings.SetText("sign.key", "DocSignKeyFile");
    ProgramSettings.SetText("sign.pub", "DocSignPublicKeyFile");
    SetDocumentSigner([](DocSignRecord& record, int, int32_t number, std::string_view previous_hash) {
        return SignDocSignRecord(record, number, 0, previous_hash);
    });
    // Takes the signer out through a destructor, because a failing ASSERT leaves the test early
    // and would skip a plain call at the end.
    struct SignerReset {
        ~SignerReset() { SetDocumentSigner(nullptr); }
    } reset;

    Mesa& table = OpenTable({Item(10, 2, 4.5, 10)});
    NetMessagePtr message = MessageFrom(2, table, Payments({{kCashMethod, 9.0}}));
    table.ClearDocument();
    DeliverNetMessage(message);
    RunMaster();
    EXPECT_TRUE(site_.All<DocHeaderRecord>().empty());
    EXPECT_TRUE(site_.All<DocSignRecord>().empty());
    EXPECT_TRUE(site_.All<CashMovement>().empty());
    // A number drawn before the signing failed would have to be given back; the counter still at 0
    // shows that none is lost.
    EXPECT_EQ(GetCounter(DocumentKind(kDocSimpleInvoice), 0, nullptr, DefaultDocSeries().View()).number, 0);
    Mesa& back = *FindMesa(kTable);
    EXPECT_TRUE(back.state.is_open);
    ASSERT_EQ(back.lines.Count(), 1);
    EXPECT_EQ(BufferedMessageCount(), 1u);

    // Once the key is there the same sale is signed as the first of its series.
    ASSERT_EQ(EnsureSigningKey(), SigningKeyState::Created);
    // Built again from the returned table, so this also proves that what came back is complete
    // enough to be sold.
    message = MessageFrom(2, back, Payments({{kCashMethod, 9.0}}));
    back.ClearDocument();
    DeliverNetMessage(message);
    RunMaster();
    const auto signatures = site_.All<DocSignRecord>();
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_EQ(std::strlen(signatures[0].hash), 172u);
    // The refused attempt used up nothing, so the first signed document is number 1.
    EXPECT_STREQ(signatures[0].invoice_number, "1");
    EXPECT_FALSE(FindMesa(kTable)->state.is_open);
}

TEST_F(RegistrationTest, TheClosingHourAndTheSignedEntryTimeComeFromOneReadingOfTheClock) {
    Mesa document(kTable, 1, true);
    document.Open(kWaiter, 2, 4711);
    document.lines.Append(Item(10, 1, 4.5, 10));
    document.RecalcTotal();
    // The message was taken up a second before midnight; its document is registered after it.
    clock_.realtime_ns = (DayToUnix(kToday) + 86399) * int64_t{1000000000};
    // Fixes the clock globals at 23:59:59, as 86399 is the last second of the day. Two seconds
    // later it is 00:00:01 of the next day, so the globals say hour 23 and the clock says 0.
    RefreshPrintDateTime();
    clock_.AdvanceNs(2 * int64_t{1000000000});
    const DayAndTime now = CurrentDayAndTime();
    // Without this difference the checks below would pass whichever of the two readings the
    // registration used.
    ASSERT_NE(PrintDateTime().hours, now.time.hours) << "the day turned after the clock globals were read";

    const std::vector<PaymentLine> payments = Payments({{kCashMethod, 4.5}}).Lines();
    RegistrationRequest request;
    request.employee = kWaiter;
    request.type = kDocCashSale;
    request.payments = payments;
    request.source_terminal = 2;
    RegistrationOutput output;
    // RegisterDocument is called directly here, without the message handler, so the test opens and
    // ends the transaction itself.
    BeginTransaction();
    EXPECT_EQ(RegisterDocument(document, request, output).status, RegistrationStatus::Registered);
    EndTransaction();

    const auto headers = site_.All<DocHeaderRecord>();
    const auto signatures = site_.All<DocSignRecord>();
    ASSERT_EQ(headers.size(), 1u);
    ASSERT_EQ(signatures.size(), 1u);
    // Both expected texts come from the one reading in now: 00:00 for the closing hour and
    // T00:00:01 on the new day for the entry. Mixing in the old globals would give 23:59 or the
    // day before.
    const String hour = String::Format("%02d:%02d", now.time.hours, now.time.minutes);
    // Takes exactly five characters, the length of HH:MM, so the check doesn't rely on a
    // terminator in the record.
    EXPECT_STREQ(String(headers[0].closing_hour, 5).CStr(), hour.CStr());
    const String entry =
        String::Format("%sT%s:%02d", FormatDateYmd(now.day).CStr(), hour.CStr(), now.time.seconds);
    EXPECT_STREQ(signatures[0].system_entry_date, entry.CStr());
}

}  // namespace

namespace {

TEST_F(RegistrationTest, AQuickPaymentReportsItsResultAndARefusalKeepsTheTable) {
    Mesa& table = OpenTable({Item(10, 2, 4.5, 10), Item(11, 1, 3.0, 23)});
    ClockIn(0);  // the waiter clocked out: the booking is refused before any money is taken
    {
        // The refusal opens a dialog that waits for a key, so Enter is scripted beforehand;
        // without it the call would not return.
        ScriptedSteps close_the_warning({[] { PushKeyRaw(kKeyEnter, 13); }});
        EXPECT_FALSE(table.QuickPay(kWaiter, 0, 20.0, kCashMethod));
    }
    EXPECT_TRUE(table.state.is_open);
    EXPECT_EQ(table.lines.Count(), 2);
    EXPECT_NEAR(table.header.total, 12.0, 1e-9);

    ClockIn(1);
    // The same payment is accepted once the waiter is clocked in again, so only the session stood
    // in its way.
    EXPECT_TRUE(table.QuickPay(kWaiter, 0, 20.0, kCashMethod));
    EXPECT_FALSE(table.state.is_open);
    RunMaster();
    ASSERT_EQ(site_.All<DocHeaderRecord>().size(), 1u);
    // Of the 20.00 handed over only 12.00 stays in the till; the 8.00 of change is not part of the
    // sum.
    EXPECT_NEAR(MovementSum(), 12.0, 1e-9);
}

// A full disk refuses the sale at its commit, whether a client or the master closed the table:
// nothing of it stays in memory or on file, no number is drawn, the table keeps its lines and the
// refusal is queued; once there is room the same sale registers with the next number.
TEST_F(RegistrationTest, ASaleWhoseCommitMeetsAFullDiskIsRefusedWholeAndRegistersLater) {
    int process = 4711;
    // Both ways are run in one test on the same site, so the second pass starts with the document
    // of the first. That is why counts, money and number are noted beforehand and compared as
    // differences.
    for (const bool from_client : {true, false}) {
        SCOPED_TRACE(from_client ? "closed on a client" : "closed on the master");
        const size_t documents = site_.All<DocHeaderRecord>().size();
        const size_t items = site_.All<DocDetailRecord>().size();
        const double money = MovementSum();
        const auto number = [] {
            return GetCounter(DocumentKind(kDocSimpleInvoice), 0, nullptr, DefaultDocSeries().View()).number;
        };
        const int32_t last = number();
        // Each pass sells under its own process, 4712 and then 4713, so the second sale can't be
        // taken for a repeat of the first.
        Mesa& table = OpenTable({Item(10, 2, 4.5, 10), Item(11, 1, 3.0, 23)}, ++process);
        // Used twice in each pass, first without room and then with it. The second call pays with
        // the lines that the refusal put back on the table.
        const auto pay = [&] {
            if (from_client) {
                const NetMessagePtr message = MessageFrom(2, table, Payments({{kCashMethod, 12.0}}));
                table.ClearDocument();
                DeliverNetMessage(message);
            } else {
                // Succeeds even with the disk full, since the refusal comes only at the commit,
                // which RunMaster reaches.
                EXPECT_TRUE(table.QuickPay(kWaiter, 0, 12.0, kCashMethod));
            }
            RunMaster();
        };
        {
            // Lives only in this block, so there is room again before the second payment.
            FakeFileSystem full;
            full.disk_space = 0;
            pay();
        }
        EXPECT_EQ(site_.All<DocHeaderRecord>().size(), documents);
        EXPECT_EQ(site_.All<DocDetailRecord>().size(), items);
        EXPECT_NEAR(MovementSum(), money, 1e-9);
        // The number drawn for the refused sale is undone with the rest; if it were not, the next
        // document would skip one.
        EXPECT_EQ(number(), last);
        EXPECT_TRUE(table.state.is_open);
        ASSERT_EQ(table.lines.Count(), 2);
        EXPECT_NEAR(table.header.total, 12.0, 1e-9);
        EXPECT_EQ(table.header.process, process);
        // Empties the queue, so a text found in the second pass can't be left over from the first.
        // The refusal is searched for, as other messages may be queued with it.
        std::vector<String> texts;
        while (std::optional<BufferedMessage> message = TakeBufferedMessage()) texts.push_back(message->text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), String(kNoRoomForSaleText)), texts.end());

        pay();
        const auto headers = site_.All<DocHeaderRecord>();
        ASSERT_EQ(headers.size(), documents + 1);
        // The retried sale gets the number right after the last registered one, so the refusal
        // leaves no gap.
        EXPECT_EQ(headers.back().doc_number, last + 1);
        EXPECT_NEAR(MovementSum(), money + 12.0, 1e-9);
        EXPECT_FALSE(FindMesa(kTable)->state.is_open);
        EXPECT_EQ(number(), last + 1);
    }
}

}  // namespace
