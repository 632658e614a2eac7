#include "drivers/controllers/ibm_surepos.h"

#include <memory>

#include "devices/drawers/drawer_line.h"
#include "devices/links/device_connection.h"
#include "drivers/controllers/controller_keys.h"

namespace {

constexpr uint8_t kStatusRequest = 0x06;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBell = 0x07;
// Bit 2 of a status byte clear asks for ESC 0x06 in answer.
constexpr uint8_t kStatusConfirmed = 0x04;

struct DrawerSensor {
    uint8_t mask;
    uint8_t closed;  // the masked bits of a closed drawer
};
constexpr DrawerSensor kSensors[] = {{0x50, 0x10}, {0x28, 0x08}};

}  // namespace

const DeviceType kIbmSurePosType{
    IbmSurePosController::kTypeId,
    "IBM SurePOS",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<IbmSurePosController>(); },
    nullptr,
    nullptr,
    2,
    1,
    'N',
    99};

void IbmSurePosController::Init() { WriteByteToPort(Input(0), kStatusRequest); }

bool IbmSurePosController::Close(bool force) {
    if (force) return true;
    for (int index = 0; index < 2; ++index)
        if (Port(index) && !Port(index)->QueueEmpty()) return false;
    return true;
}

void IbmSurePosController::Poll() {
    DeviceLinkEnd* line = Input(0);
    if (!line) return;
    if (const int status = line->ReadByte(); status >= 0) {
        if ((status & kStatusConfirmed) == 0) {
            const uint8_t confirm[] = {kEsc, kStatusRequest};
            line->Write(confirm);
        }
        for (int index = 0; index < 2; ++index) {
            const bool closed = (status & kSensors[index].mask) == kSensors[index].closed;
            WriteByteToPort(Port(index),
                            static_cast<uint8_t>(closed ? DrawerState::Closed : DrawerState::Open));
        }
    }
    for (int index = 0; index < 2; ++index) {
        DeviceLinkEnd* drawer = Port(index);
        if (!drawer) continue;
        const int request = drawer->ReadByte();
        if (request == static_cast<int>(DrawerRequest::Open)) {
            if (index == 0)
                WriteByteToPort(line, kBell);
            else
                line->Write(std::span<const uint8_t>(std::initializer_list<uint8_t>{kEsc, kBell}));
        } else if (request == static_cast<int>(DrawerRequest::ReportState)) {
            WriteByteToPort(line, kStatusRequest);
        }
    }
}
