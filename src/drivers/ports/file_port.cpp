#include "drivers/ports/file_port.h"

#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "foundation/log/log.h"
#include "foundation/time/clocks.h"

namespace {

constexpr SettingRow kFileRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"OUTPUTFILE", "File Name", SettingKind::Text, 30, "output.prn"},
    {"RETRYTIME", "Retry Time", SettingKind::Number, 3, "30"},
    {"OPEN_ON_DATA", "open file only when data is available", SettingKind::Check, 1},
};
constexpr SettingsForm kFileForm("DOS File", kFileRows);

void FileDefaults(DeviceConfig& config) { kFileForm.WriteDefaults(config); }

void ConfigureFile(DeviceConfig& config) { (void)kFileForm.Run(config); }

}  // namespace

const DeviceType kFilePortType = {
    .type_id = 0x06030001,
    .name = "Generic File",
    .create = [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<FilePort>(); },
    .configure = ConfigureFile,
    .set_defaults = FileDefaults,
    .ports = 1,
    .inputs = 0,
    .icon = 83,
    .code_limit = 999,
};

FilePort::~FilePort() { CloseFile(); }

void FilePort::SetInfo(const DeviceConfig& config) {
    PortDevice::SetInfo(config);
    open_on_data_ = Config().GetInt("OPEN_ON_DATA") != 0;
    retry_ticks_ = int64_t{Config().GetInt("RETRYTIME")} * kTicksPerSecond;
}

void FilePort::OpenFile() {
    if (file_) return;
    // Appended to, never truncated: a later job must not wipe out an earlier one. Never compressed.
    // The file layer would put a modal box up at once for a failed open; the port reports through
    // its child instead, so the drivers' poll never waits on the user.
    auto stream = std::make_unique<FileStream>();
    if (!stream->Open(Config().GetString("OUTPUTFILE").CStr(), FileMode::Append, kShareRetry)) return;
    file_ = std::move(stream);
    unflushed_ = false;
    status = kDeviceReady;
}

void FilePort::CloseFile() {
    if (!file_) return;
    (void)file_->Close();
    file_.reset();
}

void FilePort::Init() {
    status = kDeviceUnavailable;
    CloseFile();
    if (!open_on_data_) {
        OpenFile();
        if (!file_) return;
    }
    status = kDeviceReady;
}

void FilePort::NoteFailure() {
    // A stream that failed stays failed: the probe opens the file afresh.
    CloseFile();
    failed_at_ = GetTicks();
    ReportToChild(DeviceErrorStatus(PortError::NotReady));
}

PortWrite FilePort::WriteBytes(std::span<const uint8_t> bytes) {
    OpenFile();
    if (!file_) {
        NoteFailure();
        return PortWrite::Error();
    }
    int written = file_->Write(bytes.data(), static_cast<int>(bytes.size()));
    unflushed_ = true;
    if (written < static_cast<int>(bytes.size())) {
        NoteFailure();
        return PortWrite::Error();
    }
    return PortWrite::Wrote(written);
}

void FilePort::Finish(bool report) {
    if (!file_) return;
    // Only what was written since the last flush is flushed, so an idle port costs no system call.
    if (unflushed_) {
        unflushed_ = false;
        if (!file_->Flush()) {
            CloseFile();
            failed_at_ = GetTicks();
            if (report) ReportToChild(DeviceErrorStatus(PortError::NotReady));
            return;
        } else {
            ReportToChild(kDeviceReady);
        }
    } else if (report) {
        ReportToChild(kDeviceReady);
    }
    if (open_on_data_) CloseFile();
}

bool FilePort::NeedsPolling() const {
    const DeviceLinkEnd* child = ChildEnd();
    if (IsUnavailable() || !child) return false;
    // A failed file is probed again after its retry time; written bytes are flushed and, with
    // OPEN_ON_DATA, the file closed on the poll after the last of them.
    return ChildInError() || !child->QueueEmpty() || unflushed_ || (open_on_data_ && file_);
}

void FilePort::Poll() {
    DeviceLinkEnd* child = ChildEnd();
    if (IsUnavailable() || !child) return;
    if (ChildInError()) {
        if (GetTicks() - failed_at_ > retry_ticks_) {
            static constexpr uint8_t kProbe[] = {' '};
            (void)WriteBytes(kProbe);
            Finish(false);
        }
        return;
    }
    if (child->Pending() == 0) {
        Finish(true);
        return;
    }
    Log(LogCategory::Debug, 4, "sending data to file");
    // A file takes all that waits at once, and the child hears in the same poll that it is done.
    while (child->Pending() > 0) {
        FillSendBuffer();
        if (Unsent() == 0) return;
        const PortWrite write = WriteBytes(SendBuffer());
        // What could not be written is lost with the failed stream; the printer sends the job again.
        ConsumeSent(Unsent());
        if (write.outcome != PortWrite::Outcome::Written) return;
    }
    Finish(true);
}

void FilePort::ReleaseDevice() { CloseFile(); }
