/*
 * Holds the messages waiting for radio terminals and decides which one goes out next and through
 * which antenna slot. Queue appends to one list shared by all terminals, Pick asks DueIndex for
 * the first message that may go, and Confirm or Drop takes messages out again. NoteHeard feeds the
 * per-terminal state from which BestSlot chooses the slot. Times are ticks passed in by the
 * caller, so Queue and Pick must be given the same clock.
 */
#include "devices/radio/antenna_messages.h"

#include <algorithm>
#include <utility>

namespace {

// Seconds after the previous send at which a message is sent again, by sends so far.
constexpr int kResendDelays[AntennaMessageQueue::kMaxSends] = {0, 3, 6, 10, 14, 18, 25};
constexpr int64_t kTicksPerSecond = 91;
constexpr int64_t kPauseBetweenSends = 15;  // ticks
// Offset of the value in a signal message: the kind is byte 0, the terminal bytes 1 to 4, the
// command bytes 5 and 6. It must follow the layout CommandMessage builds.
constexpr size_t kSignalByte = 7;

int64_t DelayTicks(int sends) { return kResendDelays[std::clamp(sends, 0, 6)] * kTicksPerSecond; }

}  // namespace

void AntennaMessageQueue::Queue(AntennaMessage message, int64_t now) {
    message.stamp = now;
    message.sends = 0;
    messages_.push_back(std::move(message));
}

void AntennaMessageQueue::Confirm(int terminal) {
    auto it = std::find_if(messages_.begin(), messages_.end(),
                           [&](const AntennaMessage& m) { return m.terminal == terminal; });
    if (it == messages_.end()) return;
    if (it->kind == AntennaMessageKind::Signal && it->bytes.size() > kSignalByte)
        Ensure(terminal).signal = it->bytes[kSignalByte];
    messages_.erase(it);
}

void AntennaMessageQueue::Drop(int terminal) {
    std::erase_if(messages_, [&](const AntennaMessage& m) { return m.terminal == terminal; });
}

void AntennaMessageQueue::NoteHeard(int terminal, uint32_t antenna, int64_t now) {
    Ensure(terminal).heard[(antenna & 0xFFFF) % kSlots] = now;
}

int AntennaMessageQueue::BestSlot(int terminal) const {
    const TerminalState* state = Find(terminal);
    if (!state) return 1;
    int best = -1;
    for (int slot = 0; slot < kSlots; ++slot) {
        // A heard time of 0 stands for never, so such a slot cannot win.
        if (state->heard[slot] != 0 && (best < 0 || state->heard[slot] > state->heard[best])) best = slot;
    }
    return best < 0 ? 1 : best;
}

int AntennaMessageQueue::ConfirmedSignal(int terminal) const {
    const TerminalState* state = Find(terminal);
    return state ? state->signal : 0;
}

std::optional<size_t> AntennaMessageQueue::DueIndex(int64_t now) {
    for (;;) {
        bool restarted = false;
        for (size_t i = 0; i < messages_.size(); ++i) {
            AntennaMessage& message = messages_[i];
            // The limit is tested on the next scan after the seventh send. Drop erases from the
            // vector being walked, which leaves the index and the message reference stale, so the
            // scan starts over.
            if (message.sends >= kMaxSends) {
                Drop(message.terminal);
                restarted = true;
                break;
            }
            // An upload goes out once and then waits for its receipt; the other kinds come due by
            // the delay table.
            const bool due = message.kind == AntennaMessageKind::Upload
                                 ? message.sends == 0
                                 : now >= message.stamp + DelayTicks(message.sends);
            if (!due) continue;
            // A message waits behind any earlier one of its terminal, even one not due, which
            // keeps each terminal's messages in order.
            const bool earlier_of_terminal =
                std::any_of(messages_.begin(), messages_.begin() + static_cast<std::ptrdiff_t>(i),
                            [&](const AntennaMessage& m) { return m.terminal == message.terminal; });
            if (!earlier_of_terminal) return i;
        }
        if (!restarted) return std::nullopt;
    }
}

std::optional<DueAntennaMessage> AntennaMessageQueue::Pick(int64_t now) {
    if (now < next_send_) return std::nullopt;
    const std::optional<size_t> index = DueIndex(now);
    if (!index) return std::nullopt;
    AntennaMessage& message = messages_[*index];
    const int slot = BestSlot(message.terminal);
    if (slot == 0) return std::nullopt;  // slot 0 names no antenna: the message stays due
    // Later resends keep to the schedule measured from this send.
    message.stamp = now - DelayTicks(message.sends);
    // Counted after the stamp is set, because the stamp needs the old count. A first send at tick
    // 1000 leaves the stamp at 1000 and the next due at 1273; that send sets the stamp to 1273 -
    // 273 = 1000, so the third is due at 1546.
    ++message.sends;
    next_send_ = now + kPauseBetweenSends;
    return DueAntennaMessage{message.bytes, slot};
}

AntennaMessageQueue::TerminalState* AntennaMessageQueue::Find(int terminal) {
    auto it = std::find_if(terminals_.begin(), terminals_.end(),
                           [&](const TerminalState& s) { return s.terminal == terminal; });
    return it == terminals_.end() ? nullptr : &*it;
}

const AntennaMessageQueue::TerminalState* AntennaMessageQueue::Find(int terminal) const {
    return const_cast<AntennaMessageQueue*>(this)->Find(terminal);
}

AntennaMessageQueue::TerminalState& AntennaMessageQueue::Ensure(int terminal) {
    if (TerminalState* state = Find(terminal)) return *state;
    terminals_.push_back({});
    terminals_.back().terminal = terminal;
    return terminals_.back();
}

int RadioSignalValue(int stored, int lamp_on, int lamp_off, int time_of_day) {
    if ((stored & 1) == 0) return stored | 0x0A;
    bool inside = false;
    if (lamp_on < lamp_off)
        inside = lamp_on <= time_of_day && time_of_day <= lamp_off;
    else if (lamp_on > lamp_off)
        inside = time_of_day >= lamp_on || time_of_day <= lamp_off;
    // With stored 1 and a window from 72000 to 21600, time 82800 gives 0x0B and time 43200 gives
    // 0x0A.
    return inside ? stored | 0x0B : (stored & ~1) | 0x0A;
}
