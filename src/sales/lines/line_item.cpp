/*
 * Computes an item's amounts from its quantity and tax-included unit prices, and copies its bytes
 * out as two table records. DiscountAmount already contains the offer, so NetValue subtracts
 * nothing more. Products are rounded before they are added or subtracted.
 */
#include "sales/lines/line_item.h"

#include "foundation/format/money.h"

static_assert(sizeof(DocDetailRecord) + sizeof(DocDetailInfoRecord) + 8 == sizeof(LineItem));

double LineItem::DiscountAmount() const { return RoundMoney(qnt * discount) + RoundMoney(qnt * offer); }

double LineItem::OfferAmount() const { return RoundMoney(qnt * offer); }

double LineItem::NetValue() const { return RoundMoney(qnt * base_price) - DiscountAmount(); }

double LineItem::ValueBeforeTax() const {
    const double net = NetValue();
    const double rate = tax * 0.01;
    // The net includes tax, so the tax share is taken out of it: 12.40 at 24 percent holds 12.40 *
    // 0.24 / 1.24 = 2.40, leaving 10.00.
    return net - RoundMoney(net * rate / (rate + 1));
}

void LineItem::UpdatePercentages() {
    if (base_price > -1e-6 && base_price < 1e-6) {
        discount_perc = 0;
        offer_perc = 0;
        return;
    }
    discount_perc = discount * 100 / base_price;
    offer_perc = offer * 100 / base_price;
}

DocDetailRecord LineItem::Detail() const {
    DocDetailRecord record;
    std::memcpy(static_cast<void*>(&record), this, sizeof record);
    return record;
}

DocDetailInfoRecord LineItem::Info() const {
    DocDetailInfoRecord record;
    std::memcpy(static_cast<void*>(&record), &info_process, sizeof record);
    return record;
}

double GetNetValue(const LineItem& item) { return item.NetValue(); }
double GetDiscountAmount(const LineItem& item) { return item.DiscountAmount(); }
double GetOfferAmount(const LineItem& item) { return item.OfferAmount(); }
