#include "sales/radio/handheld_table_request.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "devices/radio/radio_requests.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"

namespace {

constexpr int kRequestHeader = 7;  // code, form, employee, table
// Items are bounded like every radio request, whatever the payload claims.
constexpr int kMaxRequestItems = 36;
constexpr int kTableListCode = 100;
constexpr int kTableListPairs = 26;  // 9 + 4 x 26 bytes fill one packet

struct TypeRule {
    int code;
    char form0;
    char other;
};
// The table commands by code, in both numberings.
constexpr TypeRule kTypeRules[] = {
    {110, 'P', 'S'}, {120, 'A', 'C'}, {121, 'A', 0}, {130, 'S', 'T'}, {140, 'C', 'G'},
    {150, 0, 'D'},   {151, 'T', 0},   {152, 'T', 0}, {160, 'G', 'E'}, {170, 'D', 0},
};

int SwapBytes(int word) { return ((word & 0xFF) << 8) | ((word >> 8) & 0xFF); }

// Runs a table command for the logged-in employee and answers it.
void TableCommand(int address, int employee, std::span<const uint8_t> payload) {
    const int code = RadioWord(payload, 0);
    const bool form0 = payload.size() > 2 && payload[2] == 0;
    RadioRequestRecord request;
    request.terminal = 0;
    request.address = address;
    request.employee = employee;
    request.table = RadioWord(payload, 5);
    const size_t size = payload.size();
    request.aux = size > 8 ? RadioWord(payload, 7) : size == 8 ? payload[7] : 0;
    const size_t items_at = (code == 152 && form0) || (code == 130 && !form0) ? 9 : kRequestHeader;
    const size_t count = size > items_at ? std::min<size_t>((size - items_at) / 4, kMaxRequestItems) : 0;
    for (size_t i = 0; i < count; ++i)
        request.items.push_back(
            {RadioWord(payload, items_at + 4 * i + 2), RadioWord(payload, items_at + 4 * i)});

    RadioRequestScope scope(0, &request);
    if (code == kTableListCode) {
        request.type = 'A';
        request.items = {{0, 0}};
        ClearScreenReply();
        ExecuteRadioTableRequest(request);
        std::vector<uint8_t> reply;
        PutRadioWord(reply, kTableListCode);
        PutRadioWord(reply, request.table);
        const std::optional<std::vector<uint8_t>>& edit = ScreenReply().table_edit;
        const Mesa* table = FindMesa(request.table);
        reply.push_back(edit ? 3 : table && table->state.is_open ? 1 : 2);
        reply.insert(reply.end(), {0, 0, 0});
        const size_t pairs = edit && edit->size() >= 4 ? std::min<size_t>((*edit)[0], kTableListPairs) : 0;
        reply.push_back(static_cast<uint8_t>(pairs));
        for (size_t i = 0; i < pairs && 4 + 4 * i + 3 < edit->size(); ++i) {
            const size_t at = 4 + 4 * i;
            PutRadioWord(reply, RadioWord(*edit, at + 2));  // quantity
            PutRadioWord(reply, RadioWord(*edit, at));      // order code
        }
        ClearScreenReply();
        SendRadioCommandReply(address, std::move(reply));
        return;
    }
    for (const TypeRule& rule : kTypeRules) {
        if (rule.code != code) continue;
        request.type = form0 ? rule.form0 : rule.other;
        if (code == 120 && form0) request.aux = 1;
        if (code == 121 && form0) request.aux = 0;
        if ((code == 120 && !form0) || (code == 140 && form0) || (code == 160 && form0))
            request.aux = SwapBytes(request.aux);
        if (code == 151 && form0) request.items = {{896, 1}};
    }
    // An order's items start where the argument word would be: that word is its first quantity,
    // not a number of persons.
    if (request.type == 'P' && items_at == kRequestHeader && !request.items.empty()) request.aux = 0;
    NoteRadioRequest(request);
    ExecuteRadioTableRequest(request);
}

bool IsTableCommand(int code) { return std::to_string(code)[0] == '1'; }

}  // namespace

RadioOperation HandheldTableOperation() {
    return {IsTableCommand, RadioIdentity::EmployeeWord, [](const RadioSessionRequest& request) {
                TableCommand(request.address, request.employee, request.payload);
            }};
}
