#include "net/files/file_sharing.h"

#include <string_view>

#include "data/journal/journal.h"
#include "data/memory/remembered_values.h"
#include "foundation/files/file_handle.h"
#include "foundation/log/log.h"
#include "foundation/settings/terminal_identity.h"
#include "net/files/bootload.h"
#include "net/files/orvnet_packet.h"
#include "net/files/orvnet_send.h"
#include "net/link/network.h"
#include "net/messages/net_message.h"

namespace {

constexpr uint8_t kFirstReply = static_cast<uint8_t>(OrvnetOp::OpenReply);

std::string_view PayloadText() {
    std::span<const uint8_t> payload = CurrentNetPayload();
    return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

class NetworkJournalTransport : public JournalTransport {
  public:
    void Send(int destination, const String& packet) override { orvnet::Send(destination, packet); }
};

NetworkJournalTransport& JournalLink() {
    static NetworkJournalTransport transport;
    return transport;
}

}  // namespace

RemoteFileClient& FileSharingClient() {
    static RemoteFileClient client;
    return client;
}

RemoteFileServer& FileSharingServer() {
    static RemoteFileServer server;
    return server;
}

void OnOrvnetPacket() {
    std::span<const uint8_t> payload = CurrentNetPayload();
    if (payload.size() < 2) return;
    const int source = CurrentNetSource();
    if (payload[1] >= kFirstReply) {
        // Only the master answers; a reply from anyone else could plant data in a waiting read.
        if (source != kToMaster) {
            Log(LogCategory::OrvNet, 1, "file reply from terminal %d dropped", source);
            return;
        }
        FileSharingClient().OnReply(payload);
        return;
    }
    if (!ThisTerminal.IsMaster()) return;
    FileSharingServer().OnRequest(source, payload);
}

void StartFileSharingClient() { EnableFileSharingClient(FileSharingClient()); }

void CloseFilesOfTerminal(int terminal) { FileSharingServer().CloseTerminalFiles(terminal); }

void RegisterFileSharingHandlers() {
    RegisterNetHandler(NetCode::OrvnetPacket, true, OnOrvnetPacket);
    RegisterNetHandler(NetCode::BootloadRequest, true, OnBootloadRequest);
    RegisterNetHandler(NetCode::ScNewKnowledge, false, [] {
        if (!ReceiveKnowledgeMessage(PayloadText()))
            Log(LogCategory::Net, 2, "malformed knowledge message from terminal %d dropped",
                CurrentNetSource());
    });
    RegisterNetHandler(NetCode::ScNewRanking, false, [] {
        if (!ReceiveRankingMessage(PayloadText()))
            Log(LogCategory::Net, 2, "malformed ranking message from terminal %d dropped",
                CurrentNetSource());
    });
    // On the master a client's packet goes on to the other terminals once it is on the files.
    RegisterNetHandler(NetCode::NetworkTransaction, false, [] {
        if (OnNetworkTransaction(PayloadText()) && ThisTerminal.IsMaster())
            ForwardToOthers(CurrentNetMessage());
    });
    HoldJournalPacketsUntilWritten(true);
    Journal::Instance().SetTransport(&JournalLink());
    SetTerminalFilesRelease(CloseFilesOfTerminal);
    SetKnowledgeBroadcaster([](const String& message) { orvnet::Send(kToOthers, message); });
}

void UnregisterFileSharingHandlers() {
    for (NetCode code : {NetCode::OrvnetPacket, NetCode::BootloadRequest, NetCode::ScNewKnowledge,
                         NetCode::ScNewRanking, NetCode::NetworkTransaction})
        UnregisterNetHandler(code);
    Journal::Instance().SetTransport(nullptr);
    HoldJournalPacketsUntilWritten(false);
    SetTerminalFilesRelease(nullptr);
    SetKnowledgeBroadcaster(nullptr);
}
