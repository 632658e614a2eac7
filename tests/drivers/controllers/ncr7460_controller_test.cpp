#include "drivers/controllers/ncr7460_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_bench.h"
#include "support/log_capture.h"

namespace {

constexpr off_t kBase = 0xDE000;
constexpr off_t kCount1 = kBase + 0xF0, kCount2 = kBase + 0xF1, kCommand = kBase + 0xF8, kAck = kBase + 0xF9;

// The reader chip: reading the acknowledge register clears the "card read" bit.
class ReaderChip : public RegisterBank {
  public:
    using RegisterBank::RegisterBank;
    ssize_t ReadAt(int fd, void* buffer, size_t length, off_t offset) override {
        if (!error && offset == kAck) memory[kCommand] &= static_cast<uint8_t>(~0x04);
        return RegisterBank::ReadAt(fd, buffer, length, offset);
    }
    // A card's track 2 bytes in the buffer, with the counts and the ready bit.
    void Card(const std::vector<uint8_t>& track2) {
        memory[kCount1] = 0x85;  // bit 7: no track 1 data, whatever the count says
        memory[kCount2] = static_cast<uint8_t>(track2.size());
        for (size_t i = 0; i < track2.size(); ++i) memory[kBase + 0x80 + static_cast<off_t>(i)] = track2[i];
        memory[kCommand] |= 0x04;
    }
};

class Ncr7460Test : public ::testing::Test {
  protected:
    void Mount(bool track1, bool track2) {
        DeviceConfig config("05010003");
        kNcr7460ControllerType.WriteDefaults(config);
        config.SetInt("CARDTRACK1", track1 ? 1 : 0);
        config.SetInt("CARDTRACK2", track2 ? 1 : 0);
        bench = std::make_unique<ControllerBench>(std::make_unique<Ncr7460Controller>(),
                                                  Ncr7460Controller::kTypeId, 1, config);
        bench->Attach(0);
        bench->Controller().Init();
    }
    SteppingClock clock;
    ReaderChip chip;
    std::unique_ptr<ControllerBench> bench;
};

TEST_F(Ncr7460Test, ArmsAReadOfTheTracksChosen) {
    struct Case {
        bool track1, track2;
        uint8_t command;
    };
    for (const Case& c : {Case{false, false, 0x0B}, Case{true, false, 0x2B}, Case{false, true, 0x4B},
                          Case{true, true, 0x6B}}) {
        chip.memory[kCommand] = 0x9B;
        chip.memory[kBase + 0xF4] = 0x03;
        chip.memory[kBase + 0xFA] = 0xFF;
        Mount(c.track1, c.track2);
        EXPECT_EQ(bench->Controller().status, kDeviceReady);
        EXPECT_EQ(chip.memory[kCommand], c.command) << c.track1 << c.track2;
        EXPECT_EQ(chip.memory[kBase + 0xF4], 0x14);
        EXPECT_EQ(chip.memory[kBase + 0xFA], 0x1F);
    }
}

TEST_F(Ncr7460Test, ReadsACardEitherWayAndArmsTheNextRead) {
    Mount(true, true);
    bench->Controller().Poll();
    EXPECT_EQ(bench->TakeSent(0), "");
    for (const std::vector<bool>& bits : {Track2Bits("40001234"), Backward(Track2Bits("40001234"))}) {
        chip.Card(PackBits(bits));
        LogCapture log(4);
        bench->Controller().Poll();
        const std::string logged = log.Finish();
        EXPECT_EQ(bench->TakeSent(0), "40001234\r");
        EXPECT_EQ(chip.memory[kCommand] & 0x64, 0x60);
        EXPECT_NE(logged.find("track1: 0, track 2: "), std::string::npos) << logged;
        // The card number never reaches the log, only its length.
        EXPECT_NE(logged.find("read: 8 characters"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("40001234"), std::string::npos) << logged;
    }
    // A card read with no data sends nothing and arms the next read.
    chip.memory[kCount1] = 0x80;
    chip.memory[kCount2] = 0x80;
    chip.memory[kCommand] |= 0x04;
    bench->Controller().Poll();
    EXPECT_EQ(bench->TakeSent(0), "");
    EXPECT_EQ(chip.memory[kCommand] & 0x64, 0x60);
}

TEST(Ncr7460Refused, WithoutTheMemoryDeviceTheDriverIsUnavailable) {
    SteppingClock clock;
    ReaderChip chip(/*refused=*/true);
    DeviceConfig config("05010003");
    ControllerBench bench(std::make_unique<Ncr7460Controller>(), Ncr7460Controller::kTypeId, 1, config);
    bench.Attach(0);
    bench.Controller().Init();
    EXPECT_EQ(bench.Controller().status, kDeviceUnavailable);
    bench.Controller().Poll();
    EXPECT_TRUE(bench.Controller().Close(false));
    EXPECT_TRUE(chip.memory_writes.empty());
}

}  // namespace
