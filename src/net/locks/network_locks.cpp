#include "net/locks/network_locks.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "data/journal/journal.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/link/network.h"
#include "net/messages/net_message.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr size_t kNameField = 31;
constexpr int64_t kPromotionTicks = 91;            // a short hold becomes long after a second
constexpr int64_t kWaitLockReminderTicks = 10920;  // 120 s
constexpr int64_t kTryLockReminderTicks = 1456;    // 16 s
constexpr int32_t kNotHeld = -1;

// ---- Client side: one record per waiting call ----

struct LockWait {
    String name;
    bool takes_accept;
    bool takes_status;
    uint32_t request = 0;
    bool done = false;
    bool granted = false;
    int32_t status = 0;
    // The request as it last left, to send again after a loss when the link no longer holds it.
    String bytes;
    std::weak_ptr<const NetMessage> sent;
};

uint32_t NextRequestNumber() {
    static uint32_t next = 0;
    if (++next == 0) ++next;
    return next;
}

std::vector<LockWait*>& ArmedWaits() {
    static std::vector<LockWait*> waits;
    return waits;
}

// Arms the record for the lifetime of the call; armed before the request leaves, since on the
// master the answer arrives inside the send.
class ArmedWait {
  public:
    ArmedWait(std::string_view name, bool takes_accept, bool takes_status) {
        wait_.name = String(name.data(), static_cast<int>(std::min<size_t>(name.size(), kMaxLockName)));
        wait_.takes_accept = takes_accept;
        wait_.takes_status = takes_status;
        wait_.request = NextRequestNumber();
        ArmedWaits().push_back(&wait_);
    }
    ~ArmedWait() { std::erase(ArmedWaits(), &wait_); }
    ArmedWait(const ArmedWait&) = delete;
    ArmedWait& operator=(const ArmedWait&) = delete;
    LockWait& operator*() { return wait_; }
    LockWait* operator->() { return &wait_; }

  private:
    LockWait wait_;
};

// Status answers still to come for questions whose wait has ended: a question asked again after a
// reminder is answered twice. Each such answer is dropped as it comes, so that no later wait on the
// name takes it for its own; a link lost since took the answers with it.
struct StaleAnswers {
    String name;
    int count;
    uint32_t losses;
};

std::vector<StaleAnswers>& Stale() {
    static std::vector<StaleAnswers> stale;
    return stale;
}

void ExpectStaleAnswers(const String& name, int count) {
    if (count > 0) Stale().push_back({name, count, MasterLinkLosses()});
}

// True when the status answer for name is one of those, which it then uses up.
bool TakeStaleAnswer(const String& name) {
    std::erase_if(Stale(),
                  [](const StaleAnswers& s) { return s.losses != MasterLinkLosses() || s.count <= 0; });
    for (StaleAnswers& stale : Stale()) {
        if (!stale.name.EqualsNoCase(name)) continue;
        --stale.count;
        return true;
    }
    return false;
}

// The oldest armed wait for the name that takes this answer, or null.
LockWait* MatchingWait(const String& name, bool accept) {
    for (LockWait* wait : ArmedWaits()) {
        if (wait->done || !wait->name.EqualsNoCase(name)) continue;
        if (accept ? wait->takes_accept : wait->takes_status) return wait;
    }
    return nullptr;
}

std::span<const uint8_t> Bytes(const String& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.Data()), static_cast<size_t>(bytes.Length())};
}

NetMessagePtr SendLockMessage(int destination, NetCode code, const String& name, int32_t value,
                              uint32_t request = 0) {
    LockMessage message{static_cast<uint8_t>(code), name, value, request};
    return SendNetMessage(destination, Bytes(message.Encode()));
}

// Sends the wait's request to the master, numbered with the wait's number.
void SendRequest(LockWait& wait, NetCode code, int32_t value) {
    wait.bytes = LockMessage{static_cast<uint8_t>(code), wait.name, value, wait.request}.Encode();
    wait.sent = SendNetMessage(kToMaster, Bytes(wait.bytes));
}

String CutName(std::string_view name) {
    return String(name.data(), static_cast<int>(std::min<size_t>(name.size(), kMaxLockName)));
}

void ShowNoResponse() { (void)ErrorBox(ErrorType::Network, Translate("No response from Server.")); }

// Runs restricted 250 ms steps until done says so; every reminder_ticks without an answer shows
// the box and calls again (when given).
template <class Done>
void WaitFor(Done done, int64_t reminder_ticks, const char* label, const std::function<void()>& again = {}) {
    int64_t since = GetTicks();
    while (!done()) {
        RunScheduler(250, true, Restriction::Restricted, label);
        if (done()) break;
        if (GetTicks() - since >= reminder_ticks) {
            ShowNoResponse();
            if (again) again();
            since = GetTicks();
        }
    }
}

// ---- Master side ----

struct MasterEntry {
    int terminal = 0;
    int32_t value = 0;
    uint32_t request = 0;  // the number of the request that made the entry (0: none)
    // The ACCEPT_LOCK that granted it, while a link still holds it; and whether it had gone whole
    // to a connection that was then lost.
    std::weak_ptr<const NetMessage> grant;
    bool granted = false;
    bool grant_in_doubt = false;
};

struct MasterLock {
    String name;
    std::vector<MasterEntry> entries;  // the first holds the lock, the others wait in arrival order
    int64_t grant_ticks = 0;
};

std::vector<MasterLock>& Locks() {
    static std::vector<MasterLock> locks;
    return locks;
}

// A request that must wait until the releases its terminal sent before it have been handled.
struct ParkedRequest {
    int source;
    LockMessage message;
    size_t releases_ahead;
};

std::deque<ParkedRequest>& Parked() {
    static std::deque<ParkedRequest> parked;
    return parked;
}

MasterLock* FindLock(const String& name) {
    for (MasterLock& lock : Locks())
        if (lock.name.EqualsNoCase(name)) return &lock;
    return nullptr;
}

void Promote() {
    int64_t now = GetTicks();
    for (MasterLock& lock : Locks())
        if (!lock.entries.empty() && now - lock.grant_ticks > kPromotionTicks)
            lock.entries.front().value = kLongHold;
}

void Grant(MasterLock& lock) {
    lock.grant_ticks = GetTicks();
    MasterEntry& holder = lock.entries.front();
    Log(LogCategory::Net, 3, "lock %s granted to terminal %d", lock.name.CStr(), holder.terminal);
    holder.granted = true;
    holder.grant_in_doubt = false;
    holder.grant =
        SendLockMessage(holder.terminal, NetCode::AcceptLock, lock.name, holder.value, holder.request);
}

// Removes the entry of terminal made by request (the first of terminal when request is 0) from the
// lock, passing it on when that entry held it. True when an entry was removed.
bool RemoveEntry(MasterLock& lock, int terminal, uint32_t request = 0) {
    auto it = std::find_if(lock.entries.begin(), lock.entries.end(), [&](const MasterEntry& entry) {
        return entry.terminal == terminal && (request == 0 || entry.request == request);
    });
    if (it == lock.entries.end()) return false;
    bool was_holder = it == lock.entries.begin();
    lock.entries.erase(it);
    if (was_holder && !lock.entries.empty()) Grant(lock);
    return true;
}

void DropEmptyLocks() {
    std::erase_if(Locks(), [](const MasterLock& lock) { return lock.entries.empty(); });
}

// A request of source numbered as one that made an entry is that request sent again after a loss:
// the entry stands, and only a grant that went out on the lost connection is sent again.
bool HandledAsRepeat(int source, const LockMessage& message) {
    if (message.request == 0) return false;
    MasterLock* lock = FindLock(message.name);
    if (!lock) return false;
    auto it = std::find_if(lock->entries.begin(), lock->entries.end(), [&](const MasterEntry& entry) {
        return entry.terminal == source && entry.request == message.request;
    });
    if (it == lock->entries.end()) return false;
    if (it == lock->entries.begin() && it->grant_in_doubt) {
        Log(LogCategory::Net, 2, "lock %s granted again to terminal %d after its link was lost",
            lock->name.CStr(), source);
        Grant(*lock);
    }
    return true;
}

void Request(int source, const LockMessage& message, bool try_only) {
    if (HandledAsRepeat(source, message)) return;
    if (try_only) {
        Promote();
        MasterLock* lock = FindLock(message.name);
        if (lock && !lock->entries.empty()) {
            SendLockMessage(source, NetCode::LockStatus, lock->name, lock->entries.front().value,
                            message.request);
            return;
        }
    }
    MasterLock* lock = FindLock(message.name);
    if (!lock) {
        Locks().push_back(MasterLock{message.name, {}, 0});
        lock = &Locks().back();
    }
    MasterEntry entry;
    entry.terminal = source;
    entry.value = message.value;
    entry.request = message.request;
    if (lock->entries.empty()) {
        lock->entries.push_back(std::move(entry));
        Grant(*lock);
        return;
    }
    // Asking again for a lock held or awaited gets no answer; the first request stands.
    for (const MasterEntry& other : lock->entries)
        if (other.terminal == source) return;
    lock->entries.push_back(std::move(entry));
}

size_t PendingReleases(int source) {
    return CountDeferredMessages(NetCode::ReleaseLock, source) +
           CountDeferredMessages(NetCode::ReleaseAllLocks, source);
}

// A request is answered only after the releases its terminal sent before it: the release waits
// for the main loop, the request does not, and must not overtake it.
void RequestInOrder(int source, const LockMessage& message, bool try_only) {
    size_t releases = PendingReleases(source);
    bool earlier_parked =
        std::any_of(Parked().begin(), Parked().end(),
                    [source](const ParkedRequest& parked) { return parked.source == source; });
    if (releases == 0 && !earlier_parked) {
        Request(source, message, try_only);
        return;
    }
    ParkedRequest parked{source, message, releases};
    if (try_only) parked.message.code = static_cast<uint8_t>(NetCode::TryLockAndReturn);
    Parked().push_back(std::move(parked));
}

// After a release of source was handled: its parked requests whose releases are all done run, in
// their order.
void ReleaseHandled(int source) {
    for (ParkedRequest& parked : Parked())
        if (parked.source == source && parked.releases_ahead > 0) --parked.releases_ahead;
    while (true) {
        auto it = std::find_if(Parked().begin(), Parked().end(),
                               [source](const ParkedRequest& parked) { return parked.source == source; });
        if (it == Parked().end() || it->releases_ahead > 0) return;
        ParkedRequest parked = std::move(*it);
        Parked().erase(it);
        Request(source, parked.message,
                parked.message.code == static_cast<uint8_t>(NetCode::TryLockAndReturn));
    }
}

void Release(int source, const String& name, uint32_t request) {
    if (MasterLock* lock = FindLock(name)) {
        RemoveEntry(*lock, source, request);
        if (lock->entries.empty()) std::erase_if(Locks(), [lock](const MasterLock& l) { return &l == lock; });
    }
}

void ReleaseAll(int source) {
    for (MasterLock& lock : Locks()) RemoveEntry(lock, source);
    DropEmptyLocks();
}

// The payload of the message being handled, or nullopt (dropped) when it is short.
std::optional<LockMessage> CurrentLockMessage() {
    std::optional<LockMessage> message = LockMessage::Decode(CurrentNetPayload());
    if (!message)
        Log(LogCategory::Net, 2, "short lock message (%zu bytes) from terminal %d dropped",
            CurrentNetPayload().size(), CurrentNetSource());
    return message;
}

void OnRequestLock(bool try_only) {
    if (!ThisTerminal.IsMaster()) return;
    if (auto message = CurrentLockMessage()) RequestInOrder(CurrentNetSource(), *message, try_only);
}

void OnReleaseLock() {
    if (!ThisTerminal.IsMaster()) return;
    auto message = CurrentLockMessage();
    if (!message) return;
    int source = CurrentNetSource();
    Release(source, message->name, message->request);
    ReleaseHandled(source);
}

void OnReleaseAllLocks() {
    if (!ThisTerminal.IsMaster()) return;
    if (!CurrentLockMessage()) return;
    int source = CurrentNetSource();
    ReleaseAll(source);
    ReleaseHandled(source);
}

// Whether a terminal's journal packets, closed tables or releases still wait in the deferred queue.
bool HasWorkWaiting(int source) {
    return PendingReleases(source) + CountDeferredMessages(NetCode::NetworkTransaction, source) +
               CountDeferredMessages(NetCode::RegistaMesa, source) >
           0;
}

// A terminal asks after its own saves, closes and releases: the answer waits until what it sent
// before the question is handled, so that its saved and closed tables are on the master's files
// when the answer comes.
void OnGetLockStatus() {
    if (!ThisTerminal.IsMaster()) return;
    auto message = CurrentLockMessage();
    if (!message) return;
    const int source = CurrentNetSource();
    if (source != ThisTerminal.number && HasWorkWaiting(source) && DeferCurrentNetMessage()) return;
    Promote();
    MasterLock* lock = FindLock(message->name);
    int32_t value = lock && !lock->entries.empty() ? lock->entries.front().value : kNotHeld;
    SendLockMessage(source, NetCode::LockStatus, message->name, value, message->request);
}

// Answers come from the master alone.
void OnAnswer(bool accept) {
    if (CurrentNetSource() != kToMaster) {
        Log(LogCategory::Net, 2, "lock answer from terminal %d ignored", CurrentNetSource());
        return;
    }
    auto message = CurrentLockMessage();
    if (!message) return;
    LockWait* wait = nullptr;
    if (message->request != 0) {
        // A numbered answer ends the call that asked, and no other.
        for (LockWait* armed : ArmedWaits())
            if (armed->request == message->request && !armed->done &&
                (accept ? armed->takes_accept : armed->takes_status))
                wait = armed;
        if (!wait) {
            if (!accept) (void)TakeStaleAnswer(message->name);
            return;
        }
    } else {
        if (!accept && TakeStaleAnswer(message->name)) return;
        wait = MatchingWait(message->name, accept);
    }
    if (!wait) return;
    wait->done = true;
    wait->granted = accept;
    wait->status = message->value;
}

// Before the master's own request: its own releases still deferred are handled first, so that the
// request does not find its own released lock in use. Inside a transaction they keep waiting for
// the main loop, and the request waits behind them.
void DeliverOwnReleases() {
    if (!ThisTerminal.IsMaster() || PendingReleases(ThisTerminal.number) == 0) return;
    const Journal& journal = Journal::Instance();
    if (journal.Depth() > 0 || journal.IsCommitting()) return;
    ProcessDeferredMessages(-1);
}

}  // namespace

String LockMessage::Encode() const {
    String out;
    ByteWriter writer(out);
    writer.U8(code);
    char field[kNameField] = {};
    std::memcpy(field, name.Data(), std::min<size_t>(name.Length(), kMaxLockName));
    writer.Bytes(std::string_view(field, kNameField));
    writer.I32(value);
    if (request != 0) writer.U32(request);
    return out;
}

std::optional<LockMessage> LockMessage::Decode(std::span<const uint8_t> payload) {
    ByteReader reader(payload.data(), payload.size());
    if (!reader.Has(kSize)) return std::nullopt;
    LockMessage message;
    message.code = reader.U8();
    std::string_view field = *reader.Bytes(kNameField);
    size_t length = std::min(field.find('\0'), static_cast<size_t>(kMaxLockName));
    message.name = String(field.data(), static_cast<int>(std::min(length, field.size())));
    message.value = reader.I32();
    if (reader.Has(sizeof(uint32_t))) message.request = reader.U32();
    return message;
}

void WaitLock(std::string_view name, int32_t value) {
    DeliverOwnReleases();
    ArmedWait wait(name, true, false);
    SendRequest(*wait, NetCode::RequestLock, value);
    WaitFor([&] { return wait->done; }, kWaitLockReminderTicks, "WaitLock");
    ProcessDeferredMessages(static_cast<int>(NetCode::NetworkTransaction));
}

TryLockResult TryLockAndReturn(std::string_view name, int32_t value) {
    DeliverOwnReleases();
    ArmedWait wait(name, true, true);
    SendRequest(*wait, NetCode::TryLockAndReturn, value);
    if (OutsideCallMessages::Current()) {
        // The caller outside is answered in a bounded time: a request left unanswered is withdrawn,
        // so that a grant still to come leaves no hold behind.
        const int64_t deadline = GetTicks() + kOutsideCallLockWaitTicks;
        while (!wait->done && GetTicks() < deadline)
            RunScheduler(250, true, Restriction::Restricted, "TryLockAndReturn");
        if (!wait->done) {
            Log(LogCategory::Net, 1, "no answer from the server for lock %s: request withdrawn",
                wait->name.CStr());
            (void)SendLockMessage(kToMaster, NetCode::ReleaseLock, wait->name, 0, wait->request);
            return TryLockResult::NoAnswer;
        }
    } else {
        WaitFor([&] { return wait->done; }, kTryLockReminderTicks, "TryLockAndReturn");
    }
    if (wait->granted) return TryLockResult::Granted;
    return wait->status == kShortHold ? TryLockResult::HeldShort : TryLockResult::HeldLong;
}

LockOutcome RetryLockWhileShort(std::string_view name, int32_t value) {
    while (true) {
        switch (TryLockAndReturn(name, value)) {
            case TryLockResult::Granted:
                ProcessDeferredMessages(static_cast<int>(NetCode::NetworkTransaction));
                return LockOutcome::Granted;
            case TryLockResult::HeldLong:
                return LockOutcome::InUse;
            case TryLockResult::NoAnswer:
                return LockOutcome::NoAnswer;
            case TryLockResult::HeldShort:
                RunScheduler(300, false, Restriction::Restricted, "RetryLockWhileShort");
                break;
        }
    }
}

std::optional<int32_t> GetLockStatus(std::string_view name) {
    ArmedWait wait(name, false, true);
    // Questions on the present link: all but the one answered will be answered too.
    int asked = 0;
    uint32_t losses = MasterLinkLosses();
    auto send = [&] {
        if (MasterLinkLosses() != losses) asked = 0, losses = MasterLinkLosses();
        ++asked;
        SendRequest(*wait, NetCode::GetLockStatus, 0);
    };
    send();
    WaitFor([&] { return wait->done; }, kTryLockReminderTicks, "GetLockStatus", send);
    if (MasterLinkLosses() == losses) ExpectStaleAnswers(wait->name, asked - 1);
    if (wait->status == kNotHeld) return std::nullopt;
    return wait->status;
}

namespace {

// A question whose name no lock has, new for every wait: the master answers it like any status
// question, once it has handled what this terminal sent before, and its answer can end no other
// wait. A late answer to a question on a table's own name, given up by its wait, would otherwise
// be taken by the next question on that name before the master had what was sent since.
String CatchUpName() {
    static uint32_t next = 0;
    return String::Format("~caught-up %d %u", ThisTerminal.number, ++next);
}

}  // namespace

bool AwaitMasterCaughtUp() {
    const uint32_t losses = MasterLinkLosses();
    ArmedWait wait(CatchUpName().View(), false, true);
    auto send = [&] { SendRequest(*wait, NetCode::GetLockStatus, 0); };
    send();
    WaitFor([&] { return wait->done || MasterLinkLosses() != losses; }, kTryLockReminderTicks,
            "AwaitMasterCaughtUp", send);
    return wait->done && MasterLinkLosses() == losses;
}

bool MasterCaughtUpWithin(int64_t timeout_ticks) {
    const uint32_t losses = MasterLinkLosses();
    const auto link_held = [&] { return MasterLinkLosses() == losses; };
    ArmedWait wait(CatchUpName().View(), false, true);
    SendRequest(*wait, NetCode::GetLockStatus, 0);
    const int64_t deadline = GetTicks() + timeout_ticks;
    while (!wait->done && link_held() && GetTicks() < deadline)
        RunScheduler(250, true, Restriction::Restricted, "MasterCaughtUpWithin");
    return wait->done && link_held();
}

void ReleaseLock(std::string_view name) {
    (void)SendLockMessage(kToMaster, NetCode::ReleaseLock, CutName(name), 0);
}

void ReleaseAllLocks() { (void)SendLockMessage(kToMaster, NetCode::ReleaseAllLocks, String(), 0); }

void RegisterLockHandlers() {
    RegisterNetHandler(NetCode::RequestLock, true, [] { OnRequestLock(false); });
    RegisterNetHandler(NetCode::TryLockAndReturn, true, [] { OnRequestLock(true); });
    RegisterNetHandler(NetCode::GetLockStatus, true, OnGetLockStatus);
    RegisterNetHandler(NetCode::AcceptLock, true, [] { OnAnswer(true); });
    RegisterNetHandler(NetCode::LockStatus, true, [] { OnAnswer(false); });
    RegisterNetHandler(NetCode::ReleaseLock, false, OnReleaseLock);
    RegisterNetHandler(NetCode::ReleaseAllLocks, false, OnReleaseAllLocks);
    static bool hooked = false;
    if (hooked) return;
    hooked = true;
    AddLinkEventHook([](LinkEvent event, int terminal) {
        if (event == LinkEvent::Lost) OnLockLinkLost(terminal);
        if (event == LinkEvent::Resumed) RepeatLockRequests();
    });
}

void OnLockLinkLost(int terminal) {
    for (MasterLock& lock : Locks()) {
        if (lock.entries.empty()) continue;
        MasterEntry& holder = lock.entries.front();
        if (holder.terminal == terminal && holder.granted && holder.grant.expired())
            holder.grant_in_doubt = true;
    }
}

void RepeatLockRequests() {
    for (LockWait* wait : ArmedWaits()) {
        // A request the link still holds goes out with the rest of its queue.
        if (wait->done || wait->bytes.IsEmpty() || !wait->sent.expired()) continue;
        Log(LogCategory::Net, 2, "%s sent again after the link to the server came back",
            NetMessageDisplayName(Bytes(wait->bytes)).CStr());
        wait->sent = SendNetMessage(kToMaster, Bytes(wait->bytes));
    }
}

void HoldLockOnMaster(std::string_view name, int32_t value) {
    String cut = CutName(name);
    MasterLock* lock = FindLock(cut);
    if (!lock) {
        Locks().push_back(MasterLock{cut, {}, 0});
        lock = &Locks().back();
    }
    for (const MasterEntry& entry : lock->entries)
        if (entry.terminal == ThisTerminal.number) return;
    MasterEntry entry;
    entry.terminal = ThisTerminal.number;
    entry.value = value;
    lock->entries.push_back(std::move(entry));
    if (lock->entries.size() == 1) lock->grant_ticks = GetTicks();
}

void OnLockTerminalLost(int terminal) {
    std::erase_if(Parked(), [terminal](const ParkedRequest& parked) { return parked.source == terminal; });
    // A sale it closed or a table it saved may still wait in the master's queue: its locks go only
    // after that work, as its own release would have, so that nobody takes such a table half done.
    if (HasWorkWaiting(terminal)) {
        Log(LogCategory::Net, 2, "locks of terminal %d released once its waiting work is done", terminal);
        auto release = std::make_shared<NetMessage>();
        release->source = static_cast<int16_t>(terminal);
        release->destination = static_cast<int16_t>(ThisTerminal.number);
        const String bytes =
            LockMessage{static_cast<uint8_t>(NetCode::ReleaseAllLocks), String(), 0}.Encode();
        release->payload.assign(bytes.Data(), bytes.Data() + bytes.Length());
        DeliverNetMessage(release);
        return;
    }
    for (MasterLock& lock : Locks()) RemoveEntry(lock, terminal);
}

std::vector<LockState> MasterLockTable() {
    std::vector<LockState> table;
    for (const MasterLock& lock : Locks()) {
        LockState state{lock.name, {}};
        for (const MasterEntry& entry : lock.entries) state.entries.push_back({entry.terminal, entry.value});
        table.push_back(std::move(state));
    }
    return table;
}

void ResetNetworkLocks() {
    Locks().clear();
    Parked().clear();
    Stale().clear();
    ArmedWaits().clear();
}
