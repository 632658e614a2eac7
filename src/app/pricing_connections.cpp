#include "app/pricing_connections.h"

#include "drivers/printers/system_printer.h"
#include "sales/pricing/prices.h"
#include "sales/pricing/recalculation.h"
#include "sales/tables/mesa.h"

namespace {

// Adds the table's service charge for a total. The table takes exactly one line off again
// afterwards, so several service articles (lines moved in from other locals) become one line
// worth all of them.
bool AddServiceChargeForTotal(Mesa& table) {
    const int before = table.lines.Count();
    if (!table.lines.AddServiceCharge(true)) return false;
    OrderLine& first = table.lines.At(before);
    while (table.lines.Count() > before + 1) {
        const LineItem& extra = table.lines.At(table.lines.Count() - 1).main;
        first.main.base_price += extra.base_price;
        first.main.item_total += extra.item_total;
        table.lines.RemoveAt(table.lines.Count() - 1);
    }
    return true;
}

}  // namespace

void ConnectPricing() {
    Mesa::SetServiceChargeHook(AddServiceChargeForTotal);
    SetSystemPrinterQuery([] { return GetSystemPrinter(); });
}
