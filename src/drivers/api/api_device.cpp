#include "drivers/api/api_device.h"

#include <algorithm>
#include <memory>

#include "devices/config/device_config.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/links/device_connection.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/trees/xml_node.h"

namespace {

struct ApiCommand {
    const char* name;
    int code;
};
constexpr ApiCommand kCommands[] = {{"QUERY", 1}, {"EPAY", 10}, {"SHOWMESSAGE", 20}};
constexpr int kShowMessage = 20;

// The code of a command name, any case; -1 for a name not in the table.
int CommandCode(std::string_view name) {
    for (const ApiCommand& command : kCommands) {
        std::string_view known = command.name;
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(),
                       [](char a, char b) { return a == (b >= 'a' && b <= 'z' ? b - 32 : b); }))
            return command.code;
    }
    return -1;
}

XmlNode EventDocument(const char* event, const char* parameters) {
    XmlNode document(String("msg"));
    XmlNode* header = document.AddElement(String("header"));
    header->AddText(String("to"), "orclient");
    header->AddText(String("from"), "orts");
    XmlNode* command = document.AddElement(String("command"));
    command->AddText(String("name"), "event");
    command->AddInt(String("reply"), 0);
    XmlNode* data = document.AddElement(String("data"));
    data->AddText(String("event"), event);
    if (parameters) data->AddText(String("pars"), parameters);
    return document;
}

}  // namespace

const DeviceType kApiDeviceType{
    ApiDevice::kTypeId,
    "Orvanto API",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<ApiDevice>(); },
    nullptr,
    nullptr,
    0,
    1,
    'b',
    99};

void ApiDevice::Init() {
    received_.clear();
    dropping_ = false;
}

bool ApiDevice::Close(bool) {
    std::string().swap(received_);
    pending_.clear();
    return true;
}

int ApiDevice::Control(std::span<const uint8_t> message) {
    if (message.size() < 8 || message[0] != kSendMessage) return 0;
    const uint32_t length = message[4] | message[5] << 8 | message[6] << 16 | uint32_t(message[7]) << 24;
    if (length > message.size() - 8) return 0;
    std::optional<XmlNode> document =
        XmlNode::Parse(std::string_view(reinterpret_cast<const char*>(message.data() + 8), length));
    if (document) Send(*document);
    return 0;
}

void ApiDevice::Send(const XmlNode& document) {
    DeviceLinkEnd* port = Input(0);
    if (!port) return;
    String text = document.ToString(XmlForm::Compact);
    text.Append(std::string_view("\x03", 1));
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.CStr()), text.Length());
    for (size_t at = 0; at < bytes.size(); at += kWritePiece)
        port->Write(bytes.subspan(at, std::min(kWritePiece, bytes.size() - at)));
}

void ApiDevice::SendRequest(const XmlNode& document, bool expect_answer, EpayReplyCallback callback) {
    if (expect_answer) {
        const int code = CommandCode(document.GetText("command.name", "").View());
        if (code >= 0)
            pending_.push_back({code, document.GetInt("command.id", 0), GetTicks(), std::move(callback)});
    }
    Send(document);
}

void ApiDevice::CancelRequest(std::string_view command_name, int id) {
    const int code = CommandCode(command_name);
    std::erase_if(pending_, [&](const Pending& entry) { return entry.code == code && entry.id == id; });
}

void ApiDevice::HandleCommand(const XmlNode& command, bool wants_reply, EpayReplyCallback callback) {
    SendRequest(command, wants_reply, std::move(callback));
}

int ApiDevice::CancelCommand(std::string_view name, int id) {
    if (CommandCode(name) < 0) return -1;
    CancelRequest(name, id);
    return 0;
}

void ApiDevice::Poll() {
    DeviceLinkEnd* port = Input(0);
    if (!port) return;
    for (int byte = port->ReadByte(); byte >= 0; byte = port->ReadByte()) {
        if (byte != kEndOfDocument) {
            if (dropping_) continue;
            if (received_.size() >= kMaxDocument) {
                Log(LogCategory::Device, 1,
                    "API device: a document of more than %d bytes without its end was dropped",
                    static_cast<int>(kMaxDocument));
                std::string().swap(received_);
                dropping_ = true;
                continue;
            }
            received_ += static_cast<char>(byte);
            continue;
        }
        if (!dropping_) {
            // A client's document is read without error boxes: one that does not read is logged and dropped.
            String error;
            XmlReadOptions options;
            options.report_errors = false;
            options.error_text = &error;
            std::optional<XmlNode> document = XmlNode::Parse(received_, options);
            if (document)
                Handle(*document);
            else
                Log(LogCategory::Device, 1, "API device: a document that does not read was dropped: %s",
                    error.CStr());
        }
        dropping_ = false;
        received_.clear();
    }
}

void ApiDevice::Handle(const XmlNode& document) {
    const int code = CommandCode(document.GetText("command.name", "").View());
    if (code < 0) return;
    if (document.GetInt("command.reply", 0) == 1) {
        const int id = document.GetInt("command.id", 0);
        const int64_t now = GetTicks();
        std::vector<EpayReplyCallback> answered;
        std::erase_if(pending_, [&](Pending& entry) {
            if (entry.code == code && entry.id == id) {
                answered.push_back(std::move(entry.callback));
                return true;
            }
            return now - entry.sent_tick > kPendingTicks;
        });
        // The callbacks run once the list is settled, since one may send or cancel again.
        for (EpayReplyCallback& callback : answered)
            if (callback) callback(document);
    }
    if (code == kShowMessage) {
        const String text = document.GetText("data.text", "");
        QueueWarning(text.CStr());
    }
}

void BroadcastApiEvent(const char* event, const char* parameters) {
    const XmlNode document = EventDocument(event, parameters);
    for (const std::unique_ptr<DeviceConfig>& config : DeviceConfigs()) {
        if (config->GetHex("DEV_ID") != ApiDevice::kTypeId || config->GetInt("POSTO") != ThisTerminal.number)
            continue;
        const uint32_t instance = static_cast<uint32_t>(std::strtoul(config->Name().CStr(), nullptr, 16));
        if (auto* device = dynamic_cast<ApiDevice*>(FindDeviceDriver(instance)))
            device->SendRequest(document, false, {});
    }
}
