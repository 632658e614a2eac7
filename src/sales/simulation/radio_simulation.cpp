#include "sales/simulation/radio_simulation.h"

#include <string_view>

#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "foundation/core/error_types.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/tables/table_list.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr int64_t kTicks = 91;  // per second
constexpr int kTerminal = 1;
constexpr int kEmployee = 1;
constexpr int kDrawsPerSeries = 8;

// Product types a simulated order may hold: from the entry's articles, and from the whole table.
bool OrderableFromSet(int type) { return type == 0 || type == 1 || type == 5; }
bool OrderableFromTable(int type) { return type == 0 || type == 5; }

struct Running {
    RadioSimulation simulation;
    bool inside = false;
};

std::unique_ptr<Running>& Current() {
    static std::unique_ptr<Running> running;
    return running;
}

bool IsEnd(const String& line) { return line.View() == FileStream::kEndOfFile; }

void ParseSet(RangeSet& set, const String& line) {
    if (!set.Parse(line.CStr())) ErrorBox(ErrorType::Parsing, Translate("Simulation Parameters"));
}

std::vector<int> TableNumbers() {
    std::vector<int> numbers;
    for (int i = 0; i < TableCount(); ++i)
        if (const Mesa* table = TableAt(i)) numbers.push_back(table->state.table_number);
    return numbers;
}

bool SimulationTick(void*) {
    Running* running = Current().get();
    if (!running || running->inside) return false;
    running->inside = true;
    const bool going_on = running->simulation.Tick(CurrentTicks, TableNumbers());
    running->inside = false;
    if (!going_on) {
        Log(LogCategory::Radio, 1, "simulation over after %d requests", running->simulation.Requests());
        UnregisterProcess(SimulationTick, nullptr);
        Current().reset();
        // The hand-helds get their texts again once the simulation is over.
        SetSimulationActive(false);
        QueueWarning(Translate("Simulation over."));
    }
    return false;
}

}  // namespace

int RadioSimulation::Draw() {
    random_ = (random_ * 32719 + 3) % 32749;
    return random_;
}

bool RadioSimulation::Load(FileStream& script, int terminal, int64_t now) {
    if (script.Size() <= 0) return false;
    start_ = now;
    script.NextConfigLine(true);
    delay_ = script.LineAsInt();
    script.NextConfigLine(true);
    duration_ = script.LineAsInt();
    const String section = String::Format("[%d]", terminal);
    String line = script.NextConfigLine(true);
    while (!IsEnd(line)) {
        if (line.View() != section.View()) {
            line = script.NextConfigLine(true);
            continue;
        }
        has_section_ = true;
        line = script.NextConfigLine(true);
        while (!line.View().starts_with("[")) {
            SimulationEntry entry;
            entry.letter = static_cast<signed char>(line.View().empty() ? 0 : line.View()[0]);
            ParseSet(entry.tables, script.NextConfigLine(true));
            ParseSet(entry.articles, script.NextConfigLine(true));
            script.NextConfigLine(true);
            entry.count = script.LineAsInt();
            script.NextConfigLine(true);
            entry.interval = script.LineAsInt();
            line = script.NextConfigLine(true);
            // A rate without a gap between requests has no meaning: such an entry is left out.
            if (entry.count <= 0 || entry.interval * kTicks < entry.count) {
                Log(LogCategory::Radio, 2, "simulation entry '%c' with %d requests in %d s left out",
                    entry.letter, entry.count, entry.interval);
                continue;
            }
            const int64_t average = entry.interval * kTicks / entry.count;
            entry.next_due = start_ + delay_ * kTicks + Draw() % average;
            entries_.push_back(std::move(entry));
        }
    }
    return true;
}

bool RadioSimulation::Tick(int64_t now, std::span<const int> table_numbers) {
    if (start_ + duration_ * kTicks < now) {
        entries_.clear();
        return false;
    }
    for (SimulationEntry& entry : entries_) {
        if (entry.next_due != 0 && entry.next_due >= now) continue;
        const int64_t gap = entry.interval * kTicks / entry.count + 1;
        if (entry.next_due == 0) entry.next_due = now;
        const int first = Draw();
        const int second = Draw();
        entry.next_due += first % gap + second % gap;
        if (const auto request = BuildRequest(entry, table_numbers)) {
            ++requests_;
            RunSimulatedRequest(*request);
        }
    }
    return true;
}

bool RadioSimulation::AcceptProduct(int code, bool whole_table_series) const {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    const auto product = products ? products->GetByCode<ProductRecord>(code) : std::nullopt;
    if (!product || product->deleted) return false;
    return whole_table_series ? OrderableFromTable(product->product_type)
                              : OrderableFromSet(product->product_type);
}

// The order code of an accepted product, or 0 when the draws found none.
int RadioSimulation::DrawArticle(const SimulationEntry& entry) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    if (!products) return 0;
    const int members = entry.articles.Count();
    if (members > 0) {
        for (int i = 0; i < kDrawsPerSeries; ++i) {
            const int code = entry.articles.Nth(Draw() % members);
            if (AcceptProduct(code, false)) return products->GetByCode<ProductRecord>(code)->order_code;
        }
    }
    const int count = products->Count();
    if (count == 0) return 0;
    // The eighth draw of this series is made but never used.
    for (int i = 0; i < kDrawsPerSeries; ++i) {
        const auto product = products->GetAt<ProductRecord>(Draw() % count);
        if (i == kDrawsPerSeries - 1) break;
        if (product && entry.articles.Contains(product->code) && AcceptProduct(product->code, true))
            return product->order_code;
    }
    return 0;
}

std::optional<RadioRequestRecord> RadioSimulation::BuildRequest(SimulationEntry& entry,
                                                                std::span<const int> table_numbers) {
    // Drawing until a table of the set comes up would never end without one.
    bool any = false;
    for (int number : table_numbers) any = any || entry.tables.Contains(number);
    if (!any) return std::nullopt;
    int table = 0;
    do {
        table = table_numbers[static_cast<size_t>(Draw()) % table_numbers.size()];
    } while (!entry.tables.Contains(table));

    RadioRequestRecord request;
    request.type = entry.letter;
    request.terminal = kTerminal;
    request.employee = kEmployee;
    request.system = RadioSystemNumber();
    request.sequence = 1;
    request.table = table;
    request.aux = 1;
    if (entry.letter == 'P') {
        const int items = Draw() % 10 + 2;
        for (int i = 0; i < items; ++i) {
            const int order_code = DrawArticle(entry);
            if (order_code == 0) continue;
            request.items.push_back({order_code, Draw() % 3 + 1});
        }
    }
    return request;
}

void RunSimulatedRequest(const RadioRequestRecord& request) {
    RadioRequestScope scope(kTerminal, &request);
    if (request.type == 'O') {
        ExecuteRadioStaffRequest(request);
        return;
    }
    NoteRadioRequest(request);
    ExecuteRadioTableRequest(request);
}

void StartSimulation() {
    FileStream script;
    if (!script.Open("simulate.ini", FileMode::Read, kShareRetry | kShareAsk) || script.Size() <= 0) return;
    auto running = std::make_unique<Running>();
    if (!running->simulation.Load(script, ThisTerminal.number, GetTicks())) return;
    // Texts stay away from real hand-helds only while this terminal simulates one.
    if (running->simulation.HasSection()) SetSimulationActive(true);
    Current() = std::move(running);
    RegisterProcess("Simulation Process", SimulationTick, nullptr, kProcessOrdinary);
    SetProcessPeriod(SimulationTick, nullptr, 100);
}
