#include "net/hardware/network_tools.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/link/network.h"
#include "net/messages/net_message.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kOkCode = 1;
constexpr int kBlockCode = 1;
constexpr int kPingCode = 2;
constexpr int kInactiveColour = 180;
constexpr int kBlockSize = 1048576;
constexpr int kPingBurst = 4999;
constexpr int64_t kPingTicks = 909;      // about 10 s
constexpr int64_t kHardwareTicks = 363;  // about 4 s
constexpr int kItemCode = 15;

std::vector<TerminalRecord> TerminalRecords() {
    std::vector<TerminalRecord> records;
    if (const Table* table = Table::Lookup(TerminalRecord::kTableName))
        for (int i = 0; i < table->Count(); ++i)
            if (auto record = table->GetAt<TerminalRecord>(i)) records.push_back(*record);
    return records;
}

bool IsConnected(int terminal) { return terminal == ThisTerminal.number || TerminalConnected(terminal); }

class NetworkWindow {
  public:
    NetworkWindow()
        : window_(15, 12, 50, 36, Translate("Network")),
          list_(&window_, 1, 1, 48, 26, Translate("Terminals"), 0),
          connected_(&window_, 1, 29, 12, "0", static_cast<int>(EditType::WholeNumber), false, 0,
                     Translate("Connected"), 0, 6, false, 0),
          ok_(&window_, 38, 28, 11, 6, "OK", kOkCode, kOkButtonColour, 0) {
        const int stops[] = {20, 110};
        list_.SetTabs(2, stops);
    }

    void Run(const std::vector<TerminalRecord>& records) {
        int shown = -1;
        while (true) {
            int connected = 0;
            int counted = 0;
            bool master_type_missing = false;
            for (const TerminalRecord& record : records) {
                if (record.mpos_tipo >= 2) continue;
                ++counted;
                if (IsConnected(record.mpos_codg))
                    ++connected;
                else if (record.mpos_tipo == 0)
                    master_type_missing = true;
            }
            ok_.SetEnableState(!master_type_missing);
            if (connected != shown) {
                Log(LogCategory::Flow, 2, "network window: %d of %d terminals connected", connected, counted);
                Rebuild(records);
                connected_.SetInt(connected);
                shown = connected;
            }
            if (connected == counted) break;
            if (Window::DoEvents(&window_, 0, 0, 500) == kOkCode) break;
        }
        PendingToolbarCommand = kToolbarNone;
        window_.hide();
    }

  private:
    void Rebuild(const std::vector<TerminalRecord>& records) {
        list_.Clear();
        for (size_t i = 0; i < records.size(); ++i) {
            bool active = IsConnected(records[i].mpos_codg);
            String line =
                String::Format("%s\t%s", records[i].mpos_nome, Translate(active ? "Active" : "Inactive"));
            list_.AddItem(line.CStr(), static_cast<int>(i) * 16 + kItemCode, active ? 0 : kInactiveColour);
        }
        window_.Invalidate();
    }

    Window window_;
    ListBox list_;
    Edit connected_;
    Button ok_;
};

class PingTestWindow {
  public:
    PingTestWindow()
        : window_(10, 6, 60, 48, Translate("Ping Test")),
          terminals_(&window_, 1, 1, 28, 32, Translate("Terminal"), 0),
          block_(&window_, 1, 34, 13, 6, Translate("Block"), kBlockCode, -1, 0),
          random_(&window_, 1, 41, 28, Translate("Random data in block"), 0, 0),
          results_(&window_, 30, 1, 29, 32, Translate("Results"), 0),
          ping_(&window_, 16, 34, 13, 6, Translate("Ping"), kPingCode, -1, 0) {
        for (const TerminalRecord& record : TerminalRecords())
            terminals_.AddItem(record.mpos_nome, record.mpos_codg * 16 + kItemCode, 0);
    }

    void Run() {
        while (true) {
            int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code < 0 && PendingToolbarCommand == kToolbarEscape) break;
            if (code != kBlockCode && code != kPingCode) continue;
            int target = terminals_.SelectedCode() / 16;
            if (target <= 0 || target == ThisTerminal.number) continue;
            if (!TerminalConnected(target)) {
                QueueWarning(Translate("Terminal not connected."));
                continue;
            }
            AddResult(code == kBlockCode ? SendBlock(target) : Ping(target));
        }
        PendingToolbarCommand = kToolbarNone;
        window_.hide();
    }

  private:
    String SendBlock(int target) {
        std::vector<uint8_t> block(kBlockSize);
        if (random_.GetState()) {
            for (size_t i = 0; i + 4 <= block.size(); i += 4) {
                uint32_t word = static_cast<uint32_t>(std::rand() % 0x7FFFFFFF);
                std::memcpy(&block[i], &word, 4);
            }
        }
        block[0] = static_cast<uint8_t>(NetCode::RequestPingTest);
        int64_t start = MonotonicMillis();
        NetworkSendMessage(target, block);
        int64_t ms = MonotonicMillis() - start;
        if (ms == 0) return String("packet 1Mb 0ms (INSTANT)");
        return String::Format("packet 1Mb %.0fms (%.2fKb/s)", static_cast<double>(ms), 1024000.0 / ms);
    }

    String Ping(int target) {
        SetPingCounts({kPingBurst, 0});
        const uint8_t request = static_cast<uint8_t>(NetCode::RequestPingTest);
        int64_t start_ms = MonotonicMillis();
        int64_t start_ticks = GetTicks();
        NetworkSendMessage(target, std::span(&request, 1));
        while (GetTicks() - start_ticks < kPingTicks && CurrentPingCounts().acknowledged <= kPingBurst)
            RunScheduler(500, false, Restriction::Unrestricted, "PingTest");
        PingCounts counts = CurrentPingCounts();
        SetPingCounts({0, counts.acknowledged});
        double ms = static_cast<double>(std::max<int64_t>(MonotonicMillis() - start_ms, 1));
        int packets = 4 * counts.acknowledged;
        return String::Format("%d packets %.0fms (%.2fp/s)", packets, ms, packets * 1000.0 / ms);
    }

    void AddResult(const String& line) {
        results_.AddItem(line.CStr(), kItemCode, 0);
        results_.SelectLast();
        window_.Invalidate();
    }

    Window window_;
    ListBox terminals_;
    Button block_;
    CheckBox random_;
    ListBox results_;
    Button ping_;
};

// Splits at line ends ("\r\n" or "\n").
std::vector<String> Lines(const String& text) {
    std::vector<String> lines;
    std::string_view rest = text.View();
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line.data(), static_cast<int>(line.size()));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

void WaitForTerminals() {
    std::vector<TerminalRecord> records = TerminalRecords();
    int counted = 0;
    for (const TerminalRecord& record : records)
        if (record.mpos_tipo < 2) ++counted;
    if (counted < 2) return;
    NetworkWindow window;
    window.Run(records);
}

void PingTestScreen() {
    PingTestWindow window;
    window.Run();
}

void GetNetworkHardwareList(ListBox& list) {
    ClearHardwareReplies();
    const uint8_t request = static_cast<uint8_t>(NetCode::RequestHardware);
    NetworkSendMessage(kToEveryTerminal, std::span(&request, 1));
    int terminals = static_cast<int>(TerminalRecords().size());
    size_t expected = 0;
    for (int terminal = 1; terminal <= terminals; ++terminal)
        if (IsConnected(terminal)) ++expected;
    int64_t start = GetTicks();
    while (HardwareReplies().size() < expected && GetTicks() - start < kHardwareTicks)
        RunScheduler(1000, true, Restriction::Unrestricted, "GetNetworkHardwareList");
    if (HardwareReplies().size() < expected) WarningBox(Translate("Some netowrk terminals failed to reply."));
    for (const auto& [terminal, text] : HardwareReplies()) {
        for (const String& line : Lines(text)) list.AddItem(line.CStr(), kItemCode, 0);
        list.AddItem("", kItemCode, 0);
    }
    ClearHardwareReplies();
}
