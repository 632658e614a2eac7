#include "foundation/messages/message_queue.h"

#include <deque>

#include "foundation/log/log.h"

namespace {

uint64_t queued_errors = 0;
OutsideCallMessages* current_call = nullptr;
int open_calls = 0;  // outside calls under way, those hidden by a TillMessages included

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
    BufferedMessage message{BufferedMessage::Kind::Error, type, String(text)};
    if (current_call)
        current_call->Take(std::move(message));
    else
        Push(std::move(message));
}

void QueueWarning(const char* text) {
    BufferedMessage message{BufferedMessage::Kind::Warning, ErrorType::Internal, String(text)};
    if (current_call)
        current_call->Take(std::move(message));
    else
        Push(std::move(message));
}

OutsideCallMessages::OutsideCallMessages(const char* caller) : outer_(current_call), caller_(caller) {
    current_call = this;
    ++open_calls;
}

OutsideCallMessages::~OutsideCallMessages() {
    current_call = outer_;
    --open_calls;
}

bool OutsideCallMessages::AnyWaiting() { return open_calls > 0; }

OutsideCallMessages* OutsideCallMessages::Current() { return current_call; }

void OutsideCallMessages::Take(BufferedMessage message) {
    const bool error = message.kind == BufferedMessage::Kind::Error;
    Log(LogCategory::Control, 1, "%s: %s %d not shown: %s", caller_, error ? "error" : "warning",
        error ? static_cast<int>(message.type) : 0, message.text.CStr());
    if (messages_.size() < kMaxBufferedMessages) messages_.push_back(std::move(message));
}

String OutsideCallMessages::ErrorText() const {
    String text;
    for (const BufferedMessage& message : messages_) {
        if (message.kind != BufferedMessage::Kind::Error) continue;
        if (!text.IsEmpty()) text += "; ";
        text += message.text;
    }
    return text;
}

TillMessages::TillMessages() : saved_(current_call) { current_call = nullptr; }

TillMessages::~TillMessages() { current_call = saved_; }

std::optional<BufferedMessage> TakeBufferedMessage() {
    if (Queue().empty()) return std::nullopt;
    BufferedMessage message = std::move(Queue().front());
    Queue().pop_front();
    return message;
}

size_t BufferedMessageCount() { return Queue().size(); }

uint64_t QueuedErrorCount() { return queued_errors; }

void ClearBufferedMessages() { Queue().clear(); }
