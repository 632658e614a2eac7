#include "drivers/controllers/sam4s_mux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/spi/spidev.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "devices/displays/display_record.h"
#include "foundation/scheduler/scheduler.h"
#include "line_controller_bench.h"
#include "support/device_rig.h"
#include "support/fake_system_calls.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"

namespace {

constexpr int kBus0 = 100, kBus1 = 101, kMemory = 102;

// The terminal's hardware: two SPI buses that record each transfer (bus 0 answers with the
// scripted bytes, 0xFF when none are left), the timer and GPIO register blocks, and the card
// reader's serial link as a pipe.
class MuxHardware : public FakeSystemCalls {
  public:
    MuxHardware() : FakeSystemCalls(0) {
        EXPECT_EQ(pipe2(link, O_NONBLOCK | O_CLOEXEC), 0);
        gpio[0x40 / 4] = 0xFF;
    }
    ~MuxHardware() override {
        close(link[0]);
        close(link[1]);
    }
    int Open(const char* path, int flags) override {
        const std::string name(path);
        opened.push_back(name);
        if (name == "/dev/spidev0.0" && spi) return kBus0;
        if (name == "/dev/spidev1.0" && spi) return kBus1;
        if (name == "/dev/mem" && memory) return kMemory;
        if (name == "/dev/ttyS1") return link[0];
        (void)flags;
        errno = ENOENT;
        return -1;
    }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        if (request != SPI_IOC_MESSAGE(1)) return 0;
        auto* transfer = static_cast<spi_ioc_transfer*>(argument);
        const auto* tx = reinterpret_cast<const uint8_t*>(transfer->tx_buf);
        auto* rx = reinterpret_cast<uint8_t*>(transfer->rx_buf);
        std::string sent(reinterpret_cast<const char*>(tx), transfer->len);
        for (uint32_t i = 0; i < transfer->len; ++i) {
            rx[i] = 0xFF;
            if (fd == kBus0 && !answers.empty()) {
                rx[i] = answers.front();
                answers.pop_front();
            }
        }
        if (fd == kBus0 && sent != "\xff") bus0.push_back(RigHex(sent));
        if (fd == kBus1) bus1.push_back(RigHex(sent));
        return static_cast<int>(transfer->len);
    }
    void* MapSharedAt(int, size_t, off_t offset) override {
        if (offset == Sam4sMuxController::kTimerBlock) return timer.data();
        if (offset == Sam4sMuxController::kGpioBlock) return gpio.data();
        return MAP_FAILED;
    }
    int Unmap(void*, size_t) override { return 0; }

    void Answer(std::string_view hex) {
        for (char c : RigBytes(hex)) answers.push_back(static_cast<uint8_t>(c));
    }
    void Link(std::string_view hex) {
        const std::string bytes = RigBytes(hex);
        EXPECT_EQ(write(link[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::vector<std::string> TakeBus0() { return std::exchange(bus0, {}); }
    std::vector<std::string> TakeBus1() { return std::exchange(bus1, {}); }

    bool spi = true;
    bool memory = true;
    int link[2] = {-1, -1};
    std::deque<uint8_t> answers;
    std::vector<std::string> bus0, bus1, opened;
    std::array<uint32_t, 1024> timer{}, gpio{};
};

std::string KeyCard(std::string_view key) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size())));
    return "32:" + std::to_string((crc & 0x3FFFFFFF) ^ (crc >> 30));
}

class Sam4sMuxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearCardData();
        ClearKeys();
        saved_filtering_ = CardInputFiltering;
        CardInputFiltering = false;
    }
    void TearDown() override {
        ClearCardData();
        ClearKeys();
        CardInputFiltering = saved_filtering_;
        ForcedCardEvents() = 0;
    }
    Sam4sMuxController& Mount(int machine, int brightness = -1) {
        DeviceConfig config("05010008");
        if (machine) config.SetInt("MACHINE", machine);
        if (brightness >= 0) config.SetInt("BRIGHTNESS", brightness);
        return bench.Mount(std::make_unique<Sam4sMuxController>(), kSam4sMuxType, config, false,
                           {0, 1, 2, 3, 4, 5});
    }
    static std::string Delivered() {
        if (!CardDataPending()) return "";
        std::string read = std::to_string(CardData().type) + ":" + std::string(CardDataText().View());
        ClearCardData();
        return read;
    }
    static std::vector<KeyEvent> Keys() {
        std::vector<KeyEvent> keys;
        while (KeyAvailable()) keys.push_back(GetKey());
        return keys;
    }
    // A frame of the serial link, with its check byte.
    static std::string Frame(std::string_view body_hex, std::string_view stuffed_hex) {
        const std::string body = RigBytes(std::string("1002") + std::string(body_hex) + "1003");
        uint8_t sum = 0;
        for (char c : body) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        const std::string check = RigHex(std::string(1, static_cast<char>(~sum)));
        return "1002" + std::string(stuffed_hex) + "1003" + check;
    }

    MuxHardware hardware;
    LineControllerBench bench;
    bool saved_filtering_ = true;
};

TEST_F(Sam4sMuxTest, Sps530StartsItsBusesAndDisplayAtTheSetBrightness) {
    Sam4sMuxController& mux = Mount(530, 50);
    EXPECT_EQ(mux.GetMachine(), Sam4sMuxController::Machine::Sps530);
    EXPECT_EQ(hardware.TakeBus0(), (std::vector<std::string>{"100405", "100406", "1d6101", "100401"}));
    EXPECT_EQ(hardware.TakeBus1(), (std::vector<std::string>{"100581", "100501", "100587"}));
    EXPECT_TRUE(mux.DisplayOn());
    EXPECT_EQ(Sam4sMuxController::BrightnessByte(0), 0x8E);
    EXPECT_EQ(Sam4sMuxController::BrightnessByte(100), 0x81);
}

TEST_F(Sam4sMuxTest, Sps530KeysBecomeKeyPressesCodesOrScreenChanges) {
    Sam4sMuxController& mux = Mount(530);
    (void)hardware.TakeBus0();
    (void)hardware.TakeBus1();

    hardware.Answer("8c");
    bench.Poll();
    EXPECT_EQ(Keys(), (std::vector<KeyEvent>{{0x0B, '0'}, {0x0B, '0'}}));
    hardware.Answer("20");
    bench.Poll();
    EXPECT_EQ(Delivered(), "8:9990000032");
    hardware.Answer("c3");
    bench.Poll();
    EXPECT_EQ(Keys(), (std::vector<KeyEvent>{{0x43, 0}}));
    EXPECT_EQ(hardware.TakeBus0(), (std::vector<std::string>(3, "100532")));  // a long beep each

    hardware.Answer("c2");
    bench.Poll();
    EXPECT_FALSE(mux.DisplayOn());
    const std::string blank = RigHex(std::string(16, ' '));
    EXPECT_EQ(hardware.TakeBus1(),
              (std::vector<std::string>{"100580", "1b40" + blank + "0a" + blank, "100500"}));
    // While the display sleeps, a function key only wakes it.
    hardware.Answer("c3");
    bench.Poll();
    EXPECT_TRUE(mux.DisplayOn());
    EXPECT_TRUE(Keys().empty());
    EXPECT_EQ(hardware.TakeBus0(), (std::vector<std::string>{"1d6100", "100532", "1d6101", "100532"}));
}

TEST_F(Sam4sMuxTest, Sps530MessagesCarryTracksKeysAndDrawerSensors) {
    Mount(530);
    hardware.Answer("e1 313233 ee");
    bench.Poll(5);
    EXPECT_EQ(bench.TakeChild(3), "3b313233ee0a");

    hardware.Answer("e4 0102030405060708 ef");
    bench.Poll(10);
    EXPECT_EQ(Delivered(), KeyCard("0102030405060708"));
    hardware.Answer("e4 0000000000000000 ef");
    bench.Poll(10);
    EXPECT_EQ(Delivered(), "");
    EXPECT_GT(ForcedCardEvents(), 0);
    hardware.Answer("e4 01020304 ef");  // not 8 bytes: ignored
    bench.Poll(6);
    EXPECT_EQ(Delivered(), "");

    // A message outgrowing the buffer is dropped; the next one is read.
    hardware.Answer("e2" + std::string(600, 'f') + "ee" + "e3 39 ee");
    bench.Poll(310);
    EXPECT_EQ(bench.TakeChild(3), "3f39ee0a");

    // Only drawers whose sensor bit changed hear of it.
    hardware.Answer("d3 02");
    bench.Advance(120);
    EXPECT_EQ(bench.TakeChild(0) + "/" + bench.TakeChild(4) + "/" + bench.TakeChild(5), "/00/");
    hardware.Answer("d3 05");
    bench.Advance(120);
    EXPECT_EQ(bench.TakeChild(0) + "/" + bench.TakeChild(4) + "/" + bench.TakeChild(5), "00/01/00");
    bench.FromChild(0, "02");
    bench.Advance(120);
    EXPECT_EQ(bench.TakeChild(0), "");
}

TEST_F(Sam4sMuxTest, Sps530DrivesDrawersPrinterAndDisplayOverTheBuses) {
    Mount(530);
    (void)hardware.TakeBus0();
    (void)hardware.TakeBus1();
    bench.FromChild(4, "01");
    bench.Poll();
    EXPECT_EQ(hardware.TakeBus0(), (std::vector<std::string>{"1b70018080"}));

    bench.FromChild(2, std::string(80, '4'));  // 40 bytes
    bench.Child(2).status = kDeviceBusy;
    bench.Poll(2);
    EXPECT_EQ(hardware.TakeBus0(), (std::vector<std::string>{std::string(64, '4'), std::string(16, '4')}));
    EXPECT_EQ(bench.Child(2).status, kDeviceReady);

    DisplayRecord record;
    DisplayRecord::SetField(record.text1, "Water");
    DisplayRecord::SetField(record.amount_text1, "1,00");
    const auto bytes = record.Encode();
    bench.ChildEnd(1).Write(std::span<const uint8_t>(bytes).subspan(1));
    bench.Poll();
    EXPECT_EQ(hardware.TakeBus1(), (std::vector<std::string>{"1b40" + RigHex("Water       1,00") + "0a" +
                                                             RigHex(std::string(16, ' '))}));
}

TEST_F(Sam4sMuxTest, Sps2000ReadsFramesAndPulsesItsDrawer) {
    Sam4sMuxController& mux = Mount(0);  // no MACHINE: an SPS2000
    EXPECT_EQ(mux.GetMachine(), Sam4sMuxController::Machine::Sps2000);
    EXPECT_EQ(mux.status, kDeviceReady);
    EXPECT_EQ(hardware.gpio[0x40 / 4], 0x37u);
    EXPECT_EQ(hardware.gpio[0x48 / 4], 0x0Au);

    // The same key with an id byte 0x10 sent doubled; a bad check byte drops the frame.
    const std::string id = "0110030405060708";
    hardware.Link(Frame("31" + id, "31011010030405060708"));
    bench.Poll();
    EXPECT_EQ(Delivered(), KeyCard("0110030405060708"));
    std::string bad = Frame("31" + id, "31011010030405060708");
    bad.back() = bad.back() == '0' ? '1' : '0';
    hardware.Link(bad + Frame("51 ee313233", "51ee313233"));
    bench.Poll();
    EXPECT_EQ(Delivered(), "");
    EXPECT_EQ(bench.TakeChild(3), "3d3132330a");

    // A 200 ms pulse on the solenoid, ended by a scheduler process.
    bench.FromChild(0, "01");
    bench.Poll();
    EXPECT_EQ(hardware.gpio[0x44 / 4] & 0x02u, 0x02u);
    RunScheduler(300, false, Restriction{}, "test");
    EXPECT_EQ(hardware.gpio[0x44 / 4] & 0x02u, 0u);

    hardware.gpio[0x44 / 4] |= 0x08;  // the sensor: drawer closed
    bench.Advance(120);
    EXPECT_EQ(bench.TakeChild(0), "00");

    hardware.timer[0x08 / 4] = 0x1FFF;
    EXPECT_TRUE(mux.Close(false));
    EXPECT_EQ(hardware.timer[0x08 / 4], 0x0FFFu);
}

TEST_F(Sam4sMuxTest, WithoutItsDevicesTheControllerIsUnavailableAndQuiet) {
    for (int machine : {530, 2000}) {
        MuxHardware missing;
        missing.spi = false;
        missing.memory = false;
        LineControllerBench local;
        DeviceConfig config("05010008");
        config.SetInt("MACHINE", machine);
        Device& mux =
            local.Mount(std::make_unique<Sam4sMuxController>(), kSam4sMuxType, config, false, {0, 1, 2, 3});
        EXPECT_EQ(mux.status, kDeviceUnavailable) << machine;
        local.FromChild(0, "01");
        local.Advance(100);
        EXPECT_TRUE(missing.bus0.empty());
        EXPECT_TRUE(mux.Close(true));
    }
}

}  // namespace
