#include "app/radio_connections.h"

#include <cstring>
#include <vector>

#include "cashday/sessions/clock_in.h"
#include "closing/radio/radio_staff_commands.h"
#include "closing/radio/receiver_monitor.h"
#include "closing/radio/second_generation_protocol.h"
#include "devices/radio/radio_requests.h"
#include "sales/radio/radio_table_commands.h"

namespace {

// The hand-held's list holds 26 items when it is reached by address, 30 otherwise.
constexpr int kAddressedListPairs = 26;
constexpr int kNumberedListPairs = 30;
constexpr size_t kUploadEntryBytes = 20;

RadioCommand CommandOf(const RadioRequestRecord& request) {
    RadioCommand command;
    command.type = static_cast<char>(request.type);
    command.terminal = request.terminal;
    command.handheld = request.HandheldKey();
    command.employee = request.employee;
    command.table = request.table;
    command.argument = request.aux;
    command.edit_pairs = request.terminal == 0 ? kAddressedListPairs : kNumberedListPairs;
    return command;
}

std::vector<RadioEntry> ItemsOf(const RadioRequestRecord& request) {
    std::vector<RadioEntry> items;
    items.reserve(request.items.size());
    for (const RadioItem& item : request.items)
        items.push_back({item.code, static_cast<double>(item.quantity)});
    return items;
}

RadioStaffReplies Replies() {
    RadioStaffReplies replies;
    replies.tell = [](const char* text, bool error) {
        ShowRequestMessage(String(text), error ? RadioCopy::Detailed : RadioCopy::None);
    };
    replies.send_edit = [](std::span<const uint8_t> bytes) { SendTableEdit(bytes); };
    replies.send_codes = [](std::span<const HandheldCodeEntry> entries) {
        // Upload entries: a 32-bit number whose low 16 bits are sent, then 16 bytes of text.
        std::vector<uint8_t> bytes(entries.size() * kUploadEntryBytes, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            uint8_t* entry = bytes.data() + i * kUploadEntryBytes;
            const auto index = static_cast<uint32_t>(entries[i].index);
            for (int b = 0; b < 4; ++b) entry[b] = static_cast<uint8_t>(index >> (8 * b));
            std::memcpy(entry + 4, entries[i].text, kUploadEntryBytes - 4);
        }
        SendUploadToTerminal(bytes, static_cast<int>(entries.size()));
    };
    return replies;
}

}  // namespace

void ConnectRadioHandhelds() {
    RadioCommandHandlers handlers;
    handlers.note = [](const RadioRequestRecord& request) {
        const std::vector<RadioEntry> items = ItemsOf(request);
        NoteRadioMessage(CommandOf(request), items);
    };
    handlers.table = [](const RadioRequestRecord& request) {
        const std::vector<RadioEntry> items = ItemsOf(request);
        ExecuteRadioTableCommand(CommandOf(request), items, Replies());
    };
    handlers.staff = [](const RadioRequestRecord& request) {
        const std::vector<RadioEntry> items = ItemsOf(request);
        ExecuteRadioStaffCommand(CommandOf(request), items, Replies());
    };
    SetRadioCommandHandlers(std::move(handlers));
    RegisterRadioStaffHandlers();
    SetActiveEmployeesListener(&ShowActiveEmployees);
    StartRadioTerminalProtocol();
}
