/*
 * Prices what depends on other lines or on a whole menu: service charges, minimum consumption,
 * withholding, discounts, offers and the split of a menu price over its parts. Recalculate sums
 * the ordinary lines into a base, prices the percentage and consumption lines from it and then the
 * withholding. PrepareMenusForIssue runs totals, percentages and campaign factors in that order,
 * since the factors need the totals and the spreading needs the factors. Menus are handled as a
 * flat list of item pointers in which promotion levels mark what is nested, and recursive helpers
 * walk it. Discounts and offers are unit values of four decimals, and rounding differences are
 * carried from item to item so that a line still adds up.
 */
#include "sales/pricing/recalculation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>

#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/site/products.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "net/counters/counters.h"
#include "sales/menus/menu_model.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"

namespace {

// Amounts at or below this size count as zero, which absorbs the noise of double arithmetic.
constexpr double kZero = 1e-6;
// Line extras of an offer: the employee who gave it and the operation number.
constexpr int kOfferReasonExtra = 307;
constexpr int kOfferReason2Extra = 308;
// A line's gross unit value as a menu.
constexpr int kMenuGrossExtra = 306;
// Unit fields keep four decimals.
constexpr double kUnitStep = 0.0001;

bool IsZero(double value) { return std::fabs(value) <= kZero; }

// Read from the stored record in place: the pricing asks it for every line several times a sale,
// and a copy of the whole product record took most of the answer.
int TypeOf(int article) {
    const Table* articles = Table::Lookup(ProductRecord::kTableName);
    const uint8_t* stored = articles ? articles->FindByCode(article) : nullptr;
    if (!stored) return -1;
    decltype(ProductRecord::product_type) type;
    // Copies the field by its offset, which needs no alignment of the stored bytes; decltype keeps
    // the size right if the field's type changes.
    std::memcpy(&type, stored + offsetof(ProductRecord, product_type), sizeof type);
    return type;
}

// Whether the article takes part in the bases of percentages (consumption, service, withholding).
bool CountsForBases(int article) {
    // An article without a record has type -1 and stays out of the bases.
    const int type = TypeOf(article);
    return type >= 0 && type != kProductConsumption && type != kProductServiceTax &&
           type != kProductWithholding;
}

bool IsWithholding(const LineItem& item) { return TypeOf(item.product_code) == kProductWithholding; }

// The unit discount or offer of an item. Items are packed (doubles on 4 bytes), so the fields are
// read and written by value, never bound to references.
enum class UnitField : bool { Discount, Offer };
double Get(const LineItem& item, UnitField field) {
    return field == UnitField::Offer ? item.offer : item.discount;
}
void Set(LineItem& item, UnitField field, double value) {
    if (field == UnitField::Offer) {
        item.offer = value;
    } else {
        item.discount = value;
    }
}
UnitField Other(UnitField field) {
    return field == UnitField::Offer ? UnitField::Discount : UnitField::Offer;
}

// When the field turned the item's net value to the other sign, it gives back enough to bring the
// net to zero.
void KeepSign(LineItem& item, UnitField field, double old_net) {
    const double new_net = item.NetValue();
    // A product below zero means the signs differ. With quantity 2 and price 5, a unit discount of
    // 5.10 makes the net -0.20; adding -0.20 / 2 brings the discount back to 5.00 and the net to
    // 0.
    if (old_net * new_net < -kZero && !IsZero(item.qnt))
        Set(item, field, Get(item, field) + new_net / item.qnt);
}

void SpreadOver(OrderLine& line, double amount, UnitField field) {
    // The amount is held within the line's value before discounts, on either side of zero, so a
    // line cannot be discounted past nothing.
    const double gross = line.DiscountAmount() + line.NetValue();
    if (gross > 0 && amount > gross) amount = gross;
    if (gross < 0 && amount < gross) amount = gross;
    // A zero amount returns before any item is written, so the field keeps its old values and is
    // not cleared.
    if (IsZero(amount) || IsZero(gross)) return;
    std::vector<LineItem*> items;
    double weight = 0;
    line.ForEachItem([&](LineItem& item) {
        if (std::fabs(item.base_price * item.qnt) <= kZero) return;
        items.push_back(&item);
        // The weight is the item's value after the other field, so a discount is shared over what
        // the offer leaves, and the reverse.
        weight += item.qnt * (item.base_price - Get(item, Other(field)));
    });
    const double ratio = IsZero(weight) ? 0 : amount / weight;
    // The largest item comes last and takes the remaining rounding difference, where it weighs
    // least. The stable sort keeps equal items in line order, so the result is repeatable.
    std::stable_sort(items.begin(), items.end(), [](const LineItem* a, const LineItem* b) {
        return std::fabs(a->base_price * a->qnt) < std::fabs(b->base_price * b->qnt);
    });
    double carry = 0;
    for (LineItem* item : items) {
        const double old_net = item->NetValue();
        // Spreading 1.00 over items of 5.00 and 10.00: the first aims at 0.3333 and gets 0.33, so
        // carry is -0.0033. The second then aims at 0.6667 + 0.0033 and gets 0.67, and the sum is
        // exactly 1.00.
        const double target = (item->base_price - Get(*item, Other(field))) * item->qnt * ratio - carry;
        Set(*item, field, RoundToMultiple(RoundMoney(target) / item->qnt, kUnitStep));
        KeepSign(*item, field, old_net);
        carry = RoundMoney(item->qnt * Get(*item, field)) - target;
    }
}

void SetFieldFromAmount(LineItem& item, double amount, UnitField field) {
    if (IsZero(item.qnt)) return;
    const double old_net = item.NetValue();
    const double unit = RoundToMultiple(amount / item.qnt, kUnitStep);
    const double price = item.base_price;
    // The unit value stops at the price, on either side of zero: price 5 with unit 6 gives 5, and
    // price -5 with unit -6 gives -5.
    Set(item, field, (price >= 0 && price < unit) || (price < 0 && price > unit) ? price : unit);
    KeepSign(item, field, old_net);
}

bool IsChoiceMenuItem(const LineItem& item) { return IsChoiceMenu(item.product_code); }

// Whether items[i] still belongs to the menu item m (see ComputeItemTotals).
bool BelongsTo(const LineItem& m, const LineItem& item) {
    // Add-ons belong to the menu at any level. Otherwise a lower promotion level ends the menu,
    // and so does another choice menu at the same level, which is a sibling; a plain item at the
    // same level is still a part.
    const int type = TypeOf(item.product_code);
    if (type == kProductAddOn) return true;
    if (item.promotion < m.promotion) return false;
    if (item.promotion == m.promotion && type >= 0 && IsChoiceMenuItem(item)) return false;
    return true;
}

// The index after items[at] and everything that belongs to it.
size_t MenuEnd(std::span<LineItem* const> items, size_t at) {
    if (!IsChoiceMenuItem(*items[at])) return at + 1;
    // Steps over nested menus as a whole. With two nested choice menus at levels 0 and 1 and a
    // part at level 2, the step from index 1 lands on 3, so a loop using MenuEnd visits direct
    // parts and not the parts of parts.
    size_t i = at + 1;
    while (i < items.size() && BelongsTo(*items[at], *items[i])) i = MenuEnd(items, i);
    return i;
}

// Lowers the item's discount by part and puts back its offer at its percentage under factor f,
// keeping discount + offer.
void Rebalance(LineItem& item, double part, double f) {
    // With price 10, offer 1.00 at 10 percent, quantity 1, part -1.80 and f -0.2: the discount
    // becomes 1.80 and both together 2.80. The offer is recomputed as 0.80 and the discount takes
    // the other 2.00, so the net goes from 9.00 to 7.20.
    if (!IsZero(item.qnt)) item.discount -= part / item.qnt;
    const double together = item.discount + item.offer;
    item.offer = RoundMoney(item.base_price * item.offer_perc * 0.01 * (1 + f));
    item.discount = together - item.offer;
}

void Settle(std::span<LineItem* const> items, size_t from, size_t end, int count, double amount);

// The share of the menu item items[at] in amount; the rest goes to its parts.
void Share(std::span<LineItem* const> items, size_t at, double amount) {
    LineItem& m = *items[at];
    const double net = m.NetValue();
    // campaign_perc is positive for a reduction, so f is negative: 20 percent gives -0.2. Amounts
    // handed down are likewise zero or negative when a menu is cheaper than its parts.
    const double f = -m.campaign_perc * 0.01;
    double kept = 0;
    double passed = amount;
    bool rebalance = true;
    if (net < kZero) {
        // A menu item at or below zero cannot carry a reduction, so its own net is handed on with
        // the amount. At -2.00 over parts of 7.00 and 5.00, the item goes to 0 and the parts take
        // the -2.00, leaving the line's total as it was.
        passed = net + amount;
        if (net < -kZero || RoundMoney(m.qnt * m.base_price) < -kZero) {
            m.base_price = m.discount = m.offer = 0;
            rebalance = false;
        }
    } else if (!IsZero(f)) {
        // With negative amounts, max picks the value nearer zero, so the item takes no more than
        // is left. A menu without parts has nobody to pass the rest to and takes it whole.
        kept = m.components_num != 0 ? std::max(amount, RoundMoney(net * f)) : amount;
        passed = amount - kept;
    }
    if (rebalance) Rebalance(m, kept, f);
    // The range stops at MenuEnd and the count comes from components_num, so ComputeItemTotals
    // must have run on this same list of items.
    Settle(items, at + 1, MenuEnd(items, at), m.components_num, passed);
}

// Settles amount over the parts of a menu in items[from, end): each part takes its campaign share
// of its total, the count-th all that is left.
void Settle(std::span<LineItem* const> items, size_t from, size_t end, int count, double amount) {
    int taken = 0;
    for (size_t i = from; i < end; i = MenuEnd(items, i)) {
        LineItem& item = *items[i];
        if (IsWithholding(item)) continue;
        // Counted before the zero-factor test, and withholding is left out, because components_num
        // counts parts in the same way; otherwise the last part would not be recognised.
        ++taken;
        const double f = -item.campaign_perc * 0.01;
        if (IsZero(f)) continue;
        // Sharing -2.00 over parts of 7.00 and 5.00 at f -1/6: the first takes -1.17, and the
        // second, being the last, takes the -0.83 left instead of its own rounded share. This
        // keeps the sum exact.
        const double part = taken == count ? amount : std::max(amount, RoundMoney(item.item_total * f));
        amount -= part;
        if (IsChoiceMenuItem(item)) {
            Share(items, i, part);
        } else {
            Rebalance(item, part, f);
        }
    }
}

// k is the signed factor: -0.2 is stored as 20 percent and a price difference of 0.2 times the
// price before the campaign.
void SetCampaignFields(LineItem& item, double k) {
    item.campaign_price_diff = -k * item.pre_campaign_price;
    item.campaign_perc = -100 * k;
    item.menus_as_discount = MenusAsDiscounts() ? 1 : 0;
}

void CampaignStep(std::span<LineItem* const> items, size_t at, double a, double b) {
    LineItem& x = *items[at];
    const double m = x.NetValue() + x.DiscountAmount();
    // a is the factor on this menu, b its gross total with parts and m its own gross. A menu with
    // a price of its own hands its factor on unchanged.
    double d = a;
    // Here the parts, worth b - m, must end at b * (1 + a), which gives this d. With m = -2, b =
    // 10 and a = 0 the parts are worth 12 and must come to 10, so d is -2 / 12. Parts worth
    // nothing get 0, which also avoids the division.
    if (m < kZero) d = b - m < kZero ? 0 : (m + a * b) / (b - m);
    SetCampaignFields(x, a);
    for (size_t i = at + 1, end = MenuEnd(items, at); i < end; i = MenuEnd(items, i)) {
        LineItem& item = *items[i];
        if (IsWithholding(item)) continue;
        if (IsChoiceMenuItem(item)) {
            // A nested menu takes d as its own factor and works out a new one for its parts, from
            // totals that ComputeItemTotals left in the item.
            CampaignStep(items, i, d, item.item_total + item.item_total_discount);
        } else {
            SetCampaignFields(item, d);
        }
    }
}

// The service article of a local ("TXSERV" of the local's parameter record); 0 for none.
int ServiceArticleOf(int local) {
    const Table* params = ParamTable();
    if (!params) return 0;
    const auto record = params->Get<ParamRecord>({local, "TXSERV"});
    // strnlen bounds the read, since the text may fill the whole field without a closing zero.
    return record ? TextAsNumber(std::string_view(record->dscr, strnlen(record->dscr, sizeof record->dscr)))
                  : 0;
}

}  // namespace

double TaxRateOfCode(int code) {
    // Each item of a sale asks for its rate several times, from a handful of codes: the rates read
    // since the typed parameters last changed are kept by code. A slot answers only for the table,
    // at the version, that it was read from; versions are never seen twice.
    struct Slot {
        const Table* table = nullptr;
        uint64_t version = 0;
        int code = 0;
        double rate = 0;
    };
    static Slot slots[16];
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return 0;
    // The cast keeps the index within the array for a negative code too. Codes 16 apart, such as 3
    // and 19, share a slot and replace each other, which costs a new read but not a wrong rate,
    // because the code is compared.
    Slot& slot = slots[static_cast<unsigned>(code) % std::size(slots)];
    if (slot.table == params && slot.version == params->Version() && slot.code == code) return slot.rate;
    const auto record = params->Get<TypedParamRecord>({"TIVA", String::Format("%d", code)});
    // A code without a record is kept as rate 0, so it is not looked up again until the parameters
    // change.
    slot = {params, params->Version(), code, record ? record->param_value : 0};
    return slot.rate;
}

std::optional<ProductRecord> ArticleRecord(int article) {
    const Table* articles = Table::Lookup(ProductRecord::kTableName);
    return articles ? articles->GetByCode<ProductRecord>(article) : std::nullopt;
}

// The first flag that is set decides: value before discounts, then value before tax, otherwise the
// net value.
double LineBase(const OrderLine& line) {
    if (CountryFlags & kBaseWithDiscount) return line.NetValue() + line.DiscountAmount();
    if (CountryFlags & kBaseBeforeTax) return line.ValueBeforeTax();
    return line.NetValue();
}

double ArticlePercentPrice(const ProductRecord& article, double base) {
    // price3 is a percentage of the base, price4 a fixed sum and price5 the rounding step. 10
    // percent of 23.40 is 2.34, and with a step of 0.05 it becomes 2.35.
    double price = article.price3 * (base * 0.01) + article.price4;
    if (std::fabs(article.price5) > kZero) price = RoundToMultiple(price, article.price5);
    return RoundMoney(price);
}

void SetDiscountFromAmount(LineItem& item, double amount) {
    SetFieldFromAmount(item, amount, UnitField::Discount);
}
void SetOfferFromAmount(LineItem& item, double amount) { SetFieldFromAmount(item, amount, UnitField::Offer); }

// Fills the totals of the item at this index and, for a choice menu, of everything that belongs to
// it. The parts' totals are finished first and then added up, and the result is the index after
// the last part, where the caller goes on.
size_t ComputeItemTotals(std::span<LineItem* const> items, size_t at) {
    LineItem& x = *items[at];
    x.components_num = 0;
    x.item_total = x.NetValue();
    x.item_total_discount = x.DiscountAmount();
    if (!IsChoiceMenuItem(x)) return at + 1;
    size_t i = at + 1;
    while (i < items.size() && BelongsTo(x, *items[i])) {
        LineItem& item = *items[i];
        item.parent_id = x.seq_number;
        // A withholding part gets its parent but enters neither the count nor the totals.
        if (IsWithholding(item)) {
            ++i;
            continue;
        }
        i = ComputeItemTotals(items, i);
        // A nested menu counts as one part here, whatever it holds; its own parts are in its own
        // components_num.
        ++x.components_num;
        x.item_total += item.item_total;
        x.item_total_discount += item.item_total_discount;
    }
    return i;
}

// The main item comes first, as ComputeItemTotals and CampaignStep expect at index 0. The pointers
// lead into the line, so they hold only until its components are added, removed or moved.
std::vector<LineItem*> LineItems(OrderLine& line) {
    std::vector<LineItem*> items;
    items.reserve(line.components.size() + 1);
    line.ForEachItem([&](LineItem& item) { items.push_back(&item); });
    return items;
}

bool MenusAsDiscounts() {
    return (CountryFlags & kMenusAtRegistration) && ProgramSettings.GetInt("LegacyMenus") == 0;
}

void OrderLineList::Recalculate() {
    PriceSpecialProducts(false);
    PriceWithholding();
}

void OrderLineList::PriceSpecialProducts(bool keep_charge) {
    if (flags & kNoSpecialProducts) return;
    // The base is summed before any percentage line is priced. CountsForBases leaves those lines
    // out, so two service lines do not charge on each other.
    double base = 0;
    ForEachLine([&](const OrderLine& line) {
        if (CountsForBases(line.main.product_code)) base += LineBase(line);
    });
    ForEachLine([&](OrderLine& line) {
        if (TypeOf(line.main.product_code) != kProductServiceTax) return;
        const auto article = ArticleRecord(line.main.product_code);
        if (!article) return;
        line.main.base_price = ArticlePercentPrice(*article, base);
        line.main.discount = line.main.offer = line.main.pre_campaign_price = 0;
        line.main.discount_perc = line.main.offer_perc = 0;
    });
    const bool divided = GetParamInt("MNCDIV", 0) != 0;
    const bool added = GetParamInt("MNCSAD", 0) != 0;
    int kept = -1;
    for (int i = 0; i < Count(); ++i) {
        LineItem& item = At(i).main;
        if (TypeOf(item.product_code) != kProductConsumption) continue;
        if (divided) {
            // Turns unit values into totals at quantity 1, so lines of different quantities can be
            // added up below.
            item.base_price *= item.qnt;
            item.discount *= item.qnt;
            item.offer *= item.qnt;
            item.qnt = 1;
        }
        // One consumption line survives, the last. With "MNCDIV" it takes over the price, discount
        // and offer of the earlier one, with "MNCSAD" just the price, and with neither the earlier
        // values are dropped.
        if (kept >= 0) {
            const LineItem& earlier = At(kept).main;
            if (divided) {
                item.base_price += earlier.base_price;
                item.discount += earlier.discount;
                item.offer += earlier.offer;
            } else if (added) {
                item.base_price += earlier.base_price;
            }
            // The earlier values are read before this removal. The current line then moves down
            // one index, so i follows it: with lines at 1 and 4, removing 1 leaves the current one
            // at 3.
            RemoveAt(kept);
            --i;
        }
        kept = i;
    }
    if (kept < 0) return;
    OrderLine& charge = At(kept);
    LineItem& item = charge.main;
    item.offer = 0;
    const double rest = NetTotal() - charge.NetValue();
    const double before = item.discount;
    // The customer pays what is missing to the minimum. With a minimum of 20 and other lines worth
    // 15, the discount is 15 and the charge 5; at 25 the discount is the full 20 and the charge 0.
    item.discount = item.base_price < rest ? item.base_price : rest;
    // Holds the charge when other lines were taken away: if the discount falls from 15 to 12, the
    // price falls from 20 to 17 and the charge stays 5.
    if (divided && keep_charge && item.discount < before) item.base_price -= before - item.discount;
    item.qnt = 1;
}

void OrderLineList::PriceWithholding() {
    double base = 0;
    ForEachLine([&](const OrderLine& line) {
        if (CountsForBases(line.main.product_code)) base += line.ValueBeforeTax();
    });
    bool priced = false;
    // Walking from the end makes the last withholding line with a known article the one that
    // stays, and a removal does not shift the lines still to be visited.
    for (int i = Count() - 1; i >= 0; --i) {
        if (TypeOf(At(i).main.product_code) != kProductWithholding) continue;
        const auto article = ArticleRecord(At(i).main.product_code);
        if (!article) continue;
        if (priced) {
            RemoveAt(i);
            continue;
        }
        LineItem& item = At(i).main;
        item.qnt = 1;
        // Withholding lowers the document, hence the sign: 15 percent on 100.00 before tax gives
        // -15.00.
        item.base_price = -RoundMoney(base * article->price3 * 0.01);
        item.discount = item.offer = item.discount_perc = item.offer_perc = 0;
        priced = true;
    }
}

// The price stands for the whole minimum whatever the discount; without a consumption line the
// answer is 0.
double OrderLineList::MinimumConsumption() const {
    for (int i = 0; i < Count(); ++i)
        if (TypeOf(At(i).main.product_code) == kProductConsumption) return At(i).main.base_price;
    return 0;
}

// Takes out the withholding lines found anywhere in the list but returns only the last, or null
// when there was none. The line is copied before RemoveAt because At refers to the element being
// removed.
std::unique_ptr<OrderLine> OrderLineList::TakeWithholding() {
    std::unique_ptr<OrderLine> last;
    for (int i = 0; i < Count();) {
        if (IsWithholding(At(i).main)) {
            last = std::make_unique<OrderLine>(At(i));
            RemoveAt(i);
        } else {
            ++i;
        }
    }
    return last;
}

std::optional<LineItem> OrderLineList::WithholdingItem() const {
    for (int i = 0; i < Count(); ++i)
        if (IsWithholding(At(i).main)) return At(i).main;
    return std::nullopt;
}

bool OrderLineList::AddServiceCharge(bool with_tax) {
    if (flags & (kNoSpecialProducts | kServiceChargeRemoved)) return false;
    // A service line already in the list, entered by hand or added here, stops the charge from
    // being added twice.
    for (int i = 0; i < Count(); ++i)
        if (TypeOf(At(i).main.product_code) == kProductServiceTax) return false;
    struct Slot {
        int article;
        int first_line;
        double rate;
        double base;
    };
    std::map<int, int> article_of_local;  // looked up once per local
    std::vector<Slot> slots;
    for (int i = 0; i < Count(); ++i) {
        const OrderLine& line = At(i);
        if (IsWithholding(line.main)) continue;
        // The charge follows the table where a line came from, so after joining tables with
        // different locals a document can get a charge per service article. Lines whose table is
        // not found do not count.
        const Mesa* table = FindMesa(line.main.source_table);
        if (!table) continue;
        const int local = table->state.local_code;
        if (local < 0 || local > 99) continue;
        // A local without a service article is remembered as 0 too, which saves reading its
        // parameter again.
        auto known = article_of_local.find(local);
        if (known == article_of_local.end())
            known = article_of_local.emplace(local, ServiceArticleOf(local)).first;
        const int article = known->second;
        if (article == 0) continue;
        auto slot =
            std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.article == article; });
        // Locals with the same service article share a slot. The tax rate comes from the table of
        // the first line that opened it.
        if (slot == slots.end())
            slot =
                slots.insert(slots.end(), Slot{article, i, with_tax ? table->ArticleTaxRate(article) : 0, 0});
        slot->base += LineBase(line);
    }
    bool added = false;
    for (const Slot& slot : slots) {
        const auto article = ArticleRecord(slot.article);
        if (!article) continue;
        // Starts from a copy of the first line that was charged, so fields not set below, such as
        // the source table, carry over to the new line.
        LineItem item = At(slot.first_line).main;
        item.product_code = slot.article;
        item.request_code = article->order_code;
        std::memset(item.description, 0, sizeof item.description);
        // The name is cut at 13 bytes; the field was cleared just before, so nothing of the copied
        // line's description shows behind a shorter name.
        std::memcpy(item.description, article->short_name, std::min(sizeof article->short_name, size_t{13}));
        item.qnt = 1;
        item.promotion = 0;
        item.base_price = item.item_total = ArticlePercentPrice(*article, slot.base);
        item.discount = item.offer = item.pre_campaign_price = 0;
        item.discount_perc = item.offer_perc = item.item_total_discount = 0;
        if (with_tax) item.tax = slot.rate;
        auto line = std::make_unique<OrderLine>(item);
        // RemoveServiceCharge looks for this state, which is how it tells lines added here from
        // service lines entered another way.
        line->state = LineState::ServiceCharge;
        if (Append(std::move(line))) added = true;
    }
    return added;
}

void OrderLineList::RemoveServiceCharge() {
    if (flags & (kNoSpecialProducts | kServiceChargeRemoved)) return;
    for (int i = Count() - 1; i >= 0; --i)
        if (At(i).state == LineState::ServiceCharge && TypeOf(At(i).main.product_code) == kProductServiceTax)
            RemoveAt(i);
}

// Gives a tax code only when the items are untaxed, have article records and share one code. A
// single taxed item or unknown article ends it, and an empty list gives nullopt as well.
std::optional<int> OrderLineList::CommonExemptTax(bool direct) const {
    std::optional<int> code;
    bool common = true;
    ForEachItem([&](const LineItem& item) {
        if (!common) return;
        const auto article = ArticleRecord(item.product_code);
        if (!IsZero(item.tax) || !article) {
            common = false;
            return;
        }
        const int own = direct ? article->direct_tax : article->table_tax;
        if (code && *code != own) common = false;
        // Runs even after a mismatch, which does no harm because common already decides the
        // result.
        code = own;
    });
    return common ? code : std::nullopt;
}

void OrderLineList::RebuildMacros() {
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params || !params->ExistsWhere({{"param_type", "MACR"}})) return;
    // The flags stay: a removed service charge must not come back.
    const int32_t kept_flags = flags;
    const int32_t kept_fixed = flags_fixed;
    // Clear empties this list, so the lines are rebuilt from a copy, each passing through Append
    // again.
    OrderLineList copy(*this);
    Clear();
    for (int i = 0; i < copy.Count(); ++i) Append(std::make_unique<OrderLine>(copy.At(i)));
    flags = kept_flags;
    flags_fixed = kept_fixed;
    Recalculate();
}

void OrderLineList::DiscountByFactor(double factor) {
    ForEachLine([factor](OrderLine& line) { line.SpreadDiscount(line.NetValue() * factor); });
}

void OrderLineList::ApplyOfferFactor(double factor, int reason, int reason2) {
    ForEachLine([&](OrderLine& line) { line.ApplyOfferFactor(factor, reason, reason2); });
}

void OrderLineList::UpdatePercentages() {
    ForEachItem([](LineItem& item) { item.UpdatePercentages(); });
}

void OrderLineList::ComputeTotals() {
    ForEachLine([](OrderLine& line) {
        // ComputeItemTotals sets the parent of parts only, so the top item is reset here.
        line.main.parent_id = 0;
        const auto items = LineItems(line);
        ComputeItemTotals(items, 0);
    });
}

void OrderLineList::SpreadMenuDiscounts() {
    ForEachLine([](OrderLine& line) {
        if (!ArticleRecord(line.main.product_code)) return;
        const bool choice = IsChoiceMenuItem(line.main);
        // Plain components worth nothing are left out. The last part counted takes the remainder,
        // and it must have a value to take it from.
        std::vector<LineItem*> items{&line.main};
        for (LineItem& component : line.components)
            if (IsChoiceMenuItem(component) || std::fabs(component.base_price * component.qnt) > kZero)
                items.push_back(&component);
        if (choice) {
            // Counts again over this shorter list, because Share relies on components_num matching
            // the parts it walks.
            ComputeItemTotals(items, 0);
            // The unit gross is taken before Share, which may set the menu's own price to 0. It is
            // kept as an extra, from which PrepareDocumentLines rebuilds the discount; older
            // copies are removed first so one value remains.
            const double gross = (line.NetValue() + line.DiscountAmount()) / std::fabs(line.main.qnt);
            while (line.RemoveExtra(kMenuGrossExtra, 0)) {
            }
            (void)line.AddExtraNumber(kMenuGrossExtra, 0, IsZero(line.main.qnt) ? 0 : gross, false);
            Share(items, 0, 0);
        } else {
            Settle(items, 1, items.size(), static_cast<int>(items.size()) - 1, 0);
        }
    });
}

void OrderLineList::ApplyCampaignFactors() {
    ForEachLine([](OrderLine& line) {
        if (!IsChoiceMenuItem(line.main)) return;
        const auto items = LineItems(line);
        // The top menu starts with factor 0, since its price is the one to be reached. The gross
        // total comes from the fields that ComputeTotals filled, which must have run before.
        CampaignStep(items, 0, 0, line.main.item_total + line.main.item_total_discount);
    });
}

// Makes the net value the price: a minimum of 20 with a discount of 15 becomes a price of 5
// without discount.
void OrderLineList::FoldConsumptionDiscounts() {
    ForEachItem([](LineItem& item) {
        if (TypeOf(item.product_code) != kProductConsumption) return;
        item.base_price = item.base_price - item.offer - item.discount;
        item.discount = item.offer = 0;
    });
}

void OrderLineList::PrepareMenusForIssue() {
    ComputeTotals();
    UpdatePercentages();
    ApplyCampaignFactors();
    if (MenusAsDiscounts()) {
        SpreadMenuDiscounts();
        // Spreading moved values between the items and counted parts over a shorter list, so the
        // totals are taken again over the full lines.
        ComputeTotals();
    }
}

void OrderLine::SpreadDiscount(double amount) { SpreadOver(*this, amount, UnitField::Discount); }
void OrderLine::SpreadOffer(double amount) { SpreadOver(*this, amount, UnitField::Offer); }

// Gives each item the fraction of its article's discount group and, from level 1 up, the price of
// that level; level 0 leaves prices alone. False means some discount had to be cut back to keep an
// item's sign.
bool OrderLine::ApplyDiscountTable(std::span<const double> fractions, int level) {
    bool exact = true;
    if (main.promotion != 0 && level >= 1) PriceMenuAtLevel(level - 1);
    const auto fraction_of = [&](int article) {
        const auto record = ArticleRecord(article);
        if (!record || record->discount_group < 0 ||
            record->discount_group >= static_cast<int>(fractions.size()))
            return 0.0;
        return fractions[record->discount_group];
    };
    const double main_fraction = fraction_of(main.product_code);
    double carry = 0;
    ForEachItem([&](LineItem& item) {
        // A running time product has no quantity yet: it has no discount to take.
        if (IsZero(item.qnt)) return;
        // A menu is discounted as one product, so its parts take the fraction of the main article
        // and not those of their own groups.
        const double fraction = main.promotion != 0 ? main_fraction : fraction_of(item.product_code);
        if (level >= 1 && item.promotion == 0) {
            // Articles whose price may be changed at the sale keep the price they were sold at.
            const auto record = ArticleRecord(item.product_code);
            if (record && !record->change_sale_price)
                item.base_price = ArticlePriceAtLevel(*record, level - 1);
        }
        const double old_net = item.NetValue();
        const double target = fraction * item.base_price * item.qnt - carry;
        const double unit = RoundToMultiple(RoundMoney(target) / item.qnt, kUnitStep);
        if (item.base_price != 0) item.discount = unit;
        // Compared after KeepSign to see whether it stepped in; it writes nothing when the sign
        // held, so equality is exact.
        const double before = item.discount;
        KeepSign(item, UnitField::Discount, old_net);
        if (item.discount != before) exact = false;
        carry = RoundMoney(item.qnt * item.discount) - target;
    });
    return exact;
}

// Sets the main price so that the line comes to the menu price plus supplements. With a menu at
// 10, parts at 7 and 5 and a supplement of 1 on one of them, the main item becomes 10 + 1 - 12 =
// -1, and with its parts the line is 11.
void OrderLine::PriceMenuAtLevel(int level) {
    const auto menu = ArticleRecord(main.product_code);
    if (!menu) return;
    MenuModel model;
    (void)model.Load(main.product_code, false);
    main.base_price = ArticlePriceAtLevel(*menu, level);
    main.discount = 0;
    for (LineItem& component : components) {
        double lowest = 0;
        bool found = false;
        // A product can stand in several groups at different costs, so the lowest applies. One at
        // no cost ends the search, and one found in no group adds 0.
        for (int g = 0; g < model.group_count; ++g) {
            const int at = model.FindInGroup(g, component.product_code);
            if (at < 0) continue;
            const double cost = model.CostAt(g, at);
            if (!found || cost < lowest) lowest = cost;
            found = true;
            if (IsZero(cost)) break;
        }
        main.base_price += lowest;
        // Components at promotion level 2 or deeper keep the price they have, and that price is
        // what is taken off the main item.
        if (component.promotion < 2) {
            if (const auto article = ArticleRecord(component.product_code))
                component.base_price = ArticlePriceAtLevel(*article, level);
            component.discount = 0;
        }
        main.base_price -= component.base_price;
    }
}

void OrderLine::ApplyOfferFactor(double factor, int reason, int reason2) {
    // Old reasons go first, whatever the new factor, so taking an offer away with factor 0 leaves
    // no reason behind.
    while (RemoveExtra(kOfferReasonExtra, 0)) {
    }
    while (RemoveExtra(kOfferReason2Extra, 0)) {
    }
    if (reason != 0 && factor > kZero) {
        (void)AddExtraInt(kOfferReasonExtra, 0, reason, false);
        (void)AddExtraInt(kOfferReason2Extra, 0, reason2, false);
    }
    // Factor 0 goes to the loop below instead, because SpreadOver leaves the field untouched for a
    // zero amount, whereas the loop writes an offer of 0.
    if (ProgramSettings.GetInt("LegacyMenus") == 0 && !IsZero(factor)) {
        // The factor sets the offer: it is taken of the value before any earlier offer.
        SpreadOffer(factor * (NetValue() + OfferAmount()));
        return;
    }
    double carry = 0;
    ForEachItem([&](LineItem& item) {
        // A running time product has no quantity yet: it has no offer to take.
        if (IsZero(item.qnt)) return;
        const double old_net = item.NetValue();
        const double target = factor * item.base_price * item.qnt - carry;
        const double unit = RoundToMultiple(target / item.qnt, kUnitStep);
        double best = unit;
        double distance = 1000;
        // Tries the neighbouring four-decimal values, since with large quantities one step can
        // move the rounded total by cents. The closest to the target wins, and on a tie the first,
        // which is the plain rounded unit.
        for (const double candidate : {unit, unit + kUnitStep, unit - kUnitStep}) {
            const double d = std::fabs(RoundMoney(item.qnt * candidate) - target);
            if (d < distance) {
                distance = d;
                best = candidate;
            }
        }
        item.offer = best;
        KeepSign(item, UnitField::Offer, old_net);
        // Hands the difference to the next item, so the offers of the line add up to the factor's
        // share as nearly as cents allow.
        carry = RoundMoney(item.qnt * item.offer) - target;
    });
}

void OrderLine::RepriceAtCurrentPrices(int employee, const Mesa& table) {
    ForEachItem([&](LineItem& item) {
        const auto article = ArticleRecord(item.product_code);
        if (!article || article->change_sale_price) return;
        const double price = table.ArticlePrice(employee, item.product_code);
        // An item given away in full stays free at the new price: discount 5.00 on price 5.00
        // becomes 6.00 on 6.00. Both tests need the old price, so base_price is written last.
        if (std::fabs(item.discount - item.base_price) <= kZero) item.discount = price;
        if (std::fabs(item.offer - item.base_price) <= kZero) item.offer = price;
        item.base_price = price;
    });
}

void OrderLineList::AddTaxFreeLine(PaymentSet& payments, int terminal) {
    const Table* params = ParamTable();
    const auto setting = params ? params->Get<ParamRecord>({terminal, "TXFREE"}) : std::nullopt;
    // Nothing is added unless the terminal has a "TXFREE" setting naming an article above 0.
    if (!setting) return;
    const int article =
        TextAsNumber(std::string_view(setting->dscr, strnlen(setting->dscr, sizeof setting->dscr)));
    if (article < 1) return;
    double total = 0;
    ForEachItem([&](const LineItem& item) {
        const auto record = ArticleRecord(item.product_code);
        if (!record || record->product_type == kProductWithholding) return;
        const double rate = TaxRateOfCode(record->table_tax);
        // Each item's amount is rounded by itself before it is summed.
        total += RoundMoney(rate * ((item.base_price - (item.discount + item.offer)) * item.qnt * 0.01));
    });
    // The counter is a wait on the master: take the number before the line exists. Lines share the
    // current operation number; only session operations draw a new one.
    const int32_t number = GetCounterNumber(kSessionCounter, 0);
    // Works on a copy of the payments and sets it back whole. The first payment grows by the
    // total, so the payments match the document with its new line; without payments the line is
    // still added.
    std::vector<PaymentLine> paid = payments.Lines();
    if (!paid.empty()) {
        paid.front().value += total;
        payments.SetLines(std::move(paid));
    }
    auto line = std::make_unique<OrderLine>();
    line->Init(article, 1, total, payments.employee, total, 0);
    // The second addition and remainder keep the seconds of the day within 0 to 86399 even for a
    // negative clock value: -1 gives 86399.
    const int seconds = static_cast<int>(((ProgramLocalNs() / 1000000000) % 86400 + 86400) % 86400);
    const String now = FormatHmSeconds(seconds);
    std::memcpy(line->main.operation_time, now.CStr(),
                std::min<size_t>(now.Length() + 1, sizeof line->main.operation_time));
    std::memcpy(line->main.relation_time, "00:00", 6);
    line->main.abs_number = number;
    line->main.warehouse_code = 1;
    line->state = LineState::Held;
    (void)Append(std::move(line));
}
