#include "foundation/messages/message_queue.h"

#include <deque>

#include "foundation/log/log.h"

namespace {

uint64_t queued_errors = 0;

std::deque<BufferedMessage>& Queue() {
    static std::deque<BufferedMessage> queue;
    return queue;
}

void Push(BufferedMessage message) {
    if (Queue().size() >= kMaxBufferedMessages) {
        Log(LogCategory::Control, 1, "message queue full, dropped: %s", message.text.CStr());
        return;
    }
    Queue().push_back(std::move(message));
}

}  // namespace

void QueueError(ErrorType type, const char* text) {
    ++queued_errors;
    Push({BufferedMessage::Kind::Error, type, String(text)});
}

void QueueWarning(const char* text) {
    Push({BufferedMessage::Kind::Warning, ErrorType::Internal, String(text)});
}

std::optional<BufferedMessage> TakeBufferedMessage() {
    if (Queue().empty()) return std::nullopt;
    BufferedMessage message = std::move(Queue().front());
    Queue().pop_front();
    return message;
}

size_t BufferedMessageCount() { return Queue().size(); }

uint64_t QueuedErrorCount() { return queued_errors; }

void ClearBufferedMessages() { Queue().clear(); }
