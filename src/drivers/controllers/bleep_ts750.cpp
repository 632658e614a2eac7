#include "drivers/controllers/bleep_ts750.h"

#include <memory>

#include "devices/drawers/drawer_line.h"
#include "devices/links/device_connection.h"
#include "drivers/controllers/controller_keys.h"
#include "foundation/log/log.h"
#include "foundation/platform/port_io.h"
#include "foundation/time/clocks.h"
#include "foundation/time/delay.h"

namespace {

constexpr uint8_t kSensorReset = 0x80;
constexpr uint8_t kPulseOn = 1;
constexpr uint8_t kPulseOff = 2;
// A report is due once (ticks since the last) x 25 exceeds this.
constexpr int64_t kReportScaled = 90;

}  // namespace

const DeviceType kBleepTs750Type{
    BleepTs750Controller::kTypeId,
    "Bleep TS750",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<BleepTs750Controller>(); },
    nullptr,
    nullptr,
    1,
    0,
    'N',
    99};

void BleepTs750Controller::Init() {
    report_tick_ = GetTicks();
    status = kDeviceReady;
    if (!PortIoEnabled() && PortIoEnable() != PlatformResult::Done) {
        status = kDeviceUnavailable;
        Log(LogCategory::Device, 1, "%s unavailable: no access to the I/O ports", GetName().CStr());
    }
}

void BleepTs750Controller::ReportState(DeviceLinkEnd& drawer) {
    const std::optional<uint8_t> sensor = PortInByte(kSensorPort);
    if (!sensor) return;
    (void)PortOutByte(kSensorPort, kSensorReset);
    WriteByteToPort(&drawer, static_cast<uint8_t>(*sensor != 0 ? DrawerState::Open : DrawerState::Closed));
    report_tick_ = GetTicks();
}

void BleepTs750Controller::Poll() {
    DeviceLinkEnd* drawer = Port(0);
    if (status == kDeviceUnavailable || !drawer) return;
    if ((GetTicks() - report_tick_) * 25 > kReportScaled) ReportState(*drawer);
    if (drawer->Pending() == 0) return;
    const int request = drawer->ReadByte();
    if (request == static_cast<int>(DrawerRequest::Open)) {
        (void)PortOutByte(kSolenoidPort, kPulseOn);
        SmallDelay(kPulseMs);
        (void)PortOutByte(kSolenoidPort, kPulseOff);
    } else if (request == static_cast<int>(DrawerRequest::ReportState)) {
        ReportState(*drawer);
    }
}
