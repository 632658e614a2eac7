#include "devices/device_site.h"
#include "devices/drawers/drawer_line.h"
#include "devices/links/device_connection.h"
#include "devices/network/device_messages.h"
#include "drivers/drawers/generic_drawer.h"
#include "support/fake_clock.h"

namespace {

const DeviceType* const kSiteRows[] = {&kTestPort, &kTestPrinter, &kGenericDrawerType, &kTestScreen};

class DrawerSite : public DeviceSite {
  protected:
    void SetUp() override {
        DeviceSite::SetUp();
        InstallDeviceTypes(kSiteRows);
    }
    // The bytes the drawer has sent up to the printer it sits on.
    static std::string PrinterReceived() {
        std::string bytes;
        DeviceLinkEnd* drawer_port = FindDeviceDriver(0x01010001)->Port(0);
        for (int byte = drawer_port->ReadByte(); byte >= 0; byte = drawer_port->ReadByte())
            bytes.push_back(static_cast<char>(byte));
        return bytes;
    }

    FakeClock clock;
};

TEST_F(DrawerSite, TwoOpensASecondApartFromAnywhereGiveOnePulse) {
    WriteDriversFile(kSiteFile);
    StartDeviceDrivers();
    ASSERT_NE(dynamic_cast<GenericDrawer*>(FindDeviceDriver(0x07010001)), nullptr);

    const uint8_t open[] = {kOpenDrawerMessage};
    EXPECT_EQ(SendDeviceMessage(0x07010001, open), DeviceRoute::Delivered);
    clock.AdvanceMs(1000);
    EXPECT_EQ(SendDeviceMessage(0x07010001, open), DeviceRoute::Delivered);
    EXPECT_EQ(PrinterReceived(), "\x01");

    // The same request from another terminal, 1.6 s after the first pulse.
    clock.AdvanceMs(600);
    String record = BuildDeviceMessage(0x07010001, open);
    HandleDeviceMessage(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(record.View().data()), record.Length()));
    EXPECT_EQ(PrinterReceived(), "\x01");
}

}  // namespace
