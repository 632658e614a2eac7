#include "devices/links/device_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>

#include "devices/allocation_counter.h"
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

// Writes and reads interleaved as a port and a driver do, the reader sometimes behind by several
// writes: every read sees the chunks in order, Pending is what is left of the front chunk only, and
// once the queue has held such traffic it takes more of it without allocating.
TEST(DeviceQueue, InterleavedWritesAndReadsKeepEachChunkAndStopAllocating) {
    DeviceQueue queue;
    std::deque<std::string> model;
    size_t model_offset = 0;
    const auto step = [&](int round) {
        const int writes = round % 3 + 1;
        for (int w = 0; w < writes; ++w) {
            std::string chunk(static_cast<size_t>((round * 7 + w * 5) % 23 + 1), 'a');
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<char>('a' + (round + w + i) % 26);
            queue.Write(Bytes(chunk), nullptr, nullptr);
            model.push_back(chunk);
        }
        for (int reads = (round * 13) % 40; reads > 0 && !model.empty(); --reads) {
            ASSERT_EQ(queue.Pending(), static_cast<int>(model.front().size() - model_offset));
            ASSERT_EQ(queue.ReadByte(), static_cast<uint8_t>(model.front()[model_offset]));
            if (++model_offset == model.front().size()) {
                model.pop_front();
                model_offset = 0;
            }
        }
        int64_t unread = -static_cast<int64_t>(model_offset);
        for (const std::string& chunk : model) unread += static_cast<int64_t>(chunk.size());
        ASSERT_EQ(queue.UnreadBytes(), unread);
        ASSERT_EQ(queue.IsEmpty(), model.empty());
    };
    for (int round = 0; round < 400; ++round) step(round);
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.UnreadBytes(), 0);
    EXPECT_EQ(queue.ReadByte(), -1);

    // A reader that stays a few requests behind: the room freed at the front is used again.
    const std::string_view request = "0123456789";
    for (int backlog = 0; backlog < 5; ++backlog) queue.Write(Bytes(request), nullptr, nullptr);
    const auto exchange = [&] {
        for (int w = 0; w < 3; ++w) queue.Write(Bytes(request), nullptr, nullptr);
        for (int r = 0; r < 30; ++r) (void)queue.ReadByte();
    };
    for (int round = 0; round < 20; ++round) exchange();
    AllocationCounter counter;
    for (int round = 0; round < 1000; ++round) exchange();
    EXPECT_EQ(counter.Count(), 0u);
    EXPECT_EQ(queue.UnreadBytes(), 50);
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
