/*
 * Registers up to two articles on a table for a caller outside the sales screen. Table, session,
 * employee record and access are checked in turn, and the first failure ends the request with a
 * translated reason. The lines are built and priced before the table is locked, so the lock covers
 * little more than the registration itself. On success message is left as the caller passed it.
 */
#include "drivers/readers/table_requests.h"

#include "cashday/sessions/clock_in.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/products.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/regex/range_set.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "sales/lines/order_line_list.h"
#include "sales/lines/request_result.h"
#include "sales/tablemap/map_rules.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/input/card_data.h"

namespace {

// Access comes from the all flag or from the table lying in the returned ranges; a failed lookup
// counts as no access.
bool EmployeeMayUseTable(int employee, int table) {
    RangeSet tables;
    bool all = false;
    if (!TablesShownTo(employee, tables, all)) return false;
    return all || tables.Contains(table);
}

// A non-zero RESPEU takes precedence over the table's own price. It counts levels from 1, so a
// value of 1 asks for level 0. If the product table or the record is not found, the price falls
// back to the table's.
double PriceOf(const Mesa& mesa, int employee, int article) {
    if (int level = GetParamTextInt("RESPEU", 0); level != 0) {
        if (const Table* products = Table::Lookup(ProductRecord::kTableName))
            if (auto product = products->GetByCode<ProductRecord>(article))
                return ArticlePriceAtLevel(*product, level - 1);
    }
    return mesa.ArticlePrice(employee, article);
}

}  // namespace

bool RequestArticlesToTable(int table, int employee, int article1, std::optional<double> price1, int article2,
                            std::optional<double> price2, std::string& message) {
    Mesa* mesa = FindMesa(table);
    if (!mesa) {
        message = TranslateFormat("table %d does not exist\acontrol data", table).CStr();
        return false;
    }
    if (!EmployeeClockedIn(employee)) {
        message = TranslateFormat("employee %d is not in session\acontrol data", employee).CStr();
        return false;
    }
    if (!FindEmployee(employee)) {
        message = TranslateFormat("employee %d record no found\acontrol data", employee).CStr();
        return false;
    }
    if (!EmployeeMayUseTable(employee, table)) {
        message =
            TranslateFormat("employee %d doesn't have access to table %d\acontrol data", employee, table)
                .CStr();
        return false;
    }

    // Article numbers below 1 mark an unused slot and add no line. A given price is taken as it
    // is, even 0; PriceOf is asked only when the price is absent.
    OrderLineList lines;
    const std::pair<int, std::optional<double>> articles[] = {{article1, price1}, {article2, price2}};
    for (const auto& [article, price] : articles)
        if (article >= 1)
            (void)lines.AddArticle(article, 1.0, price ? *price : PriceOf(*mesa, employee, article), employee,
                                   nullptr, false);

    if (mesa->RetryLockWhileShort() != TableLockResult::Held) {
        message = TranslateFormat("table %d is being used\acontrol data", table).CStr();
        return false;
    }
    // The lock wait may have run the scheduler; the table is looked up again.
    mesa = FindMesa(table);
    if (!mesa) {
        message = TranslateFormat("table %d does not exist\acontrol data", table).CStr();
        return false;
    }
    const int origin = FindOrigin(OriginKind::Terminal, ThisTerminal.number);
    const RequestResult result = mesa->RegisterIfClockedIn(lines, employee, 0, origin, 0, 1);
    // The lock is released before the result is examined, so a refused registration gives the
    // table back as well.
    mesa->Unlock(true);
    SignalCardEvent();
    if (result != RequestResult::Ok) {
        message = RegistrationMessage(result);
        return false;
    }
    return true;
}
