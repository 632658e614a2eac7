// Registering the lines still to order of a table: checks, stamps, limits and the hand-off to the
// kitchen.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/product_records.h"
#include "data/memory/remembered_values.h"
#include "data/params/parameters.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "documents/templates/field_codes.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "sales/kitchen/kitchen_routing.h"
#include "sales/lines/order_line.h"
#include "sales/lines/order_line_list.h"
#include "sales/ordering/order_limits.h"
#include "sales/ordering/table_groups.h"
#include "sales/tables/mesa.h"

namespace {

// Tolerance for comparing doubles: with a limit of 10, a quantity of 10.0000005 still passes and
// 10.01 does not.
constexpr double kZero = 1e-6;
// orvtexcl: an article (entity type 0) that may only be sold inside a promotion.
constexpr int kPromotionOnlyRule = 2;
constexpr int kArticleEntity = 0;

// A missing table and an unknown code both give nullopt. CheckNewItem turns either into
// UnknownProduct, while the stamping in Register goes on and picks a warehouse without a print
// zone.
std::optional<ProductRecord> ArticleRecord(int code) {
    const Table* articles = Table::Lookup(ProductRecord::kTableName);
    if (!articles) return std::nullopt;
    return articles->GetByCode<ProductRecord>(code);
}

bool IsPromotionOnly(int article) {
    const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    return exclusions &&
           exclusions->ExistsWhere(
               {{"ex_type", kPromotionOnlyRule}, {"entity", article}, {"entity_type", kArticleEntity}});
}

// The warehouse that supplies an article at a local: that of its print zone there, else the first
// warehouse not deleted, else 1.
int WarehouseFor(int local, const ProductRecord* article) {
    if (article && article->print_zone > 0) {
        if (const Table* zones = Table::Lookup(WarehouseZoneRecord::kTableName)) {
            // The key is the pair of local and print zone. When there is no such record, or its
            // warehouse code is 0, the search goes on in the warehouse list.
            const auto zone = zones->Get<WarehouseZoneRecord>({local, article->print_zone});
            if (zone && zone->warehouse_code > 0) return zone->warehouse_code;
        }
    }
    if (const Table* warehouses = Table::Lookup(WarehouseRecord::kTableName)) {
        for (const RecordRef& ref : warehouses->Records()) {
            WarehouseRecord record;
            std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
            if (!record.deleted) return record.code;
        }
    }
    return 1;
}

// The checks of a new item; Ok when it may be registered.
RequestResult CheckNewItem(const LineItem& item, bool check_exclusion, const Mesa& table,
                           double limit_by_unit, double limit_by_weight) {
    // The sign is ignored here and the limit below is an upper one, so -2 passes both tests while
    // 0 is refused.
    if (std::fabs(item.qnt) <= kZero) return RequestResult::ZeroQuantity;
    const auto article = ArticleRecord(item.product_code);
    if (!article) return RequestResult::UnknownProduct;
    // Accounting type 0 is held to the limit by unit, and other types to the limit by weight.
    const double limit = article->accounting_type == 0 ? limit_by_unit : limit_by_weight;
    if (item.qnt > limit + kZero) return RequestResult::QuantityOverLimit;
    if (check_exclusion &&
        ProductExcluded(item.product_code, article->family_code, table.state.local_code, ThisTerminal.number))
        return RequestResult::ExcludedProducts;
    return RequestResult::Ok;
}

}  // namespace

// Works in two passes: a new line has its main item and components checked before anything is
// written, then the items are stamped. A refusal therefore leaves this line and registered
// unchanged. Lines in another state skip the checks but are stamped too.
RequestResult OrderLine::Register(int number, int operation_kind, int source, Mesa& table,
                                  double limit_by_unit, double limit_by_weight, OrderLineList& registered) {
    if (state == LineState::New) {
        for (size_t i = 0; i <= components.size(); ++i) {
            const bool is_main = i == 0;
            const LineItem& item = is_main ? main : components[i - 1];
            // An item outside a promotion is checked for exclusion. Inside one, only the main item
            // is, and only when the line is not itself a component.
            const bool check_exclusion = item.promotion == 0 || (is_main && is_component == 0);
            const RequestResult result =
                CheckNewItem(item, check_exclusion, table, limit_by_unit, limit_by_weight);
            if (result != RequestResult::Ok) return result;
        }
    }

    // RegisterPending refreshes this clock once before its loop, so the lines of one request carry
    // the same time.
    const PrintClock& clock = PrintDateTime();
    const String time = String::Format("%02d:%02d", clock.hours, clock.minutes);
    ForEachItem([&](LineItem& item) {
        const auto article = ArticleRecord(item.product_code);
        item.process = table.header.process;
        item.seq_number = 0;
        item.abs_number = number;
        item.operation_type = operation_kind;
        SetFixedText(item.operation_time, time.View());
        item.tax = table.ArticleTaxRate(item.product_code);
        // Takes the tax out of a price that includes it: 11.00 at 10 percent gives 11 / 1.1 =
        // 10.00.
        item.price_before_tax = item.base_price / (item.tax * 0.01 + 1);
        std::memcpy(item.relation_time, "00:00", sizeof item.relation_time);
        item.source = source;
        item.warehouse_code = WarehouseFor(table.state.local_code, article ? &*article : nullptr);
        item.source_table = table.state.table_number;
    });

    expanded = false;
    if (state == LineState::Held) {
        // A held line keeps its state, and reaches registered and so the kitchen only when PAUTOR
        // is not 0.
        if (GetParamInt("PAUTOR", 0) != 0) registered.Append(Clone());
    } else if (state == LineState::New) {
        state = LineState::Registered;
        registered.Append(Clone());
    }
    return RequestResult::Ok;
}

// Collects stamped copies, adds them to this list, then tests the list as a whole; a failing step
// puts the list back from the copy in before. Taking products from other tables and routing to the
// kitchen reach beyond this list, where that copy cannot undo them, so they come after the tests.
RequestResult OrderLineList::RegisterPending(OrderLineList& pending, int number, int operation_kind,
                                             int source, Mesa& table, double kitchen_factor, bool route) {
    const OrderLineList before(*this);
    RefreshPrintDateTime();
    const QuantityLimits limits = QuantityLimits::Read();
    // This removes them from the held store at once, so a request refused further down leaves none
    // behind for the next one.
    HeldTransfers transfers = TakeHeldTransfers(table.state.table_number);

    auto refuse = [&](RequestResult result) {
        *this = before;
        return result;
    };

    // Each line is registered on a copy, so that a refusal leaves the other pending lines as they
    // were: still new, still to be checked and sent to the kitchen.
    OrderLineList collected;
    OrderLineList registered;
    for (int i = 0; i < pending.Count(); ++i) {
        auto copy = pending.At(i).Clone();
        const RequestResult result = copy->Register(number, operation_kind, source, table, limits.by_unit,
                                                    limits.by_weight, registered);
        if (result != RequestResult::Ok) {
            // The line that failed is dropped from pending, while those before and after it stay
            // there for another attempt.
            pending.RemoveAt(i);
            return refuse(result);
        }
        collected.Append(std::move(copy));
    }
    collected.flattened = pending.flattened;
    collected.Unflatten();
    // What is held belongs to this request only when its lines carry products made for those tables.
    const bool take_transfers = transfers.BelongTo(collected);
    TakeAll(collected);

    if (CountPromotionOnly() > 0) return refuse(RequestResult::OnlyInsidePromotion);
    // A limit of 0 means no limit. The total covers what the list held before as well: 95 already
    // there and 6 new are refused under a limit of 100.
    const double limit = TableTotalLimit(table);
    if (std::fabs(limit) > kZero && NetTotal() > limit + kZero) return refuse(RequestResult::TotalOverLimit);

    // The automatic products that come from other tables leave them only now that the request
    // has passed; the tables are saved together with this one.
    if (take_transfers) {
        const RequestResult taken =
            TakeFromOtherTables(table, transfers.groups, transfers.employee, transfers.local);
        if (taken != RequestResult::Ok) return refuse(taken);
    }
    pending.Clear();

    if (route && !registered.IsEmpty()) {
        registered.flattened = collected.flattened;
        registered.Unflatten();
        registered.Recalculate();
        RouteOrderToPrintZones(table, registered, registered.At(0).main.employee_code, source,
                               OrderKind::Request, kitchen_factor, false);
    }
    // Merging comes after routing and changes this list alone; the kitchen was given the separate
    // clones in registered.
    if (ProgramSettings.Has("MERGE_TABLE")) MergeEqualLines(ProgramSettings.GetInt("MERGE_TABLE"));
    return RequestResult::Ok;
}

int OrderLineList::CountPromotionOnly() const {
    int count = 0;
    ForEachLine([&](const OrderLine& line) {
        if (IsPromotionOnly(line.main.product_code)) ++count;
    });
    return count;
}

void OrderLineList::RankAddons() const {
    ForEachLine([](const OrderLine& line) {
        // Lines in a promotion do not count towards the ranking of choices.
        if (line.main.promotion != 0) return;
        for (const LineItem& component : line.components)
            RankChoice(line.main.product_code, component.product_code);
    });
}

// Turns the time between two articles into the quantity of the first. Without the start article
// nothing changes; without the end article the quantity becomes 0. It relies on operation times in
// the HH:MM form that Register stamps.
void OrderLineList::PriceTimeProduct() {
    const TimeProductSetting& setting = TimeProduct();
    if (!setting.IsOn()) return;
    OrderLine* start = FindArticle(setting.start_article);
    if (!start) return;
    const OrderLine* end = FindArticle(setting.end_article);
    if (!end) {
        start->main.qnt = 0;
        return;
    }
    auto minutes = [](const LineItem& item) {
        int hours = 0, mins = 0;
        // 10:15 becomes 615 and 11:45 becomes 705, a span of 90 minutes. A part that cannot be
        // read stays 0.
        std::sscanf(item.operation_time, "%d:%d", &hours, &mins);
        return hours * 60 + mins;
    };
    start->main.qnt = TimeProductQuantity(minutes(start->main), minutes(end->main), setting.unit_minutes);
}
