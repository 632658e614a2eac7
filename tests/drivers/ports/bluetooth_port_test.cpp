#include "drivers/ports/bluetooth_port.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "devices/links/device_connection.h"
#include "support/device_rig.h"

namespace {

DeviceConfig BluetoothConfig(const std::string& port, int timeout = 10, int delay = 2) {
    DeviceConfig config("06020002");
    config.SetString("DEV_ID", "0x06020005");
    config.SetString("PORT", port);
    config.SetInt("TIMEOUT", timeout);
    config.SetInt("DELAY", delay);
    return config;
}

TEST(BluetoothPort, OpensOnlyWithSomethingToSendAndWaitsTheDelay) {
    int far_end = -1, line = -1;
    char name[128];
    ASSERT_EQ(openpty(&far_end, &line, name, nullptr, nullptr), 0);
    fcntl(far_end, F_SETFL, O_NONBLOCK);
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<BluetoothPort>(), BluetoothConfig(name));
    const uint8_t keep_open[] = {104};
    (void)port.Control(keep_open);  // ignored while the line is closed
    rig.Advance(3000);
    EXPECT_FALSE(port.IsLinkOpen());

    rig.Answer("hello");
    rig.Poll();
    EXPECT_TRUE(port.IsLinkOpen());
    rig.Advance(1900);
    char got[64];
    EXPECT_LT(read(far_end, got, sizeof got), 1);
    rig.Advance(300);
    ssize_t n = read(far_end, got, sizeof got);
    EXPECT_EQ(std::string(got, n > 0 ? n : 0), "hello");
    EXPECT_TRUE(port.Close(false));
    close(far_end);
    close(line);
}

// TIMEOUT 2 gives a window of 182 ticks with an attempt every 91 ticks (one second).
TEST(BluetoothPort, MissingDeviceTimesOutAtTheEndOfEachWindow) {
    DeviceRig rig;
    rig.MountParent(std::make_unique<BluetoothPort>(), BluetoothConfig("/nonexistent/rfcomm7", 2));
    rig.Peer().status = kDeviceBusy;
    rig.Answer("job");
    rig.Advance(1900);
    EXPECT_EQ(rig.Peer().status, kDeviceBusy);
    rig.Advance(200);
    EXPECT_EQ(rig.Peer().status, DeviceErrorStatus(PortError::Timeout));
}

}  // namespace
