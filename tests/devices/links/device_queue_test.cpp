#include "devices/links/device_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "devices/links/device_connection.h"
#include "foundation/log/log.h"
#include "support/device_rig.h"
#include "support/fake_clock.h"
#include "support/temp_folder.h"

namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(DeviceQueue, APauseHoldsBackWhatFollowsFromWhenItIsMet) {
    FakeClock clock;
    DeviceQueue queue;
    queue.Write(Bytes("AB"), nullptr, nullptr);
    queue.Pause(50, nullptr, nullptr);
    queue.Pause(0, nullptr, nullptr);  // no pause
    queue.Write(Bytes("C"), nullptr, nullptr);
    EXPECT_EQ(queue.ReadByte(), 'A');
    EXPECT_EQ(queue.Pending(), 1);
    EXPECT_EQ(queue.ReadByte(), 'B');
    EXPECT_EQ(queue.ReadByte(), -1);  // the pause starts now
    EXPECT_EQ(queue.Pending(), 0);
    clock.AdvanceMs(50);
    EXPECT_EQ(queue.ReadByte(), -1);
    clock.AdvanceMs(1);
    EXPECT_EQ(queue.ReadByte(), -1);  // dropped
    EXPECT_EQ(queue.ReadByte(), 'C');
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.ReadByte(), -1);
}

TEST(DeviceQueue, ALongWriteArrivesWholeAndInOrder) {
    DeviceQueue queue;
    std::string big(70000, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    queue.Write(Bytes(big), nullptr, nullptr);
    EXPECT_EQ(queue.Pending(), DeviceQueue::kMaxChunk);
    std::string back;
    for (int b = queue.ReadByte(); b >= 0; b = queue.ReadByte()) back.push_back(static_cast<char>(b));
    EXPECT_EQ(back, big);
}

class Plain : public Device {};

TEST(DeviceConnection, EachSideReadsWhatTheOtherWroteAndUnavailableIsSticky) {
    Plain port, printer;
    DeviceConnection connection(port, printer);
    DeviceLinkEnd port_end(connection, LinkSide::Parent), printer_end(connection, LinkSide::Child);
    printer_end.Write(Bytes("job"));
    port_end.Write(Bytes("ok"));
    EXPECT_EQ(port_end.ReadByte(), 'j');
    EXPECT_EQ(printer_end.ReadByte(), 'o');
    EXPECT_EQ(&port_end.Peer(), &printer);
    EXPECT_EQ(&printer_end.Peer(), &port);

    printer.status = kDeviceBusy;
    port_end.SetPeerStatus(kDeviceReady);
    EXPECT_EQ(printer.status, kDeviceReady);
    printer.status = kDeviceUnavailable;
    for (uint32_t report : {0u, 0x20001u}) port_end.SetPeerStatus(report);
    EXPECT_EQ(printer.status, kDeviceUnavailable);
    EXPECT_EQ(printer_end.PeerStatus(), port.status);
}

}  // namespace

namespace {

// Readers, payment terminals and the like carry card data and keys: their links log that bytes
// went, never the bytes.
class Reader : public Device {
  public:
    bool CarriesSecrets() const override { return true; }
};

std::string LoggedDevices(bool secret) {
    TempFolder folder;
    char* saved = get_current_dir_name();
    EXPECT_EQ(chdir(folder.Path().c_str()), 0);
    TempFolder::Write("log.ini", "ClassDEVICE=3\n[1]\nFileName=device.log\n");
    SetLogFlowEcho(false);
    LogInit();
    Plain port;
    Reader reader;
    Plain printer;
    DeviceConnection connection(port, secret ? static_cast<Device&>(reader) : printer);
    connection.Write(LinkSide::Parent, Bytes("4111111111111111=2812"));
    LogClose();
    SetLogFlowEcho(true);
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().string().find("device.log") != std::string::npos)
            text += TempFolder::Read(entry.path());
    EXPECT_EQ(chdir(saved), 0);
    free(saved);
    return text;
}

TEST(DeviceQueue, LinksToSecretCarryingDevicesLogNoDump) {
    std::string plain = LoggedDevices(false), secret = LoggedDevices(true);
    EXPECT_NE(plain.find("data sent from"), std::string::npos);
    EXPECT_NE(plain.find("4111"), std::string::npos);
    EXPECT_NE(secret.find("data sent from"), std::string::npos);
    EXPECT_EQ(secret.find("4111"), std::string::npos);
    EXPECT_EQ(secret.find("34 31 31 31"), std::string::npos);
}

}  // namespace
