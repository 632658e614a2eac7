// Automatic products: the articles a local adds to its tables, the articles that an ordered article
// expands into, and the consumption product of consumption cards.
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "data/catalogue/local_options.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/products.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/core/error_types.h"
#include "foundation/format/numbers.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "sales/menus/menu_model.h"
#include "sales/ordering/table_groups.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr double kZero = 1e-6;
constexpr int kAddonProductType = 1;
constexpr int kConsumptionProductType = 3;
// orvttaut codes: a local's code plus these offsets for the kinds 1, 2, 4 and 8; an article's code
// plus kExpansionOffset for what the article expands into.
constexpr int kKindOffsets[] = {0, 100, 200, 300};
constexpr int kExpansionOffset = 1000;
constexpr int kAskedQuantityKind = 2;

std::optional<ProductRecord> ArticleRecord(int code) {
    const Table* articles = Table::Lookup(ProductRecord::kTableName);
    if (!articles) return std::nullopt;
    return articles->GetByCode<ProductRecord>(code);
}

// The records by value: a quantity dialog runs the scheduler, which may change the table.
std::vector<AutoProductRecord> AutoProducts() {
    std::vector<AutoProductRecord> records;
    const Table* table = Table::Lookup(AutoProductRecord::kTableName);
    if (!table) return records;
    for (const RecordRef& ref : table->Records()) {
        AutoProductRecord record;
        std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
        records.push_back(record);
    }
    return records;
}

// The quantity of a record for the table's guests, rounded to a whole number with flag bit 0.
double RecordQuantity(const AutoProductRecord& record, const Mesa& table) {
    double quantity = record.qnt + record.factor * table.header.persons;
    if (record.flag & 1) quantity = RoundHalfAway(quantity + 0.0001);
    return quantity;
}

double LevelPrice(const AutoProductRecord& record, const ProductRecord& article, const Mesa& table,
                  int employee) {
    if (record.price == 0) return table.ArticlePrice(employee, article.code);
    return ArticlePriceAtLevel(article, record.price - 1);
}

bool NamesOtherTable(const AutoProductRecord& record, const Mesa& table) {
    return record.table_id != 0 && record.table_id != table.state.table_number;
}

// A line made for another table: its copy joins that table's group, and the line stays here as
// taken (held until the request when "PAUTOR" is set).
void SendToTableGroup(OrderLine& line, int table_number, std::vector<TableGroup>& groups) {
    AddToTableGroup(groups, table_number, line);
    line.state = GetParamInt("PAUTOR", 0) != 0 ? LineState::Held : LineState::Registered;
    line.ForEachItem([&](LineItem& item) { item.target_table = table_number; });
}

// A line made for another table as it was before it was marked so: the copy that is taken there.
OrderLine AsMade(const OrderLine& line) {
    OrderLine made = line;
    made.state = LineState::New;
    made.expanded = false;
    made.ForEachItem([](LineItem& item) { item.target_table = 0; });
    return made;
}

}  // namespace

RequestResult OrderLineList::AddAutomaticProducts(int kinds, int employee, Mesa& table, int local) {
    RequestResult result = RequestResult::Ok;
    std::vector<TableGroup> groups;
    OrderLineList generated;
    // Lines that a run has already been through mean that the local's products were added then: a
    // refused request keeps them waiting with the lines, and asking again must not add them twice.
    bool already_run = false;
    ForEachLine([&](const OrderLine& line) { already_run = already_run || line.expanded; });
    if (already_run) kinds = 0;
    if (kinds & 1) generated.AddCardConsumption(table, employee);

    const std::vector<AutoProductRecord> records = AutoProducts();
    for (int k = 0; k < 4; ++k) {
        const int kind = 1 << k;
        if ((kinds & kind) == 0) continue;
        for (const AutoProductRecord& record : records) {
            if (record.code != local + kKindOffsets[k]) continue;
            const auto article = ArticleRecord(record.product_code);
            if (!article) {
                result = RequestResult::UnknownAutomaticProduct;
                continue;
            }
            const double price = LevelPrice(record, *article, table, employee);
            double quantity = RecordQuantity(record, table);
            if (std::fabs(quantity) <= kZero && kind == kAskedQuantityKind) {
                char title[sizeof article->short_name];
                std::memcpy(title, article->short_name, sizeof title);
                title[sizeof title - 1] = 0;
                quantity = InputNumberDialog(title, 4);
            }
            auto line = std::make_unique<OrderLine>();
            line->Init(article->code, quantity, price, employee, price);
            if (article->product_type == kAddonProductType) line->is_component = 1;
            if (IsChoiceMenu(article->code)) line->main.promotion = 1;
            if (NamesOtherTable(record, table))
                SendToTableGroup(*line, record.table_id, groups);
            else
                line->state = LineState::New;
            generated.Append(std::move(line));
        }
    }
    TakeAll(generated);

    if (result == RequestResult::Ok) {
        const auto local_record = table.Local();
        const int32_t options = local_record ? local_record->mloc_autf : 0;
        const int32_t options2 = local_record ? local_record->mloc_aut2 : 0;
        // A refused request forgets what its run held, while its lines made for other tables still
        // wait here: those are taken with the next request instead.
        const bool retake = !HoldsTransfers(table.state.table_number);
        for (int i = 0; i < Count();) {
            // A line that an earlier run expanded (or made) has had its automatic products: the
            // registration that follows a payment, a close or the day's pass runs this step again.
            if (At(i).expanded) {
                if (retake && At(i).main.target_table != 0)
                    AddToTableGroup(groups, At(i).main.target_table, AsMade(At(i)));
                ++i;
                continue;
            }
            // Copies of what the expansion needs: the line itself is replaced below.
            const OrderLine source = At(i);
            OrderLineList expansions;
            bool has_expansions = false;
            for (const AutoProductRecord& record : records) {
                if (record.code != source.main.product_code + kExpansionOffset) continue;
                has_expansions = true;
                const auto article = ArticleRecord(record.product_code);
                if (!article) {
                    result = RequestResult::UnknownAutomaticProduct;
                    break;
                }
                double price;
                if ((options & kLocalExpandedProductsFree) && article->code != source.main.product_code)
                    price = 0;
                else if (article->change_sale_price)
                    price = source.main.base_price;
                else
                    price = LevelPrice(record, *article, table, employee);
                const double factor = RecordQuantity(record, table);
                if (std::fabs(factor) <= kZero) continue;
                auto line = std::make_unique<OrderLine>();
                line->Init(article->code, source.main.qnt * factor, price, employee, price);
                line->main.promotion = source.main.promotion;
                if (source.main.promotion != 0 && IsChoiceMenu(source.main.product_code))
                    line->main.base_price -=
                        table.ArticlePrice(employee, source.main.product_code) - source.main.base_price;
                line->is_component = article->product_type == kAddonProductType ? 1 : source.is_component;
                if (NamesOtherTable(record, table) && (options2 & kLocal2Refund) == 0)
                    SendToTableGroup(*line, record.table_id, groups);
                else
                    line->state = LineState::New;
                line->expanded = true;
                expansions.Append(std::move(line));
            }
            if (!has_expansions) {
                // Lines made for another table keep the state that says they were taken.
                if (source.main.target_table == 0) At(i).state = LineState::New;
                At(i).expanded = true;
                ++i;
                continue;
            }
            const int count = expansions.Count();
            RemoveAt(i);
            for (int j = 0; j < count; ++j) lines_.insert(lines_.begin() + i + j, expansions.At(j).Clone());
            i += count;
            if (result != RequestResult::Ok) break;
        }
    }

    if (result == RequestResult::Ok && !groups.empty()) {
        // The products are only checked here; they leave the other tables when the request passes.
        result = CheckOtherTables(groups);
        Recalculate();
    }
    // The registration that follows may run this step again on the same lines (making no group
    // then): what an earlier run of it holds stays held.
    if (result != RequestResult::Ok)
        DropHeldTransfers(table.state.table_number);
    else if (!groups.empty())
        HoldTransfers(table.state.table_number, HeldTransfers{std::move(groups), employee, local});
    return result;
}

void OrderLineList::AddCardConsumption(Mesa& table, int employee) {
    const auto series = table.CardSeries();
    if (!series || series->minvalue < kZero) return;
    const int product = table.ConsumptionProduct(employee);
    if (product < 0) return;
    auto line = std::make_unique<OrderLine>();
    line->Init(product, 1, series->minvalue, employee, series->minvalue);
    line->is_component = 0;
    line->main.promotion = 0;
    line->state = LineState::New;
    Append(std::move(line));
}

int Mesa::ConsumptionProduct(int employee) {
    const auto series = CardSeries();
    if (!series) return -1;
    const Table* articles = Table::Lookup(ProductRecord::kTableName);
    int best = -1;
    double distance = 1e9;
    if (articles) {
        std::vector<int> candidates;
        for (const RecordRef& ref : articles->Records()) {
            ProductRecord article;
            std::memcpy(static_cast<void*>(&article), ref.Bytes(), sizeof article);
            if (article.product_type == kConsumptionProductType) candidates.push_back(article.code);
        }
        for (const int code : candidates) {
            const double d = std::fabs(ArticlePrice(employee, code) - series->minvalue);
            if (d < distance) {
                distance = d;
                best = code;
            }
        }
    }
    if (best < 0)
        QueueError(ErrorType::Database,
                   Translate("At least one consumption product must exist to use the card series consumption "
                             "configuration."));
    return best;
}

void Mesa::AddCardConsumption(int employee, bool already_locked) {
    const int number = state.table_number;
    if (!already_locked && RetryLockWhileShort() != TableLockResult::Held) {
        ErrorBox(ErrorType::Share, Translate("Table being used by another terminal."));
        return;
    }
    // The lock wait may have run the scheduler; the table itself stays where it is.
    OrderLineList consumption;
    consumption.AddCardConsumption(*this, employee);
    const int origin = FindOrigin(OriginKind::Terminal, ThisTerminal.number);
    (void)RegisterIfClockedIn(consumption, employee, 0, origin, header.persons, 1);
    if (!already_locked) {
        if (Mesa* table = FindMesa(number)) table->Unlock(true);
    }
}
