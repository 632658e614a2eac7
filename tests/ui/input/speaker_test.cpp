#include <filesystem>

#include "input_fixture.h"
#include "ui/input/screenshot.h"
#include "ui/screen/screen.h"

namespace {

using SpeakerTest = InputTest;

TEST_F(SpeakerTest, TonesUseTheRoundedTimerDivisor) {
    EXPECT_EQ(SpeakerDivisor(800), 1488);
    EXPECT_EQ(SpeakerDivisor(400), 2975);
    SpeakerTone(0);
    SpeakerTone(800);
    EXPECT_EQ(divisors, (std::vector<int>{0, 1488}));
}

TEST_F(SpeakerTest, BeepPlaysTheSequenceAndRestartsWhilePlaying) {
    int bells = 0;
    InputLink link;
    link.ring_remote_bell = [&] { ++bells; };
    SetInputLink(link);
    Beep();
    for (int i = 0; i < 3; ++i) SoundStep();
    Beep();
    for (int i = 0; i < 11; ++i) SoundStep();
    EXPECT_EQ(divisors, (std::vector<int>{1488, 1488, 2975, 0}));
    EXPECT_EQ(bells, 2);
}

TEST_F(SpeakerTest, LedsReachTheConsoleOnlyWithNumLockOffSetAndCapsLockRepaintsItsCell) {
    std::vector<std::array<int, 4>> cells;
    InputLink link;
    link.invalidate_cells = [&](int c, int r, int w, int h) { cells.push_back({c, r, w, h}); };
    SetInputLink(link);
    SetKeyboardLeds(kLedNumLock | kLedCapsLock);
    EXPECT_TRUE(led_requests.empty());
    EXPECT_EQ(cells, (std::vector<std::array<int, 4>>{{69, 54, 1, 1}}));
    ProgramSettings.SetInt(1, "NUMLOCKOFF");
    CurrentParameters().tilt90 = 1;
    SetKeyboardLeds(kLedNumLock);
    SetKeyboardLeds(kLedNumLock);
    EXPECT_EQ(led_requests, (std::vector<int>{kLedNumLock}));
    EXPECT_EQ(cells.back(), (std::array<int, 4>{56, 71, 1, 1}));
    SetBusyIndicator(true);
    EXPECT_EQ(cells.back(), (std::array<int, 4>{58, 71, 1, 1}));
    ProgramSettings.SetInt(1, "NoToolbar");
    SetBusyIndicator(false);
    EXPECT_EQ(cells.size(), 3u);
}

TEST_F(SpeakerTest, ScreenshotsTakeTheNextFreeNameOncePerInterval) {
    ScreenBitmap.SetSize(16, 8, 3);
    ScreenBitmap.ResetClip();
    ScreenBitmap.Clear(100);
    ResetScreenshotTime();
    std::filesystem::create_directories("bmp");
    Write("bmp/save0001.bmp", "taken");
    ConnectScreenshots();
    Type({42, 29, 56, 25, 25 | 0x80, 25, 25 | 0x80});  // Ctrl+Alt+Shift+P twice
    EXPECT_TRUE(std::filesystem::exists("bmp/save0002.bmp"));
    EXPECT_FALSE(std::filesystem::exists("bmp/save0003.bmp"));
    EXPECT_EQ(std::filesystem::file_size("bmp/save0002.bmp"), 54u + 16 * 8 * 3);
    auto message = TakeBufferedMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, BufferedMessage::Kind::Warning);
    EXPECT_EQ(message->text, "Image File: bmp\\save0002.bmp");

    // A file that cannot be written is an error with its name, not an announcement.
    std::filesystem::remove_all("bmp");
    clock.AdvanceMs(2000);
    EXPECT_FALSE(Screenshot(true));
    message = TakeBufferedMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, BufferedMessage::Kind::Error);
    EXPECT_EQ(message->type, ErrorType::File);
    EXPECT_EQ(message->text, "bmp\\save0001.bmp");
    ScreenBitmap.SetSize(0, 0, 3);
}

}  // namespace
