#pragma once
// The queue of messages for the user. Code that may not open a window (scheduler callbacks,
// drivers, network handlers, restricted waits) queues its error or warning here and returns at
// once; the toolkit shows queued messages one at a time, oldest first, when the program is idle.
#include <cstddef>
#include <cstdint>
#include <optional>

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
