#pragma once
// LineItem: the value record of one article on a table. The first 116 bytes are laid out as an
// `fdocdetail` record, the next 96 as a `docdetailinfo` record, so registration stores an item as
// those two records without conversion; the last two fields are in no table. 220 bytes, copied raw.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/catalogue/document_records.h"

#pragma pack(push, 4)
struct alignas(4) LineItem {
    // fdocdetail
    int32_t process;
    int32_t seq_number;      // line number in the document; for a component its position (1 = first)
    int32_t operation_type;  // 1 ordinary sale; 2 and 3 cancellation entries
    int32_t abs_number;
    int32_t product_code;
    int32_t request_code;  // the article's order code
    char description[16];  // at most 13 characters
    double qnt;
    double base_price;  // unit price, tax included
    double discount;    // unit discount
    double offer;       // second unit discount
    double tax;         // rate in percent
    char operation_time[6];
    int32_t employee_code;
    char relation_time[6];  // "00:00" when none
    int32_t relation_seq_number;
    int32_t source;
    int32_t promotion;  // 0 outside menus; only 0..7 survive the table image
    int32_t warehouse_code;
    // docdetailinfo
    int32_t info_process;
    int32_t info_seq_number;
    int32_t info_version;
    double pre_campaign_price;
    double campaign_price_extra;
    double campaign_price_diff;
    double discount_perc;
    double offer_perc;
    double campaign_perc;
    double price_before_tax;
    int32_t parent_id;
    int32_t components_num;
    double item_total;
    double item_total_discount;
    int32_t menus_as_discount;
    // in no table
    int32_t source_table;  // table the item was registered on
    int32_t target_table;  // table an automatic product was made for, and given back to; 0 otherwise

    LineItem() noexcept { std::memset(static_cast<void*>(this), 0, sizeof(LineItem)); }

    double DiscountAmount() const;
    double OfferAmount() const;
    double NetValue() const;
    double ValueBeforeTax() const;
    void UpdatePercentages();
    void SyncInfoKey() {
        info_process = process;
        info_seq_number = seq_number;
    }

    // The two records registration stores.
    DocDetailRecord Detail() const;
    DocDetailInfoRecord Info() const;

    // Merging (options: MergeOption bits). Whether b may be absorbed into a; strict (either line
    // registered or held) also asks the same registration number, source, minute and operation.
    static bool Mergeable(const LineItem& a, const LineItem& b, int options, bool strict);
    // Takes b's quantity into this item; prices, discounts and campaign values become the means
    // weighted by quantity, each rounded.
    void Absorb(const LineItem& b);
};
#pragma pack(pop)
static_assert(sizeof(LineItem) == 220);
static_assert(offsetof(LineItem, employee_code) == 88);
static_assert(offsetof(LineItem, warehouse_code) == 112);
static_assert(offsetof(LineItem, info_process) == 116);
static_assert(offsetof(LineItem, menus_as_discount) == 208);
static_assert(offsetof(LineItem, target_table) == 216);

// The same values as plain functions, for callers that take function addresses.
double GetNetValue(const LineItem& item);
double GetDiscountAmount(const LineItem& item);
double GetOfferAmount(const LineItem& item);
