#pragma once
// ApiDevice: the link to an outside client program beside the till, over a Socket Port or a
// Server Socket Port. Both sides exchange "msg" documents in compact text, each ended by the byte
// 03. The till sends requests (remembering those that expect an answer with their callback) and
// events such as the day close; the client answers requests and may have a message shown on the
// screen. A document that grows past kMaxDocument bytes without its end is dropped.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "integrations/epay/epay_terminal.h"

class XmlNode;

class ApiDevice : public Device, public EpayTerminal {
  public:
    static constexpr uint32_t kTypeId = 0x0A010001;
    static constexpr uint8_t kEndOfDocument = 0x03;
    static constexpr size_t kMaxDocument = 1000000;
    static constexpr size_t kWritePiece = 16384;
    // Entries older than 10 minutes go when some answer arrives.
    static constexpr int64_t kPendingTicks = 54600;
    // The one message kind a sender hands over: {0, 3 unused bytes, length (32-bit), document}.
    static constexpr uint8_t kSendMessage = 0;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    // Sends the document; with expect_answer and a known command, remembers it with its callback
    // until the answer comes, it is cancelled, it ages out or the device closes.
    void SendRequest(const XmlNode& document, bool expect_answer, EpayReplyCallback callback);
    // Forgets every pending request of that command and id.
    void CancelRequest(std::string_view command_name, int id);

    // The payment exchange's calls.
    void HandleCommand(const XmlNode& command, bool wants_reply, EpayReplyCallback callback) override;
    int CancelCommand(std::string_view name, int id) override;

    size_t PendingCount() const { return pending_.size(); }

  private:
    struct Pending {
        int code;
        int id;
        int64_t sent_tick;
        EpayReplyCallback callback;
    };

    void Send(const XmlNode& document);
    void Handle(const XmlNode& document);

    std::string received_;
    bool dropping_ = false;  // the current document passed the bound; skipped up to its end
    std::vector<Pending> pending_;
};

// Sends the event to every running API device of this terminal (parameters may be null).
void BroadcastApiEvent(const char* event, const char* parameters);

extern const DeviceType kApiDeviceType;
