/*
 * Turns an order into printer tickets and monitor messages by working on a merged copy, never on
 * the table's own lines. The copy is split into one list of line pointers per print zone, and each
 * zone is then matched with the printers its route records name. Most ticket modes print and send
 * at once, while the two per-printer modes gather their output until every zone has been visited.
 * One print context and one card counter are shared by all tickets of a call, so the amounts in
 * the context must be set or cleared before each heading and ending.
 */
#include "sales/kitchen/kitchen_routing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "data/catalogue/local_options.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/products.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/framework/device_registry.h"
#include "documents/delivery/print_delivery.h"
#include "documents/layouts/doc_layout.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/template_store.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "sales/lines/merge_options.h"
#include "sales/tables/mesa.h"

namespace {

// Tolerance for quantities and money held as doubles: anything this close to zero counts as zero.
constexpr double kZero = 1e-6;
// Merge options of the working copy when "MERGE_REQUEST" is not set.
constexpr int kDefaultRequestMerge = 0x640;
// Counter of order ticket numbers.
constexpr int kTicketCounter = 30;
constexpr int kAddonProductType = 1;

// A missing article table and an unknown code give the same empty result, so callers handle both
// in one way.
std::optional<ProductRecord> ArticleRecord(int code) {
    const Table* articles = Table::Lookup(ProductRecord::kTableName);
    if (!articles) return std::nullopt;
    return articles->GetByCode<ProductRecord>(code);
}

// An item without an article sorts as order 0, together with the articles whose order is 0.
int PrintSortOrder(const LineItem& item) {
    const auto article = ArticleRecord(item.product_code);
    return article ? article->print_sort_order : 0;
}

// strnlen keeps the read inside a fixed-size record field even when the text fills it with no
// terminator; limit then caps the result in bytes.
String CutText(const char* text, size_t size, size_t limit) {
    return String(std::string_view(text, std::min(strnlen(text, size), limit)));
}

// The layout record of a line layout: template key and copy factor.
struct TicketLayout {
    int template_key = kOrderTemplateKey;
    int copy_factor = 1;
};

// The first request layout record with this number decides. Without one, the plain order template
// is used with a copy factor of 1.
TicketLayout LayoutOf(int line_layout) {
    TicketLayout layout;
    const Table* layouts = Table::Lookup(DocLayoutRecord::kTableName);
    if (!layouts) return layout;
    for (const RecordRef& ref : layouts->Records()) {
        DocLayoutRecord record;
        std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
        if (record.cd_tipo != kLayoutRequest || record.cd_doc != line_layout) continue;
        // The stored index counts from 1: a masked value of 3 gives index 2, and 0 wraps round to
        // 255.
        const int index = ((record.cd_flags & kLayoutTemplateIndexMask) - 1) & 0xFF;
        layout.template_key = kOrderTemplateKey | index;
        if (record.cd_flags & kLayoutCopiesSet) layout.copy_factor = record.cd_size;
        break;
    }
    return layout;
}

void SetAmount(ContextAmount& amount, String text, double value) {
    amount.text = std::move(text);
    amount.value = value;
}

// The text right-aligned in twelve columns, as "%12s" writes it (a longer text whole).
String InTwelveColumns(const String& text) {
    constexpr int kColumns = 12;
    // "12.50" has 5 characters, so 7 blanks go in front of it.
    const int blanks = kColumns - text.Length();
    if (blanks <= 0) return text;
    String out;
    out.Resize(kColumns);
    char* bytes = out.Buffer();
    std::memset(bytes, ' ', static_cast<size_t>(blanks));
    std::memcpy(bytes + blanks, text.Data(), static_cast<size_t>(text.Length()));
    return out;
}

void SetAmounts(DocumentContext& context, double total, double factor) {
    // At least one person is assumed, which keeps the division below valid: a total of 30 for 4
    // persons gives 7.50 each, and for 0 persons 30.
    const int persons = context.persons > 0 ? context.persons : 1;
    SetAmount(context.total, InTwelveColumns(FormatMoney(total)), total);
    SetAmount(context.other_currency_total, InTwelveColumns(FormatOtherCurrency(total)), total);
    SetAmount(context.converted_total, String::Format("%12.2f", total * factor), total * factor);
    SetAmount(context.per_person, InTwelveColumns(FormatMoney(total / persons)), total / persons);
}

// The context is reused from ticket to ticket, so a heading printed before its amounts are known
// would otherwise show those of the previous ticket.
void ClearAmounts(DocumentContext& context) {
    for (ContextAmount* amount :
         {&context.total, &context.other_currency_total, &context.converted_total, &context.per_person})
        SetAmount(*amount, String(), 0);
}

double NetOf(const ZoneLines& lines) {
    double total = 0;
    for (const OrderLine* line : lines) total += line->NetValue();
    return total;
}

// Compares addresses, not contents: two equal lines of the working copy are still different lines.
bool Contains(const ZoneLines& lines, const OrderLine* line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Origin 0 is the general case and needs no parameter record, so it is answered without a search.
bool OriginIsNamed(int origin) {
    if (origin == 0) return false;
    const Table* params = ParamTable();
    if (!params) return false;
    for (const RecordRef& ref : params->Records()) {
        ParamRecord record;
        std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
        if (record.codigo == origin && std::strncmp(record.tipo, "ORIGNM", sizeof record.tipo) == 0)
            return true;
    }
    return false;
}

// An entry of the per-printer queue of modes 6 and 7.
struct QueueEntry {
    // Points into the router's working copy, which outlives the queue.
    OrderLine* line;
    int line_layout;
    int component_layout;
    int printer;
    // Tells apart the entries of one macro line, which is queued once for each zone that lists it.
    int zone;
};

// The state of one routing call.
class KitchenRouter {
  public:
    KitchenRouter(Mesa& table, OrderKind kind, double factor, bool monitor_only)
        : table_(table), kind_(kind), factor_(factor), monitor_only_(monitor_only) {}

    void Route(const OrderLineList& lines, int employee, int origin, const DocumentContext* context,
               const char* text);

  private:
    void FillContext(int employee, int origin, const DocumentContext* context, const char* text);
    void RouteZone(int zone, ZoneLines& zone_lines);
    void BuildZoneTickets(TicketMode mode, int line_layout, int printer, int zone,
                          const ZoneLines& zone_lines, bool share, int shared_layout, int component_layout,
                          int* card_counter);
    void SendTicket(OrderTicket& ticket, int printer, int copies);
    void QueueSharedLines(const ZoneLines& zone_lines, int shared_layout, int printer, int zone);
    void PrintPrinterTickets();
    int PositionOf(const OrderLine* line) const;

    Mesa& table_;
    OrderKind kind_;
    double factor_;
    bool monitor_only_;
    // Owns the lines that split_ and both queues point to, so no line may be added or removed once
    // the split is made.
    OrderLineList copy_;
    ZoneSplit split_;
    DocumentContext context_;
    int local_key_ = 0;
    // Net total of the table's own lines, not of the order being routed.
    double running_total_ = 0;
    int card_counter_ = 0;
    // Sums the zones' own lines as they are gathered; shared lines from other zones are not
    // counted.
    std::array<double, kRoutedPrinterCount> printer_totals_{};
    // An entry stays null until a per-printer mode first reaches that printer.
    std::array<std::unique_ptr<OrderTicket>, kRoutedPrinterCount> printer_tickets_;
    std::vector<QueueEntry> queue_;
    // Kept apart from queue_ until every zone is done, because only then is it known which shared
    // lines the printer already gets as main lines.
    std::vector<QueueEntry> shared_queue_;
};

// The order of steps matters: the copy must be complete before the split takes pointers to its
// lines, the context must be filled before a ticket begins, and the gathered tickets can only be
// finished after the last zone.
void KitchenRouter::Route(const OrderLineList& lines, int employee, int origin,
                          const DocumentContext* context, const char* text) {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    const LocalRecord local =
        (locals ? locals->GetByCode<LocalRecord>(table_.state.local_code) : std::nullopt)
            .value_or(LocalRecord());
    CopyOrderForRouting(lines, copy_, HasLocalOption(local, kLocalNoLineMerge));
    // Leaves before FillContext, so an order that is not routed uses up no ticket number.
    if (HasLocalOption(local, kLocalOnlyComponentOrdersToKitchen) && !copy_.HasComponents()) return;

    // An origin without a name record shares the routes of origin 0. A named origin 2 at local 5
    // has the key 2005, an unnamed one the key 5.
    if (!OriginIsNamed(origin)) origin = 0;
    local_key_ = RouteLocalKey(origin, table_.state.local_code);
    running_total_ = table_.lines.NetTotal();
    copy_.RebuildMacros();
    FillContext(employee, origin, context, text);
    card_counter_ = table_.state.request_counter;

    split_ = SplitOrderByPrintZone(copy_);
    for (int zone = 0; zone < kPrintZoneCount; ++zone) {
        ZoneLines& zone_lines = split_.zones[zone];
        // Macro lines are in every list, so a zone has something to print only when its list is
        // longer than their count: with 2 macros, a list of 2 is skipped and one of 3 is routed.
        // For monitors even empty zones are routed, so that an order left without lines can still
        // be shown.
        if (static_cast<int>(zone_lines.size()) > split_.macro_count || monitor_only_)
            RouteZone(zone, zone_lines);
    }
    PrintPrinterTickets();
    // Card printers advance the working counter while they print; the table gets the result once,
    // after the last ticket.
    table_.state.request_counter = card_counter_;
}

void KitchenRouter::FillContext(int employee, int origin, const DocumentContext* context, const char* text) {
    // The caller's context is only a base: the fields assigned below replace its values, and the
    // others pass through to the tickets.
    if (context) context_ = *context;
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    context_.seconds = clock.seconds;
    context_.minutes = clock.minutes;
    context_.hours = clock.hours;
    context_.day = clock.day;
    context_.month = clock.month;
    context_.year = clock.year;
    // An order still being entered takes no number from the ticket counter. Its document number is
    // "0", and a negated clock value stands in for the process number.
    if (monitor_only_) {
        context_.document_number = "0";
        context_.process_number = static_cast<int>(-MonotonicMillis());
        context_.persons = 1;
    } else {
        context_.process_number = table_.header.process;
        context_.persons = table_.header.persons > 0 ? table_.header.persons : 1;
        // Fetched once per routing, so every ticket of the call carries the same number.
        context_.document_number = String::Format("%d", GetCounterNumber(kTicketCounter, 1));
    }
    context_.business_day = CurrentBusinessDay();
    context_.og_number = origin;
    context_.terminal = ThisTerminal.number;
    context_.document_type_name =
        Translate(IsCancellation(kind_) ? "CANCELATION\acontrol data" : "REQUEST\acontrol data");
    context_.employee = employee;
    context_.table = table_.state.table_number;
    context_.local_code = table_.state.local_code;
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    const auto local = locals ? locals->GetByCode<LocalRecord>(table_.state.local_code) : std::nullopt;
    context_.lc_text = local ? CutText(local->description, sizeof local->description, 31) : String();
    context_.header_table = DocHeaderRecord::kTableName;
    // The header goes along as raw bytes, and header_table names the record type needed to read
    // them.
    context_.header_record = String::FromBytes(&table_.header, sizeof table_.header);
    if (table_.header_extra.IsRegistered()) context_.extra_texts_table = table_.header_extra.Name();
    if (text) context_.rs_text = CutText(text, std::strlen(text), 127);
}

void KitchenRouter::RouteZone(int zone, ZoneLines& zone_lines) {
    // A macro at the end of the list has no line of this zone after it, so it is left out. Only
    // the last entry is tested.
    if (!zone_lines.empty() && IsMacroLine(zone_lines.back()->main, true)) zone_lines.pop_back();
    const int mode = ZoneSetting(kZoneTicketMode, zone, 3);
    const int line_layout = ZoneSetting(kZoneLineLayout, zone, 1);
    const bool share = ZoneSetting(kZoneShared, zone, 0) == 1;
    const int shared_layout = ZoneSetting(kZoneSharedLayout, zone, 1);
    const int component_layout = ZoneSetting(kZoneComponentLayout, zone, 1);

    const Table* routes = Table::Lookup(PrintZoneRecord::kTableName);
    if (!routes) return;
    // The route records are read by value: printing can run the scheduler, which may apply a
    // received change to the table.
    std::vector<int> printers;
    for (const RecordRef& ref : routes->Records()) {
        PrintZoneRecord record;
        std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
        // Routes and settings share one table. Settings have a negative zimp_czon, so a zone from
        // 0 to 99 never picks one up as a printer.
        if (record.zimp_czon == zone && record.zimp_cloc == local_key_) printers.push_back(record.zimp_cimp);
    }
    for (const int route : printers) {
        const int printer = ResolvePrinter(route);
        if (printer == 0) continue;
        // Stays null for ordinary printers. A non-null pointer is what switches the ticket
        // functions to card printing.
        int* card_counter = nullptr;
        if (const DeviceConfig* config = FindDeviceConfig(PrinterDeviceId(printer))) {
            if (monitor_only_ && !IsRequestScreenType(config->GetHex("DEV_ID"))) continue;
            if (config->GetInt("IMPCARD") != 0) card_counter = &card_counter_;
        } else if (monitor_only_) {
            // Without a configuration it cannot be an order monitor, and the order is still being
            // entered: nothing may print yet.
            continue;
        }
        // For printer 12, local key 2005 and zone 7 this is 120000 + 500 + 7 = 120507. The
        // remainder drops the origin, so the printer's own settings are the same for every origin.
        const int key = printer * 10000 + (local_key_ % 100) * 100 + zone;
        int printer_mode = ZoneSetting(kZonePrinterMode, key, 0);
        // A missing record and a stored 0 both mean that the printer follows the zone's mode; the
        // layout below works the same way.
        if (printer_mode == 0) printer_mode = mode;
        int printer_layout = ZoneSetting(kZonePrinterLayout, key, 0);
        if (printer_layout == 0) printer_layout = line_layout;

        auto build = [&](TicketMode ticket_mode) {
            BuildZoneTickets(ticket_mode, printer_layout, printer, zone, zone_lines, share, shared_layout,
                             component_layout, card_counter);
        };
        // The combined modes print the same lines twice: first the separate tickets, then one
        // ticket for the whole zone.
        if (printer_mode == static_cast<int>(TicketMode::PerUnitThenZone)) {
            build(TicketMode::PerUnit);
            build(TicketMode::PerZone);
        } else if (printer_mode == static_cast<int>(TicketMode::PerLineThenZone)) {
            build(TicketMode::PerLine);
            build(TicketMode::PerZone);
        } else {
            // A number outside the enum is passed on as it is and ends in the default case, which
            // prints nothing.
            build(static_cast<TicketMode>(printer_mode));
        }
    }
}

// The ticket is reset by sending, which lets the loops in BuildZoneTickets use one object for many
// tickets. The copies are therefore set anew before each send.
void KitchenRouter::SendTicket(OrderTicket& ticket, int printer, int copies) {
    ticket.copies = copies;
    ticket.SendAndReset(printer, context_);
}

void KitchenRouter::BuildZoneTickets(TicketMode mode, int line_layout, int printer, int zone,
                                     const ZoneLines& zone_lines, bool share, int shared_layout,
                                     int component_layout, int* card_counter) {
    const TicketLayout layout = LayoutOf(line_layout);
    // The two counts multiply: a layout factor of 2 with a template of 3 copies prints 6.
    const int copies = layout.copy_factor * TemplateCopies(layout.template_key);
    const int key = layout.template_key;
    OrderTicket ticket;
    switch (mode) {
        case TicketMode::PerUnit:
            for (const OrderLine* line : zone_lines) {
                // Each unit on a ticket of its own; add-ons stay whole.
                OrderLineList units;
                const auto article = ArticleRecord(line->main.product_code);
                // The tolerance keeps a quantity of 1 with a rounding error from being split. A
                // line whose article is missing is split like an ordinary product.
                if ((!article || article->product_type != kAddonProductType) && line->main.qnt > 1 + kZero) {
                    // Splits a copy, because the line itself is still needed whole by other
                    // printers, other modes and the zone totals.
                    OrderLine whole(*line);
                    whole.Split(units, 1, false);
                } else {
                    units.Append(std::make_unique<OrderLine>(*line));
                }
                for (int i = 0; i < units.Count(); ++i) {
                    OrderLine& unit = units.At(i);
                    // Set before Begin, so the heading as well as the ending can show the unit's
                    // amount.
                    SetAmounts(context_, unit.NetValue(), factor_);
                    context_.nl_number = unit.main.request_code;
                    ticket.Begin(context_, kind_, key, card_counter);
                    PrintTicketLines({&unit}, ticket, line_layout, component_layout, card_counter, kind_,
                                     running_total_);
                    ticket.End(context_, kind_, key, card_counter);
                    SendTicket(ticket, printer, copies);
                }
            }
            break;
        case TicketMode::PerLine:
            for (OrderLine* line : zone_lines) {
                // The heading goes out without amounts; they are filled in just before End, so
                // they can appear only below the lines.
                ClearAmounts(context_);
                context_.nl_number = line->main.request_code;
                ticket.Begin(context_, kind_, key, card_counter);
                PrintTicketLines({line}, ticket, line_layout, component_layout, card_counter, kind_,
                                 running_total_);
                if (share)
                    PrintSharedZoneLines(zone_lines, split_.shared, shared_layout, ticket, kind_,
                                         card_counter);
                SetAmounts(context_, line->NetValue(), factor_);
                ticket.End(context_, kind_, key, card_counter);
                SendTicket(ticket, printer, copies);
            }
            break;
        case TicketMode::PerZone:
            SetAmounts(context_, NetOf(zone_lines), factor_);
            // The ticket takes the request code of the zone's last line, or 0 when a monitor is
            // sent an empty zone.
            context_.nl_number = zone_lines.empty() ? 0 : zone_lines.back()->main.request_code;
            ticket.Begin(context_, kind_, key, card_counter);
            PrintTicketLines(zone_lines, ticket, line_layout, component_layout, card_counter, kind_,
                             running_total_);
            if (share)
                PrintSharedZoneLines(zone_lines, split_.shared, shared_layout, ticket, kind_, card_counter);
            ticket.End(context_, kind_, key, card_counter);
            SendTicket(ticket, printer, copies);
            break;
        case TicketMode::PerPrinter:
        case TicketMode::PerPrinterSorted: {
            // Guards the two arrays indexed by printer; a number outside 0 to 99 cannot gather a
            // ticket.
            if (printer < 0 || printer >= kRoutedPrinterCount) break;
            printer_totals_[printer] += NetOf(zone_lines);
            std::unique_ptr<OrderTicket>& gathered = printer_tickets_[printer];
            if (!gathered) {
                gathered = std::make_unique<OrderTicket>();
                ClearAmounts(context_);
                // Started by the first zone that reaches the printer. Several zones with different
                // layouts may follow, so the heading uses the common order template, and
                // PrintPrinterTickets closes with the same one.
                gathered->Begin(context_, kind_, kOrderTemplateKey, card_counter);
            }
            // The zones share one ticket, so the highest demand wins: zones asking for 1 and 3
            // copies give 3.
            gathered->copies = std::max(gathered->copies, copies);
            if (mode == TicketMode::PerPrinter) {
                PrintTicketLines(zone_lines, *gathered, line_layout, component_layout, card_counter, kind_,
                                 running_total_);
                if (share && !zone_lines.empty())
                    PrintSharedZoneLines(zone_lines, split_.shared, shared_layout, *gathered, kind_,
                                         card_counter);
            } else {
                // Nothing is printed yet: the final order is known only when the lines of all
                // zones for this printer are queued.
                for (OrderLine* line : zone_lines)
                    queue_.push_back({line, line_layout, component_layout, printer, zone});
                if (share) QueueSharedLines(zone_lines, shared_layout, printer, zone);
            }
            break;
        }
        default:
            break;  // any other mode prints nothing
    }
}

void KitchenRouter::QueueSharedLines(const ZoneLines& zone_lines, int shared_layout, int printer, int zone) {
    for (OrderLine* line : split_.shared) {
        if (Contains(zone_lines, line)) continue;
        const bool queued = std::any_of(shared_queue_.begin(), shared_queue_.end(),
                                        [&](const QueueEntry& entry) { return entry.line == line; });
        // A shared line has no component layout of its own, so the shared layout serves for both.
        if (!queued) shared_queue_.push_back({line, shared_layout, shared_layout, printer, zone});
    }
}

// Gives the line's place in the order, which breaks ties when the queue is sorted. A line not in
// the copy would come last.
int KitchenRouter::PositionOf(const OrderLine* line) const {
    for (int i = 0; i < copy_.Count(); ++i)
        if (&copy_.At(i) == line) return i;
    return copy_.Count();
}

// Finishes the tickets of both per-printer modes. Those of PerPrinter already hold their lines and
// find no queue entries of their own zones, while the sorted ones receive their lines here.
void KitchenRouter::PrintPrinterTickets() {
    for (const QueueEntry& entry : shared_queue_) {
        // A line the printer already gets through its own zones is not listed a second time as a
        // shared one.
        const bool repeated = std::any_of(queue_.begin(), queue_.end(), [&](const QueueEntry& main) {
            return main.line == entry.line && main.printer == entry.printer;
        });
        if (!repeated) queue_.push_back(entry);
    }
    // One sort covers all printers; the loop below picks out each printer's entries without
    // disturbing their order.
    std::stable_sort(queue_.begin(), queue_.end(), [this](const QueueEntry& a, const QueueEntry& b) {
        const int order_a = PrintSortOrder(a.line->main);
        const int order_b = PrintSortOrder(b.line->main);
        if (order_a != order_b) return order_a < order_b;
        return PositionOf(a.line) < PositionOf(b.line);
    });

    for (int printer = 0; printer < kRoutedPrinterCount; ++printer) {
        // Moving the ticket out empties the slot, so it is released at the end of this pass
        // whether it was sent or not.
        std::unique_ptr<OrderTicket> ticket = std::move(printer_tickets_[printer]);
        if (!ticket) continue;
        const DeviceConfig* config = FindDeviceConfig(PrinterDeviceId(printer));
        if (!config) continue;
        const bool card = config->GetInt("IMPCARD") != 0;
        int* card_counter = card ? &card_counter_ : nullptr;
        std::optional<int> macro_zone;
        std::optional<int> previous_order;
        for (const QueueEntry& entry : queue_) {
            if (entry.printer != printer) continue;
            if (IsMacroLine(entry.line->main, true)) {
                // The first macro entry fixes the zone whose macros are printed. If zones 3 and 5
                // both queued the same macro, zone 3's entry prints and zone 5's is passed over.
                if (macro_zone && *macro_zone != entry.zone) continue;
                macro_zone = entry.zone;
            }
            const int order = PrintSortOrder(entry.line->main);
            // A rule separates groups of different print order, with none before the first: orders
            // 1, 1, 2 give a single rule, ahead of the third line.
            if (previous_order && *previous_order != order) ticket->job.AddRule(1);
            previous_order = order;
            PrintTicketLines({entry.line}, *ticket, entry.line_layout, entry.component_layout, card_counter,
                             kind_, running_total_);
        }
        // A card is closed with the end-of-document code alone, without the template's ending and
        // its totals.
        if (card) {
            ticket->job.AddControl(PrintCode::EndDocument);
        } else {
            SetAmounts(context_, printer_totals_[printer], factor_);
            ticket->End(context_, kind_, kOrderTemplateKey, nullptr);
        }
        ticket->SendLast(printer, context_);
    }
}

// Builds the printed record of an item; the article must exist.
ConfigLineRecord ItemRecord(const LineItem& item, const ProductRecord& article, OrderKind kind,
                            int sort_key) {
    ConfigLineRecord record;
    record.sort_key = sort_key;
    // Cancellations print the quantity negated; the item itself stays unchanged.
    const double sign = IsCancellation(kind) ? -1 : 1;
    // A macro has no meaningful quantity, so dashes take its place.
    record.Field(kFieldQuantity) =
        IsMacroLine(item, true) ? String("---") : FormatQuantity(sign * item.qnt, &article);
    record.Field(kFieldDescription) = CutText(item.description, sizeof item.description, 15);
    record.Field(kFieldProduct) = CutText(article.name, sizeof article.name, 38);
    // Keeps the last six digits: 12345678 prints as 345678.
    record.Field(kFieldCode) = String::Format("%d", item.request_code % 1000000);
    return record;
}

}  // namespace

// The keys of two origins stay apart as long as local codes are below 1000.
int RouteLocalKey(int origin, int local) { return origin * 1000 + local; }

// Reads the table anew on each call, so a changed setting takes effect at once. The first matching
// record wins.
int ZoneSetting(int setting, int key, int fallback) {
    const Table* routes = Table::Lookup(PrintZoneRecord::kTableName);
    if (!routes) return fallback;
    for (const RecordRef& ref : routes->Records()) {
        PrintZoneRecord record;
        std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
        if (record.zimp_czon == setting && record.zimp_cloc == key) return record.zimp_cimp;
    }
    return fallback;
}

bool IsMacroLine(const LineItem& item, bool check_text) {
    // Tested first because it is cheap: an item with a value is never a macro, and the parameter
    // table need not be searched.
    if (std::fabs(item.NetValue()) > kZero) return false;
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return false;
    const String code = String::Format("%d", item.product_code);
    std::optional<TypedParamRecord> found;
    for (const RecordRef& ref : params->Records()) {
        TypedParamRecord record;
        std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
        if (std::strncmp(record.param_type, "MACR", sizeof record.param_type) != 0) continue;
        // A record whose description is the product code ends the search and replaces a match by
        // value. For product 120, a record with value 120 is only remembered, and a later one
        // described "120" takes its place.
        if (code.Equals(
                CutText(record.description, sizeof record.description, sizeof record.description - 1))) {
            found = record;
            break;
        }
        if (!found && std::fabs(record.param_value - item.product_code) < kZero) found = record;
    }
    if (!found) return false;
    return !check_text || TextAsNumber(CutText(found->text, sizeof found->text, sizeof found->text - 1)) == 0;
}

void CopyOrderForRouting(const OrderLineList& source, OrderLineList& destination, bool no_default_merge) {
    destination.Clear();
    OrderLine* last = nullptr;
    // An add-on, or a component without an article record, is attached to the line placed last,
    // which may itself be a component given its own line just before. With no line to attach to,
    // it becomes a line as well.
    auto place_component = [&](const LineItem& component) {
        const auto article = ArticleRecord(component.product_code);
        if ((!article || article->product_type == kAddonProductType) && last) {
            (void)last->AddComponent(component);
            return;
        }
        auto line = std::make_unique<OrderLine>(component);
        if (OrderLine* added = destination.Append(std::move(line))) last = added;
    };
    // A flattened source holds its components as lines of their own after their parent.
    source.ForEachLine([&](const OrderLine& line) {
        if (source.flattened && line.is_component) {
            place_component(line.main);
            return;
        }
        // Built from the main item alone; copying the whole line would bring its components along,
        // and they would then be placed twice.
        auto copy = std::make_unique<OrderLine>(line.main);
        copy->state = line.state;
        copy->extras = line.extras;
        last = destination.Append(std::move(copy));
        if (!last) return;
        for (const LineItem& component : line.components) place_component(component);
    });

    // A configured value applies even when no_default_merge is set; that flag only holds back the
    // default options.
    if (ProgramSettings.Has("MERGE_REQUEST"))
        destination.MergeEqualLines(ProgramSettings.GetInt("MERGE_REQUEST"));
    else if (!no_default_merge)
        destination.MergeEqualLines(kDefaultRequestMerge);
}

ZoneSplit SplitOrderByPrintZone(OrderLineList& lines) {
    ZoneSplit split;
    // Remembers each zone's sharing setting: -1 not read yet, 0 no, 1 yes. It saves a search of
    // the route table for every line.
    std::array<int8_t, kPrintZoneCount> shared_zone;
    shared_zone.fill(-1);
    for (int i = 0; i < lines.Count(); ++i) {
        OrderLine& line = lines.At(i);
        const auto article = ArticleRecord(line.main.product_code);
        if (!article) continue;
        // Checked before the print zone, since a macro goes to all zones whatever zone its article
        // has.
        if (IsMacroLine(line.main, true)) {
            for (ZoneLines& zone : split.zones) zone.push_back(&line);
            ++split.macro_count;
            continue;
        }
        const int zone = article->print_zone;
        if (zone < 0 || zone >= kPrintZoneCount) continue;
        split.zones[zone].push_back(&line);
        if (shared_zone[zone] < 0) shared_zone[zone] = ZoneSetting(kZoneShared, zone, 0) == 1 ? 1 : 0;
        if (shared_zone[zone] == 1) split.shared.push_back(&line);
    }
    return split;
}

// The list is taken by value, so sorting it leaves the caller's order alone. The lines behind the
// pointers are shared, though, and their components are sorted in place.
void PrintTicketLines(ZoneLines lines, OrderTicket& ticket, int line_layout, int component_layout,
                      int* card_counter, OrderKind kind, double running_total) {
    ticket.kind = kind;
    std::stable_sort(lines.begin(), lines.end(), [](const OrderLine* a, const OrderLine* b) {
        return PrintSortOrder(a->main) < PrintSortOrder(b->main);
    });
    const double sign = IsCancellation(kind) ? -1 : 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        OrderLine& line = *lines[i];
        std::stable_sort(
            line.components.begin(), line.components.end(),
            [](const LineItem& a, const LineItem& b) { return PrintSortOrder(a) < PrintSortOrder(b); });
        std::vector<ConfigLineRecord> records;
        const auto article = ArticleRecord(line.main.product_code);
        // A line without an article or with no quantity prints nothing, yet is still copied into
        // the ticket's lines below. The quantity test also protects the unit price division: 10.00
        // for 2 units gives 5.00.
        if (article && std::fabs(line.main.qnt) > kZero) {
            ConfigLineRecord record = ItemRecord(line.main, *article, kind, 0);
            const double total = sign * line.NetValue();
            record.Field(kFieldTotal) = FormatMoney(total);
            record.Field(kFieldUnitPrice) = FormatMoney(total / line.main.qnt);
            if (card_counter && i + 1 == lines.size())
                record.Field(kFieldRunningTotal) = FormatMoney(running_total);
            if (card_counter) ++*card_counter;
            records.push_back(std::move(record));
        }
        // The ticket gets its own copy, since it may be sent after this call. Components are left
        // out here and appended one by one further down.
        auto copy = std::make_unique<OrderLine>(line.main);
        copy->state = line.state;
        copy->extras = line.extras;
        ticket.lines.Append(std::move(copy));
        if (!records.empty()) PrintDocConfigLines(kLayoutRequest, line_layout, records, ticket.job, false);
        // Cards list main lines only, so components are neither printed nor added to the ticket.
        if (card_counter) continue;

        std::vector<ConfigLineRecord> components;
        for (const LineItem& component : line.components) {
            const auto component_article = ArticleRecord(component.product_code);
            if (!component_article || std::fabs(component.qnt) <= kZero) continue;
            components.push_back(
                ItemRecord(component, *component_article, kind, static_cast<int>(components.size())));
            ticket.lines.Append(component);
        }
        if (!components.empty())
            PrintDocConfigLines(kLayoutRequest, component_layout, components, ticket.job, false);
    }
}

void PrintSharedZoneLines(const ZoneLines& zone_lines, const ZoneLines& shared, int shared_layout,
                          OrderTicket& ticket, OrderKind kind, int* card_counter) {
    ZoneLines others;
    // The zone's own lines are in the shared list too when it shares them; leaving them out keeps
    // them from printing twice on the ticket.
    for (OrderLine* line : shared)
        if (!Contains(zone_lines, line)) others.push_back(line);
    if (!others.empty())
        PrintTicketLines(others, ticket, shared_layout, shared_layout, card_counter, kind, 0);
}

void RouteOrderToPrintZones(Mesa& table, const OrderLineList& lines, int employee, int origin, OrderKind kind,
                            double factor, bool monitor_only, const DocumentContext* context,
                            const char* text) {
    // An empty order has nothing for a printer, but monitors must still learn that the order being
    // entered has become empty.
    if (!monitor_only && lines.IsEmpty()) return;
    // A router serves one call only, so its queues, totals and gathered tickets start empty each
    // time.
    KitchenRouter router(table, kind, factor, monitor_only);
    router.Route(lines, employee, origin, context, text);
}
