#pragma once
// DeviceQueue: one direction of a connection between two devices. Drivers never write to hardware
// themselves: a child queues its bytes toward its port and the port takes them out at its own pace,
// and the reverse. A pause chunk holds back everything behind it for a number of milliseconds,
// counted from the moment a reader first meets it.
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

class Device;

class DeviceQueue {
  public:
    // Largest data chunk; longer writes become several chunks in order.
    static constexpr int kMaxChunk = 32767;

    // Appends a copy of the bytes (nothing for an empty span). The source and destination name the
    // devices in the log; byte dumps are left out when either carries secrets.
    void Write(std::span<const uint8_t> data, const Device* destination, const Device* source);
    // Appends a pause of that many milliseconds (nothing for 0 or less).
    void Pause(int milliseconds, const Device* destination, const Device* source);

    // The next byte, or -1 when the queue is empty or a pause is running.
    int ReadByte();
    // Unread bytes of the first chunk: 0 when empty or pausing.
    int Pending();
    // Unread bytes of every chunk, pauses or not.
    int64_t UnreadBytes() const;
    // No chunk at all (data or pause).
    bool IsEmpty() const { return chunks_.empty(); }
    // Drops every chunk.
    void Clear();

  private:
    struct Chunk {
        bool pause = false;
        uint16_t pause_ms = 0;
        std::vector<uint8_t> bytes;
    };
    // At a pause: starts it, or drops it once it has run. True when the front is readable data.
    bool FrontReadable();

    std::deque<Chunk> chunks_;
    int read_offset_ = 0;
    int64_t pause_start_ = 0;  // 0 when no pause is running
};
