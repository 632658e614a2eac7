#include "sales/printing/document_printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "documents/chain/doc_sign.h"
#include "documents/delivery/print_delivery.h"
#include "documents/layouts/doc_layout.h"
#include "documents/templates/template_store.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/calendar.h"
#include "net/counters/counters.h"
#include "sales/documents/document_types.h"
#include "sales/tables/mesa.h"
#include "support/master_folder.h"
#include "support/receipt_printers.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

// The printed text of a job, one string per printed line.
std::vector<std::string> PrintedLines(const PrintJob& job) {
    XmlNode node(String("text"));
    job.ToTextLines(node);
    std::vector<std::string> lines;
    for (const auto& child : node.Children()) lines.emplace_back(child->Text().View());
    return lines;
}

std::string Money(double value) { return std::string(FormatMoney(value).View()); }

// The product, unit price, discount and total columns of the bill layout of PutBillLayout, from
// column 5 to 40: the price ends at column 23, the discount at 32 and the total at 40.
std::string LayoutColumns(const std::string& name, const std::string& price, const std::string& discount,
                          const std::string& total) {
    std::string line = name + std::string(19 - name.size() - price.size(), ' ') + price;
    line += std::string(9 - discount.size(), ' ') + discount;
    return line + std::string(8 - total.size(), ' ') + total;
}

// A bill layout of printer 1: quantity, product, unit price, total and, when asked, a discount column.
void PutBillLayout(SiteTables& site, bool with_discount) {
    for (auto [field, column, width] :
         {std::tuple{0, 40, 1}, {1, 1, 3}, {3, 5, 13}, {5, 16, 8}, {11, 25, 8}, {6, 33, 8}}) {
        if (field == 11 && !with_discount) continue;
        DocLayoutRecord layout;
        layout.cd_tipo = 1;
        layout.cd_doc = 1;
        layout.cd_campo = field;
        layout.cd_col = column;
        layout.cd_size = width;
        layout.cd_flags = field == 0 ? 0x20 : field == 3 ? 2 : 4;
        site.Put(layout);
    }
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// A site with employee 3, local 1 (tables 1-20), a receipt and a bill template and table 5 open
// with two soups, a menu with a drink, and a coffee.
class DocumentPrintingTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        saved_flags_ = CountryFlags;
        CountryFlags = 0;
        EmployeeRecord employee;
        employee.code = 3;
        CopyText(employee.name, "Ana Lima");
        site_.Put(employee);
        LocalRecord local;
        local.code = 1;
        CopyText(local.tables, "1:20");
        local.price_type = 1;
        local.payment_type = 1;
        site_.Put(local);
        AddTemplate(TemplateKey(kTemplateReceipt, 0), {"RECEIPT \\nd", "Table \\om"}, {"TOTAL \\vt"}, 1);
        AddTemplate(TemplateKey(kTemplateCheck, 0), {"BILL \\nd"}, {"TOTAL \\vt"}, 1);
        SetPrinterDevices(&printers_);
        ResetCounters();
        RegisterCounterHandlers();
        site_.Of<DocCounterRecord>();

        table_.Open(3, 2, 4711);
        table_.lines.Append(Item(10, "Soup", 2, 3.5, 23));
        OrderLine* menu = table_.lines.Append(Item(20, "Menu", 1, 9, 13));
        ASSERT_TRUE(menu->AddComponent(Item(21, "Juice", 1, 0, 13)));
        table_.lines.Append(Item(30, "Coffee", 1, 1.2, 6.5));
        table_.RecalcTotal();
    }
    void TearDown() override {
        SetPrinterDevices(nullptr);
        ResetCounters();
        LoadedTemplates().Clear();
        CountryFlags = saved_flags_;
        MasterFolderTest::TearDown();
    }
    static void AddTemplate(int key, std::vector<String> header, std::vector<String> footer, int copies) {
        (void)LoadedTemplates().Remove(key);
        DocTemplate doc;
        doc.key = key;
        doc.header = std::move(header);
        doc.footer = std::move(footer);
        doc.copies = copies;
        LoadedTemplates().Add(std::move(doc));
        LoadedTemplates().Sort();
    }
    static LineItem Item(int product, const char* name, double qnt, double price, double tax) {
        LineItem item;
        item.operation_type = 1;
        item.product_code = product;
        item.qnt = qnt;
        item.base_price = price;
        item.tax = tax;
        item.warehouse_code = 1;
        std::memcpy(item.relation_time, "00:00", 6);
        CopyText(item.description, name);
        return item;
    }
    static void LoadShippedTemplates() {
        const char* dir = std::getenv("ORVANTO_CONFIG_DIR");
        mkdir("config", 0755);
        TempFolder::Write("config/orvtsc00.799",
                          TempFolder::Read(std::string(dir ? dir : "config") + "/orvtsc00.799"));
        LoadedTemplates().Clear();
        LoadTemplateFile(LoadedTemplates(), "config\\orvtsc00.799", TemplateListRole::Loaded, "en-GB");
    }
    DocumentPrintRequest Receipt() const {
        DocumentPrintRequest request;
        request.print_kind = kPrintDocument;
        request.document_type = kDocCashSale;
        request.counter.series = "A";
        request.counter.number = 12;
        request.closing_employee = 3;
        request.terminal = 1;
        PaymentLine cash;
        cash.value = 20;
        cash.method = 1;
        request.payments = {cash};
        request.change = 20 - table_.header.total;
        return request;
    }

    SiteTables site_;
    ReceiptPrinters printers_;
    Mesa table_{5, 1, true};
    uint32_t saved_flags_ = 0;
};

TEST_F(DocumentPrintingTest, ReceiptLaysOutHeaderLinesAndTotal) {
    PrintJob archive;
    DocumentPrintRequest request = Receipt();
    request.flags = kPrintLayoutOnly;
    request.target = &archive;
    PrintTableDocument(table_, request);

    std::string text = Joined(PrintedLines(archive));
    EXPECT_NE(text.find("RECEIPT A/12\n"), std::string::npos) << text;
    // Main lines show their quantity; a component of quantity 1 is indented and shows none.
    EXPECT_NE(text.find("    2 Soup"), std::string::npos) << text;
    EXPECT_NE(text.find("Soup" + std::string(27 - Money(7).size(), ' ') + Money(7)), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n        Juice    "), std::string::npos) << text;
    EXPECT_NE(text.find("TOTAL"), std::string::npos) << text;
    EXPECT_NE(text.find(Money(17.2) + "\n"), std::string::npos) << text;
    // Each rate's base and tax: 13% of 9.00 is 1.04.
    EXPECT_NE(text.find("13% " + std::string(10 - Money(7.96).size(), ' ') + Money(7.96)), std::string::npos)
        << text;
    // Laid out only: nothing reached a printer.
    EXPECT_TRUE(printers_.routed.empty());
}

TEST_F(DocumentPrintingTest, FooterTextsFromOutsidePrintAsTheyStand) {
    table_.AddHeaderExtra(101, 0, "Payment ID \\B0\\s2X");
    PrintJob archive;
    DocumentPrintRequest request = Receipt();
    request.flags = kPrintLayoutOnly;
    request.target = &archive;
    PrintTableDocument(table_, request);
    std::string text = Joined(PrintedLines(archive));
    EXPECT_NE(text.find("Payment ID \\B0\\s2X"), std::string::npos) << text;
}

TEST_F(DocumentPrintingTest, NothingPrintsForAClosedTableAnUnknownEmployeeOrAKindOutOfRange) {
    DocumentPrintRequest request = Receipt();
    request.closing_employee = 99;
    PrintTableDocument(table_, request);
    request = Receipt();
    request.print_kind = 12;
    PrintTableDocument(table_, request);
    Mesa closed(6, 1, true);
    PrintTableDocument(closed, Receipt());
    EXPECT_TRUE(printers_.routed.empty());
}

TEST_F(DocumentPrintingTest, PendingPrintsReachThePrinterOnlyWhenSent) {
    PendingPrints pending;
    DocumentPrintRequest request = Receipt();
    request.pending = &pending;
    PrintTableDocument(table_, request);
    EXPECT_TRUE(printers_.routed.empty());
    ASSERT_EQ(pending.Count(), 1);

    pending.SendAll();
    ASSERT_EQ(printers_.routed.size(), 1u);
    EXPECT_EQ(printers_.routed[0].printer, 1);
    EXPECT_TRUE(pending.IsEmpty());
    PrintJob printed;
    ASSERT_TRUE(printed.Deserialize(printers_.routed[0].data));
    EXPECT_NE(Joined(PrintedLines(printed)).find("RECEIPT A/12"), std::string::npos);

    // Dropped deliveries never print.
    PrintTableDocument(table_, request);
    pending.Discard();
    pending.SendAll();
    EXPECT_EQ(printers_.routed.size(), 1u);
}

TEST_F(DocumentPrintingTest, PrinterAndCopiesComeFromTheZoneAndTheDocumentConfiguration) {
    // Without a zone record or a configuration: printer 1, index 0, 40 columns, the template's copies.
    DocumentLayoutChoice plain = ChooseDocumentLayout(kPrintDocument, kDocCashSale, 0, 1);
    EXPECT_EQ(plain.printer, 1);
    EXPECT_EQ(plain.template_key, TemplateKey(kTemplateReceipt, 0));
    EXPECT_EQ(plain.line_width, 40);
    EXPECT_EQ(plain.copies_multiplier, 1);

    PrintZoneRecord zone;
    zone.zimp_czon = -6;
    zone.zimp_cloc = 1;
    zone.zimp_cimp = 4;
    site_.Put(zone);
    DocLayoutRecord layout;
    layout.cd_tipo = 1;
    layout.cd_doc = 4;
    layout.cd_campo = 0;
    layout.cd_col = 42;
    layout.cd_size = 2;
    layout.cd_flags = 0x200 | 0x2;  // copies set, template index 1
    site_.Put(layout);
    DocumentLayoutChoice configured = ChooseDocumentLayout(kPrintDocument, kDocCashSale, 0, 1);
    EXPECT_EQ(configured.printer, 4);
    EXPECT_EQ(configured.template_key, TemplateKey(kTemplateReceipt, 1));
    EXPECT_EQ(configured.line_width, 42);
    EXPECT_EQ(configured.copies_multiplier, 2);
    // Bills use the bill zone, which has no record here.
    EXPECT_EQ(ChooseDocumentLayout(kPrintBill, kDocNone, 0, 1).printer, 1);

    // Two copies of the configuration times a template of two copies: four prints, on the printer
    // that documents of the local are assigned to.
    PrintZoneRecord route;
    route.zimp_czon = 1;
    route.zimp_cloc = 1;
    route.zimp_cimp = 6;
    site_.Put(route);
    AddTemplate(TemplateKey(kTemplateReceipt, 1), {"COPY \\dn"}, {}, 2);
    PrintTableDocument(table_, Receipt());
    ASSERT_EQ(printers_.routed.size(), 4u);
    for (const auto& routed : printers_.routed) EXPECT_EQ(routed.printer, 6);
}

TEST_F(DocumentPrintingTest, TemplateTypeFollowsPrintKindAndDocumentType) {
    struct Case {
        int kind, type, template_type;
    };
    const Case cases[] = {
        {kPrintDocument, kDocCashSale, kTemplateReceipt},
        {kPrintDocument, kDocInvoice, kTemplateInvoice},
        {kPrintDocument, kDocSimpleInvoice, kTemplateSimpleInvoice},
        {kPrintForm6, kDocCreditNote, kTemplateRefund},
        {kPrintInvoiceForm, kDocCashSale, kTemplateInvoice},
        {kPrintBill, kDocNone, kTemplateCheck},
        {kPrintClientValidation, kDocNone, kTemplateClientValidation},
        {kPrintRefundLocal, kDocRefundLocal, kTemplateExternalSale},
        {kPrintReturnReceipt, kDocRefund, kTemplateCancellation},
        {kPrintCreditNote, kDocCreditNote, kTemplateRefund},
        {kPrintManualOrRecovered, kDocManualInvoice, kTemplateInvoice},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentTemplateType(c.kind, c.type), c.template_type) << c.kind << " " << c.type;
}

TEST_F(DocumentPrintingTest, CertifiedBillSaysItIsNoInvoiceAndClientWithoutNameIsFinalConsumer) {
    CountryFlags = kCertifiedDocuments;
    PrintJob archive;
    DocumentPrintRequest request = Receipt();
    request.print_kind = kPrintBill;
    request.document_type = kDocNone;
    request.flags = kPrintLayoutOnly;
    request.target = &archive;
    AddTemplate(TemplateKey(kTemplateCheck, 0), {"BILL", "Client \\ol"}, {}, 1);
    PrintTableDocument(table_, request);
    std::string text = Joined(PrintedLines(archive));
    EXPECT_NE(text.find("Este documento nao serve de factura"), std::string::npos) << text;
    EXPECT_NE(text.find("Client Consumidor final"), std::string::npos) << text;
    EXPECT_NE(text.find("Detail check n."), std::string::npos) << text;
}

// A credit note stores negative quantities at the original's prices and a negative payment; printed,
// every figure is the positive amount it gives back, in the plain and in the configured columns.
TEST_F(DocumentPrintingTest, CreditNotePrintsWhatItGivesBackWithOneSign) {
    Mesa note(6, 1, true);
    note.Open(3, 2, 4712);
    note.lines.Append(Item(10, "Soup", -2, 3.5, 23));
    note.RecalcTotal();
    ASSERT_NEAR(note.header.total, -7, 1e-9);
    AddTemplate(TemplateKey(kTemplateRefund, 0), {"CREDIT \\nd"},
                {"TOTAL \\vt", "\\fp", "Base \\tx Tax \\sx"}, 1);
    DocumentPrintRequest request = Receipt();
    request.print_kind = kPrintCreditNote;
    request.document_type = kDocCreditNote;
    request.payments.front().value = -7;
    request.change = 0;
    request.flags = kPrintLayoutOnly;

    PrintJob plain;
    request.target = &plain;
    PrintTableDocument(note, request);
    std::string text = Joined(PrintedLines(plain));
    EXPECT_NE(text.find("    2 Soup"), std::string::npos) << text;
    EXPECT_NE(text.find("TOTAL " + std::string(12 - Money(7).size(), ' ') + Money(7)), std::string::npos)
        << text;
    EXPECT_NE(text.find(Money(7) + "\n"), std::string::npos) << text;  // the refunded payment
    EXPECT_NE(text.find("Base " + std::string(12 - Money(5.69).size(), ' ') + Money(5.69) + " Tax " +
                        std::string(12 - Money(1.31).size(), ' ') + Money(1.31)),
              std::string::npos)
        << text;
    for (double negated : {-7.0, -3.5, -5.69, -1.31})
        EXPECT_EQ(text.find(Money(negated)), std::string::npos) << text;

    // Quantity, product, unit price and total in the bill layout of printer 1.
    PutBillLayout(site_, false);
    PrintJob configured;
    request.target = &configured;
    PrintTableDocument(note, request);
    text = Joined(PrintedLines(configured));
    EXPECT_NE(text.find("  2 " + LayoutColumns("Soup", Money(3.5), "", Money(7))), std::string::npos) << text;
    for (double negated : {-7.0, -3.5}) EXPECT_EQ(text.find(Money(negated)), std::string::npos) << text;
}

// A corrective document names the document it corrects from the signature record it has in store
// when the print names none: a credit note in every country, the other corrective types where the
// country's rules ask for it, and a recovered credit note its original as well.
TEST_F(DocumentPrintingTest, ACorrectiveDocumentNamesTheDocumentItCorrects) {
    Mesa note(6, 1, true);
    note.Open(3, 2, 4712);
    note.lines.Append(Item(10, "Soup", -2, 3.5, 23));
    note.RecalcTotal();
    DocSignRecord sign;
    sign.doc_type = kSignSalesDocument;
    sign.number = 4712;
    CopyText(sign.reference_series, "FS 001");
    sign.reference_number = 2;
    CopyText(sign.manual_series, "M");  // recovered: the original's number follows
    CopyText(sign.original_series, "NCM 1");
    sign.original_number = 7;
    site_.Put(sign);
    for (int kind : {kTemplateRefund, kTemplateReceipt})
        AddTemplate(TemplateKey(kind, 0), {"CREDIT \\nd \\no \\nc"}, {"TOTAL \\vt"}, 1);
    struct Case {
        uint32_t flags;
        int print_kind;
        int type;
        std::vector<std::string> lines;  // each printed once
    };
    const Case cases[] = {
        {0, kPrintCreditNote, kDocCreditNote, {"Ref. document FS 001/2"}},
        {kCreditReferenceLine, kPrintCreditNote, kDocCreditNote18, {"Ref. document FS 001/2"}},
        {kCreditReferenceLine | kCertifiedDocuments,
         kPrintCreditNote,
         kDocRecoveredCreditNote,
         {"Ref. document FS 001/2", "Copy of original doc.-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CountryFlags = c.flags;
        PrintJob archive;
        DocumentPrintRequest request = Receipt();
        request.print_kind = c.print_kind;
        request.document_type = c.type;
        request.payments.front().value = -7;
        request.change = 0;
        request.flags = kPrintLayoutOnly;
        request.target = &archive;
        PrintTableDocument(note, request);
        const std::string text = Joined(PrintedLines(archive));
        for (const std::string& line : c.lines) {
            const size_t at = text.find(line);
            ASSERT_NE(at, std::string::npos) << line << "\n" << text;
            EXPECT_EQ(text.find(line, at + 1), std::string::npos) << text;
        }
        if (c.type == kDocRecoveredCreditNote) {
            EXPECT_NE(text.find("NCM 1/7"), std::string::npos) << text;
        }
    }
    // Without the rule, only the credit note names it.
    CountryFlags = 0;
    PrintJob archive;
    DocumentPrintRequest request = Receipt();
    request.print_kind = kPrintCreditNote;
    request.document_type = kDocCreditNote18;
    request.flags = kPrintLayoutOnly;
    request.target = &archive;
    PrintTableDocument(note, request);
    EXPECT_EQ(Joined(PrintedLines(archive)).find("Ref. document"), std::string::npos);
}

// A line's offer or discount shows between its unit price and its total after it: in the layout's
// discount column, or under the line when the layout has none; a line given away whole says so.
TEST_F(DocumentPrintingTest, OffersAndDiscountsShowBetweenUnitPriceAndTotal) {
    Mesa table(7, 1, true);
    table.Open(3, 2, 4713);
    LineItem soup = Item(10, "Soup", 2, 3.5, 23);
    soup.discount = 0.35;
    table.lines.Append(soup);
    LineItem coffee = Item(30, "Coffee", 1, 1.2, 6.5);
    coffee.offer = 1.2;
    table.lines.Append(coffee);
    table.RecalcTotal();
    auto printed = [&] {
        PrintJob archive;
        DocumentPrintRequest request = Receipt();
        request.flags = kPrintLayoutOnly;
        request.target = &archive;
        PrintTableDocument(table, request);
        return Joined(PrintedLines(archive));
    };

    PutBillLayout(site_, false);
    std::string text = printed();
    EXPECT_NE(text.find("  2 " + LayoutColumns("Soup", Money(3.5), "", Money(6.3)) + "\n    Discount" +
                        std::string(24 - 8 + 12 - Money(-0.7).size(), ' ') + Money(-0.7)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  1 " + LayoutColumns("Coffee", Money(1.2), "", "offer") + "\n"), std::string::npos)
        << text;

    PutBillLayout(site_, true);
    text = printed();
    EXPECT_NE(text.find("  2 " + LayoutColumns("Soup", Money(3.5), Money(0.7), Money(6.3)) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  1 " + LayoutColumns("Coffee", Money(1.2), Money(1.2), "offer")), std::string::npos)
        << text;
    EXPECT_EQ(text.find("    Discount"), std::string::npos) << text;
}

// A reprint is dated by the document it copies: its signature's entry time, else its business day
// and closing hour; never by the time of the reprint. It names itself a duplicate.
TEST_F(DocumentPrintingTest, DuplicateShowsWhenTheOriginalWasIssued) {
    AddTemplate(TemplateKey(kTemplateReceipt, 0), {"ISSUED \\dt \\ho", "COPY \\dn"}, {}, 1);
    table_.header.doc_date = DateToDay(2026, 3, 7);
    std::memcpy(table_.header.closing_hour, "12:34", 6);
    DocSignRecord sign;
    CopyText(sign.system_entry_date, "2026-03-08T00:41:07");
    struct Case {
        const DocSignRecord* signature;
        const char* printed;
    };
    for (const Case& c :
         {Case{nullptr, "ISSUED 07/03/26 12:34:00"}, Case{&sign, "ISSUED 08/03/26 00:41:07"}}) {
        PrintJob archive;
        DocumentPrintRequest request = Receipt();
        request.document_type = kDocCashSale6;
        request.signature = c.signature;
        request.flags = kPrintLayoutOnly;
        request.target = &archive;
        PrintTableDocument(table_, request);
        std::string text = Joined(PrintedLines(archive));
        EXPECT_NE(text.find(c.printed), std::string::npos) << text;
        EXPECT_NE(text.find("COPY Duplicate"), std::string::npos) << text;
    }
}

TEST_F(DocumentPrintingTest, SubtotalPrintsTheBillOnceAndAReprintNeedsTheRight) {
    table_.PrintSubtotal(3, true, 0);
    ASSERT_EQ(printers_.routed.size(), 1u);
    EXPECT_EQ(table_.state.subtotal_printed, 1);
    PrintJob printed;
    ASSERT_TRUE(printed.Deserialize(printers_.routed[0].data));
    std::string text = Joined(PrintedLines(printed));
    EXPECT_NE(text.find("BILL "), std::string::npos) << text;
    EXPECT_NE(text.find("TOTAL"), std::string::npos) << text;

    // Level 0 may not reprint: refused, even though another terminal set the flag.
    AccessRightRecord denied;
    denied.group_code = 0;
    denied.access_id = 325;
    denied.allow = 0;
    site_.Put(denied);
    BillRequest bill;
    bill.employee = 3;
    EXPECT_EQ(IssueBill(table_, bill), BillResult::ReprintRefused);
    EXPECT_EQ(printers_.routed.size(), 1u);
}

// The shipped receipt template with the demo site's bill layout, as the Screen Printer receives it.
TEST_F(DocumentPrintingTest, ShippedReceiptPrintsLinesTaxesPaymentAndChange) {
    LoadShippedTemplates();
    ASSERT_NE(LoadedTemplates().Find(TemplateKey(kTemplateReceipt, 0)), nullptr);
    FillDefaultDocLayouts(site_.Of<DocLayoutRecord>());

    PendingPrints pending;
    DocumentPrintRequest request = Receipt();
    request.pending = &pending;
    PrintTableDocument(table_, request);
    pending.SendAll();
    ASSERT_EQ(printers_.routed.size(), 1u);
    EXPECT_EQ(printers_.routed[0].printer, 1);
    PrintJob printed;
    ASSERT_TRUE(printed.Deserialize(printers_.routed[0].data));
    std::vector<std::string> lines = PrintedLines(printed);
    std::string text = Joined(lines);

    // Quantity in columns 1-5, product from 7, tax from 27, value right-aligned up to column 40.
    auto has_line = [&](const std::string& wanted) {
        for (const std::string& line : lines)
            if (line.rfind(wanted, 0) == 0) return true;
        return false;
    };
    std::string soup =
        "    2 Soup" + std::string(16, ' ') + "   23" + std::string(9 - Money(7).size(), ' ') + Money(7);
    EXPECT_TRUE(has_line(soup)) << text;
    EXPECT_NE(text.find("    Juice"), std::string::npos) << text;
    EXPECT_NE(text.find("A/12"), std::string::npos) << text;
    EXPECT_NE(text.find(Money(17.2)), std::string::npos) << text;
    EXPECT_NE(text.find(Money(2.8)), std::string::npos) << text;  // change from 20
    EXPECT_NE(text.find("Thank you for your visit"), std::string::npos) << text;
    // Each rate once in the template's tax table, none printed a second time below it.
    EXPECT_EQ(text.find("Unknown"), std::string::npos) << text;
}

// The shipped receipt states on a certified document, in the country's words, that a certified
// program made it, with the installation's certificate number even while that is blank; an
// uncertified document says nothing of it.
TEST_F(DocumentPrintingTest, ShippedReceiptCarriesTheCertificationMentionOnlyWhenCertified) {
    LoadShippedTemplates();
    DocSignRecord sign;
    sign.doc_type = kSignSalesDocument;
    sign.number = 4711;
    CopyText(sign.hash, "A123456789B123456789C123456789D123");
    site_.Put(sign);
    for (bool certified : {true, false}) {
        SCOPED_TRACE(certified);
        CountryFlags = certified ? uint32_t{kCertifiedDocuments} : 0u;
        PrintJob archive;
        DocumentPrintRequest request = Receipt();
        request.flags = kPrintLayoutOnly;
        request.target = &archive;
        PrintTableDocument(table_, request);
        const std::vector<std::string> lines = PrintedLines(archive);
        const std::string text = Joined(lines);
        ASSERT_NE(text.find("Thank you for your visit"), std::string::npos) << text;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "      ABCD-Processado por programa"),
                  certified ? 1 : 0)
            << text;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "         certificado n. "), certified ? 1 : 0)
            << text;
        EXPECT_EQ(text.find("certified program"), std::string::npos) << text;
    }
}

// The largest amount a guest can hand over prints, with its change, whole within the paper's 40
// columns of the shipped receipt.
TEST_F(DocumentPrintingTest, ShippedReceiptPrintsTenDigitsGivenAndTheirChangeWhole) {
    LoadShippedTemplates();
    PrintJob archive;
    DocumentPrintRequest request = Receipt();
    request.payments.front().value = table_.header.total;
    request.change = 9999999999.0 - table_.header.total;
    request.flags = kPrintLayoutOnly;
    request.target = &archive;
    PrintTableDocument(table_, request);
    const std::vector<std::string> lines = PrintedLines(archive);
    const std::string text = Joined(lines);
    for (const std::string& figure : {Money(9999999999.0), Money(9999999999.0 - table_.header.total)}) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.size() >= figure.size() &&
                   l.compare(l.size() - figure.size(), figure.size(), figure) == 0;
        });
        ASSERT_NE(line, lines.end()) << figure << "\n" << text;
        EXPECT_EQ(line->size(), size_t{PrintJob::kLineWidth}) << *line;
    }
}

}  // namespace
