#include "drivers/controllers/pos_par_controller.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "controller_bench.h"
#include "devices/displays/display_record.h"
#include "foundation/format/money.h"

namespace {

constexpr uint16_t kDrawer = 0x200, kStatus = 0x201, kTrack1 = 0x202, kTrack2 = 0x203, kContrast = 0x2E4;

class PosParTest : public ::testing::Test {
  protected:
    void Mount(bool track1 = false, bool track2 = true) {
        DeviceConfig config("05010002");
        kPosParControllerType.WriteDefaults(config);
        config.SetInt("CARDTRACK1", track1 ? 1 : 0);
        config.SetInt("CARDTRACK2", track2 ? 1 : 0);
        bench = std::make_unique<ControllerBench>(std::make_unique<PosParController>(),
                                                  PosParController::kTypeId, 3, config);
        for (int port = 0; port < 3; ++port) bench->Attach(port);
        bank.in = [this](uint16_t port) -> uint8_t {
            if (port == kStatus) {
                if (busy) return 0x84;
                if (swipe1.empty() && swipe2.empty()) return 0x04;
                return static_cast<uint8_t>((swipe1.empty() ? 0 : 0x01) | (swipe2.empty() ? 0 : 0x02));
            }
            if (port == kTrack1 || port == kTrack2) {
                ++track_reads;
                std::deque<uint8_t>& swipe = port == kTrack1 ? swipe1 : swipe2;
                if (swipe.empty()) return 0;
                const uint8_t byte = swipe.front();
                swipe.pop_front();
                return byte;
            }
            return bank.registers[port];
        };
        bench->Controller().Init();
    }
    PosParController& Driver() { return static_cast<PosParController&>(bench->Controller()); }
    void Swipe(const std::vector<bool>& track2_bits) {
        for (uint8_t byte : PackBits(track2_bits)) swipe2.push_back(byte);
    }

    SteppingClock clock;
    RegisterBank bank;
    std::unique_ptr<ControllerBench> bench;
    std::deque<uint8_t> swipe1, swipe2;
    bool busy = false;
    int track_reads = 0;
};

std::string Bytes(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string DisplayBytes(const RegisterBank& bank) {
    const std::vector<uint8_t> values = bank.WritesTo(kStatus);
    return {values.begin(), values.end()};
}

TEST_F(PosParTest, StartsFromTheLowestContrastAndSetsUpTheDisplay) {
    Mount();
    EXPECT_EQ(Driver().status, kDeviceReady);
    int down = 0, up = 0;
    for (uint8_t value : bank.WritesTo(kContrast))
        if ((value & 0x05) == 0x05) ++((value & 0x08) ? down : up);
    EXPECT_EQ(down, 100);
    EXPECT_EQ(up, 52);
    EXPECT_EQ(DisplayBytes(bank), Bytes({0x1B, 'H', 0}) + std::string(80, ' ') +
                                      Bytes({0x1B, 0x43, 0x92, 0x4C, 0x1E, 0x71, 0x24, 0x03}));
}

TEST_F(PosParTest, ShowsTheSaleOnFourLines) {
    Mount();
    bank.writes.clear();
    DisplayRecord record;
    DisplayRecord::SetField(record.text1, "Espresso");
    DisplayRecord::SetField(record.text2, "Total");
    DisplayRecord::SetField(record.amount_text2, "7,50");
    record.amount2 = 7.5;
    const auto bytes = record.Encode();
    bench->FromChild(0, std::span<const uint8_t>(bytes).subspan(1));
    bench->Controller().Poll();
    const std::string other = std::string(FormatOtherCurrency(7.5).View());
    std::string expected = Bytes({0x1B, 'H', 0}) + "Espresso            " + std::string(20, ' ') +
                           "Total           7,50" + std::string(19 - other.size(), ' ') + other;
    EXPECT_EQ(DisplayBytes(bank), expected);
}

TEST_F(PosParTest, AStuckDisplayIsSilencedUntilTheNextStart) {
    Mount();
    busy = true;
    bench->Controller().Poll();
    const uint8_t record[145] = {};
    bench->FromChild(0, record);
    bench->Controller().Poll();
    EXPECT_TRUE(Driver().DisplayFailed());
    const long reads = bank.port_reads;
    bench->FromChild(0, record);
    bench->Controller().Poll();
    EXPECT_LT(bank.port_reads - reads, 10);  // no more waits on the display
    busy = false;
    bench->Controller().Init();
    EXPECT_FALSE(Driver().DisplayFailed());
}

TEST_F(PosParTest, OpensTheDrawerOnlyWhenAsked) {
    Mount();
    bank.registers[kDrawer] = 0x01;
    const uint8_t query[] = {2}, open[] = {1};
    bench->FromChild(1, query);
    bench->Controller().Poll();
    EXPECT_TRUE(bank.WritesTo(kDrawer).empty());
    bench->FromChild(1, open);
    bench->Controller().Poll();
    EXPECT_EQ(bank.WritesTo(kDrawer), (std::vector<uint8_t>{0x11, 0x01}));
}

TEST_F(PosParTest, ACardReadsTheSameEitherWay) {
    Mount();
    Swipe(Track2Bits("4711"));
    bench->Controller().Poll();
    EXPECT_EQ(bench->TakeSent(2), "4711\r");
    Swipe(Backward(Track2Bits("4711")));
    bench->Controller().Poll();
    EXPECT_EQ(bench->TakeSent(2), "4711\r");
    // Noise sends nothing.
    swipe2 = {0xFF, 0x13, 0x77};
    bench->Controller().Poll();
    EXPECT_EQ(bench->TakeSent(2), "");
}

TEST_F(PosParTest, DisabledTracksAreNotRead) {
    Mount(false, false);
    Swipe(Track2Bits("4711"));
    bench->Controller().Poll();
    EXPECT_EQ(track_reads, 0);
    EXPECT_EQ(bench->TakeSent(2), "");
}

TEST(PosParRefused, WithoutTheIoPrivilegeTheDriverIsUnavailableAndTouchesNoPort) {
    SteppingClock clock;
    RegisterBank bank(/*refused=*/true);
    DeviceConfig config("05010002");
    ControllerBench bench(std::make_unique<PosParController>(), PosParController::kTypeId, 3, config);
    for (int port = 0; port < 3; ++port) bench.Attach(port);
    bench.Controller().Init();
    EXPECT_EQ(bench.Controller().status, kDeviceUnavailable);
    const uint8_t open[] = {1};
    bench.FromChild(1, open);
    bench.Controller().Poll();
    EXPECT_TRUE(bench.Controller().Close(false));
    EXPECT_TRUE(bank.writes.empty());
    EXPECT_EQ(bank.port_reads, 0);
}

}  // namespace
