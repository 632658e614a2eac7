#pragma once
// The messages the master has queued for first-generation terminals, and what it knows of each
// terminal: which antenna heard it last and the signal value it has confirmed. One message is in
// flight per terminal; it is resent on a schedule until the terminal's receipt arrives, and after
// the seventh send every message of that terminal is given up.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

enum class AntennaMessageKind : uint8_t { Text = 0, Upload = 1, TableEdit = 2, UploadHeader = 3, Signal = 4 };

struct AntennaMessage {
    std::vector<uint8_t> bytes;  // the device message the antenna driver receives
    int terminal = 0;
    int sends = 0;
    AntennaMessageKind kind = AntennaMessageKind::Text;
    int64_t stamp = 0;  // ticks
};

// A message due now and the antenna slot it goes through.
struct DueAntennaMessage {
    std::vector<uint8_t> bytes;
    int slot = 0;
};

class AntennaMessageQueue {
  public:
    static constexpr int kSlots = 100;
    static constexpr int kMaxSends = 7;

    void Queue(AntennaMessage message, int64_t now);
    // The terminal's receipt: removes its first message; a signal message records its value.
    void Confirm(int terminal);
    // A new request from the terminal: everything still queued for it goes.
    void Drop(int terminal);
    // The antenna (instance id) heard the terminal at now.
    void NoteHeard(int terminal, uint32_t antenna, int64_t now);
    // The slot whose antenna heard the terminal last (ties: the lowest); 1 when none did.
    int BestSlot(int terminal) const;
    int ConfirmedSignal(int terminal) const;
    // The next message to send at now, counted as sent; nullopt when none is due or the pause after
    // the last send has not passed.
    std::optional<DueAntennaMessage> Pick(int64_t now);

    bool IsEmpty() const { return messages_.empty(); }
    void Clear() { *this = {}; }
    const std::vector<AntennaMessage>& Messages() const { return messages_; }

  private:
    struct TerminalState {
        int terminal = 0;
        std::array<int64_t, kSlots> heard{};
        int signal = 0;
    };
    TerminalState* Find(int terminal);
    const TerminalState* Find(int terminal) const;
    TerminalState& Ensure(int terminal);
    std::optional<size_t> DueIndex(int64_t now);

    std::vector<AntennaMessage> messages_;
    std::vector<TerminalState> terminals_;
    int64_t next_send_ = 0;
};

// The master's queue, shared by the request path and its answers; emptied by
// StopRadioRequestProcess.
AntennaMessageQueue& RadioAntennaQueue();

// The signal value from the stored bits (CMHARD) and the display lamp's window (seconds of the
// day): bits 0x0A always, bit 0 (the lamp) only inside the window. A window that ends before it
// starts runs over midnight; an empty window (on = off) never lights the lamp.
int RadioSignalValue(int stored, int lamp_on, int lamp_off, int time_of_day);
