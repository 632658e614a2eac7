/*
 * Checks that open requests sent close together pulse a cash drawer only once when the drawer is
 * started from a drivers file and sits on a printer. Requests go in as device messages, either
 * directly or as a record from another terminal, and the pulse is observed where it leaves the
 * drawer or, in the longer chain, in the file the printer writes to. A fake clock supplies the
 * time.
 */
#include "devices/device_site.h"
#include "devices/drawers/drawer_line.h"
#include "devices/links/device_connection.h"
#include "devices/network/device_messages.h"
#include "drivers/drawers/generic_drawer.h"
#include "drivers/ports/file_port.h"
#include "drivers/printers/generic_printer.h"
#include "support/fake_clock.h"

namespace {

const DeviceType* const kSiteRows[] = {&kTestPort, &kTestPrinter, &kGenericDrawerType, &kTestScreen};

class DrawerSite : public DeviceSite {
  protected:
    // The base runs first, so the table installed here is the one in force when a test starts.
    void SetUp() override {
        DeviceSite::SetUp();
        InstallDeviceTypes(kSiteRows);
    }
    // The bytes the drawer has sent up to the printer it sits on.
    static std::string PrinterReceived() {
        std::string bytes;
        // Reading consumes the bytes, so each call returns only what has arrived since the
        // previous one.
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
    // A request that is dropped for coming too soon is still reported as Delivered; only the bytes
    // at the printer show the difference.
    EXPECT_EQ(SendDeviceMessage(0x07010001, open), DeviceRoute::Delivered);
    EXPECT_EQ(PrinterReceived(), "\x01");

    // The same request from another terminal, 1.6 s after the first pulse.
    clock.AdvanceMs(600);
    // The dropped request at 1.0 s does not restart the waiting time. Otherwise this one, only 0.6
    // s after it, would be dropped too.
    String record = BuildDeviceMessage(0x07010001, open);
    HandleDeviceMessage(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(record.View().data()), record.Length()));
    EXPECT_EQ(PrinterReceived(), "\x01");
}

// The real chain: a Generic Printer on a file port, with the drawer on its first drawer port.
const DeviceType* const kChainRows[] = {&kFilePortType, &kGenericPrinterType, &kGenericDrawerType};

TEST_F(DrawerSite, OpensASecondApartPulseTheDrawerOnceThroughThePrinter) {
    InstallDeviceTypes(kChainRows);
    // The connections run from the file port to the printer to the drawer. SPEC9 holds in hex the
    // five bytes the printer puts out for a drawer pulse.
    WriteDriversFile(
        "[CONNECTIONS]\r\n0106030001=0101010001\r\n0101010001=0107010001\r\n"
        "[06030001]\r\nDEV_ID=0x06030001\r\nNAME=File\r\nPOSTO=1\r\nOUTPUTFILE=drawer.out\r\n"
        "[01010001]\r\nDEV_ID=0x01010001\r\nNAME=Kitchen\r\nPOSTO=1\r\nSPEC9=1B700019FA\r\n"
        "[07010001]\r\nDEV_ID=0x07010001\r\nNAME=Drawer\r\nPOSTO=1\r\n");
    StartDeviceDrivers();
    // Moves the clock in steps of 2 ms with a poll after each, so run(200) gives the drivers 100
    // turns to pass bytes along the chain. One large jump would give them a single turn.
    auto run = [this](int64_t milliseconds) {
        for (int64_t done = 0; done < milliseconds; done += 2) {
            clock.AdvanceMs(2);
            (void)PollDeviceDrivers(nullptr);
        }
    };
    const uint8_t open[] = {kOpenDrawerMessage};
    // The explicit length is needed because the third byte is zero.
    const std::string pulse("\x1b\x70\x00\x19\xfa", 5);
    EXPECT_EQ(SendDeviceMessage(0x07010001, open), DeviceRoute::Delivered);
    run(1000);
    EXPECT_EQ(SendDeviceMessage(0x07010001, open), DeviceRoute::Delivered);
    run(200);
    EXPECT_EQ(TempFolder::Read("drawer.out"), pulse);
    // Brings the time to 1000 + 200 + 400 = 1600 ms after the accepted request, so the next one is
    // accepted.
    run(400);
    EXPECT_EQ(SendDeviceMessage(0x07010001, open), DeviceRoute::Delivered);
    run(200);
    EXPECT_EQ(TempFolder::Read("drawer.out"), pulse + pulse);
}

}  // namespace
