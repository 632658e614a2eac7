// The ping and hardware messages: both deferred rows, answered to their source.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/settings/terminal_identity.h"
#include "net/hardware/network_tools.h"
#include "net/messages/net_message.h"

namespace {

// to_send counts the requests still to go out after those already sent. The handler below sends
// only on an acknowledgement, so the first request has to come from elsewhere.
PingCounts ping{0, 0};

// A static inside a function is built on first use, so it can be set during start-up whatever the
// order in which globals are initialised.
std::function<std::vector<String>()>& Description() {
    static std::function<std::vector<String>()> description;
    return description;
}

// Kept sorted by terminal number; OnReplyHardware relies on that order for its search.
std::vector<std::pair<int, String>>& Replies() {
    static std::vector<std::pair<int, String>> replies;
    return replies;
}

void SendCode(int destination, NetCode code) {
    const uint8_t byte = static_cast<uint8_t>(code);
    NetworkSendMessage(destination, std::span(&byte, 1));
}

void OnRequestPingTest() { SendCode(CurrentNetSource(), NetCode::PingTestAcknowledge); }

// With to_send at 3 and one request under way, four acknowledgements arrive: the first three each
// send another request, the fourth only counts.
void OnPingAcknowledge() {
    ++ping.acknowledged;
    if (ping.to_send > 0) {
        SendCode(CurrentNetSource(), NetCode::RequestPingTest);
        --ping.to_send;
    }
}

void OnRequestHardware() {
    String text;
    // Calling an empty std::function throws; without a description the reply goes out with no
    // text.
    if (Description()) {
        std::vector<String> lines = Description()();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) text.Append("\r\n");
            text.Append(lines[i]);
        }
    }
    String reply;
    ByteWriter writer(reply);
    // The code takes four bytes here, which puts the terminal number at offset 4, where
    // OnReplyHardware reads it.
    writer.U32(static_cast<uint32_t>(NetCode::ReplyHardware));
    writer.I32(ThisTerminal.number);
    writer.Bytes(text.View());
    writer.Bytes(std::string_view("\0\0\0\0", 4));  // NUL and the slack that makes text + 12
    NetworkSendMessage(CurrentNetSource(), std::span(reinterpret_cast<const uint8_t*>(reply.Data()),
                                                     static_cast<size_t>(reply.Length())));
}

void OnReplyHardware() {
    std::span<const uint8_t> payload = CurrentNetPayload();
    ByteReader reader(payload.data(), payload.size());
    if (!reader.Has(8)) return;
    reader.Skip(4);
    int terminal = reader.I32();
    std::string_view rest = reader.Remaining() > 0 ? *reader.Bytes(reader.Remaining()) : std::string_view();
    // Without a NUL, find returns the largest possible value and min picks the full length.
    String text(rest.data(), static_cast<int>(std::min(rest.find('\0'), rest.size())));
    auto& replies = Replies();
    // Finds the place behind equal numbers, so repeated replies of a terminal stay in order of
    // arrival: a new 2 among 1, 2, 5 goes before the 5.
    auto at = std::upper_bound(replies.begin(), replies.end(), terminal,
                               [](int t, const std::pair<int, String>& reply) { return t < reply.first; });
    replies.insert(at, {terminal, text});
}

}  // namespace

void SetHardwareDescription(std::function<std::vector<String>()> description) {
    Description() = std::move(description);
}

void RegisterNetworkToolHandlers() {
    RegisterNetHandler(NetCode::RequestPingTest, false, OnRequestPingTest);
    RegisterNetHandler(NetCode::PingTestAcknowledge, false, OnPingAcknowledge);
    RegisterNetHandler(NetCode::RequestHardware, false, OnRequestHardware);
    RegisterNetHandler(NetCode::ReplyHardware, false, OnReplyHardware);
}

PingCounts CurrentPingCounts() { return ping; }
void SetPingCounts(PingCounts counts) { ping = counts; }
std::vector<std::pair<int, String>> HardwareReplies() { return Replies(); }
void ClearHardwareReplies() { Replies().clear(); }
