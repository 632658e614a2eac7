#include "sales/ordering/open_day_products.h"

#include "data/journal/journal.h"
#include "data/query/query_language.h"
#include "data/site/site_lookups.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"

namespace {

constexpr const char* kProcessName = "Automatic Open Day Products Process";
constexpr int64_t kPeriodMs = 100;
constexpr int kTablesPerCall = 10;
// The automatic-product kind of a local's open-day records (orvttaut code = local + 300).
constexpr int kOpenDayKind = 8;
constexpr const char* kOpenDayProductsQuery = "Filter(Filter(autoproduct,code,>=,300),code,<,400)";

struct Walk {
    int cursor = 0;
    bool retry = false;  // a table was in use: walk the list again
};

Walk& CurrentWalk() {
    static Walk walk;
    return walk;
}

// Whether the table stayed open from before the session began: every item was ordered earlier.
bool OpenFromEarlierDay(const Mesa& table, int session) {
    if (!table.state.is_open) return false;
    bool earlier = true;
    table.lines.ForEachItem([&](const LineItem& item) { earlier = earlier && item.abs_number < session; });
    return earlier;
}

// Adds and registers the table's open-day products; false when the table was in use.
bool AddOpenDayProducts(Mesa& table, int session, int origin) {
    // A table this terminal holds (its own sales screen) is in use too: asking for its lock again
    // would only wait on ourselves.
    if (table.LockHeld() || table.RetryLockWhileShort(0) != TableLockResult::Held) return false;
    // The wait for the lock may have applied another terminal's image: look at the table again.
    if (OpenFromEarlierDay(table, session)) {
        const int employee = table.header.opening_emp;
        OrderLineList products;
        if (products.AddAutomaticProducts(kOpenDayKind, employee, table, table.state.local_code) ==
                RequestResult::Ok &&
            !products.IsEmpty())
            (void)table.RegisterIfClockedIn(products, employee, 0, origin, 0, 1);
    }
    table.Unlock(true);
    return true;
}

}  // namespace

void StartOpenDayProductsPass() {
    if (!ThisTerminal.IsMaster()) return;
    if (QueryInt(kOpenDayProductsQuery, -1) == -1) return;
    Log(LogCategory::Flow, 1, "Checking automatic products on day start");
    CurrentWalk() = Walk();
    RegisterProcess(kProcessName, &OpenDayProductsPass, nullptr, kProcessOrdinary);
    SetProcessPeriod(&OpenDayProductsPass, nullptr, kPeriodMs);
}

bool OpenDayProductsPass(void* context) {
    (void)context;
    // A registration opens its own transaction; this one waits for the running one to end.
    const Journal& journal = Journal::Instance();
    if (journal.Depth() > 0 || journal.IsCommitting()) return false;

    Walk& walk = CurrentWalk();
    if (walk.cursor == 0) walk.retry = false;
    const int session = QueryInt("session", -1);
    if (session == -1) return true;
    const int origin = FindOrigin(OriginKind::Terminal, ThisTerminal.number);

    for (int examined = 0; examined < kTablesPerCall; ++examined) {
        if (walk.cursor >= TableCount()) {
            if (!walk.retry) {
                UnregisterProcess(&OpenDayProductsPass, nullptr);
                return true;
            }
            walk.retry = false;
            walk.cursor = 0;
        }
        // The table list owns its tables for the life of the program, so the pointer outlives the
        // lock wait.
        Mesa* table = TableAt(walk.cursor);
        if (table && OpenFromEarlierDay(*table, session) && !AddOpenDayProducts(*table, session, origin))
            walk.retry = true;
        ++walk.cursor;
    }
    return false;
}
