#pragma once
// ParallelPort ("Parallel Port"): a PC parallel port through the kernel's user-space parallel port
// device ("/dev/parport%d", claimed for this program alone), or any other path given as DEV: a line
// printer device, or a plain file or FIFO that takes the data only. What its child sends goes out
// at most 8 bytes a write, paced by BPS bytes a second; 20 seconds without progress put the child
// in error (paper out when the status lines say so, else a time-out), after which the port probes
// one byte at a time. Its child reaches the port's registers through control codes: 1 reads the
// five status lines (1 = pin low), 2 writes the data register, 3 the control register. A path that
// cannot be opened or claimed leaves the port unavailable until the drivers restart.
#include <cstdint>
#include <optional>

#include "devices/framework/device_registry.h"
#include "devices/ports/deadline.h"
#include "devices/ports/port_device.h"
#include "foundation/text/string.h"

extern const DeviceType kParallelPortType;

// The register codes a parallel port's child sends (flush is PortCode::Flush).
enum class ParallelCode : uint8_t {
    StatusLines = 1,   // answers the status lines, bits 7..3 (BUSY, ACK, PAPER-OUT, SELECT, ERROR), 1 = low
    WriteData = 2,     // {2, byte}
    WriteControl = 3,  // {3, byte}
};

class ParallelPort : public PortDevice {
  public:
    static constexpr uint32_t kTypeId = 0x06010001;
    static constexpr int kSendBuffer = 8;
    static constexpr int kDefaultRate = 9600;
    static constexpr int64_t kStallMs = 20000;
    static constexpr int64_t kRetryMs = 100;

    // What the opened path turned out to be.
    enum class Kind : uint8_t { Closed, Parport, LinePrinter, DataOnly };

    ParallelPort() : PortDevice(kSendBuffer) {}
    ~ParallelPort() override { ReleaseDevice(); }

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    void Poll() override;
    // Codes 1, 2, 3 and 101 (flush and printer reset); 1 without doing anything while closed.
    int Control(std::span<const uint8_t> message) override;

    Kind PortKind() const { return kind_; }
    const String& Path() const { return path_; }
    int64_t PacingMs() const { return pacing_ms_; }
    // The status register (PC layout, bits 7..3), or nothing when the path has none.
    std::optional<uint8_t> ReadStatus() const;

  protected:
    PortWrite WriteBytes(std::span<const uint8_t> bytes) override;
    void ReleaseDevice() override;

  private:
    void LogWrite(std::span<const uint8_t> bytes, long written, int error) const;
    bool WriteRegister(unsigned long request, uint8_t value) const;

    int descriptor_ = -1;
    Kind kind_ = Kind::Closed;
    String path_;
    int rate_ = kDefaultRate;
    Deadline stall_;
    int64_t last_write_ms_ = 0;
    int64_t pacing_ms_ = 0;
};
