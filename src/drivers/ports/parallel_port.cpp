#include "drivers/ports/parallel_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/ppdev.h>
#include <unistd.h>

#include <cerrno>

#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "drivers/ports/serial_line.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/platform/system_calls.h"
#include "foundation/time/clocks.h"

namespace {

constexpr SettingRow kParallelRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"DEV", "Port", SettingKind::Text, 64, "1"},
};
constexpr SettingsForm kParallelForm("Parallel Port", kParallelRows);

void ConfigureParallel(DeviceConfig& config) { (void)kParallelForm.Run(config); }
void ParallelDefaults(DeviceConfig& config) { config.SetInt("DEV", 1); }

// Status register bits (PC layout); bits 2..0 carry nothing.
constexpr uint8_t kStatusLines = 0xF8;
constexpr uint8_t kPaperOut = 0x20;
// The register bits that read 1 while their pin is high (all but BUSY, which the port inverts).
constexpr uint8_t kHighReadsOne = 0x78;

}  // namespace

const DeviceType kParallelPortType = {
    .type_id = ParallelPort::kTypeId,
    .name = "Parallel Port",
    .create = [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<ParallelPort>(); },
    .configure = ConfigureParallel,
    .set_defaults = ParallelDefaults,
    .ports = 1,
    .inputs = 0,
    .icon = 76,
    .code_limit = 999,
    .form = &kParallelForm,
};

void ParallelPort::SetInfo(const DeviceConfig& config) {
    PortDevice::SetInfo(config);
    const int rate = Config().GetInt("BPS");
    rate_ = rate > 0 ? rate : kDefaultRate;
    path_ = SerialDevicePath(Config().GetString("DEV"), "/dev/parport%d");
}

void ParallelPort::Init() {
    ReleaseDevice();
    descriptor_ = Sys().Open(path_.CStr(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor_ >= 0) {
        if (Sys().Ioctl(descriptor_, PPCLAIM, nullptr) == 0) {
            kind_ = Kind::Parport;
        } else if (errno == ENOTTY || errno == EINVAL) {
            // Not a parallel port device: a line printer answers its own status request, a file
            // or FIFO only takes the data.
            int lp_status = 0;
            kind_ =
                Sys().Ioctl(descriptor_, LPGETSTATUS, &lp_status) == 0 ? Kind::LinePrinter : Kind::DataOnly;
        } else {
            // Claimed by another program, or refused to us: no register may be touched.
            (void)Sys().Close(descriptor_);
            descriptor_ = -1;
        }
    }
    if (descriptor_ < 0) {
        QueueError(kNoSerialDevice, String::Format("Could not open device %s", path_.CStr()).CStr());
        MarkUnavailable();
        return;
    }
    if (ChildEnd()) ChildEnd()->SetPeerStatus(kDeviceReady);
    ConsumeSent(Unsent());
    stall_.Stop();
    last_write_ms_ = 0;
    pacing_ms_ = 0;
    status = kDeviceReady;
}

void ParallelPort::ReleaseDevice() {
    if (descriptor_ < 0) return;
    if (kind_ == Kind::Parport) (void)Sys().Ioctl(descriptor_, PPRELEASE, nullptr);
    (void)Sys().Close(descriptor_);
    descriptor_ = -1;
    kind_ = Kind::Closed;
}

std::optional<uint8_t> ParallelPort::ReadStatus() const {
    if (descriptor_ < 0 || kind_ == Kind::DataOnly) return std::nullopt;
    if (kind_ == Kind::Parport) {
        unsigned char value = 0;
        if (Sys().Ioctl(descriptor_, PPRSTATUS, &value) == 0)
            return static_cast<uint8_t>(value & kStatusLines);
    }
    int value = 0;
    if (Sys().Ioctl(descriptor_, LPGETSTATUS, &value) == 0) return static_cast<uint8_t>(value & kStatusLines);
    return std::nullopt;
}

bool ParallelPort::WriteRegister(unsigned long request, uint8_t value) const {
    if (kind_ != Kind::Parport) return false;
    unsigned char byte = value;
    return Sys().Ioctl(descriptor_, request, &byte) == 0;
}

PortWrite ParallelPort::WriteBytes(std::span<const uint8_t> bytes) {
    const ssize_t n = ::write(descriptor_, bytes.data(), bytes.size());
    const int error = n < 0 ? errno : 0;
    LogWrite(bytes, static_cast<long>(n), error);
    if (n > 0) return PortWrite::Wrote(static_cast<int>(n));
    return n < 0 && error != EAGAIN && error != EWOULDBLOCK ? PortWrite::Error() : PortWrite::Blocked();
}

void ParallelPort::LogWrite(std::span<const uint8_t> bytes, long written, int error) const {
    const int size = static_cast<int>(bytes.size());
    if (size < 1 || size > kSendBuffer) {
        Log(LogCategory::Debug, 4, "lp(%s): error writing invalid size %d (written %ld)", path_.CStr(), size,
            written);
        return;
    }
    Log(LogCategory::Debug, 4,
        "lp(%s): writing %d bytes (written %ld) (errno %d) (throttle_delay %lld): ", path_.CStr(), size,
        written, error, static_cast<long long>(pacing_ms_));
    // A child whose traffic holds card data or keys is logged by length only.
    DeviceLinkEnd* child = ChildEnd();
    if (!(child && child->Peer().CarriesSecrets())) LogHexDump(LogCategory::Debug, 4, bytes.data(), size);
}

void ParallelPort::Poll() {
    DeviceLinkEnd* child = ChildEnd();
    if (!child || descriptor_ < 0 || IsUnavailable()) return;
    FillSendBuffer();
    if (Unsent() == 0) {
        if (DeviceStateOf(child->PeerStatus()) != 0) ReportToChild(kDeviceReady);
        return;
    }
    if (pacing_ms_ > 0 && !TimeoutExpired(last_write_ms_, pacing_ms_)) return;

    // A stalled printer is probed one byte at a time.
    const bool in_error = ChildInError();
    const std::span<const uint8_t> pending = SendBuffer();
    const PortWrite write = WriteBytes(in_error ? pending.first(1) : pending);
    last_write_ms_ = MonotonicMillis();
    if (write.outcome == PortWrite::Outcome::Written && write.count > 0) {
        stall_.Stop();
        ConsumeSent(write.count);
        pacing_ms_ = int64_t{write.count} * 1000 / rate_;
    } else {
        if (!in_error) stall_.StartUnlessRunning(kStallMs);
        pacing_ms_ =
            write.outcome == PortWrite::Outcome::WouldBlock ? int64_t{Unsent()} * 1000 / rate_ : kRetryMs;
    }
    if (stall_.HasPassed()) {
        stall_.Stop();
        const std::optional<uint8_t> lines = ReadStatus();
        const bool paper_out = lines && (*lines & kPaperOut);
        ReportToChild(DeviceErrorStatus(paper_out ? PortError::PaperOut : PortError::Timeout));
    }
}

int ParallelPort::Control(std::span<const uint8_t> message) {
    if (descriptor_ < 0 || IsUnavailable()) return 1;
    if (message.empty()) return 0;
    if (message[0] == static_cast<uint8_t>(PortCode::Flush)) {
        DropPending();
        stall_.Stop();
        if (kind_ != Kind::DataOnly) (void)Sys().Ioctl(descriptor_, LPRESET, nullptr);
        return 0;
    }
    switch (static_cast<ParallelCode>(message[0])) {
        case ParallelCode::StatusLines: {
            // A path without status lines reads as a port whose pins are all high.
            const std::optional<uint8_t> lines = ReadStatus();
            return lines ? (*lines ^ kHighReadsOne) : 0;
        }
        case ParallelCode::WriteData:
            if (message.size() >= 2) (void)WriteRegister(PPWDATA, message[1]);
            return 0;
        case ParallelCode::WriteControl:
            if (message.size() >= 2) (void)WriteRegister(PPWCONTROL, message[1]);
            return 0;
        default:
            return 0;
    }
}
