#include "net/messages/net_message.h"

#include <algorithm>
#include <array>
#include <deque>

#include "data/journal/journal.h"
#include "foundation/core/byte_reader.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "net/link/network.h"

namespace {

struct HandlerRow {
    bool always = false;
    NetHandler handler;
};

std::array<HandlerRow, 256>& HandlerTable() {
    static std::array<HandlerRow, 256> table;
    return table;
}

std::deque<NetMessagePtr>& DeferredQueue() {
    static std::deque<NetMessagePtr> queue;
    return queue;
}

NetMessageRouter& Router() {
    static NetMessageRouter router;
    return router;
}

// The message a handler is running for; saved and restored around each call so that a handler that
// causes another dispatch keeps its own.
struct CurrentMessage {
    const NetMessage* message = nullptr;
    bool forced = false;
    bool defer = false;
};
CurrentMessage current;

bool IncludesThisTerminal(const NetMessage& message) {
    int destination = message.destination;
    if (destination == kToEveryTerminal) return true;
    if (destination == kToOthers) return message.source != ThisTerminal.number;
    return destination == ThisTerminal.number;
}

// The user's waits deliver the deferred messages, but never inside an open transaction: a handler
// run there (the master booking its own sale, say) would commit only with the work around it, and
// be lost with it.
bool RunDeferred(void*) {
    const Journal& journal = Journal::Instance();
    if (journal.Depth() > 0 || journal.IsCommitting()) return false;
    return ProcessDeferredMessages(-1);
}

}  // namespace

const char* NetCodeName(int code) {
    switch (code) {
        case 1:
            return "NETWORK_MESSAGE";
        case 2:
            return "REQUEST_LOCK";
        case 3:
            return "RELEASE_LOCK";
        case 4:
            return "ACCEPT_LOCK";
        case 5:
            return "RELEASE_ALL_LOCKS";
        case 6:
            return "TRY_LOCK_AND_RETURN";
        case 7:
            return "GET_LOCK_STATUS";
        case 8:
            return "LOCK_STATUS";
        case 10:
            return "SERVER_QUERY_CLIENTS";
        case 11:
            return "CLIENT_REPLY";
        case 12:
            return "TERMINATE_CLIENT";
        case 13:
            return "CLIENT_TERMINATED";
        case 14:
            return "CLIENT_STARTUP";
        case 15:
            return "WARN_SHUTDOWN";
        case 20:
            return "ASK_SERVER_TIME";
        case 21:
            return "SERVER_TIME";
        case 22:
            return "USER_MESSAGE";
        case 24:
            return "FROM_ANTENA";
        case 25:
            return "KEYSCAN_FROM_ANTENA";
        case 26:
            return "REMOTE_KEYSCAN";
        case 27:
            return "SHOW_RECEPTOR";
        case 28:
            return "FROM_ANTENA_V2";
        case 30:
            return "ERROR_IN_PRINTER";
        case 32:
            return "SERIAL_NUMBER_REQUEST";
        case 33:
            return "SERIAL_NUMBER_REPLY";
        case 34:
            return "COUNTER_V2_REQUEST";
        case 35:
            return "MUDOU_MESA";
        case 36:
            return "REGISTA_MESA";
        case 38:
            return "RECORD_CHANGE";
        case 40:
            return "SC_NEW_KNOWLEDGE";
        case 41:
            return "SC_NEW_RANKING";
        case 42:
            return "REQUEST_HARDWARE";
        case 43:
            return "REPLY_HARDWARE";
        case 45:
            return "INIT_DEVICE_DRIVERS";
        case 46:
            return "DEVICE_MESSAGE";
        case 47:
            return "DEVICE_SET_INFO";
        case 50:
            return "CALLER_ID_INFO";
        case 51:
            return "DRAWER_STATUS_INFO";
        case 52:
            return "NETWORK_TRANSACTION";
        case 54:
            return "ORVNET_PACKET";
        case 55:
            return "BOOTLOAD_REQUEST";
        case 56:
            return "BOOTLOAD_COMMAND";
        case 57:
            return "BOOTLOAD_DATA";
        case 60:
            return "LANTOWAN";
        case 62:
            return "REQUEST_PING_TEST";
        case 63:
            return "PING_TEST_ACKNOWLEDGE";
        case 65:
            return "NEW_DOC_TEMPLATES";
        case 67:
            return "UID_REQUEST";
        case 70:
            return "SENSOR_DATA";
        case 71:
            return "PROD_PLAN_DATA";
        case 75:
            return "DOC_ARCHIVE_DATA";
        case 76:
            return "DEVICE_MESSAGE_SAVE";
        case 80:
            return "REQUEST_TPA_AUTO_CLOSE";
        case 81:
            return "REPLY_TPA_AUTO_CLOSE";
        case 82:
            return "OBROWSER_OPEN";
        default:
            return nullptr;
    }
}

String NetMessageDisplayName(std::span<const uint8_t> payload) {
    const char* name = payload.empty() ? nullptr : NetCodeName(payload[0]);
    if (!name) return String("UNKNOWN");
    // Details come only from a payload long enough to hold them; texts end at their field.
    ByteReader reader(payload.data(), payload.size());
    reader.Skip(1);
    switch (static_cast<NetCode>(payload[0])) {
        case NetCode::RequestLock:
        case NetCode::ReleaseLock:
        case NetCode::AcceptLock:
        case NetCode::TryLockAndReturn:
        case NetCode::GetLockStatus:
        case NetCode::LockStatus: {
            if (!reader.Has(31)) break;
            std::string_view field = *reader.Bytes(31);
            field = field.substr(0, std::min(field.find('\0'), static_cast<size_t>(30)));
            return String::Format("%s(%.*s)", name, static_cast<int>(field.size()), field.data());
        }
        case NetCode::SerialNumberRequest:
        case NetCode::SerialNumberReply: {
            if (!reader.Has(13)) break;
            int increment = reader.U8();
            int kind = reader.U16();
            if (payload[0] == static_cast<uint8_t>(NetCode::SerialNumberRequest))
                return String::Format("%s(%d,%d)", name, kind, increment);
            reader.Skip(6);
            return String::Format("%s(%d,%d)=%d", name, kind, increment, reader.I32());
        }
        default:
            break;
    }
    return String(name);
}

void RegisterNetHandler(NetCode code, bool always, NetHandler handler) {
    HandlerTable()[static_cast<uint8_t>(code)] = HandlerRow{always, std::move(handler)};
}

void UnregisterNetHandler(NetCode code) { HandlerTable()[static_cast<uint8_t>(code)] = HandlerRow{}; }

void SetNetMessageRouter(NetMessageRouter router) { Router() = std::move(router); }

void NetworkSendMessage(int destination, std::span<const uint8_t> bytes) {
    (void)SendNetMessage(destination, bytes);
}

NetMessagePtr SendNetMessage(int destination, std::span<const uint8_t> bytes) {
    auto message = std::make_shared<NetMessage>();
    message->source = static_cast<int16_t>(ThisTerminal.number);
    message->destination = static_cast<int16_t>(destination);
    message->payload.assign(bytes.begin(), bytes.end());
    Log(LogCategory::Net, 3, "request send message %s to %d (%zu bytes)", NetMessageDisplayName(bytes).CStr(),
        destination, bytes.size());
    if (Router()) {
        Router()(message);
    } else if (IncludesThisTerminal(*message)) {
        DeliverNetMessage(message);
    }
    return message;
}

void DeliverNetMessage(const NetMessagePtr& message) {
    if (!DispatchNetMessage(false, message)) DeferredQueue().push_back(message);
}

bool DispatchNetMessage(bool force, const NetMessagePtr& message) {
    const HandlerRow& row = HandlerTable()[static_cast<uint8_t>(message->code())];
    if (!row.handler) {
        QueueError(ErrorType::UnknownMessage, Translate("This terminal received a unknown network message."));
        Log(LogCategory::Net, 2, "unknown network message %d from terminal %d",
            static_cast<int>(message->code()), message->source);
        return true;
    }
    if (!force && !row.always) return false;
    // The row may be replaced by its own handler; the call keeps a copy.
    NetHandler handler = row.handler;
    CurrentMessage saved = current;
    current = CurrentMessage{message.get(), force, false};
    handler();
    const bool deferred = current.defer;
    current = saved;
    return !deferred;
}

bool ProcessDeferredMessages(int code) {
    auto& queue = DeferredQueue();
    if (queue.empty()) return false;
    if (code < 0) {
        // Messages deferred by the handlers themselves wait for the next pass.
        size_t count = queue.size();
        for (size_t i = 0; i < count && !queue.empty(); ++i) {
            NetMessagePtr message = std::move(queue.front());
            queue.pop_front();
            DispatchNetMessage(true, message);
        }
        return true;
    }
    // Take the matching messages out first, keeping the order of the rest; a handler may defer more.
    std::vector<NetMessagePtr> matching;
    for (auto it = queue.begin(); it != queue.end();) {
        if (static_cast<int>((*it)->code()) == code) {
            matching.push_back(std::move(*it));
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
    for (const NetMessagePtr& message : matching) DispatchNetMessage(true, message);
    return true;
}

size_t DeferredMessageCount() { return DeferredQueue().size(); }

size_t CountDeferredMessages(NetCode code, int source) {
    size_t count = 0;
    for (const NetMessagePtr& message : DeferredQueue())
        if (message->code() == code && message->source == source) ++count;
    return count;
}

void WaitNetworkQueueClear() {
    const Journal& journal = Journal::Instance();
    for (;;) {
        const bool deferred = !DeferredQueue().empty();
        if (!deferred && NetworkSendQueuesEmpty()) return;
        // The idle process would not deliver them here (no process, or a transaction is open).
        if (deferred &&
            (!FindProcess(RunDeferred, nullptr) || journal.Depth() > 0 || journal.IsCommitting())) {
            ProcessDeferredMessages(-1);
            if (DeferredQueue().empty() && NetworkSendQueuesEmpty()) return;
        }
        RunScheduler(100, false, Restriction::Unrestricted, "WaitNetworkQueueClear");
    }
}

std::span<const uint8_t> CurrentNetPayload() {
    if (!current.message) return {};
    return current.message->payload;
}

int CurrentNetSource() { return current.message ? current.message->source : 0; }

NetMessagePtr CurrentNetMessage() {
    return current.message ? std::make_shared<const NetMessage>(*current.message) : nullptr;
}

bool DeferCurrentNetMessage() {
    if (!current.message || current.forced) return false;
    current.defer = true;
    return true;
}

void StartDeferredMessageProcess() {
    RegisterProcess("Network high level message process", RunDeferred, nullptr, kIdleProcess);
}

void StopDeferredMessageProcess() { UnregisterProcess(RunDeferred, nullptr); }
