/*
 * Carries a child's bytes from its link queue through a fixed send buffer to the device, and
 * brings received bytes and the outcome back over the same link. Each send step looks for waiting
 * bytes, then asks flow control and pacing, then writes, and the buffer advances by the count the
 * device took. A time-out spans the steps that are held back or fail, and its end shows as an
 * error in the child's status word. Input arrives through a scheduler callback bound to one
 * watched descriptor at a time.
 */
#include "devices/ports/port_device.h"

#include <algorithm>

#include "devices/drivers_process/device_drivers.h"
#include "devices/links/device_connection.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"

// A capacity of 0 or less becomes 1: with no room FillSendBuffer could take nothing and SendStep
// would read waiting data as a pause.
PortDevice::PortDevice(int send_capacity) : send_buffer_(send_capacity > 0 ? send_capacity : 1) {}

// The scheduler holds a plain pointer to this object as the callback's context, so the
// registration must end before the object does.
PortDevice::~PortDevice() { WatchInput(-1); }

bool PortDevice::Close(bool force) {
    if (IsUnavailable()) return true;
    if (!force && !NothingWaiting()) return false;
    // The watch ends first, so that the scheduler does not keep a descriptor that ReleaseDevice
    // closes.
    WatchInput(-1);
    ReleaseDevice();
    return true;
}

int PortDevice::Control(std::span<const uint8_t> message) {
    if (message.empty() || IsUnavailable() || !ChildEnd()) return 0;
    if (message[0] == static_cast<uint8_t>(PortCode::Flush)) {
        // After an error the printer prints the job again: what is still queued must not go out.
        DropPending();
        return 0;
    }
    return PortControl(message[0], message.size() > 1 ? message[1] : 0);
}

int PortDevice::PortControl(uint8_t, uint8_t) { return 0; }

bool PortDevice::NothingWaiting() const {
    DeviceLinkEnd* end = ChildEnd();
    return send_count_ == 0 && (!end || end->QueueEmpty());
}

void PortDevice::DropPending() {
    if (DeviceLinkEnd* end = ChildEnd()) end->ClearIncoming();
    send_count_ = 0;
    send_deadline_.Stop();
}

void PortDevice::FillSendBuffer() {
    DeviceLinkEnd* end = ChildEnd();
    if (!end) return;
    while (send_count_ < send_buffer_.size()) {
        int byte = end->ReadByte();
        // A pause ends the fill like an empty queue; bytes taken before it still go out in this
        // write.
        if (byte < 0) break;
        send_buffer_[send_count_++] = static_cast<uint8_t>(byte);
    }
}

void PortDevice::ConsumeSent(int count) {
    if (count <= 0) return;
    size_t n = std::min(static_cast<size_t>(count), send_count_);
    bytes_written_ += n;
    // With 8 bytes buffered and 3 sent, bytes 3 to 7 move to the front and 5 remain. The ranges
    // may overlap because the copy runs toward the start.
    std::copy(send_buffer_.begin() + n, send_buffer_.begin() + send_count_, send_buffer_.begin());
    send_count_ -= n;
}

void PortDevice::SetSendTimeout(int64_t milliseconds, PortError timeout_error) {
    send_timeout_ms_ = milliseconds;
    timeout_status_ = DeviceErrorStatus(timeout_error);
}

void PortDevice::SetPacing(int bit_times, int rate) {
    pacing_bit_times_ = bit_times;
    pacing_rate_ = rate;
    // Turning pacing off also ends an interval that is already running.
    if (rate <= 0 || bit_times <= 0) pacing_interval_ms_ = 0;
}

bool PortDevice::PacingRunning() const {
    return pacing_interval_ms_ > 0 && !TimeoutExpired(last_write_ms_, pacing_interval_ms_);
}

void PortDevice::ReportToChild(uint32_t value) {
    DeviceLinkEnd* end = ChildEnd();
    if (end && end->PeerStatus() != value) end->SetPeerStatus(value);
}

bool PortDevice::ChildInError() const {
    DeviceLinkEnd* end = ChildEnd();
    return end && DeviceInError(end->PeerStatus());
}

bool PortDevice::ChildReady() const {
    DeviceLinkEnd* end = ChildEnd();
    return !end || end->PeerStatus() == kDeviceReady;
}

void PortDevice::DeliverToChild(std::span<const uint8_t> bytes) {
    DeviceLinkEnd* end = ChildEnd();
    if (!end || bytes.empty()) return;
    end->Write(bytes);
    // Input arrives outside the drivers' polls too (a watched descriptor): the child reads it soon.
    WakeDeviceDrivers();
}

bool PortDevice::SendStep() {
    DeviceLinkEnd* end = ChildEnd();
    if (!end || IsUnavailable()) return false;
    // This is also how a child leaves an error: once a flush has emptied queue and buffer, the
    // next step reports ready and the child may send again.
    if (NothingWaiting()) {
        send_deadline_.Stop();
        ReportToChild(kDeviceReady);
        return false;
    }
    bool failed = false;
    if (MaySend() && !PacingRunning()) {
        // Clearing the finished interval spares later steps the clock until another write sets
        // one.
        pacing_interval_ms_ = 0;
        FillSendBuffer();
        if (send_count_ == 0) return false;  // a pause holds the queue
        PortWrite write = WriteBytes(SendBuffer());
        if (write.outcome == PortWrite::Outcome::Written && write.count > 0) {
            ConsumeSent(write.count);
            if (pacing_rate_ > 0 && pacing_bit_times_ > 0) {
                last_write_ms_ = MonotonicMillis();
                // 8 bytes at 11 bit times and a rate of 9600 give 88000 / 9600, so 9 ms. The
                // product is formed in 64 bits, so a large count cannot overflow it.
                pacing_interval_ms_ = int64_t{write.count} * pacing_bit_times_ * 1000 / pacing_rate_;
            }
            send_deadline_.Stop();
            if (NothingWaiting()) ReportToChild(kDeviceReady);
            return true;
        }
        // A device that keeps failing (an unplugged adapter) must not leave its child busy for ever.
        failed = write.outcome == PortWrite::Outcome::Failed;
        if (!failed) {
            send_deadline_.Stop();
            return false;
        }
    }
    // Reached when flow control or pacing held the write back, or when it failed. The first such
    // step starts the deadline and later ones test it.
    if (send_timeout_ms_ <= 0) return false;
    if (!send_deadline_.IsRunning())
        send_deadline_.Start(send_timeout_ms_);
    else if (send_deadline_.HasPassed())
        ReportToChild(timeout_status_);
    return false;
}

bool PortDevice::ReadableCallback(void* context) {
    static_cast<PortDevice*>(context)->OnReadable();
    return true;
}

void PortDevice::WatchInput(int descriptor, WatchDirection direction) {
    if (descriptor == watched_descriptor_ && (descriptor < 0 || direction == watched_direction_)) return;
    // The callback and this object together identify the registration, so the old one goes before
    // another descriptor is registered under the same pair.
    if (watched_descriptor_ >= 0) UnregisterProcess(&PortDevice::ReadableCallback, this);
    watched_descriptor_ = descriptor;
    watched_direction_ = direction;
    if (descriptor < 0) return;
    RegisterProcess("Device port input", &PortDevice::ReadableCallback, this, kProcessOrdinary);
    SetProcessHandle(&PortDevice::ReadableCallback, this, descriptor, direction);
}
