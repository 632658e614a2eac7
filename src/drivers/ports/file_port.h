#pragma once
// FilePort ("Generic File"): appends whatever its child sends to OUTPUTFILE, keeping the file open
// from the start or (OPEN_ON_DATA) only while data flows. When the file cannot be opened or
// written the child reads "not ready", and every RETRYTIME seconds a single space is written as a
// probe; once it reaches the disk the child reads ready again. A flush (101) drops what is queued.
#include <cstdint>
#include <memory>

#include "devices/framework/device_registry.h"
#include "devices/ports/port_device.h"
#include "foundation/files/file_stream.h"

extern const DeviceType kFilePortType;

class FilePort : public PortDevice {
  public:
    FilePort() : PortDevice(kWriteChunk) {}
    ~FilePort() override;

    void Init() override;
    void Poll() override;
    bool NeedsPolling() const override;
    bool CompletesOutputInOnePoll() const override { return true; }
    void SetInfo(const DeviceConfig& config) override;

    bool IsFileOpen() const { return file_ != nullptr; }

  protected:
    PortWrite WriteBytes(std::span<const uint8_t> bytes) override;
    void ReleaseDevice() override;

  private:
    static constexpr int kWriteChunk = 1024;
    void OpenFile();
    void CloseFile();
    void NoteFailure();
    void Finish(bool report);

    std::unique_ptr<FileStream> file_;
    bool open_on_data_ = false;
    bool unflushed_ = false;
    int64_t retry_ticks_ = 0;
    int64_t failed_at_ = 0;
};
