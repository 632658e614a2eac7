#pragma once
// DeviceQueue: one direction of a connection between two devices. Drivers never write to hardware
// themselves: a child queues its bytes toward its port and the port takes them out at its own pace,
// and the reverse. A pause chunk holds back everything behind it for a number of milliseconds,
// counted from the moment a reader first meets it. The bytes of every chunk sit in one buffer that
// is reused, so a queue that has held a write once takes the next ones of that size without
// allocating.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class Device;

class DeviceQueue {
  public:
    // Largest data chunk; longer writes become several chunks in order.
    static constexpr int kMaxChunk = 32767;

    // Starts with room for a few short messages, so that a driver's requests and answers are
    // queued without allocating.
    DeviceQueue();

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
    bool IsEmpty() const { return front_ == chunks_.size(); }
    // Drops every chunk.
    void Clear();

  private:
    // A chunk's bytes are the next `unread` bytes of bytes_ after those of the chunks before it.
    struct Chunk {
        uint16_t unread = 0;  // 0 for a pause
        uint16_t pause_ms = 0;
        bool pause = false;
    };
    static_assert(kMaxChunk <= 0xFFFF);
    // Larger buffers are given back once the queue has emptied, so that one large job does not keep
    // its memory for the day.
    static constexpr size_t kKeptBytes = 16 * 1024;
    static constexpr size_t kKeptChunks = 1024;
    static constexpr size_t kInitialBytes = 256;
    static constexpr size_t kInitialChunks = 16;

    // At a pause: starts it, or drops it once it has run. True when the front is readable data.
    bool FrontReadable();
    // Drops the front chunk; the last one empties the queue.
    void PopFront();
    // Drops every chunk and starts the buffers again from the beginning, keeping their room up to
    // the kept sizes.
    void Empty();
    // Before an append: moves the unread part to the start of the buffers once the part already read
    // is at least as long, so that the buffers stop growing while a reader keeps up.
    void Compact();

    std::vector<uint8_t> bytes_;
    size_t read_at_ = 0;  // next unread byte in bytes_
    std::vector<Chunk> chunks_;
    size_t front_ = 0;         // first chunk not yet read or dropped
    int64_t pause_start_ = 0;  // 0 when no pause is running
};
