#include "net/tunnel/tunnel_client.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "net/dns/resolver.h"
#include "net/http/http_server.h"

namespace {

constexpr LogCategory kLog = LogCategory::TunnelClient;
constexpr int kServiceRequest = 1;
constexpr int kTunnelRequest = 2;
constexpr int kReplyOpened = 0;
constexpr int kReplyRefused = -100;
constexpr int kAlwaysAllowedPort = 22;
constexpr int64_t kHttpPortRequest = 65536;
constexpr int64_t kHttpsPortRequest = 65537;
constexpr uint16_t kAddressRecord = 1;
constexpr const char* kDefaultKeyFile = "config\\vte_device.key";

std::unique_ptr<TunnelClient> RunningClient;

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// Whether the number is one of the decimal numbers of the ';'-separated list.
bool ListsPort(std::string_view list, int64_t port) {
    while (!list.empty()) {
        size_t end = list.find(';');
        std::string_view item = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        int64_t value = 0;
        auto [rest, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (!item.empty() && error == std::errc() && rest == item.data() + item.size() && value == port)
            return true;
    }
    return false;
}

bool IsInteger(const JsonMember* member) {
    return member != nullptr && member->value.Kind() == JsonKind::Number && member->value.IsInt64();
}

}  // namespace

TunnelServerAddress ParseTunnelServerUrl(std::string_view url) {
    TunnelServerAddress address;
    size_t colon = url.find(':');
    if (colon == std::string_view::npos) {
        address.host = String(url);
        return address;
    }
    address.host = String(url.substr(0, colon));
    String port(url.substr(colon + 1));
    address.port = static_cast<int>(std::strtol(port.CStr(), nullptr, 0));
    return address;
}

TunnelPortDecision DecideTunnelPort(int64_t requested, std::string_view tunnel_ports, int http_port,
                                    int https_port) {
    TunnelPortDecision decision;
    if (requested < kHttpPortRequest) {
        decision.local_port = static_cast<int>(requested);
        decision.allowed = requested == kAlwaysAllowedPort || ListsPort(tunnel_ports, requested);
    } else if (requested == kHttpPortRequest) {
        decision.allowed = true;
        decision.local_port = http_port;
    } else if (requested == kHttpsPortRequest) {
        decision.allowed = true;
        decision.local_port = https_port;
    } else {
        decision.invalid_special = true;
    }
    return decision;
}

// ---- Client ---------------------------------------------------------------------------------------

TunnelClient::TunnelClient(Settings settings) : settings_(std::move(settings)) {
    RegisterProcess("te_client timer", TimerStep, this, kProcessOrdinary);
    channel_.connected_handler = [this] { SetState(State::Connected); };
    channel_.message_handler = [this](const JsonValue& message) { OnMessage(message); };
    channel_.sent_handler = [this] { FlushReplies(); };
    auto ended = [this] {
        Log(kLog, 2, "connection closed");
        SetState(State::Error);
    };
    channel_.closed_handler = ended;
    channel_.error_handler = ended;
}

TunnelClient::~TunnelClient() {
    UnregisterProcess(TimerStep, this);
    if (resolving_) CancelResolve(this);
    bool was_connected = state_ == State::Connected;
    channel_.connected_handler = nullptr;
    channel_.message_handler = nullptr;
    channel_.sent_handler = nullptr;
    channel_.closed_handler = nullptr;
    channel_.error_handler = nullptr;
    channel_.Close();
    tunnels_.clear();
    if (was_connected) TellHandlers(false);
}

const char* TunnelClient::StateName(int state) {
    switch (state) {
        case 0:
            return "INIT";
        case 1:
            return "RESOLVING_DNS";
        case 2:
            return "CONNECTING";
        case 3:
            return "CONNECTED";
        default:
            return "ERROR";
    }
}

void TunnelClient::Start(std::string_view url) {
    server_ = ParseTunnelServerUrl(url);
    SetState(State::ResolvingDns);
}

void TunnelClient::SetState(State state) {
    State old = state_;
    state_ = state;
    Log(kLog, 3, "state: %s", StateName(static_cast<int>(state)));
    if (old == State::Connected && state != State::Connected) TellHandlers(false);
    switch (state) {
        case State::ResolvingDns:
            Resolve();
            return;
        case State::Connecting:
            Connect();
            return;
        case State::Connected:
            TellHandlers(true);
            return;
        case State::Error:
            if (resolving_) CancelResolve(this);
            resolving_ = false;
            channel_.Close();
            replies_.clear();
            SetProcessDelay(TimerStep, this, kRetryMs);
            return;
        case State::Init:
            return;
    }
}

void TunnelClient::Resolve() {
    resolving_ = true;
    ResolveStart started =
        ResolveName(this, server_.host.View(), kAddressRecord, [this](const ResolveAnswer& answer) {
            resolving_ = false;
            if (state_ != State::ResolvingDns) return;
            if (answer.result != ResolveResult::Answered || answer.record_type != kAddressRecord ||
                answer.data.size() != 4) {
                Log(kLog, 1, "failed to resolve dns (%d): '%s'", static_cast<int>(answer.result),
                    server_.host.CStr());
                SetState(State::Error);
                return;
            }
            const uint8_t* octets = answer.data.data();
            std::memcpy(&server_address_, octets, 4);
            Log(kLog, 4, "dns resolved to %d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
            SetState(State::Connecting);
        });
    if (started == ResolveStart::NoResolver) {
        resolving_ = false;
        Log(kLog, 1, "failed to init resolver");
        SetState(State::Error);
    }
}

void TunnelClient::Connect() {
    channel_.SetDeviceKey(settings_.device_key);
    channel_.SetSourceUuid(settings_.source_uuid);
    channel_.SetSigner(std::make_shared<DeviceKeySigner>(settings_.key_file.View()));
    bool port_valid = server_.port > 0 && server_.port <= 65535;
    if (!port_valid || !channel_.Connect(server_address_, server_.port)) {
        Log(kLog, 1, "failed to connect");
        SetState(State::Error);
    }
}

void TunnelClient::OnMessage(const JsonValue& message) {
    if (state_ != State::Connected) return;
    const JsonMember* code = message.FindMember("code");
    const JsonMember* content = message.FindMember("content");
    if (!IsInteger(code) || !code->value.IsInt32() || content == nullptr) {
        Log(kLog, 1, "invalid incoming data");
        SetState(State::Error);
        return;
    }
    switch (code->value.AsInt()) {
        case kServiceRequest:
            HandleServiceRequest(content->value);
            return;
        case kTunnelRequest:
            HandleTunnelRequest(content->value);
            return;
        default:
            Log(kLog, 1, "invalid code");
            SetState(State::Error);
            return;
    }
}

void TunnelClient::HandleServiceRequest(const JsonValue& content) {
    String text = content.ToText();
    JsonValue kept;
    // A copy: a handler may add or remove handlers.
    std::vector<TunnelRequestHandler*> handlers = handlers_;
    for (TunnelRequestHandler* handler : handlers) {
        JsonValue result = handler->HandleRequest(text);
        if (result.MemberBool("handled", false)) kept = result;
    }
    std::optional<JsonValue> reply = JsonValue::Parse(kept.ToText().View());
    if (reply)
        Reply(kServiceRequest, *reply);
    else
        Reply(0, JsonValue());
}

void TunnelClient::HandleTunnelRequest(const JsonValue& content) {
    const JsonMember* port = content.FindMember("port");
    if (!IsInteger(port)) {
        Log(kLog, 1, "invalid content");
        SetState(State::Error);
        return;
    }
    int64_t requested = port->value.AsInt64();
    TunnelPortDecision decision =
        DecideTunnelPort(requested, ProgramSettings.GetText("vte.tunnel_ports").View(),
                         GetHttpServerPort(false), GetHttpServerPort(true));
    if (decision.invalid_special) Log(kLog, 1, "invalid special port");
    Reply(decision.allowed ? kReplyOpened : kReplyRefused, JsonValue());
    if (!decision.allowed) {
        Log(kLog, 1, "new tunnel denied on port (%d, %d)", static_cast<int>(requested), decision.local_port);
        return;
    }
    Log(kLog, 1, "new tunnel on port (%d, %d)", static_cast<int>(requested), decision.local_port);
    tunnels_.push_back(std::make_unique<PortTunnel>(
        server_address_, server_.port, static_cast<int>(requested), decision.local_port,
        settings_.source_uuid, [this](PortTunnel& tunnel) { OnTunnelClosed(tunnel); }));
    // A tunnel that fails at once has already left the list.
    (void)tunnels_.back()->Start();
}

void TunnelClient::Reply(int code, const JsonValue& content) {
    JsonMember members[] = {{"code", JsonValue(code)}, {"content", content}};
    replies_.push_back(JsonValue::Object(members));
    FlushReplies();
}

// The channel carries one message at a time; the others wait here in order.
void TunnelClient::FlushReplies() {
    if (flushing_) return;
    flushing_ = true;
    while (!replies_.empty() && state_ == State::Connected) {
        JsonValue next = replies_.front();
        if (!channel_.SendMessage(next)) break;
        replies_.pop_front();
    }
    flushing_ = false;
}

void TunnelClient::OnTunnelClosed(PortTunnel& tunnel) {
    Log(kLog, 2, "closed tunnel on port (%u, %u)", static_cast<unsigned>(tunnel.requested_port()),
        static_cast<unsigned>(tunnel.local_port()));
    auto found = std::find_if(tunnels_.begin(), tunnels_.end(),
                              [&](const std::unique_ptr<PortTunnel>& t) { return t.get() == &tunnel; });
    if (found != tunnels_.end()) tunnels_.erase(found);
}

void TunnelClient::TellHandlers(bool connected) {
    std::vector<TunnelRequestHandler*> handlers = handlers_;
    for (TunnelRequestHandler* handler : handlers) handler->ConnectionChanged(connected);
}

void TunnelClient::AddHandler(TunnelRequestHandler* handler) {
    if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end())
        handlers_.push_back(handler);
}

void TunnelClient::RemoveHandler(TunnelRequestHandler* handler) { std::erase(handlers_, handler); }

bool TunnelClient::TimerStep(void* context) {
    auto& client = *static_cast<TunnelClient*>(context);
    SetProcessPeriod(TimerStep, context, 0);
    if (client.state_ == State::Error) client.SetState(State::ResolvingDns);
    return true;
}

// ---- The program's client -------------------------------------------------------------------------

String TunnelDeviceKeyPath() {
    std::optional<String> path = ProgramSettings.Get("vte.device_key_file");
    return path && !path->IsEmpty() ? *path : String(kDefaultKeyFile);
}

void StartTunnelClient() {
    if (RunningClient) return;
    String device_key = ProgramSettings.GetText("vte.vte_device_key");
    if (device_key.IsEmpty()) return;
    String url = ProgramSettings.GetText("vte.server_url");
    if (IsBlank(url.View())) return;
    Log(kLog, 1, "Tunnel Engine Client start");
    Log(kLog, 2, "server url: %s", url.CStr());
    RunningClient = std::make_unique<TunnelClient>(TunnelClient::Settings{
        device_key, ProgramSettings.GetText("vte.source_uuid"), TunnelDeviceKeyPath()});
    RunningClient->Start(url.View());
}

void StopTunnelClient() {
    if (!RunningClient) return;
    Log(kLog, 1, "Tunnel Engine Client shutdown");
    RunningClient.reset();
}

bool TunnelClientRunning() { return RunningClient != nullptr; }

bool TunnelClientConnected() {
    return RunningClient && RunningClient->state() == TunnelClient::State::Connected;
}

void TunnelClientAddHandler(TunnelRequestHandler* handler) {
    if (RunningClient) RunningClient->AddHandler(handler);
}

void TunnelClientRemoveHandler(TunnelRequestHandler* handler) {
    if (RunningClient) RunningClient->RemoveHandler(handler);
}
