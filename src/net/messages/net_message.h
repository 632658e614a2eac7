#pragma once
// Messages between the terminals of a site. Every module talks to the other terminals through
// NetworkSendMessage and receives through one table of handlers: each row names a message code, its
// handler and whether it may run at once (inside any wait, dialogs included) or is deferred until an
// unrestricted scheduler pass. The link (frames, routing, connections) is in net/link; a module
// above net adds its own rows with RegisterNetHandler at start-up.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "foundation/text/string.h"

// Byte 0 of every payload. The layout of the rest belongs to the code.
enum class NetCode : uint8_t {
    NetworkMessage = 1,  // the link's own: sub-code 1 carries the connected-terminals bitmap
    RequestLock = 2,
    ReleaseLock = 3,
    AcceptLock = 4,
    ReleaseAllLocks = 5,
    TryLockAndReturn = 6,
    GetLockStatus = 7,
    LockStatus = 8,
    ServerQueryClients = 10,
    ClientReply = 11,
    TerminateClient = 12,
    ClientTerminated = 13,
    ClientStartup = 14,
    WarnShutdown = 15,
    AskServerTime = 20,
    ServerTime = 21,
    UserMessage = 22,
    FromAntena = 24,
    KeyscanFromAntena = 25,
    RemoteKeyscan = 26,
    ShowReceptor = 27,
    FromAntenaV2 = 28,
    ErrorInPrinter = 30,
    SerialNumberRequest = 32,
    SerialNumberReply = 33,
    CounterV2Request = 34,
    MudouMesa = 35,
    RegistaMesa = 36,
    RecordChange = 38,
    ScNewKnowledge = 40,
    ScNewRanking = 41,
    RequestHardware = 42,
    ReplyHardware = 43,
    InitDeviceDrivers = 45,
    DeviceMessage = 46,
    DeviceSetInfo = 47,
    CallerIdInfo = 50,
    DrawerStatusInfo = 51,
    NetworkTransaction = 52,
    OrvnetPacket = 54,
    BootloadRequest = 55,
    BootloadCommand = 56,
    BootloadData = 57,
    LanToWan = 60,
    RequestPingTest = 62,
    PingTestAcknowledge = 63,
    NewDocTemplates = 65,
    UidRequest = 67,
    SensorData = 70,
    ProdPlanData = 71,
    DocArchiveData = 75,
    DeviceMessageSave = 76,
    RequestTpaAutoClose = 80,
    ReplyTpaAutoClose = 81,
    ObrowserOpen = 82,
};
inline constexpr int kHighestNetCode = 82;

// Destinations, as in the frame; any other positive value is one terminal.
inline constexpr int kToEveryTerminal = 0;  // every terminal, the sender included
inline constexpr int kToMaster = 1;
inline constexpr int kToOthers = -1;  // every terminal but the sender

// One message. Shared (not copied) by every queue that holds it; freed with its last holder.
struct NetMessage {
    int16_t source = 0;
    int16_t destination = 0;
    std::vector<uint8_t> payload;

    NetCode code() const { return payload.empty() ? NetCode{0} : NetCode{payload[0]}; }
};
using NetMessagePtr = std::shared_ptr<const NetMessage>;

using NetHandler = std::function<void()>;

// Adds a row to the handler table. always = run at once, also inside restricted waits and dialogs;
// otherwise the message waits in the deferred queue for an unrestricted pass. A second row for a
// code replaces the first. Handlers read the message through CurrentNetPayload/CurrentNetSource;
// they must not open dialogs (queue what they show).
void RegisterNetHandler(NetCode code, bool always, NetHandler handler);
// Removes the row (tests, and modules that stop).
void UnregisterNetHandler(NetCode code);

// Sends bytes (byte 0 the code) to a destination. Nothing is returned: a message that cannot go out
// is the link's to report. A message for this terminal itself is delivered locally: an always-handle
// row runs before the call returns, a deferred one waits for the next unrestricted pass.
void NetworkSendMessage(int destination, std::span<const uint8_t> bytes);
// NetworkSendMessage, giving the message that left. Keep it only as a std::weak_ptr: while one of
// the links still holds it, it has not yet gone whole to a connection.
NetMessagePtr SendNetMessage(int destination, std::span<const uint8_t> bytes);

// The link installs its router when the network starts and removes it (null) when it stops. Without
// a router a message goes only to this terminal, when its destination includes it.
using NetMessageRouter = std::function<void(const NetMessagePtr&)>;
void SetNetMessageRouter(NetMessageRouter router);

// Arrival of a message for this terminal (from the link or a local send): dispatched at once when
// its row allows, else appended to the deferred queue.
void DeliverNetMessage(const NetMessagePtr& message);

// True when the message was handled (or was unknown: error 77 is queued and the message dropped);
// false when it must wait for a forced dispatch.
bool DispatchNetMessage(bool force, const NetMessagePtr& message);
// Handles every deferred message of the code (-1 = all), oldest first, leaving the others in their
// order. False when the queue was empty.
bool ProcessDeferredMessages(int code);
size_t DeferredMessageCount();
// Deferred messages of the code from the source terminal still waiting.
size_t CountDeferredMessages(NetCode code, int source);
// Runs the scheduler, unrestricted, in 100 ms steps until both the send queues of the links and the
// deferred queue are empty, so that what was sent has left and what arrived has been handled.
// Inside an open transaction the deferred messages are handled directly.
void WaitNetworkQueueClear();

// The message being handled: valid only inside a handler.
std::span<const uint8_t> CurrentNetPayload();
int CurrentNetSource();
// A copy of the message being handled; null outside a handler.
NetMessagePtr CurrentNetMessage();
// From an always-handle handler on the message's arrival: the message goes to the end of the
// deferred queue instead, and its handler runs again, forced, once every message that arrived
// before it has been handled. The handler must then leave it handled: false (nothing done) inside
// a forced dispatch.
bool DeferCurrentNetMessage();

// "REQUEST_LOCK", ... ; "UNKNOWN" for a code without a name. Some codes add details (the lock name,
// the counter kind and increment).
String NetMessageDisplayName(std::span<const uint8_t> payload);
// The bare name of a code, or null.
const char* NetCodeName(int code);

// Registers (and removes) the idle process "Network high level message process", which handles the
// deferred queue in unrestricted passes. StartNetwork and StopNetwork call these.
void StartDeferredMessageProcess();
void StopDeferredMessageProcess();
