/*
 * Works out what a table's sale costs and how its lines look on a fiscal document. Prices and
 * taxes start from the table's local record, which gives the price level, the tax code of an
 * article and the flags. For a printed document, order lines are folded, filtered, recalculated
 * and then merged, and the tax summary is built by rate. The loyalty step, the loyalty persons
 * query and the system printer query are functions set from outside and kept in static holders;
 * until one is set, its caller gets a fixed default.
 */
#include "sales/pricing/prices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/access/access_checks.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/products.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/documents/document_types.h"
#include "sales/lines/merge_options.h"
#include "sales/pricing/recalculation.h"
#include "ui/dialogs/message_boxes.h"

bool ConsumptionUpdateArrived = false;

namespace {

// Access operations the prices ask about.
constexpr int kOwnConsumptionPrice = 319;
constexpr int kRadioBill = 316;
// Area options.
constexpr int kNoDefaultPaymentArea = 53;
constexpr int kLoyaltyBeforeBillArea = 42;
// Print-zone routes of documents and bills.
constexpr int kDocumentZone = 1;
constexpr int kBillZone = 2;
constexpr int kRegistrationStampExtra = 302;
constexpr int kRegistrationMarkExtra = 303;
// A line's gross unit value as a menu, written when the menu is spread.
constexpr int kMenuGrossExtra = 306;
// Loyalty results.
constexpr int kLoyaltyOk = 0;
constexpr int kLoyaltyNoConnection = 2;
// Equal lines of a printed document merge across employees, sources, numbers and times.
constexpr int kDefaultDocumentMerge =
    kMergeEmployeesDiffer | kMergeSourcesDiffer | kMergeNumbersDiffer | kMergeTimesDiffer;

// The holder is a function-local static returned by reference, so SetLoyaltyStep can assign it at
// any moment of start-up and RunLoyaltyStep can test whether it is still empty.
std::function<int(Mesa&, LoyaltyMode, bool)>& LoyaltyStep() {
    static std::function<int(Mesa&, LoyaltyMode, bool)> step;
    return step;
}
std::function<int()>& SystemPrinterQuery() {
    static std::function<int()> query;
    return query;
}

std::optional<EmployeeRecord> FindEmployeeRecord(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

int ProductTypeOf(int article) {
    const auto record = ArticleRecord(article);
    return record ? record->product_type : -1;
}

}  // namespace

// Gives nullopt both when the table of locals is not there and when the local is unknown. The
// callers choose their own fallback: level 0, tax code 0, flags 0 or payment method 1.
std::optional<LocalRecord> Mesa::Local() const {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    return locals ? locals->GetByCode<LocalRecord>(state.local_code) : std::nullopt;
}

// The stored price type counts from 1 and the result from 0: type 3 gives level 2, type 0 gives 0
// and type 9 is held at 4.
int Mesa::PriceLevel() const {
    const auto local = Local();
    if (!local) return 0;
    // A local without a price level (0 or below) sells at the first one.
    return std::clamp(local->price_type - 1, 0, 4);
}

double Mesa::ArticlePrice(int employee, int article) const {
    const auto record = ArticleRecord(article);
    if (!record) return 0;
    // On a consumption table the table number less consumption_base is the code of the employee
    // who consumes. That employee's own price level (1 to 5) replaces the local's and returns
    // before the tax step below; with another value, or without access, the ordinary price
    // applies.
    if (employee_consumption && EmployeeMayDo(employee, kOwnConsumptionPrice)) {
        const auto owner = FindEmployeeRecord(state.table_number - consumption_base);
        if (owner && owner->consumption_price >= 1 && owner->consumption_price <= 5)
            return ArticlePriceAtLevel(*record, owner->consumption_price - 1);
    }
    const double price = ArticlePriceAtLevel(*record, PriceLevel());
    // The local keeps its prices without tax, so the rate is added here: 10.00 at 10 percent
    // becomes 11.00.
    if (LocalAutoFlags() & kLocalPricesWithoutTax)
        return RoundMoney(price * 0.01 * (ArticleTaxRate(article) + 100));
    return price;
}

// The two fallbacks differ: an unknown article gives code 2, a known article at an unknown local
// gives code 0.
int Mesa::ArticleTaxCode(int article) const {
    const auto record = ArticleRecord(article);
    if (!record) return 2;
    const auto local = Local();
    if (!local) return 0;
    return local->direct_tax ? record->direct_tax : record->table_tax;
}

double Mesa::ArticleTaxRate(int article) const { return TaxRateOfCode(ArticleTaxCode(article)); }

void Mesa::ApplyItemTax(LineItem& item, int document_type) const {
    item.warehouse_code = 1;
    // Items of credit documents keep the tax and the price before tax they already carry; just the
    // warehouse is set. The range test comes first, so IsCreditDocument is not asked about types
    // above kHighestDocumentType.
    if (document_type <= kHighestDocumentType && IsCreditDocument(document_type)) return;
    item.tax = ArticleTaxRate(item.product_code);
    // The base price includes tax: 11.00 at 10 percent gives 10.00 before tax.
    item.price_before_tax = item.base_price / (1 + item.tax * 0.01);
}

int32_t Mesa::LocalAutoFlags() const {
    const auto local = Local();
    return local ? local->mloc_autf : 0;
}

int32_t Mesa::LocalAutoFlags2() const {
    const auto local = Local();
    return local ? local->mloc_aut2 : 0;
}

// The first matching rule wins. The area option gives -1 whatever the client, then "MPDFCC" gives
// 0 for a document with a client, then 1 stands in for a missing local, and last comes the local's
// own method held within 0 to 99.
int Mesa::DefaultPaymentMethod() const {
    const auto local = Local();
    if (GetAreaParam(state.local_code, kNoDefaultPaymentArea, 0) != 0) return -1;
    if (header.client_code != kNoClient && GetParamInt("MPDFCC", 0) != 0) return 0;
    if (!local) return 1;
    return std::clamp(local->payment_type, 0, 99);
}

std::vector<int> Mesa::DocumentPrinters(int print_kind, int origin) const {
    std::vector<int> printers;
    const int zone = print_kind == kPrintBill ? kBillZone : kDocumentZone;
    // Origin and local share one number: origin 2 with local 15 is 2015. The pairs stay distinct
    // as long as local codes are below 1000.
    const int key = origin * 1000 + state.local_code;
    if (const Table* routes = Table::Lookup(PrintZoneRecord::kTableName)) {
        for (const RecordRef& ref : routes->Records()) {
            const auto route = Table::CopyAs<PrintZoneRecord>(ref.Bytes());
            if (route && route->zimp_czon == zone && route->zimp_cloc == key)
                printers.push_back(route->zimp_cimp);
        }
    }
    // The result holds at least one printer, so a caller can take the first without testing for an
    // empty list.
    if (printers.empty()) printers.push_back(SystemPrinterNumber());
    return printers;
}

// The certified flag counts from the business day 1 January 2013 on; the other two flags count on
// any day.
bool Mesa::CertifiedInForce() {
    if ((CountryFlags & kCertifiedDocuments) && CurrentBusinessDay() >= DateToDay(2013, 1, 1)) return true;
    return (CountryFlags & (kSpanishRules | kChainWithLinesDigest)) != 0;
}

// Copies the document's extras into the day's table under the header's process number. The number
// is written to the copy, so header_extra itself is unchanged, and the table is saved once after
// the loop.
void Mesa::SaveHeaderExtra() {
    Table* day_extras = Table::Lookup(DocHeaderExtraRecord::kTableName);
    if (!day_extras) return;
    for (const RecordRef& ref : header_extra.Records()) {
        auto record = Table::CopyAs<DocHeaderExtraRecord>(ref.Bytes());
        if (!record) continue;
        record->process = header.process;
        (void)day_extras->Put(&*record, true);
    }
    (void)day_extras->Save(0);
}

void Mesa::AddHeaderExtra(int code, int index, std::string_view text) {
    DocHeaderExtraRecord record;
    record.docextra_code = code;
    record.index = index;
    // Longer text is cut so that the last byte of the field is not overwritten by it.
    const size_t length = std::min(text.size(), sizeof record.value - 1);
    std::memcpy(record.value, text.data(), length);
    (void)header_extra.Put(&record, false);
}

// Numbers follow the highest index in use and gaps are not filled: with 1 and 4 present the new
// one is 5, and the first of a code is 1.
int Mesa::AddNextHeaderExtra(int code, std::string_view text) {
    int highest = 0;
    for (const RecordRef& ref : header_extra.Records()) {
        const auto record = Table::CopyAs<DocHeaderExtraRecord>(ref.Bytes());
        if (record && record->docextra_code == code) highest = std::max(highest, record->index);
    }
    AddHeaderExtra(code, highest + 1, text);
    return highest + 1;
}

// True means the caller may go on, which includes the cases where the step does not apply:
// skipped, subtotal already printed, or the area option off.
bool Mesa::LoyaltyStepWithRetry(bool skip) {
    if (skip || state.subtotal_printed || GetAreaParam(state.local_code, kLoyaltyBeforeBillArea, 0) == 0)
        return true;
    // Refund locals run the loyalty step offline.
    return RunLoyaltyStep(*this, LoyaltyMode::BeforePayment, (LocalAutoFlags2() & kLocal2Refund) != 0);
}

bool RunLoyaltyStep(Mesa& table, LoyaltyMode mode, bool offline) {
    if (!LoyaltyStep()) return true;
    for (;;) {
        const int result = LoyaltyStep()(table, mode, offline);
        // A refusal returns false at once. Just the connection failure reaches the question, and
        // "Try again" repeats the step with the same arguments for as long as the employee asks.
        if (result != kLoyaltyNoConnection) return result == kLoyaltyOk;
        if (!ConfirmBox(Translate("Communication failed. Do you want to try again or proceed?"),
                        Translate("Try again"), Translate("Proceed"), kOkButtonColour, kCancelButtonColour,
                        nullptr))
            return true;
    }
}

void Mesa::FreeSubnumbers() {
    lines.ForEachLine([](OrderLine& line) { line.subnumbers.clear(); });
    pending_lines.ForEachLine([](OrderLine& line) { line.subnumbers.clear(); });
}

std::vector<TaxSummaryEntry> TaxSummary(const OrderLineList& lines, bool negate) {
    std::vector<TaxSummaryEntry> entries;
    const double sign = negate ? -1 : 1;
    lines.ForEachItem([&](const LineItem& item) {
        const int type = ProductTypeOf(item.product_code);
        if (type == kProductWithholding) return;
        const double net = item.NetValue();
        // A normal product worth nothing still passes, so its rate appears in the summary even
        // with a value of 0.
        if (std::fabs(net) <= 1e-6 && type != kProductNormal) return;
        auto entry = std::find_if(entries.begin(), entries.end(), [&](const TaxSummaryEntry& e) {
            // Rates are doubles, so they are matched within a tolerance; exact comparison could
            // split one rate into two entries.
            return std::fabs(e.rate - item.tax) <= 1e-6;
        });
        if (entry == entries.end()) entry = entries.insert(entries.end(), TaxSummaryEntry{item.tax, 0, 0});
        entry->value += sign * net;
        // Takes the tax out of a tax-included value: 11.00 at 10 percent holds 1.00. Rounding is
        // done per item before summing, so the total can differ by cents from the tax of the
        // summed value.
        entry->tax += sign * RoundMoney(net * (1 - 1 / (1 + entry->rate * 0.01)));
    });
    return entries;
}

std::optional<String> DocumentSeriesPrefix(int type) {
    // Credit notes are settled before the country test because their prefixes do not depend on the
    // country flags.
    switch (type) {
        case 17:
        case 18:
        case 23:
        case 24:
            return String("NC");
        case 22:
            return String("NCM");
        case 20:
            return String("NCD");
        default:
            break;
    }
    if (!(CountryFlags & (kCertifiedDocuments | kChainWithLinesDigest))) return std::nullopt;
    String prefix;
    switch (type) {
        case 2:
        case 5:
        case 11:
        case 14:
            prefix = "FT";
            break;
        case 12:
        case 13:
        case 15:
        case 16:
            prefix = "FS";
            break;
        case 10:
            prefix = "FTM";
            break;
        case 19:
            prefix = "FTD";
            break;
        default:
            break;
    }
    // Types 2 and 5 become "FTC", 12 and 15 become "FSC", while 11 stays "FT". A type without a
    // case above leaves with an empty prefix, which differs from the nullopt returned when neither
    // flag is set.
    if (type == 2 || type == 5 || type == 12 || type == 15) prefix.Append("C");
    return prefix;
}

void PrepareDocumentLines(OrderLineList& lines, const DocumentLineOptions& options) {
    for (int i = 0; i < lines.Count();) {
        OrderLine& line = lines.At(i);
        const bool priced = std::any_of(line.components.begin(), line.components.end(),
                                        [](const LineItem& c) { return std::fabs(c.base_price) > 1e-6; });
        // The folding must come before the component loop: it reads the line's net value while the
        // components still have their prices. It is done when those prices will be zeroed or not
        // shown. A zero quantity is left out because the amounts are divided by it.
        if (priced && (options.zero_components || !options.component_prices_shown) &&
            std::fabs(line.main.qnt) > 1e-6) {
            const double net = line.NetValue();
            double discount = line.DiscountAmount();
            // A spread menu has lost its own gross price, so the extra restores it. With a unit
            // gross of 12, quantity 2 and net 20 the discount is 4, which gives a unit price of 12
            // and a unit discount of 2.
            if (line.FindExtra(kMenuGrossExtra, 0))
                discount = line.ExtraNumber(kMenuGrossExtra, 0) * std::fabs(line.main.qnt) - net;
            line.main.base_price = (net + discount) / line.main.qnt;
            line.main.discount = discount / line.main.qnt;
            line.main.offer = 0;
        }
        std::vector<LineItem> kept;
        for (LineItem component : line.components) {
            // Information components are dropped in any mode. The others stay at price 0 under
            // zero_components; otherwise priced and unpriced ones each follow their own option.
            if (ProductTypeOf(component.product_code) == kProductInformation) continue;
            const bool has_price = std::fabs(component.base_price) > 1e-6;
            if (options.zero_components) {
                component.base_price = component.discount = component.offer = 0;
            } else if (has_price ? !options.component_prices_shown : !options.keep_unpriced_components) {
                continue;
            }
            kept.push_back(component);
        }
        line.components = std::move(kept);
        const int type = ProductTypeOf(line.main.product_code);
        // The test runs after the component filter, so an information line stays just while it
        // still has a component to carry.
        const bool drop = (type == kProductInformation && line.components.empty()) ||
                          (type == kProductConsumption && line.NetValue() == 0) ||
                          (type == kProductServiceTax && !options.keep_percentage_lines) ||
                          type == kProductWithholding;
        if (drop) {
            // The next line moves into this index, so i is not advanced.
            lines.RemoveAt(i);
        } else {
            ++i;
        }
    }
    // Percentage lines are priced again on what is left, and merging comes last so that it
    // compares lines as they will print.
    lines.Recalculate();
    // The setting decides alone when present, even if options.merge is false.
    if (const auto mode = ProgramSettings.Get("MERGE_CHECK")) {
        lines.MergeEqualLines(TextAsNumber(mode->View()));
    } else if (options.merge) {
        lines.MergeEqualLines(kDefaultDocumentMerge);
    }
}

void EraseRegistrationExtras(Table& table) {
    // The records are copied out first, because erasing while walking the table would change what
    // the loop is walking.
    std::vector<std::vector<uint8_t>> doomed;
    for (const RecordRef& ref : table.Records()) {
        const int code = table.GetIntByName(ref.Bytes(), "docextra_code");
        if (code == kRegistrationStampExtra || code == kRegistrationMarkExtra)
            doomed.emplace_back(ref.Bytes(), ref.Bytes() + table.RecordSize());
    }
    for (const auto& record : doomed) (void)table.Erase(record.data(), true);
}

bool RadioMayBill(const Mesa& table, int employee, const std::function<void(const char*, bool)>& tell) {
    // Access is tested before the table state, so an employee without it is told so even for a
    // closed table.
    if (!EmployeeMayDo(employee, kRadioBill)) {
        if (tell) tell(Translate(" Not authorized  to req. bills\aCOM"), true);
        return false;
    }
    if (!table.state.is_open) {
        if (tell) tell(Translate("   Closed tbl\aCOM"), false);
        return false;
    }
    return true;
}

void MapRadioOrderCodes(std::span<RadioEntry> entries) {
    for (RadioEntry& entry : entries) {
        const int article = ProductCodeByOrderCode(entry.code);
        entry.code = article != 0 ? article : -1;
        // 92 asks for 2 half doses, while 90 itself is still an ordinary quantity. The 90 is taken
        // off even when the code ends as -1.
        if (entry.quantity > 90) {
            entry.quantity -= 90;
            const auto record = entry.code > 0 ? ArticleRecord(entry.code) : std::nullopt;
            // The half-dose code must itself lead to an article record, otherwise the entry counts
            // as unknown.
            entry.code = record && ArticleRecord(record->halfdose_code) ? record->halfdose_code : -1;
        }
    }
}

// The fixed width makes the text order of non-negative stamps the same as their time order, up to
// 16 digits.
String FormatStamp(int64_t value) { return String::Format("%016lld", static_cast<long long>(value)); }

int64_t StampMicroseconds(int seconds) {
    return ProgramUtcNs() / 1000 + static_cast<int64_t>(seconds) * 1000000;
}

String StampText(int seconds) { return FormatStamp(StampMicroseconds(seconds)); }

DocDetailExtraRecord InitStampExtra(int code) {
    DocDetailExtraRecord record;
    // Clears the padding and unused fields too, so no stray bytes reach a stored record and the
    // value keeps its closing zero after the copy.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.docdetailextra_code = code;
    const String stamp = StampText(0);
    std::memcpy(record.value, stamp.CStr(), std::min<size_t>(stamp.Length(), sizeof record.value - 1));
    return record;
}

void OrderLine::AddStampExtra(int code, int64_t stamp) {
    (void)AddExtra(code, 0, FormatStamp(stamp).View(), false);
}

void OrderLine::AddStampExtraNow(int code) { AddStampExtra(code, StampMicroseconds(0)); }

// The clock is read once and the stamp grows by one microsecond per line, so lines stamped
// together still differ: 1000, 1001, 1002.
void OrderLineList::StampAll(int code) {
    int64_t stamp = StampMicroseconds(0);
    ForEachLine([&](OrderLine& line) { line.AddStampExtra(code, stamp++); });
}

void SetLoyaltyStep(std::function<int(Mesa&, LoyaltyMode, bool)> step) { LoyaltyStep() = std::move(step); }

namespace {

std::function<int(const Mesa&)>& LoyaltyPersonsQuery() {
    static std::function<int(const Mesa&)> query;
    return query;
}

}  // namespace

void SetLoyaltyPersonsQuery(std::function<int(const Mesa&)> query) {
    LoyaltyPersonsQuery() = std::move(query);
}

// An unset query answers kNoLoyaltyPersons, the same as a service that has no number to give.
int Mesa::AskLoyaltyPersons() const {
    return LoyaltyPersonsQuery() ? LoyaltyPersonsQuery()(*this) : kNoLoyaltyPersons;
}

void SetSystemPrinterQuery(std::function<int()> query) { SystemPrinterQuery() = std::move(query); }

int SystemPrinterNumber() { return SystemPrinterQuery() ? SystemPrinterQuery()() : 1; }

void OnConsumptionTableChanged() { ConsumptionUpdateArrived = true; }
