// Small operations on the lines of documents: the margin of process ranges in reports, and prices of
// reprinted documents.
#include <cmath>

#include "data/catalogue/document_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "sales/lines/order_line_list.h"
#include "sales/menus/menu_model.h"
#include "sales/printing/document_printing.h"

ProcessRange WidenByMargin(int terminal, int from, int to) {
    int margin = GetTerminalParamInt("MRRG", GetMrrgParam(), terminal);
    return ProcessRange{from - margin, to + margin};
}

namespace {

double CampaignAmount(const LineItem& item) {
    if (std::fabs(item.base_price) < 1e-6) return 0;
    return item.base_price * item.campaign_perc * 0.01;
}

}  // namespace

void ArchiveMenuValues(OrderLineList& lines) {
    lines.ForEachLine([](OrderLine& line) {
        LineItem& main = line.main;
        main.discount = 0;
        main.offer = 0;
        if (!IsChoiceMenu(main.product_code)) return;
        double quantity = std::fabs(main.qnt) < 1e-6 ? 1 : main.qnt;
        double spread = -CampaignAmount(main);
        double offers = 0;
        double components = 0;
        for (LineItem& component : line.components) {
            if (IsChoiceMenu(component.product_code) && component.menus_as_discount &&
                std::fabs(component.base_price) < 1e-6)
                component.base_price =
                    component.pre_campaign_price - component.item_total - component.item_total_discount;
            spread += component.discount - CampaignAmount(component);
            offers += component.offer;
            component.discount = 0;
            component.offer = 0;
            components += component.qnt * component.base_price;
        }
        if (main.menus_as_discount)
            main.base_price =
                RoundMoney(main.item_total / quantity + spread + offers - components / quantity);
    });
}

void StripTaxFromPrices(OrderLineList& lines) {
    lines.ForEachItem([](LineItem& item) {
        item.base_price -= item.base_price * item.tax / (100 + item.tax);
        item.tax = 0;
    });
}
