/*
 * Holds the behaviour of one table: opening and clearing its document, totals, the network lock,
 * access rules, names and the choice of a free table. A change runs under the lock, and Unlock
 * saves before it releases, so the next holder starts from the saved table. On a client, the
 * waiting methods compare the count of lost master links before and after each wait, because a
 * loss can take a sent image with it. Working copies, marked by no_file, pass through lock and
 * unlock without touching the network. Service charge, clock-in and change notices come in through
 * process-wide hooks, which may be unset.
 */
#include "sales/tables/mesa.h"

#include <algorithm>
#include <cstring>

#include "data/access/access_checks.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_options.h"
#include "data/journal/journal.h"
#include "data/site/site_lookups.h"
#include "documents/templates/field_codes.h"
#include "foundation/core/memory.h"
#include "foundation/core/program_state.h"
#include "foundation/log/log.h"
#include "foundation/regex/range_set.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "net/link/network.h"
#include "net/locks/network_locks.h"
#include "sales/tables/table_list.h"

int Mesa::consumption_base = 999999;

namespace {

// The hooks live in function-local statics, built at first use, so they can be connected from any
// initialisation order. The reference returned serves both the setter and the callers.
std::function<void(int)>& TableChangedHook() {
    static std::function<void(int)> hook;
    return hook;
}
std::function<bool(Mesa&)>& ServiceChargeHook() {
    static std::function<bool(Mesa&)> hook;
    return hook;
}
std::function<bool(int)>& ClockedInQuery() {
    static std::function<bool(int)> query;
    return query;
}

// Access operations the table rules ask about.
constexpr int kServeOthersConsumption = 307;
constexpr int kServeOthersTables = 310;
constexpr int kOwnConsumption = 319;
// Area option: a table used today may be opened again only after a sale on it.
constexpr int kReuseAreaParam = 58;

// A fixed field may fill its whole array without a terminating zero, so the length is bounded by
// N. The view points into the record and must not outlive it.
template <size_t N>
std::string_view TextOf(const char (&text)[N]) {
    return {text, strnlen(text, N)};
}

std::optional<EmployeeRecord> FindEmployee(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

String LockName(int table_number) { return String::Format("MESA%d", table_number); }

// A pattern name: the number (nothing for 0) in place of the first "\nm"; everything else,
// percent signs included, is copied as it stands.
String ApplyNamePattern(std::string_view pattern, int number) {
    // The search text is three characters, a backslash, n and m, hence the at + 3 below. The
    // pattern "Bar \nm" with number 12 gives "Bar 12", and with 0 it gives "Bar " with its
    // trailing space.
    const size_t at = pattern.find("\\nm");
    if (at == std::string_view::npos) return String(pattern);
    String name(pattern.substr(0, at));
    if (number != 0) name.Append(String::Format("%d", number).View());
    name.Append(pattern.substr(at + 3));
    return name;
}

// The definition of a document's extra header fields, built once from the catalogue and shared by
// every table: a sale makes several working copies of its table.
const std::shared_ptr<const TableDef>& HeaderExtraDefinition() {
    // The initialiser runs once, and a null result is kept too: the catalogue must be loaded
    // before the first table is constructed, or no table gets the definition.
    static const std::shared_ptr<const TableDef> definition = []() -> std::shared_ptr<const TableDef> {
        const CatalogueTable* model = FindCatalogueTable(DocHeaderExtraRecord::kTableName);
        return model ? std::make_shared<const TableDef>(model->Definition()) : nullptr;
    }();
    return definition;
}

}  // namespace

Mesa::Mesa(int table_number, int local_code, bool no_file) {
    if (const std::shared_ptr<const TableDef>& definition = HeaderExtraDefinition())
        header_extra = Table(definition);
    Init(table_number, local_code, no_file);
}

void Mesa::Init(int table_number, int local_code, bool working_copy) {
    state.table_number = table_number;
    state.local_code = local_code;
    no_file = working_copy ? 1 : 0;
    state.is_open = 0;
    ResetDayCounters();
    state.request_counter = 0;
    header.total = 0;
    employee_consumption = 0;
    lock_held = 0;
    std::memset(state.client_tax_number, 0, sizeof state.client_tax_number);
    std::memset(state.client_name, 0, sizeof state.client_name);
    std::memset(state.client_address, 0, sizeof state.client_address);
    std::memset(given_name, 0, sizeof given_name);
    lines_view = nullptr;
    map_button = nullptr;
    total_view = nullptr;
    header.client_code = kNoClient;
}

void Mesa::ResetDayCounters() {
    state.openings_today = 0;
    state.day_takings = 0;
    state.day_seconds = 0;
    state.day_persons = 0;
}

void Mesa::Open(int employee, int persons, int process) {
    RefreshPrintDateTime();
    // The client may be set before the table is opened, so its code is carried over the reset of
    // the header; the other fields restart from their defaults.
    const int32_t client = header.client_code;
    header = DocHeaderRecord();
    header.client_code = client;
    header.process = process != 0 ? process : GetCounterNumber(0, 1);
    const PrintClock& clock = PrintDateTime();
    SetFixedText(header.opening_hour, String::Format("%02d:%02d", clock.hours, clock.minutes).View());
    header.local = state.local_code;
    header.table_id = state.table_number;
    header.opening_emp = employee;
    if (persons > 0) header.persons = persons;
    state.openings_today += 1;
    state.opened_mark = 1;
    state.is_open = 1;
    state.open_time = static_cast<int32_t>(ProgramLocalSeconds());
    state.request_counter = 0;
    state.subtotal_printed = 0;
    // The flag belongs to the previous document; left set, it would carry over to the new one.
    lines.flags &= ~kServiceChargeRemoved;
}

// The day counters and openings_today stay, so a table closed this way reports UsedToday and not
// NeverOpened.
void Mesa::ClearDocument() {
    lines.Clear();
    pending_lines.Clear();
    state.is_open = 0;
    header.client_code = kNoClient;
    std::memset(state.client_tax_number, 0, sizeof state.client_tax_number);
    std::memset(state.client_name, 0, sizeof state.client_name);
    std::memset(state.client_address, 0, sizeof state.client_address);
    std::memset(given_name, 0, sizeof given_name);
    header_extra.Clear(true);
}

void Mesa::CopyFrom(const Mesa& source) {
    // Without this check, ClearDocument would empty the very lines that are about to be copied.
    // The object's own no_file, lock_held, employee_consumption and view bindings are not copied,
    // so a working copy stays one, although it takes over the source's table number.
    if (&source == this) return;
    ClearDocument();
    header = source.header;
    state = source.state;
    std::memcpy(given_name, source.given_name, sizeof given_name);
    lines = source.lines;
    pending_lines = source.pending_lines;
    header_extra.Assign(source.header_extra, true);
}

TableState Mesa::State() const {
    if (state.is_open) return state.subtotal_printed ? TableState::SubtotalPrinted : TableState::Open;
    return state.openings_today > 0 ? TableState::UsedToday : TableState::NeverOpened;
}

// The hook appends the charge as the last line, compute runs over the extended list, and the last
// line is dropped again. With two lines the charge sits at index 2 and is removed from there, so
// compute must neither add, remove nor reorder lines.
template <class Compute>
double Mesa::WithServiceCharge(Compute&& compute) {
    const bool added = ServiceChargeHook() && ServiceChargeHook()(*this);
    const double value = compute();
    if (added && !lines.IsEmpty()) lines.RemoveAt(lines.Count() - 1);
    return value;
}

void Mesa::RecalcTotal() {
    header.total = WithServiceCharge([this] { return lines.NetTotal(); });
}

double Mesa::TotalWithoutTax() {
    return WithServiceCharge([this] { return lines.BeforeTaxTotal(); });
}

void Mesa::AddDayStatistics() const {
    // A working copy books its figures on the listed table of the same number, since its own state
    // block is not the one kept for the day. The cast lets a listed table update its own counters
    // from this const method.
    Mesa* target = no_file ? FindMesa(state.table_number) : const_cast<Mesa*>(this);
    if (!target) return;
    if (state.is_open) target->state.day_takings += header.total;
    target->state.day_persons += header.persons;
    // The duration starts from this object's open_time, on the same clock that Open reads: opened
    // at 36000 and booked at 39600 adds 3600 seconds.
    target->state.day_seconds += static_cast<int32_t>(ProgramLocalSeconds()) - state.open_time;
}

TableLockResult Mesa::RetryLockWhileShort(int wait_value) {
    if (no_file) return TableLockResult::Held;
    const String name = LockName(state.table_number);
    Log(LogCategory::Debug, 4, "Mesa::RetryLockWhileShort  locking %s", name.CStr());
    switch (::RetryLockWhileShort(name.View(), wait_value)) {
        case LockOutcome::Granted:
            break;
        case LockOutcome::InUse:
            return TableLockResult::InUse;
        case LockOutcome::NoAnswer:
            return TableLockResult::NoAnswer;
    }
    // A grant while lock_held is already set means that two pieces of code here both believe they
    // own the table; the first release would leave the other working without a lock.
    if (lock_held) {
        Log(LogCategory::Debug, 4, "Table double locked %d", state.table_number);
        CriticalError(String::Format("Table double locked %d", state.table_number).CStr());
    }
    lock_held = 1;
    return TableLockResult::Held;
}

std::optional<int32_t> Mesa::LockStatus() const { return GetLockStatus(LockName(state.table_number).View()); }

void Mesa::AwaitMasterHandledClose(int seconds) const {
    if (ThisTerminal.IsMaster() || Journal::Instance().Depth() > 0) return;
    // The seconds limit only this first, quiet attempt. When it fails, the wait is logged and goes
    // on without a time limit.
    if (NetworkIsUp() && MasterCaughtUpWithin(int64_t{seconds} * kTicksPerSecond)) return;
    Log(LogCategory::Net, 2, "table %d waits for the master to handle its close", state.table_number);
    AwaitMasterThroughLosses(false);
}

void Mesa::AwaitMasterThroughLosses(bool resend_image) const {
    if (ThisTerminal.IsMaster() || Journal::Instance().Depth() > 0) return;
    // Whatever went out before a loss may be gone with the link: counted from the last sending.
    uint32_t sent_on = MasterLinkLosses();
    // When the program is ending the loop stops without an answer, so returning then does not
    // prove that the master has the data.
    while (!ProgramEnding) {
        if (!NetworkIsUp()) {
            RunScheduler(250, true, Restriction::Restricted, "AwaitMasterThroughLosses");
            continue;
        }
        if (MasterLinkLosses() != sent_on) {
            if (resend_image) SendImageAgain();
            sent_on = MasterLinkLosses();
        }
        // An answer counts only if no link was lost while waiting. If the count was 4 at sending
        // and is 5 now, the loop runs again and, with resend_image, sends the image once more
        // before asking.
        if (AwaitMasterCaughtUp() && MasterLinkLosses() == sent_on) return;
    }
}

void Mesa::Unlock(bool write) {
    if (no_file) return;
    // The save comes before the release: the other way round, another terminal could take the lock
    // and change the table before this change is out.
    Save(write);
    ReleaseLock(LockName(state.table_number).View());
    lock_held = 0;
}

// Three endings are possible when the master does not confirm in time: the old image is put back
// (Undone), the change is waited for because the old image could not be applied (Kept), or a close
// is waited for (Kept). In each the lock is released last.
Mesa::MasterOutcome Mesa::UnlockAwaitingMaster(bool write, int seconds, std::string_view before) {
    if (no_file) return MasterOutcome::Kept;
    if (ThisTerminal.IsMaster()) {
        Unlock(write);
        return MasterOutcome::Kept;
    }
    Store(write);
    // The lock is kept until the master has answered: an image that a lost link took with it is
    // sent again, which only the holder may do.
    const int64_t deadline = GetTicks() + int64_t{seconds} * kTicksPerSecond;
    bool kept = false;
    while (NetworkIsUp() && Journal::Instance().Depth() == 0 && GetTicks() < deadline) {
        const uint32_t losses = MasterLinkLosses();
        if (MasterCaughtUpWithin(deadline - GetTicks())) {
            kept = true;
            break;
        }
        // With an unchanged loss count the master was merely too slow, and sending again would not
        // help. With write false there is no image to repeat.
        if (MasterLinkLosses() == losses || !write) break;
        SendImageAgain();
    }
    MasterOutcome outcome = MasterOutcome::Kept;
    // ApplyImage leaves the table untouched unless it succeeds, so after a failure the table still
    // holds the new change and the next branch waits for the master to have that.
    if (!kept && write && ApplyImage(before) == ApplyResult::Applied) {
        // The change may still be on its way: the table as it was goes after it, and the answer
        // waits until the master has that, so that "not done" stays true.
        Log(LogCategory::Net, 2, "table %d put back: the master did not confirm its change in %d s",
            state.table_number, seconds);
        Store(true);
        AwaitMasterThroughLosses(true);
        outcome = MasterOutcome::Undone;
    } else if (!kept && write) {
        AwaitMasterThroughLosses(true);
    } else if (!kept) {
        // A close cannot be taken back: the answer waits until the master has handled it.
        Log(LogCategory::Net, 2, "table %d waits for the master to handle its close", state.table_number);
        AwaitMasterThroughLosses(false);
    }
    // The lock is released directly, because Unlock would save once more.
    ReleaseLock(LockName(state.table_number).View());
    lock_held = 0;
    return outcome;
}

bool Mesa::MayAccess(int employee) const {
    if (employee == -1) return true;
    const auto record = FindEmployee(employee);
    if (!record) return false;
    // Consumption accounts are decided here alone, without exclusions or table group. An employee
    // with operation 307 gets in only while the account's owner is clocked in; others reach just
    // their own account, and need operation 319. With the base at 999999, employee 12 owns table
    // 1000011.
    if (employee_consumption) {
        if (AccessLevelAllows(record->category, kServeOthersConsumption)) {
            const int owner = state.table_number - consumption_base;
            return ClockedInQuery() && ClockedInQuery()(owner);
        }
        return state.table_number == consumption_base + employee &&
               AccessLevelAllows(record->category, kOwnConsumption);
    }
    if (state.is_open) {
        // Whoever opened the table keeps access to it, even if an exclusion or the table group
        // would now refuse.
        if (employee == header.opening_emp) return true;
        if (!AccessLevelAllows(record->category, kServeOthersTables)) return false;
    }
    const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    if (exclusions && exclusions->Exists({state.local_code, 1, employee, 1, 0, 0})) return false;
    RangeSet group;
    const String text(TextOf(record->table_group));
    // An empty or unreadable group grants no table at all, rather than every table.
    if (text.IsEmpty() || !group.Parse(text.CStr())) return false;
    return group.Contains(state.table_number);
}

bool Mesa::MayReuse(const LocalRecord& local) const {
    // The rule concerns only tables closed after use today, at locals with the once-a-day option.
    // With the area parameter at 0 they are refused outright; otherwise one uncanceled document of
    // a listed type for this table refuses them.
    if (!(HasLocalOption(local, kLocalTableOnceADay)) || State() != TableState::UsedToday) return true;
    if (GetAreaParam(state.local_code, kReuseAreaParam, 0) == 0) return false;
    const Table* headers = Table::Lookup(DocHeaderRecord::kTableName);
    if (!headers) return true;
    static constexpr int kSaleTypes[] = {1, 2, 3, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 19};
    for (int i = 0; i < headers->Count(); ++i) {
        const auto document = headers->GetAt<DocHeaderRecord>(i);
        if (!document || document->table_id != state.table_number || document->canceled) continue;
        if (std::find(std::begin(kSaleTypes), std::end(kSaleTypes), document->doc_type) !=
            std::end(kSaleTypes))
            return false;
    }
    return true;
}

bool Mesa::MayReuseAtLocal() const {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    const auto local = locals ? locals->GetByCode<LocalRecord>(state.local_code) : std::nullopt;
    return local ? MayReuse(*local) : true;
}

String Mesa::DisplayName(bool ignore_given_name) const {
    // The given name belongs to the open document, so a closed table shows its default name even
    // if the text is still there.
    if (!ignore_given_name && state.is_open && given_name[0]) return String(TextOf(given_name));
    return DefaultName();
}

String Mesa::DefaultName() const {
    if (employee_consumption) {
        const char* word = Translate("Consumption");
        if (const auto owner = FindEmployee(state.table_number - consumption_base))
            return String::Format("%s %s", word, String(TextOf(owner->internal_name)).CStr());
        return String(word);
    }
    if (const Table* aliases = Table::Lookup(TableNameRecord::kTableName)) {
        if (const auto own = aliases->GetByCode<TableNameRecord>(state.table_number))
            return String(TextOf(own->nome));
        // A local's pattern is stored under the negated local code, and an alias of the table's
        // own number goes before it. With offset 100 and pattern "T\nm", table 105 is shown as
        // "T5".
        if (const auto pattern = aliases->GetByCode<TableNameRecord>(-state.local_code))
            return ApplyNamePattern(TextOf(pattern->nome), state.table_number - pattern->offset);
    }
    return String::Format("%d", state.table_number);
}

std::optional<CardSeriesRecord> Mesa::CardSeries() const {
    const Table* series = Table::Lookup(CardSeriesRecord::kTableName);
    if (!series) return std::nullopt;
    for (int i = 0; i < series->Count(); ++i) {
        const auto record = series->GetAt<CardSeriesRecord>(i);
        // Both ends belong to the series, so 200 to 299 includes table 299. Where ranges overlap,
        // the first record in the table wins.
        if (record && record->start <= state.table_number && state.table_number <= record->end) return record;
    }
    return std::nullopt;
}

void Mesa::NumberPendingLines() {
    // Lines moved, split or added by the service charge keep whatever numbers they came with, so
    // the document's lines are numbered first: (process, seq_number) must stay a key.
    const int first = lines.Number(1, header.process);
    int next = first;
    int previous = 0;
    for (int i = 0; i < pending_lines.Count(); ++i) {
        OrderLine& line = pending_lines.At(i);
        line.main.seq_number = next;
        line.main.process = header.process;
        // Pending lines come in pairs, the second pointing to the first. If numbering continues at
        // 8, four lines get 8, 9, 10 and 11, with 9 related to 8 and 11 to 10. The relation of a
        // pair's first line is left as it was.
        if (i % 2 == 1) line.main.relation_seq_number = previous;
        previous = next++;
    }
}

void Mesa::SetGivenName(std::string_view name) { SetFixedText(given_name, name); }

void Mesa::SetClient(std::string_view tax_number, std::string_view name, std::string_view address) {
    SetFixedText(state.client_tax_number, tax_number);
    SetFixedText(state.client_name, name);
    SetFixedText(state.client_address, address);
}

// Each setter replaces the earlier function, and an empty one disconnects it. That is why callers
// test a hook first: calling an empty std::function throws.
void Mesa::SetTableChangedHook(std::function<void(int)> hook) { TableChangedHook() = std::move(hook); }
void Mesa::SetServiceChargeHook(std::function<bool(Mesa&)> add) { ServiceChargeHook() = std::move(add); }
void Mesa::SetClockedInQuery(std::function<bool(int)> query) { ClockedInQuery() = std::move(query); }

bool Mesa::HasChangedHook() { return static_cast<bool>(TableChangedHook()); }

void Mesa::AfterChange() {
    last_save_time = static_cast<int32_t>(ProgramLocalSeconds());
    RefreshViews();
    if (TableChangedHook()) TableChangedHook()(state.table_number);
    // The count rises last, so the views and the hook still see the value from before this change.
    state.save_count += 1;
}

// Returns null when the range is missing or unreadable, or when it holds no table the employee may
// access.
Mesa* FindFreeTableInRange(const char* range_set, int employee, bool prefer_least_used) {
    RangeSet set;
    if (!range_set || !set.Parse(range_set)) return nullptr;
    Mesa* last_accessible = nullptr;
    Mesa* first_free = nullptr;
    Mesa* least_used = nullptr;
    // The walk starts after the first member, which is never offered.
    set.First();
    for (int number = set.Next(); number >= 0; number = set.Next()) {
        Mesa* mesa = FindMesa(number);
        if (!mesa || !mesa->MayAccess(employee)) continue;
        // This fallback is set before the checks for open and reusable, so the table returned may
        // be in use already; the caller has to look at its state before opening it.
        last_accessible = mesa;
        if (mesa->state.is_open || !mesa->MayReuseAtLocal()) continue;
        if (!first_free) first_free = mesa;
        // The strict comparison keeps the earlier of equals: with 2, 1 and 1 openings today, the
        // second table is chosen.
        if (!least_used || mesa->state.openings_today < least_used->state.openings_today) least_used = mesa;
    }
    if (prefer_least_used && least_used) return least_used;
    if (first_free) return first_free;
    return last_accessible;
}
