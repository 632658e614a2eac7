/*
 * Keeps this terminal's tables in one vector sorted by number, and answers the questions that go
 * across tables: which one has a number, a document or a card, and which were saved lately.
 * CreateTables fills the vector from the configuration and loads each table's file before
 * inserting it; it may run again later and then adds only new numbers. The vector owns the tables,
 * each allocated on its own, so a Mesa pointer survives later insertions and ends with FreeTables.
 * ConnectOpenTables lets images from the network and the journal reach the tables through
 * FindMesa, which drops those for numbers not held.
 */
#include "sales/tables/table_list.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "data/catalogue/client_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/product_records.h"
#include "data/journal/journal.h"
#include "data/journal/journal_entry.h"
#include "data/site/products.h"
#include "foundation/containers/chunk_list.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/regex/range_set.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/link/network.h"
#include "net/messages/net_message.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/card_data.h"

// Raised by ExistsAutomaticProduct just before it signals the card event, so that the flag is
// already set when the event is handled.
bool AutomaticProductsPending = false;

namespace {

// orvttloc.mloc_autf: the local's tables are employees' consumption accounts.
// localsetting: the local's tables are given to client cards.
constexpr int kClientCardTables = 39;
constexpr int kMinimumConsumption = 3;  // orvtmart.product_type
// Bounds only the memory reserved ahead at startup; the vector still grows past it when more
// tables are configured.
constexpr int kReserveLimit = 10000;

std::vector<std::unique_ptr<Mesa>>& Tables() {
    static std::vector<std::unique_ptr<Mesa>> tables;
    return tables;
}

// Judged by the list being empty, so the answer changes with the first insertion and is true again
// after FreeTables.
bool DuringStartup() { return Tables().empty(); }

// The number must not be in the list yet; CreateTables makes sure of it through its marks. Table
// 12 goes between 10 and 15, which keeps the order that the binary search in FindMesa needs.
void Insert(std::unique_ptr<Mesa> mesa) {
    auto& tables = Tables();
    const int number = mesa->state.table_number;
    const auto at = std::lower_bound(tables.begin(), tables.end(), number,
                                     [](const auto& held, int n) { return held->state.table_number < n; });
    tables.insert(at, std::move(mesa));
}

// A record field may fill its whole array without a NUL, so the length is capped at N. The
// returned pointer belongs to the holder and is good only while the holder lives unchanged.
template <size_t N>
const char* TextOf(const char (&text)[N], String& holder) {
    holder = String(std::string_view(text, strnlen(text, N)));
    return holder.CStr();
}

// The local's setting 39, or nullopt without a record.
std::optional<int> CardTableSetting(int local) {
    const Table* settings = Table::Lookup(LocalSettingRecord::kTableName);
    if (!settings) return std::nullopt;
    const auto record = settings->Get<LocalSettingRecord>({local, kClientCardTables});
    return record ? std::optional<int>(record->value) : std::nullopt;
}

// One local with the value 1 is enough. When there is none, TableForCard is spared the walk over
// the clients.
bool SomeLocalGivesTablesToCards() {
    const Table* settings = Table::Lookup(LocalSettingRecord::kTableName);
    if (!settings) return false;
    for (int i = 0; i < settings->Count(); ++i) {
        const auto record = settings->GetAt<LocalSettingRecord>(i);
        if (record && record->conf_id == kClientCardTables && record->value == 1) return true;
    }
    return false;
}

// The local of a client card: the first client up the associate chain whose discount group is a
// card local. A chain that comes back to a client already seen ends with no local.
std::optional<int> CardLocal(const Table& clients, ClientRecord client) {
    std::set<int> visited;
    for (;;) {
        // Each code is noted before the chain moves on: with A pointing to B and B back to A, the
        // third pass finds A again and stops.
        if (!visited.insert(client.code).second) return std::nullopt;
        if (CardTableSetting(client.discount_group).value_or(0) != 0) return client.discount_group;
        if (client.associate == 0) return std::nullopt;
        const auto next = clients.GetByCode<ClientRecord>(client.associate);
        if (!next) return std::nullopt;
        client = *next;
    }
}

}  // namespace

// The locals are walked twice. The first pass only marks the configured numbers, to find held
// tables that are no longer listed; the second creates what is new. Tables already held are never
// rebuilt, so their state and the pointers to them survive a repeated call.
void CreateTables() {
    int base = 1000000;
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    // Read once before anything is inserted, since the test would turn false with the first new
    // table.
    const bool startup = DuringStartup();
    std::vector<uint8_t> marks(kHighestTableNumber + 1, 0);

    // Tables that left the configuration stay until the program restarts.
    if (locals) {
        for (int i = 0; i < locals->Count(); ++i) {
            const auto local = locals->GetAt<LocalRecord>(i);
            String text;
            RangeSet set;
            if (!local || !set.Parse(TextOf(local->tables, text))) continue;
            for (int n = set.First(); n >= 0; n = set.Next())
                if (n <= kHighestTableNumber) marks[n] = 1;
        }
    }
    for (const auto& mesa : Tables()) {
        if (marks[mesa->state.table_number]) continue;
        if (Confirm("Must start-up program to erase tables. Do you want to start-up now?", nullptr))
            RequestShutdown(nullptr, false);
        // One table that is gone is enough to ask; the loop ends whatever the answer, so the
        // question appears at most once per call.
        break;
    }

    std::fill(marks.begin(), marks.end(), 0);
    // From here on the marks have another meaning: 0 is a number not held, 1 an ordinary table, 2
    // an employee consumption table.
    for (const auto& mesa : Tables()) marks[mesa->state.table_number] = 1 + mesa->employee_consumption;

    for (int i = 0; locals && i < locals->Count(); ++i) {
        const auto local = locals->GetAt<LocalRecord>(i);
        String text;
        RangeSet set;
        if (!local || !set.Parse(TextOf(local->tables, text))) continue;
        if (startup) Tables().reserve(std::min<size_t>(Tables().size() + set.Count(), kReserveLimit));
        const int consumption = HasLocalOption(*local, kLocalEmployeeConsumption) ? 1 : 0;
        const int first = set.First();
        if (consumption && first >= 0 && first < base) base = first;
        for (int n = first; n >= 0; n = set.Next()) {
            QuickScheduler();
            if (n < 1 || n > kHighestTableNumber) continue;
            if (marks[n] == 0) {
                auto mesa = std::make_unique<Mesa>(n, local->code, false);
                mesa->employee_consumption = consumption;
                mesa->LoadFile();
                QuickScheduler();
                // Inserted only after its file has been loaded, so a lookup made while
                // QuickScheduler runs does not find a half-prepared table.
                Insert(std::move(mesa));
                marks[n] = 1 + consumption;
            } else if (marks[n] != 1 + consumption) {
                // A number listed by two locals keeps its first local; only the kind follows.
                if (Mesa* mesa = FindMesa(n)) mesa->employee_consumption = consumption;
                // If local 1 lists table 12 as ordinary and local 2 as consumption, the table is
                // created with local 1's code, then turned into a consumption table, and its mark
                // goes from 1 to 2.
                marks[n] = 1 + consumption;
            }
        }
    }
    // The reservation counts numbers that are out of range or listed twice and so add no table;
    // the surplus is given back here.
    if (startup) Tables().shrink_to_fit();
    // One below the lowest start of a consumption local, so that its first table maps to employee
    // 1. Without such a local it becomes 999999.
    Mesa::consumption_base = base - 1;
}

// The binary search holds only while state.table_number of a held table stays what it was at
// insertion. An out-of-range or unknown number gives nullptr.
Mesa* FindMesa(int table_number) {
    if (table_number < 1 || table_number > kHighestTableNumber) return nullptr;
    auto& tables = Tables();
    const auto at = std::lower_bound(tables.begin(), tables.end(), table_number,
                                     [](const auto& held, int n) { return held->state.table_number < n; });
    return at != tables.end() && (*at)->state.table_number == table_number ? at->get() : nullptr;
}

// The open test matters: a closed table keeps the header of its last document, whose process would
// still match.
Mesa* FindMesaByProcess(int process) {
    for (const auto& mesa : Tables())
        if (mesa->state.is_open && mesa->header.process == process) return mesa.get();
    return nullptr;
}

int TableCount() { return static_cast<int>(Tables().size()); }

Mesa* TableAt(int index) { return index >= 0 && index < TableCount() ? Tables()[index].get() : nullptr; }

// Destroys the tables, so no pointer obtained from FindMesa or TableAt may be used afterwards.
void FreeTables() { Tables().clear(); }

// Zero stands for both an unknown table and one the employee may not open. It cannot be mistaken
// for a table, as numbers start at 1.
int AskTableNumber(int employee) {
    const int number = InputNumberDialog(Translate("Table\achair"), 5);
    const Mesa* mesa = FindMesa(number);
    return mesa && mesa->MayAccess(employee) ? number : 0;
}

// A client's own open table comes first, then the lowest-numbered closed one that both sets allow;
// a null set allows everything. The sets are not applied to the table the client already has open.
// With none left, an error is queued and the table number is -1.
CardTable TableForCard(int card, const RangeSet* a, const RangeSet* b) {
    int client = kNoClient;
    const Table* clients = Table::Lookup(ClientRecord::kTableName);
    std::optional<ClientRecord> holder;
    if (clients && SomeLocalGivesTablesToCards()) {
        for (int i = 0; i < clients->Count() && !holder; ++i) {
            const auto record = clients->GetAt<ClientRecord>(i);
            if (record && record->card_number == card) holder = record;
        }
    }
    // Without a known holder the card's last four digits are the table: 120345 gives 345. The
    // number is not checked against the list here.
    if (!holder) return {card % 10000, client};

    client = holder->code;
    std::optional<int> local;
    // With the setting off, or a chain that ends without a local, the search covers the tables of
    // all card locals.
    if (ProgramSettings.GetInt("LocalFromClientCard") != 0) local = CardLocal(*clients, *holder);
    const Mesa* kept = nullptr;
    for (const auto& mesa : Tables()) {
        if (local && mesa->state.local_code != *local) continue;
        if (CardTableSetting(mesa->state.local_code).value_or(0) == 0) continue;
        if (mesa->state.is_open) {
            if (mesa->header.client_code == client) return {mesa->state.table_number, client};
            continue;
        }
        // The walk goes on after a free table is found, because the client's open one may come
        // later: with 5 free and 9 open for this client, the answer is 9.
        if (kept) continue;
        const int n = mesa->state.table_number;
        if ((!a || a->Contains(n)) && (!b || b->Contains(n))) kept = mesa.get();
    }
    if (kept) return {kept->state.table_number, client};
    QueueError(ErrorType::Table, "There are no more available tables for this card");
    return {-1, client};
}

// The checks run in a fixed order: an inactive series hides an exclusion, and an exclusion hides
// the table's own state. The minimum comes from the card series if there is one, otherwise from
// the local's automatic products of the minimum consumption type.
CardStatusResult Mesa::CardStatus() const {
    const Mesa& mesa = *this;
    const auto series = mesa.CardSeries();
    double minimum = 0;
    if (series) {
        minimum = series->minvalue;
    } else {
        const Table* automatic = Table::Lookup(AutoProductRecord::kTableName);
        const Table* products = Table::Lookup(ProductRecord::kTableName);
        const Table* locals = Table::Lookup(LocalRecord::kTableName);
        const auto local = locals ? locals->GetByCode<LocalRecord>(mesa.state.local_code) : std::nullopt;
        // Price levels 1 to 5 select price1 to price5; above 5 price5, 0 and below price1.
        const int level = std::clamp(local ? local->price_type : 1, 1, 5) - 1;
        for (int i = 0; automatic && products && i < automatic->Count(); ++i) {
            const auto record = automatic->GetAt<AutoProductRecord>(i);
            if (!record || record->code != mesa.state.local_code) continue;
            const auto article = products->GetByCode<ProductRecord>(record->product_code);
            if (article && article->product_type == kMinimumConsumption)
                minimum += ArticlePriceAtLevel(*article, level);
        }
    }
    // A total of 12 against a minimum of 20 gives 20. A closed table counts as 0, since its header
    // still holds the last document's total.
    const double amount = std::max(mesa.state.is_open ? mesa.header.total : 0.0, minimum);
    if (series && !series->active) return {CardState::SeriesInactive, amount};
    const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    if (exclusions && exclusions->Exists({0, 3, mesa.state.table_number, 4, 0, 0}))
        return {CardState::Blacklisted, amount};
    switch (mesa.State()) {
        case TableState::UsedToday:
            return {CardState::Free, 0};
        case TableState::NeverOpened:
            // The minimum is a sum of floating-point prices, so zero is tested with a tolerance. A
            // table never opened but with a minimum to pay is reported as in use.
            if (minimum > -1e-6 && minimum < 1e-6) return {CardState::Free, 0};
            return {CardState::InUse, amount};
        default:
            return {CardState::InUse, amount};
    }
}

// More than a query: the first match also raises the pending flag and signals the card event.
// Without a match neither happens.
bool ExistsAutomaticProduct(int table_number) {
    const Table* automatic = Table::Lookup(AutoProductRecord::kTableName);
    if (!automatic) return false;
    for (int i = 0; i < automatic->Count(); ++i) {
        const auto record = automatic->GetAt<AutoProductRecord>(i);
        if (record && record->table_id == table_number) {
            AutomaticProductsPending = true;
            SignalCardEvent();
            return true;
        }
    }
    return false;
}

// The packet is the transaction code followed by the serialised entries, one image per open table
// saved within the given seconds, the limit included. A last_save_time of 0, as LoadFile leaves
// it, keeps a table out.
String BuildClientRefresh(int seconds) {
    ChunkList list;
    const int64_t now = ProgramLocalSeconds();
    for (int i = 0; i < TableCount(); ++i) {
        const Mesa* mesa = TableAt(i);
        if (!mesa || !mesa->state.is_open || mesa->last_save_time == 0 ||
            now - mesa->last_save_time > seconds)
            continue;
        Log(LogCategory::Net, 5, "refreshing table %d (%d %d)", mesa->state.table_number,
            mesa->last_save_time, static_cast<int>(now));
        list.Add(mesa->BuildJournalEntry().View());
    }
    // Added last and unconditionally, so a packet with no tables still carries its end marker.
    list.Add(MakeEndMarker().View());
    String packet;
    packet.AppendChar(kNetworkTransactionCode);
    packet.Append(list.Serialize());
    return packet;
}

void ConnectOpenTables() {
    SetClientRefreshBuilder([](int seconds) -> std::optional<String> { return BuildClientRefresh(seconds); });
    RegisterNetHandler(NetCode::MudouMesa, false, OnTableChanged);
    Journal::Instance().SetOpenTableReloader([](int number, std::string_view image) {
        if (Mesa* mesa = FindMesa(number)) (void)mesa->ApplyImage(image);
    });
}
