/*
 * Runs the driver against a model of its hardware that sits behind the register bank's port
 * handlers. Port writes are decoded into a display image and into 1-Wire time slots, and port
 * reads return card samples or the state of the key line. Each clock reading by the driver moves
 * time on by 1 us, which is what ends its waits and gives the key pulses their length. The tests
 * mount the controller with child devices on its ports, activate the screen, move the clock and
 * poll, then look at the image, the port counters and the text sent to the children.
 */
#include "drivers/controllers/bleep_ts600_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "controller_bench.h"
#include "devices/displays/display_record.h"
#include "support/temp_folder.h"
#include "ui/components/component_text.h"
#include "ui/input/card_data.h"

namespace {

constexpr uint16_t kReader = 0x130, kKeyLine = 0x140, kData = 0x278, kControl = 0x27A;
constexpr uint8_t kIdleLines = 0x5F;  // no card, key line high, clock and data lines high

// The terminal's hardware: the two display controllers, the reader lines and a 1-Wire key.
class Ts600Hardware {
  public:
    explicit Ts600Hardware(SteppingClock& clock) : clock_(clock) {
        // The handlers keep this object's address, so it must stay where it was built.
        bank.in = [this](uint16_t port) { return In(port); };
        bank.out = [this](uint16_t port, uint8_t value) { Out(port, value); };
    }

    // What the display shows: 512 bytes per half, the right half first.
    std::array<uint8_t, 1024> image{};
    // Works as a count of whole pictures as long as the left half is drawn last.
    int images = 0;             // bytes written to the last column of the last page of the left half
    std::deque<uint8_t> swipe;  // samples of the reader lines while a card passes
    std::array<uint8_t, 8> key{};
    bool key_present = false;
    int reader_reads = 0;
    RegisterBank bank;

  private:
    // Microseconds, read from the field directly: MonotonicNanos() would move the clock and so
    // stretch the very pulses being measured.
    int64_t Now() const { return clock_.monotonic_ns / 1000; }

    uint8_t In(uint16_t port) {
        if (port == kReader) {
            ++reader_reads;
            // Each read uses up one sample, so a swipe lasts as many reads as it has samples.
            // While samples remain they hide the key line.
            if (!swipe.empty()) {
                const uint8_t value = swipe.front();
                swipe.pop_front();
                return value;
            }
            return KeyLineLow() ? kIdleLines & ~0x40 : kIdleLines;
        }
        if (port == kData) return 0;  // never busy
        return bank.registers[port];
    }

    // The line is low during the presence pulse after a reset, and for a while after a slot in
    // which the key sends a zero.
    bool KeyLineLow() {
        if (!key_present) return false;
        if (presence_until_ > Now()) return true;
        return read_zero_until_ > Now();
    }

    void Out(uint16_t port, uint8_t value) {
        if (port == kControl) Control(value);
        if (port == kKeyLine) KeyLine((value & 1) != 0);
    }

    void Control(uint8_t value) {
        // The controller takes a byte when enable goes from high to low. The data port must
        // therefore be written before that edge, as the byte is fetched from the bank here.
        const bool enable_fell = (control_ & 0x04) != 0 && (value & 0x04) == 0;
        const bool reading = (value & 0x08) == 0;  // inverted
        control_ = value;
        if (!enable_fell || reading) return;
        const bool data = (value & 0x02) == 0;  // inverted
        // Bit 0 set selects the right half, which is stored first in the image.
        const int half = (value & 0x01) != 0 ? 0 : 1;
        const uint8_t byte = bank.registers[kData];
        if (!data) {
            // Only two commands matter to the image: 0x40 returns to column 0, and 0xB8 to 0xBF
            // choose the page, so 0xBD is page 5. One column and one page serve both halves, so
            // they must be set again when the half changes.
            if (byte == 0x40) column_ = 0;
            if ((byte & 0xF8) == 0xB8) page_ = byte & 7;
            return;
        }
        // For example, left half, page 7, column 5 is 512 + 448 + 5 = 965.
        image[static_cast<size_t>(half * 512 + page_ * 64 + column_)] = byte;
        if (half == 1 && page_ == 7 && column_ == 63) ++images;
        column_ = (column_ + 1) % 64;
    }

    // Everything is decided when the line is released, from how long it was held low: 400 us or
    // more is a reset, and a shorter pulse is one bit slot.
    void KeyLine(bool pulled) {
        if (pulled) {
            low_since_ = Now();
            return;
        }
        const int64_t low = Now() - low_since_;
        // A reset starts the command over and answers with a presence pulse that ends 90 us after
        // the release.
        if (low >= 400) {
            presence_until_ = Now() + 30 + 60;
            slot_ = 0;
            command_ = 0;
            return;
        }
        if (slot_ < 8) {
            // Command bits come least significant first; a pulse under 15 us is a one, a longer
            // one a zero.
            if (low < 15) command_ |= static_cast<uint8_t>(1 << slot_);
        } else if (command_ == 0x33 && slot_ < 72) {
            // After the Read ROM command 0x33, slots 8 to 71 carry the key's 64 bits. With a first
            // byte of 02, slot 8 is a zero and holds the line low for 30 us, while slot 9 is a one
            // and leaves it high.
            const int bit = slot_ - 8;
            if (((key[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1) == 0) read_zero_until_ = Now() + 30;
        }
        ++slot_;
    }

    SteppingClock& clock_;
    uint8_t control_ = 0;
    int column_ = 0, page_ = 0;
    int64_t low_since_ = 0, presence_until_ = 0, read_zero_until_ = 0;
    int slot_ = 0;
    uint8_t command_ = 0;
};

class Ts600Test : public ::testing::Test {
  protected:
    // The fonts are global, and a test may have set a width function that refers to its own local
    // variable.
    void TearDown() override { SetComponentFonts({}); }

    // Port 0 is the display, port 1 the drawer and port 2 receives what the card and key readers
    // send. The children are attached before Init.
    void Mount(bool card_reader = true) {
        DeviceConfig config("05010004");
        kBleepTs600ControllerType.WriteDefaults(config);
        bench = std::make_unique<ControllerBench>(std::make_unique<BleepTs600Controller>(),
                                                  BleepTs600Controller::kTypeId, 3, config);
        bench->Attach(0);
        bench->Attach(1);
        if (card_reader) bench->Attach(2);
        bench->Controller().Init();
    }
    BleepTs600Controller& Driver() { return static_cast<BleepTs600Controller&>(bench->Controller()); }
    void Activate() {
        const uint8_t active[] = {201};
        bench->Controller().Control(active);
    }
    // Polls once after ms of clock.
    void PollAfter(int64_t ms) {
        clock.AdvanceMs(ms);
        bench->Controller().Poll();
    }
    // Moves on by whole frames, polling each.
    void Frames(int count) {
        // Each step is 41 ms, and the tests count it as one driver frame.
        for (int i = 0; i < count; ++i) PollAfter(41);
    }
    // Two samples per bit, with the clock high and then low: a one gives 4D, 4C and a zero gives
    // 4F, 4E. Bit 0x10, set in the idle value, is clear while the card passes.
    void Swipe(const std::vector<bool>& track2_bits) {
        for (bool bit : track2_bits) {
            const uint8_t data = bit ? 0 : 0x02;              // the data line is inverted
            hardware.swipe.push_back(0x4D | data);            // clock high, card passing
            hardware.swipe.push_back((0x4D | data) & ~0x01);  // clock falls
        }
    }

    // The order matters: the hardware refers to the clock, and the bench comes last so that the
    // controller is destroyed while both still exist.
    SteppingClock clock;
    Ts600Hardware hardware{clock};
    std::unique_ptr<ControllerBench> bench;
};

TEST_F(Ts600Test, StartsWithAllDotsOnThenOffAndTheClockScreen) {
    Mount();
    EXPECT_EQ(bench->Controller().status, kDeviceReady);
    // One picture with all dots on and one with all off, so the image ends up empty.
    EXPECT_EQ(hardware.images, 2);
    EXPECT_EQ(hardware.image, (std::array<uint8_t, 1024>{}));
    EXPECT_TRUE(Driver().ClockMode());
    EXPECT_FALSE(Driver().ScreenActive());
}

TEST_F(Ts600Test, ShowsASaleAndLeavesIdleRecordsToItsOwnScreen) {
    Mount();
    Activate();
    DisplayRecord record;
    record.kind = 2;
    DisplayRecord::SetField(record.text1, "Welcome");
    auto bytes = record.Encode();
    const int before = hardware.images;
    // The child's bytes start after the first byte of the encoded record, which is not part of
    // what the controller reads.
    bench->FromChild(0, std::span<const uint8_t>(bytes).subspan(1));
    bench->Controller().Poll();
    EXPECT_EQ(hardware.images, before);
    EXPECT_TRUE(Driver().ClockMode());

    record.kind = 0;
    bytes = record.Encode();
    bench->FromChild(0, std::span<const uint8_t>(bytes).subspan(1));
    bench->Controller().Poll();
    EXPECT_FALSE(Driver().ClockMode());
    EXPECT_EQ(hardware.images, before + 1);
    // The frame round the screen: column 0 is the first of the left half (bytes 512 on).
    EXPECT_EQ(hardware.image[512], 0xFF);
    // The lowest bit is the top dot of a page, so 01 in page 0 is the upper border and 80 in page
    // 7 the lower one.
    EXPECT_EQ(hardware.image[512 + 5], 0x01);
    EXPECT_EQ(hardware.image[512 + 7 * 64 + 5], 0x80);
    EXPECT_EQ(hardware.image[63], 0xFF);  // column 127, the last of the right half
    EXPECT_EQ(BleepTs600Controller::ImageOf(Driver().Picture()),
              std::vector<uint8_t>(hardware.image.begin(), hardware.image.end()));
    // Sale records stop the idle frames.
    const int shown = hardware.images;
    Frames(40);
    EXPECT_EQ(hardware.images, shown);
}

TEST_F(Ts600Test, AShortTitleStaysAndALongOneScrolls) {
    // Captured by reference below, so that the title can grow from 100 to 200 pixels, past the 128
    // of the display, without new fonts.
    int title_width = 100;
    ComponentFonts fonts;
    fonts.width = [&](int, const char*) { return title_width; };
    SetComponentFonts(fonts);
    Mount();
    Activate();
    PollAfter(0);
    int before = hardware.images;
    Frames(40);  // 1.6 s: a redraw every 20 frames
    EXPECT_EQ(hardware.images - before, 2);
    EXPECT_EQ(Driver().ScrollPosition(), 0);

    title_width = 200;
    before = hardware.images;
    const int start = Driver().ScrollPosition();
    Frames(20);  // one pixel every second frame
    // 20 frames at one step every second frame make 10 redraws and 10 pixels.
    EXPECT_EQ(hardware.images - before, 10);
    EXPECT_EQ(Driver().ScrollPosition(), start - 10);
    while (Driver().ScrollPosition() >= -200 + 1) Frames(1);
    Frames(2);
    EXPECT_EQ(Driver().ScrollPosition(), 29);  // drawn again from x = 32
}

TEST_F(Ts600Test, PlaysTheFramesOfTheAnimationFile) {
    TempFolder folder;
    // The driver finds the file through the working directory, which belongs to the whole process,
    // so it is kept here and put back at the end.
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    std::string frames;
    // Each frame is 1024 equal bytes, one whole image, so looking at a single byte tells which
    // frame is shown.
    for (int frame = 0; frame < 3; ++frame) frames += std::string(1024, static_cast<char>(frame + 1));
    TempFolder::Write(folder / "lcdvideo.dat", frames);
    Mount();
    Activate();
    PollAfter(0);
    std::vector<int> shown;
    for (int i = 0; i < 4; ++i) {
        Frames(1);
        shown.push_back(hardware.image[100]);
    }
    // Frame n of the counter: counter 1, 2, 3, 4 show frames 1, 2, 0, 1 (bytes 2, 3, 1, 2).
    EXPECT_EQ(shown, (std::vector<int>{2, 3, 1, 2}));

    // A file shorter than one frame holds none: the title and clock are shown instead.
    TempFolder::Write(folder / "lcdvideo.dat", std::string(1000, '\x7'));
    Mount();
    EXPECT_FALSE(Driver().HasAnimation());
    Activate();
    Frames(30);
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(Ts600Test, ReadsACardEitherWayWhileTheScreenIsActive) {
    Mount();
    Activate();
    PollAfter(0);  // the key reader has had its turn
    Swipe(Track2Bits("1234", 12, 12));
    bench->Controller().Poll();
    EXPECT_EQ(bench->TakeSent(2), "1234\n");
    Swipe(Backward(Track2Bits("1234", 12, 12)));
    bench->Controller().Poll();
    EXPECT_EQ(bench->TakeSent(2), "1234\n");

    const uint8_t inactive[] = {200}, open[] = {1};
    bench->Controller().Control(inactive);
    Swipe(Track2Bits("1234"));
    // The swipe stays queued while the screen is inactive; the count must remain 0, so neither
    // card nor key is sampled.
    hardware.reader_reads = 0;
    bench->FromChild(1, open);
    Frames(10);
    EXPECT_EQ(hardware.reader_reads, 0);
    EXPECT_EQ(bench->TakeSent(2), "");
    // The drawer is still served: reading both fire ports opens it.
    EXPECT_EQ(hardware.bank.reads[0x100], 1);
    EXPECT_EQ(hardware.bank.reads[0x110], 1);
}

TEST_F(Ts600Test, AKeySendsItsIdOnceAndItsRemovalClosesTheWindows) {
    // The example key of the 1-Wire CRC: family 02, serial 00 00 00 01 B8 1C, CRC A2.
    hardware.key = {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xA2};
    hardware.key_present = true;
    Mount();
    Activate();
    ForcedCardEvents() = 0;
    PollAfter(0);
    // The id is not the bare serial number: 01 B8 1C is 112668, and the id sent is 2 more.
    EXPECT_EQ(bench->TakeSent(2), "112670\n");
    Frames(8);
    EXPECT_EQ(bench->TakeSent(2), "");
    hardware.key_present = false;
    // The removal has to be noticed before the same key may send its id again.
    Frames(8);
    EXPECT_EQ(ForcedCardEvents(), 64);
    ForcedCardEvents() = 0;
    hardware.key_present = true;
    Frames(8);
    EXPECT_EQ(bench->TakeSent(2), "112670\n");

    // A key whose CRC does not match is ignored.
    hardware.key_present = false;
    Frames(8);
    // Turns the CRC from A2 into A3, which leaves the serial number intact.
    hardware.key[7] ^= 1;
    hardware.key_present = true;
    Frames(8);
    EXPECT_EQ(bench->TakeSent(2), "");
    ForcedCardEvents() = 0;
}

TEST(Ts600Refused, WithoutTheIoPrivilegeTheDriverIsUnavailable) {
    SteppingClock clock;
    RegisterBank bank(/*refused=*/true);
    DeviceConfig config("05010004");
    ControllerBench bench(std::make_unique<BleepTs600Controller>(), BleepTs600Controller::kTypeId, 3, config);
    bench.Attach(1);
    bench.Controller().Init();
    EXPECT_EQ(bench.Controller().status, kDeviceUnavailable);
    const uint8_t active[] = {201}, open[] = {1};
    bench.Controller().Control(active);
    bench.FromChild(1, open);
    bench.Controller().Poll();
    EXPECT_TRUE(bench.Controller().Close(false));
    // On Linux a port instruction without the privilege ends the process, so after a refused Init
    // neither Control, Poll nor Close may touch a port.
    EXPECT_TRUE(bank.writes.empty());
    EXPECT_EQ(bank.port_reads, 0);
}

}  // namespace
