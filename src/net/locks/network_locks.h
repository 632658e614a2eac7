#pragma once
// Named locks across the terminals of a site. Only the master terminal keeps them: a terminal asks
// for a lock by name and waits until the master grants it, in arrival order. There are no record
// locks; "MESA%d" guards an open table, "IMPORT" the start-up load and editors of shared
// configuration take a lock named after themselves.
//
// The calls also work on the master, whose requests to terminal 1 are handled locally. Each call
// waits with its own wait record, armed before the request leaves and matched by the lock's name,
// so a call made inside another wait (an HTTP request, a nested dialog) never takes the other's
// answer. The waits are restricted scheduler calls without a time limit: while the master does not
// answer, "No response from Server." is shown now and then and the call goes on waiting; only a
// TryLockAndReturn made inside a call from outside the till (a hand-held, the HTTP server) gives up.
//
// Every request carries a number of this terminal's own, echoed in its answer, so that an answer
// ends only the call that asked. When the master takes the link back after a loss, each call still
// waiting sends its request again, unless it never left: the master recognises the number, grants
// nothing twice and sends ACCEPT_LOCK again only to the holder whose grant went out on the lost
// connection.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

// How a holder holds a lock: others retry a short hold and give up at once on a long one. The
// master turns a short hold into a long one once it has lasted more than a second.
inline constexpr int32_t kShortHold = 0;
inline constexpr int32_t kLongHold = 1;
// Names longer than this are cut; names are compared without regard to case.
inline constexpr int kMaxLockName = 30;

// The 36-byte lock message: code, name (31 bytes, NUL-terminated), int32 value; followed, when the
// request is numbered, by the uint32 request number (its answers echo it). 0 means none.
struct LockMessage {
    static constexpr size_t kSize = 36;
    static constexpr size_t kNumberedSize = 40;
    uint8_t code = 0;
    String name;
    int32_t value = 0;
    uint32_t request = 0;

    String Encode() const;
    // nullopt for a payload shorter than kSize.
    static std::optional<LockMessage> Decode(std::span<const uint8_t> payload);
};

// Asks for the lock and waits until it is granted. Journal packets that arrived during the wait
// are applied before it returns.
void WaitLock(std::string_view name, int32_t value);

enum class [[nodiscard]] TryLockResult : uint8_t{
    Granted,
    HeldShort,  // the holder holds it briefly: worth trying again
    HeldLong,   // held for long, or for more than a second
    NoAnswer,   // inside a call from outside: the master did not answer in time; the request is withdrawn
};
// Inside a call from outside the till, how long TryLockAndReturn waits for the master's answer.
inline constexpr int64_t kOutsideCallLockWaitTicks = 15 * 91;
// Takes the lock when nobody holds it; otherwise says how it is held and does not queue.
TryLockResult TryLockAndReturn(std::string_view name, int32_t value);

enum class [[nodiscard]] LockOutcome : uint8_t{Granted, InUse, NoAnswer};
// TryLockAndReturn, tried again every 300 ms while the holder holds it briefly. On Granted the
// journal packets that arrived meanwhile have been applied.
LockOutcome RetryLockWhileShort(std::string_view name, int32_t value);

// The holder's value, or nullopt when nobody holds the lock. Creates no lock. The master answers a
// terminal once the journal packets and releases it sent before the question are handled: when the
// call returns on a client, the client's earlier saves are on the master's files.
std::optional<int32_t> GetLockStatus(std::string_view name);
// Waits, as GetLockStatus does, for the master's answer to a question asked now: the master has
// then handled everything this terminal sent before, closed tables included. False, at once, when
// the link to the master is lost first: what was sent may never be handled.
[[nodiscard]] bool AwaitMasterCaughtUp();
// AwaitMasterCaughtUp waiting at most timeout_ticks. True once the master answered; false when the
// time ran out or the link to the master was lost meanwhile, so that what was sent may never be
// handled.
[[nodiscard]] bool MasterCaughtUpWithin(int64_t timeout_ticks);

// Gives the lock up (or stops waiting for it); does not wait.
void ReleaseLock(std::string_view name);
// Gives up every lock of this terminal; does not wait.
void ReleaseAllLocks();

// Adds the rows of the lock messages to the handler table.
void RegisterLockHandlers();

// The master's side, for the terminal network.
//
// Enters the master itself for the lock without a message: it holds it at once when nobody else
// does (start-up creates "IMPORT" this way).
void HoldLockOnMaster(std::string_view name, int32_t value);
// A terminal that left (dropped after its reconnection time-out, or terminated): its entries go,
// and each lock it held passes to the next waiter. Locks left empty stay and are granted again.
// While its journal packets, closed tables or releases still wait in the deferred queue, its locks
// go only once those are handled (a release of all its locks is queued behind them).
void OnLockTerminalLost(int terminal);

// The link to the terminal was lost (master): a grant that had gone whole to that connection may
// never have arrived, and is sent again when the holder repeats its request.
void OnLockLinkLost(int terminal);
// The master took this client's link back: the waiting calls whose requests had left ask again.
void RepeatLockRequests();

// What the master's lock table holds, for tests and the log: holders first.
struct LockEntry {
    int terminal;
    int32_t value;
};
struct LockState {
    String name;
    std::vector<LockEntry> entries;
};
std::vector<LockState> MasterLockTable();
// Forgets every lock, request and wait (tests of a fresh program).
void ResetNetworkLocks();
