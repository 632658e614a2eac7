#include "drivers/fiscal/fiscal_document.h"

#include <cmath>
#include <cstdarg>

#include "data/catalogue/document_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "documents/jobs/print_job.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/core/byte_reader.h"
#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "foundation/time/clocks.h"
#include "foundation/trees/xml_node.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/table_list.h"

namespace {

constexpr int kTableAt = 102;
constexpr int kClientNumberAt = 106;
constexpr int kClientNameAt = 110;
constexpr int kClientTaxNumberAt = 151;
constexpr int kClientAddressAt = 184;
constexpr int kClientAddress2At = 225;
constexpr int kPaymentModeAt = 509;
constexpr int kTenderedAt = 521;
constexpr int kLocalCodeAt = 806;

int32_t I32At(std::span<const uint8_t> message, int offset) {
    WireReader reader(message);
    if (!reader.Seek(offset)) return 0;
    return static_cast<int32_t>(reader.U32().value_or(0));
}

double F64At(std::span<const uint8_t> message, int offset) {
    ByteReader reader(message.data(), message.size());
    if (!reader.Seek(static_cast<size_t>(offset))) return 0;
    double value = reader.F64();
    return reader.Failed() || !std::isfinite(value) ? 0 : value;
}

std::string TextAt(std::span<const uint8_t> message, int offset, int width) {
    WireReader reader(message);
    if (!reader.Seek(offset)) return std::string();
    return reader.Text(width).value_or(std::string());
}

std::string Trimmed(const char* field, size_t width) {
    std::string text(field, strnlen(field, width));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

bool FiscalItem::IsPriced() const { return std::fabs(base_price) > 0.000001; }

double FiscalItem::DiscountRate() const { return IsPriced() ? (discount + offer) / base_price * 100 : 0; }

std::string FiscalItem::TaxIdentifier(std::string_view fallback) const {
    if (!tiva_found) return std::string(fallback);
    return tiva_description.substr(0, 2);
}

int64_t FiscalItem::ValueCents() const {
    return std::llround((base_price * quantity - discount - offer) * 100);
}

std::optional<double> FiscalDocument::UniformDiscountRate() const {
    std::optional<double> candidate;
    for (const FiscalItem& item : items) {
        if (!item.IsPriced()) continue;
        double rate = item.DiscountRate();
        if (!candidate)
            candidate = rate;
        else if (std::fabs(rate - *candidate) > 0.0099)
            return std::nullopt;
    }
    return candidate;
}

int FiscalDocument::PaymentProcess() const {
    for (const FiscalItem& item : items)
        if (item.IsPriced()) return item.process;
    return items.empty() ? 0 : items.front().process;
}

void FillFiscalItems(FiscalDocument& document, const OrderLineList& lines) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    std::optional<LocalRecord> local;
    if (locals) local = locals->GetByCode<LocalRecord>(document.local_code);
    document.items.clear();
    lines.ForEachItem([&](const LineItem& line) {
        FiscalItem item;
        item.product_code = line.product_code;
        item.request_code = line.request_code;
        item.description = std::string(line.description, strnlen(line.description, sizeof line.description));
        item.quantity = line.qnt;
        item.base_price = line.base_price;
        item.discount = line.discount;
        item.offer = line.offer;
        item.discount_amount = GetDiscountAmount(line);
        item.process = line.process;
        std::optional<ProductRecord> product;
        if (products) product = products->GetByCode<ProductRecord>(line.product_code);
        if (product) {
            item.product_found = true;
            item.product_name = Trimmed(product->name, sizeof product->name);
            item.unit = Trimmed(product->unit, sizeof product->unit);
            item.order_code = product->order_code;
            if (document.table_exists) {
                item.tax_code = local && local->direct_tax ? product->direct_tax : product->table_tax;
                if (params) {
                    auto rate = params->GetWhere<TypedParamRecord>(
                        {{"param_type", "TIVA"}, {"code", String::Format("%d", *item.tax_code).View()}});
                    if (rate && !rate->deleted) {
                        item.tiva_found = true;
                        item.tiva_description = Trimmed(rate->description, sizeof rate->description);
                    }
                }
            }
        }
        document.items.push_back(std::move(item));
    });
}

void FillFiscalPayments(FiscalDocument& document) {
    document.payments.clear();
    const Table* footers = Table::Lookup(DocFooterRecord::kTableName);
    if (!footers) return;
    const int process = document.PaymentProcess();
    for (int sequence = 0;; ++sequence) {
        auto footer = footers->Get<DocFooterRecord>({process, sequence});
        if (!footer) break;
        document.payments.push_back({footer->pay_method, footer->pay_value});
    }
}

std::optional<FiscalDocument> DecodeFiscalRequest(std::span<const uint8_t> message) {
    if (message.size() < static_cast<size_t>(kFiscalLinesAt)) return std::nullopt;
    FiscalDocument document;
    document.table = I32At(message, kTableAt);
    document.client_number = I32At(message, kClientNumberAt);
    document.client_name = TextAt(message, kClientNameAt, kClientTaxNumberAt - kClientNameAt);
    document.client_tax_number = TextAt(message, kClientTaxNumberAt, kClientAddressAt - kClientTaxNumberAt);
    document.client_address = TextAt(message, kClientAddressAt, kClientAddress2At - kClientAddressAt);
    document.client_address2 = TextAt(message, kClientAddress2At, 41);
    document.payment_mode = I32At(message, kPaymentModeAt);
    document.tendered = F64At(message, kTenderedAt);
    document.local_code = I32At(message, kLocalCodeAt);
    document.table_exists = FindMesa(document.table) != nullptr;

    auto rest = message.subspan(kFiscalLinesAt);
    ByteReader reader(rest.data(), rest.size());
    OrderLineList lines;
    if (!lines.ReadImage(reader)) return std::nullopt;
    std::string_view job_bytes(reinterpret_cast<const char*>(rest.data()) + reader.Position(),
                               rest.size() - reader.Position());
    PrintJob job;
    if (!job.Deserialize(job_bytes)) return std::nullopt;
    XmlNode text;
    job.ToTextLines(text);
    for (const auto& line : text.Children()) document.text_lines.emplace_back(line->Text().View());

    document.net_total = lines.NetTotal();
    FillFiscalItems(document, lines);
    FillFiscalPayments(document);
    return document;
}

int64_t Hundredths(double value) { return std::llround(value * 100); }
int64_t Thousandths(double value) { return std::llround(value * 1000); }
int64_t TruncatedHundredths(double value) { return std::llround(RoundMoney(value) * 100); }

std::string PlainField(std::string_view text, std::string_view separators) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 || byte == 0xFF || separators.find(c) != std::string_view::npos) c = ' ';
    }
    return out;
}

std::string AsciiField(std::string_view text, std::string_view separators) {
    String ascii = ToAscii(text);
    return PlainField(ascii.View(), separators);
}

std::string Formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

std::string DayAndClock(DayNumber day) {
    const PackedDate date = DayToDate(day);
    const TimeOfDay time = SplitUnixTime(LocalTimeSeconds()).time;
    return Formatted("%02d%02d%02d%02d%02d%02d", date.Day(), date.Month(), date.Year() - 2000, time.hours,
                     time.minutes, time.seconds);
}

std::string CompactNumber(double value) { return std::string(FormatCompact(value).View()); }
