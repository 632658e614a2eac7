#pragma once
// PortDevice: what every port driver (serial, parallel, socket, file, NUL) shares. A port sits at
// the root of a tree with one child on its port. It takes the child's bytes from the queue toward
// it into a send buffer, writes them at the line's pace, reports the outcome in the child's status
// word, puts what it receives into the queue toward the child, honours flush (101) and drains its
// queue before it closes. A concrete port supplies only its device: opening, one write, one read,
// releasing, and whether its line may send.
#include <cstdint>
#include <span>
#include <vector>

#include "devices/framework/device.h"
#include "devices/ports/deadline.h"
#include "foundation/scheduler/scheduler.h"

// Control codes ports understand (codes 101 to 105 are 'e' to 'i').
enum class PortCode : uint8_t {
    Status = 1,
    Dtr = 2,
    Rts = 3,
    Break = 4,
    ModemLines = 5,
    Flush = 101,
    StopReading = 102,
    ResumeReading = 103,
    KeepOpen = 104,
    OpenOnDemand = 105,
};

// What one write to the device did.
struct PortWrite {
    enum class Outcome : uint8_t {
        Written,     // count bytes went out (count may be less than asked)
        WouldBlock,  // the device takes nothing now; try again later
        Failed,      // an error other than "would block"
    };
    Outcome outcome = Outcome::Written;
    int count = 0;
    static PortWrite Wrote(int count) { return {Outcome::Written, count}; }
    static PortWrite Blocked() { return {Outcome::WouldBlock, 0}; }
    static PortWrite Error() { return {Outcome::Failed, 0}; }
};

class PortDevice : public Device {
  public:
    // Largest read taken from the device at once.
    static constexpr int kReadChunk = 256;

    // send_capacity: bytes taken from the queue per write (8 on serial and parallel lines).
    explicit PortDevice(int send_capacity);
    ~PortDevice() override;

    // Without force, false while bytes wait in the queue or the send buffer; then (or with force)
    // releases the device and answers true. An unavailable port closes at once.
    [[nodiscard]] bool Close(bool force) override;
    // Flush (101) drops the queue toward the port and the send buffer; other codes go to
    // PortControl. An unavailable port or one without a child ignores every code and answers 0.
    int Control(std::span<const uint8_t> message) override;

    // True after MarkUnavailable: Poll, Control and Close then do nothing.
    bool IsUnavailable() const { return status == kDeviceUnavailable; }
    int Unsent() const { return static_cast<int>(send_count_); }
    // Bytes the device has taken since the port was made: a child tells by it whether a job it
    // handed over had begun to go out.
    uint64_t BytesWritten() const { return bytes_written_; }

  protected:
    // The concrete port's device.
    virtual PortWrite WriteBytes(std::span<const uint8_t> bytes) = 0;
    // Releases the device (restores line settings, closes descriptors, stops listeners).
    virtual void ReleaseDevice() = 0;
    // Flow control: false while the line holds sending back.
    virtual bool MaySend() { return true; }
    // Codes other than flush; 0 by default.
    virtual int PortControl(uint8_t code, uint8_t argument);

    // The child's end of the port, or null when nothing sits on it.
    DeviceLinkEnd* ChildEnd() const { return PortCount() > 0 ? Port(0) : nullptr; }

    // One send step: tops up the send buffer, writes when the line may send and no pacing
    // interval runs, restarts the time-out after progress, and runs it while bytes wait and cannot
    // go out or writes fail; at its end the child reads timeout_error. With nothing waiting the
    // child reads ready. True when bytes went out. With nothing queued it reads no clock and makes
    // no system call.
    bool SendStep();
    // The time-out of SendStep (0 = none) and the error the child then reads.
    void SetSendTimeout(int64_t milliseconds, PortError timeout_error = PortError::Timeout);
    // Pacing after each write: count x bit_times x 1000 / rate milliseconds (bit_times 11 on a
    // serial line, 8 on a parallel one). A rate of 0 or less turns pacing off; callers pass the
    // rate in effect, never a raw setting.
    void SetPacing(int bit_times, int rate);
    bool PacingRunning() const;

    // Queue and send buffer empty: nothing to send.
    bool NothingWaiting() const;
    // Drops the queue toward the port and the send buffer.
    void DropPending();
    // Moves up to send capacity bytes from the queue into the send buffer.
    void FillSendBuffer();
    std::span<const uint8_t> SendBuffer() const { return {send_buffer_.data(), send_count_}; }
    void ConsumeSent(int count);

    // Sets the child's status unless it holds that value already (or is unavailable).
    void ReportToChild(uint32_t value);
    bool ChildInError() const;
    // Appends received bytes to the queue toward the child.
    void DeliverToChild(std::span<const uint8_t> bytes);
    // Marks this port unavailable (it could not open its device).
    void MarkUnavailable() { status = kDeviceUnavailable; }

    // Watches a descriptor for input through the scheduler: when it becomes readable, OnReadable
    // runs, so that polls never read an idle device. -1 stops watching. Watched for writing, the
    // same callback runs when it becomes writable (a connection that completes).
    void WatchInput(int descriptor, WatchDirection direction = WatchDirection::Readable);
    virtual void OnReadable() {}
    // Whether the child's status word reads ready (or nothing sits on the port).
    bool ChildReady() const;

  private:
    static bool ReadableCallback(void* context);

    std::vector<uint8_t> send_buffer_;
    size_t send_count_ = 0;
    uint64_t bytes_written_ = 0;
    Deadline send_deadline_;
    int64_t send_timeout_ms_ = 0;
    uint32_t timeout_status_ = DeviceErrorStatus(PortError::Timeout);
    int pacing_bit_times_ = 0;
    int pacing_rate_ = 0;
    int64_t last_write_ms_ = 0;
    int64_t pacing_interval_ms_ = 0;
    int watched_descriptor_ = -1;
    WatchDirection watched_direction_ = WatchDirection::Readable;
};
