// The shared-memory output, the turning of the picture, the X window's placement and the keysym
// translation.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "ui/display/keysym_translation.h"
#include "ui/display/orientation.h"
#include "ui/display/shared_memory_output.h"
#include "ui/display/system_display.h"
#include "ui/display/x11_output.h"
#include "ui/input/keyboard_layout.h"
#include "ui/input/scancode_ring.h"
#include "ui/screen/screen_geometry.h"

namespace {

// Checks the outputs that need no console: a double buffer in shared memory, the turning of the
// picture, the placing of an X window and the translation of keysyms to scancodes. A shared-memory
// pass draws into the current buffer, marks the changed pixels and ends, which publishes that
// buffer and moves drawing to the other one. Some tests set global state, such as the screen's
// mounting or the keyboard layout, and put it back before they end.
class SharedMemoryOutputTest : public ::testing::Test {
  protected:
    // The process id keeps test programs that run at the same time from opening the same shared
    // memory.
    SharedMemoryOutputTest()
        : name_(String::Format("/orv-display-test-%d.shm", static_cast<int>(getpid()))) {}
    ~SharedMemoryOutputTest() override { shm_unlink(name_.CStr()); }
    uint16_t PixelOf(const SharedMemoryOutput& output, int buffer, int x, int y) {
        uint16_t value;
        // The line width is fixed at 800 pixels of two bytes, which matches the size the tests
        // open. Pixel (12, 2) is at byte (2 * 800 + 12) * 2 = 3224.
        std::memcpy(&value, output.Buffer(buffer) + (static_cast<size_t>(y) * 800 + x) * 2, 2);
        return value;
    }
    String name_;
};

TEST_F(SharedMemoryOutputTest, WritesTheHeaderAndAlternatesTheBuffers) {
    SharedMemoryOutput output(name_);
    ASSERT_TRUE(output.Open(800, 600, kSharedFlagPortrait | (2u << kSharedDepthShift) | 1u));
    const SharedDisplayHeader& header = output.Header();
    EXPECT_EQ(header.index, 0u);
    EXPECT_EQ(header.width, 800u);
    EXPECT_EQ(header.height, 600u);
    EXPECT_EQ(header.bits_per_pixel, 16u);
    EXPECT_EQ(header.flags, (1u << 28) | (2u << 20) | 1u);
    // The header's index names the buffer to show, and drawing goes to the other one, so a reader
    // does not see a half-drawn picture.
    EXPECT_EQ(output.CurrentIndex(), 1);
    // The buffers start a page in, each rounded up to whole pages.
    long page = sysconf(_SC_PAGESIZE);
    EXPECT_EQ(output.Buffer(0) - reinterpret_cast<const uint8_t*>(&header), page);
    // A buffer is 800 * 600 * 2 = 960000 bytes. With pages of 4096 bytes that is rounded up to 235
    // pages, or 962560 bytes.
    EXPECT_EQ((output.Buffer(1) - output.Buffer(0)) % page, 0);

    output.Current().Plot(5, 5, kWhite);
    output.MarkPixels(0, 0, 9, 9);
    output.EndPass();
    EXPECT_EQ(header.index, 1u);
    EXPECT_EQ(output.CurrentIndex(), 0);
}

TEST_F(SharedMemoryOutputTest, ACellMissingFromAPassIsCopiedFromTheNewerBufferOnly) {
    SharedMemoryOutput output(name_);
    ASSERT_TRUE(output.Open(800, 600, 0));
    // Pass 1 into buffer 1: cells (0, 0) and (1, 0) change.
    output.Current().FillRect(0, 0, 19, 7, kWhite);
    // EndPass relies on these marks: an unmarked cell counts as unchanged and may be overwritten
    // from the other buffer.
    output.MarkPixels(0, 0, 19, 7);
    output.EndPass();
    // Pass 2 into buffer 0: only cell (0, 0) changes again, to black-ish 1.
    output.Current().FillRect(0, 0, 9, 7, 1);
    output.MarkPixels(0, 0, 9, 7);
    output.EndPass();
    // Cell (1, 0) missed pass 2, so buffer 0 got it from buffer 1; cell (0, 0) keeps pass 2's colour.
    EXPECT_EQ(PixelOf(output, 0, 12, 2), Palette16(kWhite));
    EXPECT_EQ(PixelOf(output, 0, 2, 2), Palette16(1));
    // Pass 3 into buffer 1 changes nothing: cell (0, 0) is brought over from buffer 0, not left old.
    output.EndPass();
    // Buffer 1 still held white here from pass 1, so colour 1 shows that the copy took place.
    EXPECT_EQ(PixelOf(output, 1, 2, 2), Palette16(1));
    EXPECT_EQ(PixelOf(output, 1, 12, 2), Palette16(kWhite));
}

TEST_F(SharedMemoryOutputTest, TheDisplayPublishesAnUpsideDownScreenTurned) {
    SystemDisplaySettings settings;
    settings.shared_memory = true;
    settings.shared_memory_name = name_;
    ScreenUpsideDown = true;
    SystemDisplay display(settings);
    EXPECT_EQ(display.Open(0), 2);
    EXPECT_EQ(display.Size().width, 800);
    SetScreenGeometry(kDisplayModes[1], false);
    ASSERT_TRUE(display.SetMode(800, 600, 16, 0));
    ASSERT_EQ(display.Kind(), DisplayKind::SharedMemory);
    Bitmap screen(800, 600, 2);
    screen.Plot(0, 0, kWhite);
    display.Flush(screen, 0, 0, 9, 9);
    display.EndPass();
    const SharedDisplayHeader& header = display.SharedMemory().Header();
    EXPECT_EQ(header.index, 1u);
    EXPECT_TRUE(header.flags & kSharedFlagUpsideDown);
    // The shift binds tighter than the mask, so this takes the eight depth bits: 2 bytes per
    // pixel.
    EXPECT_EQ(header.flags >> kSharedDepthShift & 0xFF, 2u);
    // The first pass goes into buffer 1, and a half turn moves (0, 0) to (799, 599).
    EXPECT_EQ(PixelOf(display.SharedMemory(), 1, 799, 599), Palette16(kWhite));  // turned by 180
    ScreenUpsideDown = false;
    display.Close();
}

TEST(OrientationTest, TheTurnFollowsTiltAndMounting) {
    EXPECT_EQ(OutputTurn(false, false), 0);
    EXPECT_EQ(OutputTurn(false, true), 180);
    EXPECT_EQ(OutputTurn(true, false), 270);
    // The two turns add up: 270 + 180 = 450, which is 90 after a full circle.
    EXPECT_EQ(OutputTurn(true, true), 90);
}

TEST(OrientationTest, ATurnedRectangleLandsWhereItIsSaid) {
    Bitmap screen(60, 80, 4);
    // The rectangle is 10 x 5 on a screen that is not square, so mixed-up axes show. Its 50 pixels
    // must survive every turn.
    screen.FillRect(3, 5, 12, 9, kWhite);
    for (int angle : {90, 180, 270}) {
        bool sideways = angle != 180;
        Bitmap output(sideways ? 80 : 60, sideways ? 60 : 80, 4);
        PixelRect r = TurnInto(output, screen, {3, 5, 12, 9}, angle);
        EXPECT_EQ((r.x2 - r.x1 + 1) * (r.y2 - r.y1 + 1), 50) << angle;
        for (int y = 0; y < output.Height(); ++y)
            for (int x = 0; x < output.Width(); ++x) {
                // The area alone would not reveal a wrong position, so every output pixel is
                // compared: white inside the returned rectangle and not outside it.
                bool inside = x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
                ASSERT_EQ(output.GetRGB(x, y) == PaletteRgb(kWhite), inside)
                    << angle << " at " << x << ", " << y;
            }
    }
}

TEST(X11PlacementTest, ScreenTilesGeometryAndCentre) {
    X11WindowSettings settings;
    // Centred: (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84.
    EXPECT_EQ(PlaceWindow(1024, 768, 800, 600, settings), (WindowPlace{112, 84}));
    settings.screen = 3;
    // 1600 x 1200 holds exactly two by two windows, and screen 3 is the last of them. A width of
    // 1700 is no multiple of 800, so the window is centred instead.
    EXPECT_EQ(PlaceWindow(1600, 1200, 800, 600, settings), (WindowPlace{800, 600}));
    EXPECT_EQ(PlaceWindow(1700, 1200, 800, 600, settings), (WindowPlace{450, 300}));  // no exact grid
    settings.geometry = "1024x768+10+20";
    // A geometry wins over the screen number, and its offset alone decides the place. GeometrySize
    // below needs the offset too: "800x600" without one is refused.
    EXPECT_EQ(PlaceWindow(1600, 1200, 800, 600, settings), (WindowPlace{10, 20}));
    EXPECT_EQ(GeometrySize("800x600+0+0"), (std::pair{800, 600}));
    EXPECT_FALSE(GeometrySize("800x600"));
    EXPECT_FALSE(GeometrySize("huge"));
}

TEST(KeysymTest, NamedKeysFunctionKeysAndCharacters) {
    // The one layout line ties scancode 30 to 'a'. Characters are looked up there, which is why
    // 'q' gives 0.
    PrimaryLayout().LoadText("layout\n\n30,a,A,.\n");
    struct Case {
        uint32_t keysym;
        int code;
    };
    // F1 to F10 run from 59 to 68, but F11 and F12 jump to 87 and 88. Up gives 172, which is 100
    // more than the 72 sent after the prefix 224 in the next test.
    for (Case c : {Case{0xFF0D, 28}, Case{0xFF1B, 1}, Case{0xFFBE, 59}, Case{0xFFC7, 68}, Case{0xFFC8, 87},
                   Case{0xFFC9, 88}, Case{0xFF52, 172}, Case{0xFE51, 27}, Case{0x20, 57}, Case{0x12345, 0}})
        EXPECT_EQ(KeysymToScancode(c.keysym), c.code) << std::hex << c.keysym;
    EXPECT_EQ(KeysymToScancode('a'), 30);
    EXPECT_EQ(KeysymToScancode('q'), 0);  // not in the layout
    PrimaryLayout().Clear();
}

TEST(KeysymTest, ExtendedKeysArePrefixedAndReleasesCarryBitSeven) {
    Scancodes().Clear();
    VncInjectKeysym(0xFF52, true);   // Up: 224, 72
    VncInjectKeysym(0xFF1B, false);  // Escape released
    VncInjectKeysym(0x12345, true);  // nothing
    // Up takes two bytes, the Escape release one and the unknown key none.
    ASSERT_EQ(Scancodes().WriteCount(), 3);
    EXPECT_EQ(Scancodes().At(0), 224);
    EXPECT_EQ(Scancodes().At(1), 72);
    // Escape is scancode 1; with bit seven set for the release it becomes 0x81.
    EXPECT_EQ(Scancodes().At(2), 0x81);
    Scancodes().Clear();
}

}  // namespace
