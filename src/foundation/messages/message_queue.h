#pragma once
// The queue of messages for the user. Code that may not open a window (scheduler callbacks,
// drivers, network handlers, restricted waits) queues its error or warning here and returns at
// once; the toolkit shows queued messages one at a time, oldest first, when the program is idle.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/core/error_types.h"
#include "foundation/text/string.h"

struct BufferedMessage {
    enum class Kind { Error, Warning };
    Kind kind;
    ErrorType type;  // errors only
    String text;
};

// The queue holds at most this many messages; a message queued beyond it replaces nothing and is
// only logged, so a storm of errors cannot exhaust memory.
inline constexpr size_t kMaxBufferedMessages = 256;

void QueueError(ErrorType type, const char* text);
void QueueWarning(const char* text);
// The oldest queued message, removed from the queue.
std::optional<BufferedMessage> TakeBufferedMessage();
size_t BufferedMessageCount();
// Errors queued since the program started, those beyond the bound included, so that a caller can
// tell whether a call it made queued any.
uint64_t QueuedErrorCount();
void ClearBufferedMessages();

// While one lives, the messages queued (and the error boxes asked for) are caused by a call from
// outside the till: an XML-RPC or JSON request, an API server client. They are logged and kept here
// for the caller's answer, never shown on the till's screen. The innermost one takes them; the
// scheduler's processes that run while a call waits are not part of it and queue as usual.
class OutsideCallMessages {
  public:
    explicit OutsideCallMessages(const char* caller);
    ~OutsideCallMessages();
    OutsideCallMessages(const OutsideCallMessages&) = delete;
    OutsideCallMessages& operator=(const OutsideCallMessages&) = delete;

    // At most kMaxBufferedMessages, oldest first.
    const std::vector<BufferedMessage>& Messages() const { return messages_; }
    // The errors' texts, joined by "; ".
    String ErrorText() const;
    // The capture of the call running now, or null.
    static OutsideCallMessages* Current();
    // True while any outside call is under way, also while the scheduler runs a process inside
    // its wait: a queued box must not open then, for it would hold the call's answer.
    static bool AnyWaiting();
    // Logs the message and keeps it; used by QueueError, QueueWarning and the error boxes.
    void Take(BufferedMessage message);

  private:
    friend class TillMessages;
    OutsideCallMessages* outer_;
    const char* caller_;
    std::vector<BufferedMessage> messages_;
};

// Within its life the messages are the till's own again, as while the scheduler runs a process, or
// where showing a message on the till is what an outside caller asked for.
class TillMessages {
  public:
    TillMessages();
    ~TillMessages();
    TillMessages(const TillMessages&) = delete;
    TillMessages& operator=(const TillMessages&) = delete;

  private:
    OutsideCallMessages* saved_;
};
