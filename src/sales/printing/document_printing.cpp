/*
 * Prints the documents of an open table, from the receipt or bill to the credit note.
 * PrintTableDocument gathers the data that the copies share into a DocumentContext, finds the
 * signature and runs IssueDocument for each copy. IssueDocument lays header, lines, taxes, footer
 * and legal texts into a PrintJob, and DeliverDocument routes the job to printers, or a message to
 * a document printer device. The global PrintedFieldMask links the steps: it is cleared before the
 * header and read later to decide which required texts still have to be added. When the request
 * carries a PendingPrints, deliveries wait in it until SendAll, so a caller can commit its records
 * first.
 */
#include "sales/printing/document_printing.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/client_fiscal_data.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/network/device_messages.h"
#include "documents/chain/doc_sign.h"
#include "documents/chain/producer_identity.h"
#include "documents/delivery/print_delivery.h"
#include "documents/layouts/doc_layout.h"
#include "documents/templates/doc_template.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/template_printing.h"
#include "documents/templates/template_store.h"
#include "foundation/core/byte_writer.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/pricing/prices.h"
#include "sales/tables/mesa.h"

namespace {

// A static inside the function is built on first use, so the hook can be set even while other
// files' globals are still being initialised.
BillPaymentBlocks& BillPaymentBlocksHook() {
    static BillPaymentBlocks blocks;
    return blocks;
}

}  // namespace

// Replaces the previous hook. An empty function switches the blocks off, since IssueDocument tests
// it before calling.
void SetBillPaymentBlocks(BillPaymentBlocks blocks) { BillPaymentBlocksHook() = std::move(blocks); }

namespace {

constexpr int kDocumentZone = -6;
constexpr int kBillZone = -5;
constexpr int kNoClientCode = 999999;
constexpr int kRegisteringTerminalExtra = 301;
constexpr int kFooterTextExtra = 101;
constexpr int kOfferedLineShowsAmount = 61;  // area parameter
constexpr const char* kBlankLine = "_______________________________";

bool Certified() { return (CountryFlags & kCertifiedDocuments) != 0; }

// Gives a table only if its record size equals that of the struct, so records are never read
// through a struct of another size. Callers treat null as having no data.
template <class Record>
const Table* TypedTable() {
    const Table* table = Table::Lookup(Record::kTableName);
    if (!table || table->RecordSize() != static_cast<int>(sizeof(Record))) return nullptr;
    return table;
}

std::optional<EmployeeRecord> FindEmployee(int code) {
    const Table* employees = TypedTable<EmployeeRecord>();
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

// An unknown local gives an all-zero record, so callers can read its fields and options without a
// test.
LocalRecord FindLocal(int code) {
    const Table* locals = TypedTable<LocalRecord>();
    if (locals)
        if (std::optional<LocalRecord> local = locals->GetByCode<LocalRecord>(code)) return *local;
    LocalRecord none;
    std::memset(static_cast<void*>(&none), 0, sizeof none);
    return none;
}

std::optional<DocLayoutRecord> DocumentLayoutRecord(int printer) {
    const Table* layouts = TypedTable<DocLayoutRecord>();
    if (!layouts) return std::nullopt;
    // Field 0 holds the settings of the layout as a whole; LayoutHasField looks up the columns by
    // their own field numbers.
    return layouts->GetWhere<DocLayoutRecord>(
        {{"cd_tipo", int32_t{kLayoutBill}}, {"cd_doc", int32_t{printer}}, {"cd_campo", int32_t{0}}});
}

// The code of the tax rate in the typed parameters ("TIVA"), "" when none has that rate.
String TaxRateCode(double rate) {
    const Table* params = TypedTable<TypedParamRecord>();
    if (!params) return String();
    // The search is by value and not by key, so when two live codes share a rate the first in
    // table order wins. Deleted records are passed over.
    for (int i = 0; i < params->Count(); ++i) {
        std::optional<TypedParamRecord> record = params->GetAt<TypedParamRecord>(i);
        if (!record || String(record->param_type).TrimRight() != "TIVA" || record->deleted) continue;
        if (std::fabs(record->param_value - rate) < 1e-6) return String(record->code).Trim();
    }
    return String();
}

// The tax summary record ("MIVA") of a tax code, if any.
std::optional<TypedParamRecord> TaxSummaryRecord(const String& code) {
    const Table* params = TypedTable<TypedParamRecord>();
    // A rate without a code has no summary record, so the lookup is skipped.
    if (!params || code.IsEmpty()) return std::nullopt;
    return params->GetWhere<TypedParamRecord>({{"param_type", "MIVA"}, {"code", code}});
}

// "%*.*f" of a tax rate: a whole rate without decimals, any other with two.
String FormatTaxRate(double rate) {
    // 23 prints as "23" and 5.5 as " 5.50". The tolerance keeps a rate stored as 22.9999999 from
    // showing decimals.
    bool whole = std::fabs(rate - std::round(rate)) < 1e-6;
    return whole ? String::Format("%2.0f", rate) : String::Format("%5.2f", rate);
}

// Pads on the left to 12 characters to line amounts up; a longer amount is not cut.
String Money12(double value) {
    return String::Format("%12s", FormatMoneyIn(CurrentMoneySettings().current_currency, value).CStr());
}

ContextAmount Amount(double value) { return ContextAmount{Money12(value), value}; }

String Cut(const String& text, int width) { return text.Length() > width ? text.Mid(0, width) : text; }

String HeaderExtraValue(const Mesa& table, int code) {
    for (int i = 0; i < table.header_extra.Count(); ++i) {
        std::optional<DocHeaderExtraRecord> extra = table.header_extra.GetAt<DocHeaderExtraRecord>(i);
        // The first record with the code wins; HeaderExtraTexts is the one that returns them all.
        if (extra && extra->docextra_code == code) return String(extra->value).TrimRight();
    }
    return String();
}

// Texts of docheaderextra code in index order.
std::vector<String> HeaderExtraTexts(const Mesa& table, int code) {
    std::vector<std::pair<int, String>> found;
    for (int i = 0; i < table.header_extra.Count(); ++i) {
        std::optional<DocHeaderExtraRecord> extra = table.header_extra.GetAt<DocHeaderExtraRecord>(i);
        if (extra && extra->docextra_code == code)
            found.emplace_back(extra->index, String(extra->value).TrimRight());
    }
    // The sort is stable, so texts with the same index stay in table order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<String> texts;
    for (auto& [index, text] : found) texts.push_back(text);
    return texts;
}

// These types are second prints. The answer adds the duplicate heading, starts copy numbers at 2
// and makes the document show its issue time in place of the current one.
bool IsSecondPrintType(int type) {
    return type == 5 || type == 6 || type == 14 || type == 15 || type == 16 || type == 23 || type == 24;
}

// When a closed document was issued: the entry time of its signature record ("yyyy-mm-ddThh:mm:ss"),
// else its business day and closing hour.
std::optional<DateAndTime> IssuedAt(const DocHeaderRecord& header, const DocSignRecord* signature) {
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    if (signature) {
        String entry(signature->system_entry_date);
        // All six parts must parse and the date must exist. Otherwise the header's day and hour
        // are used, and the second scan overwrites whatever hours and minutes a partial first scan
        // left.
        if (std::sscanf(entry.CStr(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hours, &minutes,
                        &seconds) == 6 &&
            DateToDay(year, month, day) != 0)
            return DateAndTime{PackedDate::Of(year, month, day), TimeOfDay{hours, minutes, seconds}};
    }
    if (header.doc_date <= 0) return std::nullopt;
    String closing(header.closing_hour);
    if (std::sscanf(closing.CStr(), "%2d:%2d", &hours, &minutes) != 2) return std::nullopt;
    // The closing hour has no seconds, so "21:45" gives 21:45:00.
    return DateAndTime{DayToDate(header.doc_date), TimeOfDay{hours, minutes, 0}};
}

// One printed item of the document.
struct PrintedItem {
    double qnt = 0;  // signed as printed
    String quantity;
    String description;
    double unit_price = 0;
    double gross = 0;  // quantity x unit price
    double value = 0;  // after discount and offer
    double discount = 0;
    double rate = 0;
    // The value is zero although the item has a price.
    bool offered = false;
    bool component = false;
};

PrintedItem MakePrintedItem(const LineItem& item, bool component, int print_kind, bool prices_without_tax) {
    PrintedItem printed;
    // Stored credit note quantities are negative: -2 at 5.00 becomes a quantity of 2 and a gross
    // of 10.00.
    double sign = print_kind == kPrintCreditNote ? -1 : 1;
    double qnt = item.qnt * sign;
    // A component with quantity 1 prints without it unless "COMPQ1" is set; a main item always
    // shows its quantity.
    bool quantity_shown = !component || std::fabs(item.qnt - 1) > 1e-6 || GetParamInt("COMPQ1", 0) != 0;
    printed.qnt = qnt;
    if (quantity_shown) printed.quantity = String::Format("%g", qnt);
    String description = String(item.description).TrimRight();
    printed.description = component ? String("  ") + description : description;
    printed.rate = item.tax;
    printed.component = component;
    double price = item.base_price;
    // Both are amounts per unit, and are multiplied by the quantity further down.
    double discount = item.discount + item.offer;
    if (prices_without_tax) {
        double factor = 1 / (1 + item.tax / 100);
        // The unit price is rounded before it is multiplied, so that quantity times printed price
        // gives the printed gross: 12.30 at 23 percent becomes 10.00, and three of them 30.00.
        price = RoundMoney(price * factor);
        discount = RoundMoney(discount * factor);
    }
    // A credit note prints its quantities and values as positive amounts given back: its lines
    // hold negative quantities at the original's unit prices, so the price keeps its sign.
    printed.unit_price = price;
    printed.gross = RoundMoney(qnt * price);
    printed.discount = RoundMoney(qnt * discount);
    printed.value = printed.gross - printed.discount;
    // With tax included the item's own net value is used, so the printed value follows the item's
    // rounding and not that of gross less discount.
    if (!prices_without_tax) printed.value = item.NetValue() * sign;
    // Tests the item's original price, so an article priced at zero is not called an offer.
    printed.offered = std::fabs(printed.value) < 1e-6 && std::fabs(item.base_price) > 1e-6;
    return printed;
}

// The lines of the document, main items and their components in order.
std::vector<PrintedItem> CollectItems(const Mesa& table, int print_kind, bool prices_without_tax) {
    std::vector<PrintedItem> items;
    table.lines.ForEachLine([&](const OrderLine& line) {
        // Withholding is left out here because IssueDocument prints it by itself below the lines.
        if (IsWithholdingLine(line.main.Detail())) return;
        items.push_back(MakePrintedItem(line.main, false, print_kind, prices_without_tax));
        for (const LineItem& component : line.components)
            items.push_back(MakePrintedItem(component, true, print_kind, prices_without_tax));
    });
    return items;
}

// The document's taxes by rate: amounts with tax and the tax of each.
std::vector<ContextTax> CollectTaxes(const Mesa& table, int print_kind) {
    std::vector<ContextTax> taxes;
    // Rates whose amount comes to zero are dropped, so they get neither a summary row nor an
    // exemption reason.
    for (const TaxSummaryEntry& entry : TaxSummary(table.lines, print_kind == kPrintCreditNote))
        if (std::fabs(entry.value) > 1e-6) taxes.push_back(ContextTax{entry.rate, entry.value, entry.tax});
    return taxes;
}

String ValueText(const PrintedItem& item, int local) {
    // A menu part that costs nothing prints a blank instead of 0.00. A part that has a price but
    // was given away goes on to the next test.
    if (item.component && std::fabs(item.value) < 1e-6 && !item.offered) return String();
    if (item.offered && !GetAreaParam(local, kOfferedLineShowsAmount, 0)) return String(Translate("offer"));
    return FormatMoney(item.value);
}

// Whether the bill layout of printer has a column for the field.
bool LayoutHasField(int printer, int field) {
    const Table* layouts = TypedTable<DocLayoutRecord>();
    return layouts && layouts->GetWhere<DocLayoutRecord>({{"cd_tipo", int32_t{kLayoutBill}},
                                                          {"cd_doc", int32_t{printer}},
                                                          {"cd_campo", int32_t{field}}});
}

// The document's lines through its document configuration. A line's add-ons and menu parts print
// as texts under it, so the line's figures carry theirs and the printed lines add up to the total.
// A layout without a discount column prints a line's offer or discount as a text under it, so that
// its unit price, what was taken off and its total after it are all on paper.
void PrintConfiguredLines(PrintJob& job, int printer, const std::vector<PrintedItem>& items, int local) {
    // Works in two passes: the first folds components into their main line, the second works out
    // the combined figures and fills the columns. A main item of 2 x 10.00 with an add-on of 2 x
    // 1.50 prints as 2 at 11.50, gross 23.00.
    constexpr int kDiscountField = 11;
    const bool discount_column = LayoutHasField(printer, kDiscountField);
    std::vector<PrintedItem> lines;
    std::vector<ConfigLineRecord> records;
    for (const PrintedItem& item : items) {
        // A component with no main item before it becomes a line of its own, so its amount is not
        // lost.
        if (item.component && !lines.empty()) {
            PrintedItem& line = lines.back();
            line.gross += item.gross;
            line.discount += item.discount;
            line.value += item.value;
            records.back().components.push_back(
                {item.quantity.IsEmpty() ? item.description : item.quantity + " " + item.description, true});
            continue;
        }
        // Lines and records grow together; the second pass relies on index i meaning the same line
        // in both.
        lines.push_back(item);
        records.emplace_back();
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        PrintedItem& line = lines[i];
        ConfigLineRecord& record = records[i];
        if (!record.components.empty()) {
            line.gross = RoundMoney(line.gross);
            line.discount = RoundMoney(line.discount);
            line.value = RoundMoney(line.value);
            // Derived from the gross so that it covers the add-ons. It is shown rounded, so a
            // gross of 10.00 for 3 shows 3.33. With a zero quantity the main item's price stays.
            if (std::fabs(line.qnt) > 1e-6) line.unit_price = line.gross / line.qnt;
            // Decided again on the combined figures: a free main item with a paid add-on is no
            // longer an offer.
            line.offered = std::fabs(line.value) < 1e-6 && std::fabs(line.gross) > 1e-6;
        }
        // Numbers the records in their original order.
        record.sort_key = static_cast<int32_t>(i);
        record.Field(1) = line.quantity;
        // The description is offered at two widths, and the value under two field numbers, so that
        // a layout can pick either.
        record.Field(2) = Cut(line.description, 16);
        record.Field(3) = Cut(line.description, 39);
        record.Field(5) = FormatMoney(line.unit_price);
        record.Field(6) = ValueText(line, local);
        // The tax code and rate above are the main item's. Add-ons at another rate are folded into
        // this gross, and their own rate shows in the tax summary.
        record.Field(7) = TaxRateCode(line.rate);
        record.Field(8) = FormatTaxRate(line.rate);
        record.Field(9) = FormatMoney(line.gross);
        record.Field(10) = ValueText(line, local);
        if (std::fabs(line.discount) > 1e-6) {
            record.Field(kDiscountField) = FormatMoney(line.discount);
            // A fully offered line gets no discount text, as its value already shows what
            // happened.
            if (!discount_column && !line.offered)
                record.components.push_back(
                    {String::Format("%-24s%12s", Translate("Discount"), FormatMoney(-line.discount).CStr()),
                     true});
        }
    }
    PrintDocConfigLines(kLayoutBill, printer, records, job, true);
}

// The document's lines as plain 40-column text: quantity, description, value and tax code.
void PrintPlainLines(PrintJob& job, const std::vector<PrintedItem>& items, int local,
                     bool menu_headers_bare) {
    for (const PrintedItem& item : items) {
        String value = ValueText(item, local);
        // The test against the last item must come before the look at the next one. Taking &item +
        // 1 works because the loop goes by reference over a vector, whose items are contiguous.
        if (menu_headers_bare && !item.component && &item != &items.back() && (&item + 1)->component)
            value = String();
        String code = TaxRateCode(item.rate);
        // The widths 5, 1, 21, 10, 1 and 2 add up to 40 columns. Description and code are cut to
        // fit; quantity and value are not.
        job.AddLine(String::Format("%5s %-21.21s%10s %2.2s", item.quantity.CStr(), item.description.CStr(),
                                   value.CStr(), code.CStr())
                        .View());
        // The indent of 6 plus 21 and 10 ends at column 37, right under the line's value. A
        // component's discount gets no text, but its value is already reduced by it.
        if (!item.component && std::fabs(item.discount) > 1e-6 && !item.offered)
            job.AddLine(String::Format("      %-21.21s%10s", Translate("Discount"),
                                       FormatMoney(-item.discount).CStr())
                            .View());
    }
}

// The tax summary of each rate used, unless the template's tax table prints it: the rate's name
// (or "Unknown"), base and tax; and the exemption reason of a rate that has one.
void PrintTaxSummaries(PrintJob& job, const std::vector<ContextTax>& taxes, bool table_in_template) {
    const Table* params = TypedTable<TypedParamRecord>();
    for (const ContextTax& tax : taxes) {
        // A rate that matches no live code gives an empty code; its row is then named "Unknown"
        // and it has no exemption reason.
        String code = TaxRateCode(tax.rate);
        if (!table_in_template) {
            String name;
            if (params && !code.IsEmpty())
                if (std::optional<TypedParamRecord> rate =
                        params->GetWhere<TypedParamRecord>({{"param_type", "TIVA"}, {"code", code}}))
                    name = String(rate->description).TrimRight();
            if (name.IsEmpty()) name = Translate("Unknown");
            // Amounts include tax, so the base is the difference: 12.30 with 2.30 of tax shows
            // 10.00.
            job.AddLine(String::Format("%-10.10s %5s%% %10s %10s", name.CStr(),
                                       FormatTaxRate(tax.rate).CStr(),
                                       FormatMoney(tax.amount - tax.tax).CStr(), FormatMoney(tax.tax).CStr())
                            .View());
        }
        // Stands outside the test above, so the exemption reason prints even when the template has
        // its own tax table.
        if (std::optional<TypedParamRecord> summary = TaxSummaryRecord(code)) {
            String reason = String(summary->description).TrimRight();
            if (!reason.IsEmpty()) job.AddLine(String::Format("Exemption Reason: %s", reason.CStr()).View());
        }
    }
}

bool ElectronicReceiptOnly(const Mesa&) {
    // The electronic receipt service is not part of this program; every document is printed.
    return false;
}

// Sends data instead of a finished layout. The message is the kind, the fiscal header, the image
// of the lines and the serialized template header, in that order.
void SendDocumentMessage(const DocumentCopy& copy, int printer, PrintJob& job,
                         const OrderLineList& document_lines) {
    const DocumentPrintRequest& request = *copy.request;
    int32_t kind = request.print_kind == kPrintReturnReceipt ? kDocumentPrinterRecordReturn
                                                             : kDocumentPrinterRecordDocument;
    String message;
    ByteWriter writer(message);
    writer.I32(kind);
    String header = FiscalHeaderBytes(copy.context);
    message.Append(header.View());
    // The printer lays the document out itself: it receives the lines and the template header.
    job.info.process_number = copy.context.process_number;
    // A separate job, because the one passed in already holds the whole laid-out document and just
    // the header section is wanted.
    PrintJob header_job;
    AddTemplateSection(header_job, copy.layout.template_key, false, copy.context);
    String lines;
    document_lines.WriteImage(lines);
    message.Append(lines.View());
    message.Append(header_job.Serialize().View());
    uint32_t device = PrinterDeviceId(printer);
    // With a pending queue the message waits for the caller's commit; without one it leaves at
    // once and the result is ignored.
    if (request.pending)
        request.pending->AddDeviceMessage(device, message);
    else
        (void)SendDeviceMessage(device,
                                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(message.Data()),
                                                         static_cast<size_t>(message.Length())));
}

// Queueing stores a copy of the job and context, so the caller may clear the job for the next copy
// straight away.
void Deliver(const DocumentCopy& copy, PrintJob& job, int printer) {
    if (copy.request->pending)
        copy.request->pending->AddJob(job, printer, copy.context);
    else
        job.Send(printer, &copy.context);
}

void DeliverDocument(Mesa& table, DocumentCopy& copy, PrintJob& job) {
    const DocumentPrintRequest& request = *copy.request;
    if (ElectronicReceiptOnly(table)) return;
    // A forced printer is tested first: it overrides the configured printers, the device type
    // check and even the layout-only flag.
    if (request.forced_printer >= 0) {
        Deliver(copy, job, request.forced_printer);
        return;
    }
    if (request.flags & kPrintLayoutOnly) return;
    int kind = request.print_kind;
    for (int printer : table.DocumentPrinters(kind, request.origin)) {
        const DeviceConfig* config = FindDeviceConfig(PrinterDeviceId(printer));
        // A printer without a device configuration is treated as an ordinary one and gets the
        // laid-out job.
        if (config && config->GetHex("DEV_ID") == static_cast<uint32_t>(kDocumentPrinterDeviceType)) {
            bool fiscal_kind =
                kind == kPrintDocument || kind == kPrintInvoiceForm || kind == kPrintReturnReceipt;
            // Second prints number their copies from 2, so the copy to look for is the first one
            // of either numbering. Later copies send no further message, and the device is not
            // told twice about one document.
            const int first_copy = IsSecondPrintType(request.document_type) ? 2 : 1;
            if (fiscal_kind && copy.copy_number == first_copy)
                SendDocumentMessage(copy, printer, job, table.lines);
            // A document printer never gets the laid-out job, even when no message was due.
            continue;
        }
        // A return receipt goes to document printers only.
        if (kind != kPrintReturnReceipt) Deliver(copy, job, printer);
    }
}

}  // namespace

// Drops what was never sent and leaves a trace in the log. Call Discard first to drop deliveries
// on purpose without the log entry.
PendingPrints::~PendingPrints() {
    if (!deliveries_.empty())
        Log(LogCategory::Control, 1, "%d document deliveries dropped: their registration did not commit",
            Count());
}

void PendingPrints::AddJob(const PrintJob& job, int printer, const DocumentContext& context) {
    Delivery delivery;
    delivery.printer = printer;
    // Job and context are copied because both belong to the copy being issued, which is gone by
    // the time SendAll runs.
    delivery.job = job;
    delivery.context = context;
    deliveries_.push_back(std::move(delivery));
}

// The device must not be 0, since SendAll takes 0 to mean a print job.
void PendingPrints::AddDeviceMessage(uint32_t device, String message) {
    Delivery delivery;
    delivery.device = device;
    delivery.message = std::move(message);
    deliveries_.push_back(std::move(delivery));
}

void PendingPrints::SendAll() {
    // The queue is emptied before anything is sent, so a second call sends nothing twice and the
    // destructor finds nothing to report. Deliveries go out in the order they were added.
    std::vector<Delivery> deliveries = std::move(deliveries_);
    deliveries_.clear();
    for (Delivery& delivery : deliveries) {
        if (delivery.device == 0) {
            delivery.job.Send(delivery.printer, &delivery.context);
            continue;
        }
        (void)SendDeviceMessage(
            delivery.device,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(delivery.message.Data()),
                                     static_cast<size_t>(delivery.message.Length())));
    }
}

void PendingPrints::Discard() { deliveries_.clear(); }

// Picks the template from the print kind and, for ordinary documents and forms, also from the
// document type. Type 12 with kPrintForm5 gives the simple invoice, while any type with
// kPrintInvoiceForm gives the invoice. Unlisted kinds fall back to the receipt.
int DocumentTemplateType(int print_kind, int document_type) {
    switch (print_kind) {
        case kPrintDocument:
        case kPrintForm5:
        case kPrintForm6:
        case kPrintForm7:
            if (document_type == 2 || document_type == 5 || document_type == 11 || document_type == 14)
                return kTemplateInvoice;
            if (document_type == 12 || document_type == 13 || document_type == 15 || document_type == 16)
                return kTemplateSimpleInvoice;
            // Tested after the explicit types above, so those keep their own template.
            if (IsCreditDocument(document_type)) return kTemplateRefund;
            return kTemplateReceipt;
        case kPrintInvoiceForm:
        case kPrintManualOrRecovered:
            return kTemplateInvoice;
        case kPrintBill:
            return kTemplateCheck;
        case kPrintClientValidation:
            return kTemplateClientValidation;
        case kPrintRefundLocal:
            return kTemplateExternalSale;
        case kPrintReturnReceipt:
            return kTemplateCancellation;
        case kPrintCreditNote:
            return kTemplateRefund;
        default:
            return kTemplateReceipt;
    }
}

int DocumentZonePrinter(int print_kind, int origin, int local) {
    const Table* zones = TypedTable<PrintZoneRecord>();
    if (!zones) return 1;
    // Bills and client validations share one zone; every other kind uses the document zone.
    int zone = (print_kind == kPrintBill || print_kind == kPrintClientValidation) ? kBillZone : kDocumentZone;
    // The key packs origin and local together: origin 2 with local 15 is looked up as 2015. This
    // keeps the pairs apart as long as local codes stay below 1000.
    std::optional<PrintZoneRecord> record = zones->GetWhere<PrintZoneRecord>(
        {{"zimp_czon", int32_t{zone}}, {"zimp_cloc", int32_t{origin * 1000 + local}}});
    // Without a zone record, as without the table, the document goes to printer 1.
    return record ? record->zimp_cimp : 1;
}

DocumentLayoutChoice ChooseDocumentLayout(int print_kind, int document_type, int origin, int local) {
    DocumentLayoutChoice choice;
    choice.printer = DocumentZonePrinter(print_kind, origin, local);
    int index = 0;
    if (std::optional<DocLayoutRecord> layout = DocumentLayoutRecord(choice.printer)) {
        // The flags hold the template index plus one, with 0 for not set: 3 gives index 2, while
        // both 0 and 1 give index 0.
        index = std::max((layout->cd_flags & kLayoutTemplateIndexMask) - 1, 0);
        choice.options = layout->cd_flags & (kLayoutWithoutPrice | kLayoutWithPrice | kLayoutNoPrice);
        if (layout->cd_col > 0) choice.line_width = layout->cd_col;
        // The size field counts as a copies multiplier only when its flag is set, and never as
        // zero.
        if ((layout->cd_flags & kLayoutCopiesSet) && layout->cd_size > 0)
            choice.copies_multiplier = layout->cd_size;
    }
    choice.template_key = TemplateKey(DocumentTemplateType(print_kind, document_type), index);
    return choice;
}

// Lays out and delivers one copy. It overwrites the client texts, total and taxes in copy.context,
// so the caller hands it a fresh DocumentCopy each time.
void IssueDocument(Mesa& table, DocumentCopy& copy) {
    const DocumentPrintRequest& request = *copy.request;
    PrintJob& job = *copy.job;
    DocumentContext& context = copy.context;
    const int kind = request.print_kind;
    const int type = request.document_type;
    const int key = copy.layout.template_key;
    const LocalRecord local = FindLocal(table.state.local_code);

    // The lines are laid out from a working copy, so that nothing printed changes the table.
    Mesa work(table.state.table_number, table.state.local_code, true);
    work.CopyFrom(table);
    (void)work.lines.AddServiceCharge(true);
    // Taken as a value of its own, because CollectItems skips the line and it is printed after the
    // items.
    std::optional<LineItem> withholding = work.lines.WithholdingItem();
    // Done before the total and items are read, so that both see the prepared menus.
    if (kind == kPrintBill) work.lines.PrepareMenusForIssue();
    double total = work.lines.NetTotal();
    if (kind == kPrintCreditNote) total = -total;

    // Client texts.
    String no_name, no_address;
    // The configurable texts for a missing client are read for uncertified documents only;
    // certified ones use the fixed wording below. A setting of blanks counts as not set, and the
    // blank line is printed instead.
    if (!Certified()) {
        no_name = ProgramSettings.GetText("NoClientNameText");
        no_address = ProgramSettings.GetText("NoClientAddressText");
        if (String(no_name).Trim().IsEmpty()) no_name = String();
        if (String(no_address).Trim().IsEmpty()) no_address = String();
    }
    if (String(context.client_name).Trim().IsEmpty()) {
        // A certified document without a client name calls the buyer a final consumer if there is
        // no tax number either, and prints dashes if there is one.
        if (Certified())
            context.client_name = String(context.client_tax_number).Trim().IsEmpty()
                                      ? "Consumidor final"
                                      : "-------------------------------";
        else
            context.client_name = no_name.IsEmpty() ? String(kBlankLine) : no_name;
    }
    if (String(context.client_address).Trim().IsEmpty() && !Certified())
        context.client_address = no_address.IsEmpty() ? String(kBlankLine) : no_address;

    // Replaces the total set by PrintTableDocument, because the working copy may now include a
    // service charge.
    context.total = Amount(total);
    context.copy_number = copy.copy_number;

    // Header.
    job.AddControl(PrintCode::StartDocument);
    // Must be cleared just before the header: the checks below read it to learn which fields this
    // copy has printed, and bits left from an earlier document would hide a missing one.
    PrintedFieldMask = 0;
    AddTemplateSection(job, key, false, context);

    // A copy of a manual or recovered document names its original.
    constexpr int32_t kHashField = 1 << 29, kCertificateField = 1 << 30;
    // Both fields have to be there; one alone does not count. This looks at the header only, as
    // the footer is not laid out yet.
    bool certification_printed =
        (PrintedFieldMask & (kHashField | kCertificateField)) == (kHashField | kCertificateField);
    // The same kinds as fiscal_form below, plus the bill.
    bool legal_kind = kind == kPrintDocument || kind == kPrintInvoiceForm || kind == kPrintBill ||
                      (kind >= kPrintForm5 && kind <= kPrintForm7) || kind == kPrintCreditNote ||
                      kind == kPrintManualOrRecovered;
    // The copy's signature goes first, the request's is the fallback. Without either, the lines
    // naming an original or corrected document are left out.
    const DocSignRecord* signature = copy.signature ? copy.signature : request.signature;
    if (Certified() && legal_kind && !certification_printed && signature &&
        (kind == kPrintManualOrRecovered || type == kDocRecoveredCreditNote ||
         type == kDocManualCreditNote)) {
        String prefix = DocumentSeriesPrefix(type).value_or(String());
        job.AddLine(String::Format("Copy of original doc.-%s %s", prefix.CStr(),
                                   ManualDocumentText(*signature).CStr())
                        .View());
    }

    // The company's tax number and name must stand in the header of a certified document.
    constexpr int32_t kCompanyName = 1 << 0, kCompanyTaxNumber = 1 << 11;
    bool fiscal_form = kind == kPrintDocument || kind == kPrintInvoiceForm ||
                       (kind >= kPrintForm5 && kind <= kPrintForm7) || kind == kPrintCreditNote ||
                       kind == kPrintManualOrRecovered;
    if (Certified() && fiscal_form &&
        (PrintedFieldMask & (kCompanyName | kCompanyTaxNumber)) != (kCompanyName | kCompanyTaxNumber)) {
        QueueError(
            ErrorType::Access,
            Translate(
                "You need to use the 'taxing number' and the 'company name' flags on the document header"));
        // The job is emptied and the function returns before delivery, so nothing of this copy is
        // printed and the user sees only the queued error.
        job.Clear();
        return;
    }

    // A credit note names the document it corrects wherever it is issued.
    if (((CountryFlags & kCreditReferenceLine) && IsCreditDocument(type)) || type == kDocCreditNote)
        if (signature)
            job.AddLine(String::Format("Ref. document %s", ReferenceDocumentText(*signature).CStr()).View());
    if (IsSecondPrintType(type)) job.AddCentredLine(Translate("DUPLICATED\asecond print"));
    if (Certified() && kind == kPrintBill && !(PrintedFieldMask & (1 << 27)))
        AddTemplateLine(job, "Detail check n.\\nd \\dt", context);

    // Lines.
    bool prices_without_tax = HasLocalOption(local, kLocalPricesWithoutTax);
    std::vector<PrintedItem> items = CollectItems(work, kind, prices_without_tax);
    // Collected again from the working copy, since the service charge and the prepared menus can
    // change the taxes. The template's tax table is to match the lines just collected.
    context.taxes = CollectTaxes(work, kind);
    job.AddControl(PrintCode::LineFeed);
    // A printer with a layout record gets its configured columns; any other gets the fixed
    // 40-column text.
    if (DocumentLayoutRecord(copy.layout.printer))
        PrintConfiguredLines(job, copy.layout.printer, items, local.code);
    else
        PrintPlainLines(job, items, local.code, ProgramSettings.GetInt("PrintMenuHeaderWithoutValues") != 0);

    if (withholding) {
        double value = withholding->NetValue() * (kind == kPrintCreditNote ? -1 : 1);
        // The total before tax includes the withholding, so it is taken out again: 85 less -15
        // gives a base of 100, and a value of -15 then prints as 15.00%.
        double base = work.lines.BeforeTaxTotal() - withholding->ValueBeforeTax();
        double rate = std::fabs(base) > 1e-6 ? -value * 100 / base : 0;
        job.AddLine(Translate("IRS withholding"));
        job.AddLine(String::Format("  %.2lf%% %12s", rate, FormatMoney(-value).CStr()).View());
    }

    // Taxes: the template's tax table prints the summary when it has one.
    PrintTaxSummaries(job, context.taxes,
                      TemplateSectionHasCode("ti", key, true) || TemplateSectionHasCode("TI", key, true));

    // Footer texts of the document, then the template's footer.
    // They hold identifiers that outside services returned, so they print as they stand and are
    // never scanned for template codes (a code there could open a drawer or print a picture).
    for (const String& text : HeaderExtraTexts(table, kFooterTextExtra)) job.AddTextBlock(text.View());
    AddTemplateSection(job, key, true, context);
    if (kind == kPrintBill && total > 1e-6 && BillPaymentBlocksHook()) {
        // Calls a copy of the hook, so the function being run stays alive even if it sets another
        // one.
        const BillPaymentBlocks blocks = BillPaymentBlocksHook();
        blocks(table, job, copy.request->document_type, total);
    }

    // Legal mentions of certified documents.
    if (Certified()) {
        // Read again here because the footer may have printed the fields that the header did not.
        bool mentions_printed = (PrintedFieldMask & (1 << 29)) && (PrintedFieldMask & (1 << 30));
        if (kind == kPrintBill) job.AddLine("Este documento nao serve de factura");
        if (fiscal_form || kind == kPrintBill) {
            if (!mentions_printed) {
                // These go through AddTemplateLine because they contain template codes; plain
                // texts use AddLine.
                AddTemplateLine(job, "      \\dh-Processado por programa", context);
                AddTemplateLine(job, "         certificado n. \\sc", context);
            }
        } else {
            job.AddLine("Este documento nao serve de factura");
            if (!mentions_printed) {
                job.AddLine("         Emitido por programa");
                AddTemplateLine(job, "         certificado n. \\sc", context);
            }
        }
    }
    String product = ProductId();
    // Prints the part before the slash. A product id with no slash, or one that starts with it,
    // prints whole.
    int slash = product.Find("/");
    job.AddCentredLine((slash > 0 ? product.Mid(0, slash) : product).View());
    job.AddControl(PrintCode::EndDocument);

    DeliverDocument(table, copy, job);
}

// Entry point for every print kind. It returns without a message when the table is closed, the
// kind is out of range, the employee is unknown or there is nothing to print.
void PrintTableDocument(Mesa& table, const DocumentPrintRequest& request) {
    const int kind = request.print_kind;
    // The range test relies on kPrintDocument being the lowest print kind and
    // kPrintManualOrRecovered the highest.
    if (!table.state.is_open || kind < kPrintDocument || kind > kPrintManualOrRecovered) return;
    std::optional<EmployeeRecord> employee = FindEmployee(request.closing_employee);
    if (!employee) return;
    // Brings the header total up to date before it is read below and before the header is copied
    // as raw bytes.
    table.RecalcTotal();
    if (kind == kPrintRefundLocal && Certified() && !ProgramSettings.GetInt("PrintExternalDocument")) return;
    bool cancelled = table.header.canceled != 0;
    // An empty table still prints as a bill, as a client validation or when the document was
    // cancelled.
    if (table.lines.IsEmpty() && kind != kPrintBill && kind != kPrintClientValidation && !cancelled) return;

    DocumentCopy copy;
    // Holds a pointer, so the request must outlive the issuing of every copy.
    copy.request = &request;
    copy.layout = ChooseDocumentLayout(kind, request.document_type, request.origin, table.state.local_code);
    const LocalRecord local = FindLocal(table.state.local_code);
    copy.direct_tax = local.direct_tax;

    // The document's data for the template codes.
    DocumentContext& context = copy.context;
    // Refreshed once before the parts are read, so all copies show the same time.
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    context.seconds = clock.seconds;
    context.minutes = clock.minutes;
    context.hours = clock.hours;
    context.day = clock.day;
    context.month = clock.month;
    context.year = clock.year;
    context.time_of_day_seconds = clock.hours * 3600 + clock.minutes * 60 + clock.seconds;
    // Series "A" and number 15 give "A/15". Recovered documents put D in front, "DA/15", and
    // manual ones M.
    String number = String::Format("%s/%d", request.counter.series.CStr(), request.counter.number);
    if (request.document_type == kDocRecoveredInvoice || request.document_type == kDocRecoveredCreditNote)
        number = String("D") + number;
    else if (request.document_type == kDocManualCreditNote || kind == kPrintManualOrRecovered)
        number = String("M") + number;
    context.document_number = number;
    const char* title = kind == kPrintCreditNote ? "CREDIT_NOTE\acontrol data"
                        : kind == kPrintBill     ? "CHECK\acontrol data"
                                                 : "RECEIPT\acontrol data";
    context.document_type_name = Cut(String(Translate(title)), 32);
    context.document_type = request.document_type;
    context.employee = request.closing_employee;
    context.table = table.state.table_number;
    context.client_number = request.client;
    context.client_tax_number = String(table.state.client_tax_number);
    context.client_name = Cut(String(table.state.client_name), 40);
    context.client_address = Cut(String(table.state.client_address), 40);
    // A table without a client name may still be identified by its first payment's reference, if
    // that passes as a client tax number.
    if (context.client_name.IsEmpty() && !request.payments.empty()) {
        String reference = String(request.payments.front().reference).Trim();
        if (!reference.IsEmpty()) {
            ClientTaxCheck check = CheckClientTaxNumber(reference.View());
            if (check.valid) {
                context.client_tax_number = check.tax_number;
                context.client_name = Cut(check.name, 40);
                context.client_address = Cut(check.address, 40);
            }
        }
    }
    // A credit note stores its amounts negated and prints them as the positive amounts it gives
    // back: its lines, its total, its taxes and its payments alike.
    const double sign = kind == kPrintCreditNote ? -1 : 1;
    double total = table.header.total * sign;
    context.total = Amount(total);
    // "DOCOPM": the document also shows its amounts in the other currency of the site.
    if (GetParamInt("DOCOPM", 0)) {
        context.other_currency_total =
            ContextAmount{String::Format("%12s", FormatOtherCurrency(total).CStr()), total};
        context.converted_total = context.other_currency_total;
    }
    context.tx = Amount(table.TotalWithoutTax() * sign);
    // The tax share is a difference, so it always adds up with the amount before tax: 12.30 less
    // 10.00 leaves 2.30.
    context.sx = Amount(total - table.TotalWithoutTax() * sign);
    context.discount = Amount(table.lines.DiscountTotal() * sign);
    context.has_discount = std::fabs(table.lines.DiscountTotal()) > 1e-6;
    // A table with no persons entered counts as one, which also avoids a division by zero. The
    // share is rounded, so 100.00 among three shows 33.33.
    int persons = std::max(table.header.persons, 1);
    context.persons = persons;
    context.per_person = Amount(RoundMoney(total / persons));
    for (int i = 0; i < 3; ++i) {
        int attribute = i == 0 ? table.header.atr1 : i == 1 ? table.header.atr2 : table.header.atr3;
        (void)attribute;
        context.attributes[i] = Cut(GetParamText(String::Format("ATR%d", i + 1).View()), 32);
    }
    context.business_day = table.header.doc_date;
    context.fiscal_business_day = table.header.doc_date;
    context.process_number = table.header.process;
    context.header_table = DocHeaderRecord::kTableName;
    // The raw bytes of the header as it stands now; later changes to the table do not reach them.
    context.header_record = String(&table.header, sizeof table.header);
    for (const PaymentLine& payment : request.payments)
        context.payments.push_back(
            ContextPayment{payment.value * sign, payment.method, String(payment.text)});
    // A negative change is shown as none.
    context.change = std::max(request.change, 0.0);
    if (request.payments.size() == 1) {
        context.payment_mode = 1;
        // What was handed over is the payment plus the change: 12.30 paid with 7.70 back gives
        // 20.00. With several payments it is not worked out.
        context.tendered = request.payments.front().value * sign + context.change;
    }
    String terminal_text = HeaderExtraValue(table, kRegisteringTerminalExtra);
    // The terminal stored with the document wins over the one that asks for the print.
    context.terminal = terminal_text.IsEmpty() ? request.terminal : static_cast<int>(terminal_text.ToInt());
    context.local_code = table.state.local_code;
    context.paper_columns = copy.layout.line_width;
    context.taxes = CollectTaxes(table, kind);
    context.og_number = request.origin;
    CashMovement movement = FindDocumentMovement(table.header.process);
    constexpr int kCashierEntity = 0;
    // The cashier may be on either side of the movement; the debt side is tried first, and 0 means
    // that neither is a cashier.
    context.ca_number = movement.debt_entity_type == kCashierEntity     ? movement.debt_entity_number
                        : movement.credit_entity_type == kCashierEntity ? movement.credit_entity_number
                                                                        : 0;

    // The signature: four characters of its hash, and the date it gives the document.
    std::optional<DocSignRecord> stored;
    const DocSignRecord* signature = request.signature;
    // A bill passes its record in the request, as it is stored only after printing. Otherwise the
    // record is looked up by the document's process number.
    if (!signature) {
        if (const Table* hashes = TypedTable<DocSignRecord>())
            stored = hashes->Get<DocSignRecord>({int32_t{kSignSalesDocument}, int32_t{table.header.process}});
        if (stored) signature = &*stored;
    }
    if (signature)
        if (std::optional<DayNumber> day = SignRecordDate(signature->invoice_date))
            context.fiscal_business_day = *day;
    // A duplicate shows when the document it copies was issued, not when it was reprinted.
    if (IsSecondPrintType(request.document_type))
        if (std::optional<DateAndTime> issued = IssuedAt(table.header, signature)) {
            context.seconds = issued->time.seconds;
            context.minutes = issued->time.minutes;
            context.hours = issued->time.hours;
            context.day = issued->date.Day();
            // Month counts from 0 and year from 1900, as in the C time structure: March 2024 is
            // stored as 2 and 124.
            context.month = issued->date.Month() - 1;
            context.year = issued->date.Year() - 1900;
            context.time_of_day_seconds = issued->time.Seconds();
        }
    if (signature && Certified()) {
        String hash(signature->hash);
        // The extract takes characters 1, 11, 21 and 31, so a shorter hash would be read past its
        // end and gives no extract.
        if (hash.Length() >= 31)
            context.hash_extract = String::Format("%c%c%c%c", hash[0], hash[10], hash[20], hash[30]);
    }

    PrintJob own;
    // With a target the layout is written into the caller's job, which can use it afterwards.
    PrintJob& job = request.target ? *request.target : own;
    // The two settings multiply: a layout multiplier of 2 and a template with 2 copies print 4.
    int copies = copy.layout.copies_multiplier * TemplateCopies(copy.layout.template_key);
    for (int n = 1; n <= copies; ++n) {
        // Each copy starts from an empty job, except when laying out into a caller's job, where
        // what it already holds is kept.
        if (&job == &own || !(request.flags & kPrintLayoutOnly)) job.Clear();
        job.info.process_number = table.header.process;
        job.info.document_flag = 1;
        copy.job = &job;
        copy.signature = signature;
        // A reprint is a second print: its first copy is named a duplicate, never the original.
        copy.copy_number = IsSecondPrintType(request.document_type) ? n + 1 : n;
        // IssueDocument changes the context, for instance the client texts and the total, so each
        // pass works on its own copy and the next starts from the original data.
        DocumentCopy this_copy = copy;
        IssueDocument(table, this_copy);
    }
}
