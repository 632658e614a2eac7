// The framebuffer and console back-end, driven through replaced system calls: nothing here touches
// a real console, framebuffer or keyboard.
#include <gtest/gtest.h>
#include <linux/fb.h>
#include <linux/kd.h>
#include <linux/vt.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "support/fake_system_calls.h"
#include "ui/display/framebuffer.h"
#include "ui/display/system_display.h"
#include "ui/input/keyboard.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"

namespace {

// Checks how the framebuffer takes over a console, gives it back and places the picture, with the
// system calls answered by a fake machine. The machine writes every call it overrides into a text
// log and offers plain memory as the framebuffer, so tests compare the order of calls and read
// pixels back. It is declared before the framebuffer or display in each test and therefore
// destroyed after it, which keeps it in place for calls made while that object is torn down. The
// names in this table are what the log shows and what the failure set is matched against; a
// request without an entry is logged as its number.
const std::map<unsigned long, std::string> kRequestNames = {
    {FBIOGET_VSCREENINFO, "VSCREENINFO"},
    {FBIOGET_FSCREENINFO, "FSCREENINFO"},
    {FBIOPUTCMAP, "PUTCMAP"},
    {VT_ACTIVATE, "VT_ACTIVATE"},
    {VT_GETMODE, "VT_GETMODE"},
    {VT_SETMODE, "VT_SETMODE"},
    {VT_RELDISP, "VT_RELDISP"},
    {KDSETMODE, "KDSETMODE"},
    {KDSKBMODE, "KDSKBMODE"},
};

// A machine with one framebuffer of the given size: the device answers its information and maps
// to memory the test can read. A call named in fail fails with EIO.
class FakeFramebufferMachine : public FakeSystemCalls {
  public:
    // Memory starts as 0xAB, not zero, so a cleared byte can be told from one that was not
    // touched.
    FakeFramebufferMachine(int width, int height, int bits)
        : FakeSystemCalls(0), width(width), height(height), bits(bits) {
        memory.assign(static_cast<size_t>(LineLength()) * height, 0xAB);
    }
    // Bits are rounded up to whole bytes and lines have no padding: 800 pixels at 32 bits make
    // 3200 bytes, 1024 at 24 bits make 3072.
    int LineLength() const { return width * ((bits + 7) / 8); }

    int Open(const char* path, int) override {
        std::string name = path;
        // The call is logged before it can fail, so the log holds attempts as well as successes.
        log.push_back("open " + name);
        if (fail.count("open " + name)) return Fails();
        // Paths with "fb" in them get descriptor 11 and the rest 12. That is how "close 12" in the
        // log identifies the console.
        return name.find("fb") != std::string::npos ? 11 : 12;
    }
    int Close(int fd) override {
        log.push_back("close " + std::to_string(fd));
        return 0;
    }
    int Ioctl(int, unsigned long request, void* argument) override {
        std::string name = kRequestNames.count(request) ? kRequestNames.at(request) : std::to_string(request);
        // These four requests carry a plain number in the pointer argument, so it is logged with
        // the name, as in "VT_ACTIVATE 3". For the others the argument is an address and would
        // differ from run to run.
        if (request == KDSETMODE || request == KDSKBMODE || request == VT_ACTIVATE || request == VT_RELDISP)
            name += " " + std::to_string(reinterpret_cast<intptr_t>(argument));
        log.push_back(name);
        // The number is cut off before the lookup: "KDSETMODE" in the failure set makes both
        // KDSETMODE 1 and KDSETMODE 0 fail.
        if (fail.count(name.substr(0, name.find(' ')))) return Fails();
        if (request == FBIOGET_VSCREENINFO) {
            auto* info = static_cast<fb_var_screeninfo*>(argument);
            info->xres = static_cast<uint32_t>(width);
            info->yres = static_cast<uint32_t>(height);
            info->bits_per_pixel = static_cast<uint32_t>(bits);
        }
        if (request == FBIOGET_FSCREENINFO) {
            auto* info = static_cast<fb_fix_screeninfo*>(argument);
            info->line_length = static_cast<uint32_t>(LineLength());
            std::strcpy(info->id, "fakefb");
        }
        if (request == VT_GETMODE) static_cast<vt_mode*>(argument)->mode = VT_AUTO;
        // Reached only by calls that did not fail, so vt_modes lists the modes really set, unlike
        // the log.
        if (request == VT_SETMODE) vt_modes.push_back(static_cast<vt_mode*>(argument)->mode);
        return 0;
    }
    void* MapShared(int, size_t length) override {
        log.push_back("mmap " + std::to_string(length));
        // A failed mapping returns MAP_FAILED, which is not null, so a caller has to compare with
        // that value.
        if (fail.count("mmap")) {
            errno = ENOMEM;
            return MAP_FAILED;
        }
        return memory.data();
    }
    int Unmap(void*, size_t) override {
        log.push_back("munmap");
        return 0;
    }

    // The whole text must match, including the number: "KDSETMODE" alone does not find "KDSETMODE
    // 1".
    bool Logged(const std::string& call) const {
        return std::find(log.begin(), log.end(), call) != log.end();
    }
    // Fails the way a system call does, with errno set and -1 returned.
    int Fails() {
        errno = EIO;
        return -1;
    }

    int width, height, bits;
    std::vector<uint8_t> memory;
    std::vector<std::string> log;
    std::set<std::string> fail;
    std::vector<int> vt_modes;
};

FramebufferSettings Console(int console, const char* consoles = "") {
    FramebufferSettings settings;
    settings.console = console;
    // The same number goes into both fields, so the index in the list belongs to the console being
    // opened.
    settings.consoles = ParseConsoleList(consoles, console);
    return settings;
}

TEST(ConsoleListTest, ParsesSortsAndFindsThisConsole) {
    ConsoleList list = ParseConsoleList("5;3", 5);
    EXPECT_EQ(list.numbers, (std::vector<int>{3, 5}));
    // Sorted, the list is 3, 5, which puts console 5 at position 1 although it was written first.
    EXPECT_EQ(list.index, 1);
    // The list holds at most eight numbers. Console 9 is cut off with the tenth, so its index
    // below is -1, the answer for a console that is not in the list.
    EXPECT_EQ(ParseConsoleList("1 2 3 4 5 6 7 8 9 10", 9).numbers.size(), 8u);
    EXPECT_EQ(ParseConsoleList("1 2 3 4 5 6 7 8 9 10", 9).index, -1);
    EXPECT_TRUE(ParseConsoleList("", 0).numbers.empty());
}

TEST(FramebufferTest, TakesOverTheConsoleInOrderAndGivesItBack) {
    FakeFramebufferMachine machine(800, 600, 32);
    Framebuffer framebuffer;
    ASSERT_TRUE(framebuffer.Open(Console(3, "3,5")));
    EXPECT_EQ(machine.log[0], "open /dev/tty3");
    EXPECT_TRUE(framebuffer.IsConsoleActive());
    // Opens and the two information requests are left out, since only the order of mapping and
    // switching matters here. The mapped length is 800 * 600 * 4 = 1920000 bytes.
    std::vector<std::string> steps;
    for (const std::string& call : machine.log)
        if (call.rfind("KD", 0) == 0 || call.rfind("VT_", 0) == 0 || call.rfind("mmap", 0) == 0)
            steps.push_back(call);
    // KDSETMODE 1 is graphics mode and KDSKBMODE 0 the raw keyboard. Control over console
    // switching is taken last, once everything else has succeeded.
    EXPECT_EQ(steps, (std::vector<std::string>{"VT_ACTIVATE 3", "mmap 1920000", "KDSETMODE 1", "KDSKBMODE 0",
                                               "VT_GETMODE", "VT_SETMODE"}));
    EXPECT_EQ(machine.vt_modes, (std::vector<int>{VT_PROCESS}));
    EXPECT_EQ(framebuffer.ConsoleDescriptor(), 12);
    EXPECT_EQ(machine.memory[0], 0);  // active: cleared

    // With the log emptied, what it holds from here on comes from Close. vt_modes is kept, so its
    // last entry is the one to look at.
    machine.log.clear();
    framebuffer.Close();
    EXPECT_EQ(machine.vt_modes.back(), VT_AUTO);
    EXPECT_TRUE(machine.Logged("KDSKBMODE 1"));  // translated again
    EXPECT_TRUE(machine.Logged("KDSETMODE 0"));  // text mode
    EXPECT_TRUE(machine.Logged("close 12"));
    EXPECT_TRUE(machine.Logged("munmap"));
    EXPECT_EQ(framebuffer.ConsoleDescriptor(), -1);
}

TEST(FramebufferTest, AConsoleThatIsNotFirstStartsInactive) {
    // Console 5 is second in its list, and console 0 comes with no list at all. Both open
    // successfully but stay inactive.
    for (auto [console, consoles] : {std::pair{5, "3,5"}, std::pair{0, ""}}) {
        FakeFramebufferMachine machine(800, 600, 16);
        Framebuffer framebuffer;
        ASSERT_TRUE(framebuffer.Open(Console(console, consoles)));
        EXPECT_FALSE(framebuffer.IsConsoleActive()) << console;
        EXPECT_FALSE(machine.Logged("VT_ACTIVATE " + std::to_string(console)));
        EXPECT_EQ(machine.memory[0], 0xAB);  // not cleared while another console is shown
    }
}

TEST(FramebufferTest, AFailedStepUndoesTheStepsBeforeIt) {
    for (std::string failing :
         {"open /dev/fb0", "VSCREENINFO", "mmap", "KDSETMODE", "KDSKBMODE", "VT_SETMODE"}) {
        FakeFramebufferMachine machine(800, 600, 32);
        machine.fail.insert(failing);
        // The framebuffer device has a second path that is tried after the first, so both must
        // fail for the open to fail.
        if (failing == "open /dev/fb0") machine.fail.insert("open /dev/fb/0");
        Framebuffer framebuffer;
        EXPECT_FALSE(framebuffer.Open(Console(1))) << failing;
        EXPECT_FALSE(framebuffer.IsOpen());
        EXPECT_EQ(framebuffer.ConsoleDescriptor(), -1) << failing;
        // The console is opened before any of the failing steps, so every one of these cases has
        // to close it.
        EXPECT_TRUE(machine.Logged("close 12")) << failing;
        // Whatever was switched is switched back, and only that.
        bool graphics = machine.Logged("KDSETMODE 1") && failing != "KDSETMODE";
        // A failed switch is in the log too, so it is excluded by name. With KDSKBMODE failing,
        // for example, the display must return to text mode, but no keyboard mode is restored
        // because none was set.
        EXPECT_EQ(machine.Logged("KDSETMODE 0"), graphics) << failing;
        bool raw = machine.Logged("KDSKBMODE 0") && failing != "KDSKBMODE";
        EXPECT_EQ(machine.Logged("KDSKBMODE 1"), raw) << failing;
        // A refused VT_SETMODE is not recorded in vt_modes, so more than one entry would mean that
        // the undo went through extra mode changes.
        EXPECT_TRUE(machine.vt_modes.size() <= 1) << failing;
        bool mapped = machine.Logged("mmap 1920000") && failing != "mmap";
        EXPECT_EQ(machine.Logged("munmap"), mapped) << failing;
    }
}

TEST(FramebufferTest, WithoutAConsoleThePictureShowsAndNoKeyboardIsRead) {
    FakeFramebufferMachine machine(800, 600, 32);
    // All the console paths fail while the framebuffer device still opens. Open succeeds, and the
    // descriptor of -1 means that there is no keyboard to read.
    machine.fail = {"open /dev/tty2", "open /dev/vc/2", "open /dev/vc/0"};
    Framebuffer framebuffer;
    ASSERT_TRUE(framebuffer.Open(Console(2)));
    EXPECT_TRUE(framebuffer.IsConsoleActive());
    EXPECT_EQ(framebuffer.ConsoleDescriptor(), -1);
    EXPECT_FALSE(machine.Logged("KDSETMODE 1"));
}

TEST(FramebufferTest, SafeModeLeavesTheConsoleAlone) {
    FakeFramebufferMachine machine(800, 600, 32);
    Framebuffer framebuffer;
    FramebufferSettings settings = Console(1);
    settings.safe = true;
    ASSERT_TRUE(framebuffer.Open(settings));
    // Safe mode differs from a missing console: no terminal path may even be tried, so the whole
    // log is searched.
    for (const std::string& call : machine.log) EXPECT_EQ(call.find("tty"), std::string::npos) << call;
    EXPECT_FALSE(machine.Logged("KDSETMODE 1"));
    EXPECT_EQ(framebuffer.ConsoleDescriptor(), -1);
    EXPECT_TRUE(framebuffer.IsConsoleActive());
}

TEST(FramebufferTest, SwitchingAwayAndBack) {
    FakeFramebufferMachine machine(1024, 768, 32);
    // An 800 x 600 picture on 1024 x 768 leaves margins of 112 and 84 pixels. Byte 0 of the memory
    // therefore lies in a margin, where drawing the picture cannot change it.
    SetScreenGeometry(kDisplayModes[1], false);
    Framebuffer framebuffer;
    ASSERT_TRUE(framebuffer.Open(Console(1)));
    Bitmap picture(800, 600, 4);
    framebuffer.Put(picture, 800, 600, {0, 0, 799, 599}, true);
    EXPECT_TRUE(framebuffer.IsOffset());
    framebuffer.ReleaseConsole();
    EXPECT_FALSE(framebuffer.IsConsoleActive());
    // VT_RELDISP with 1 tells the kernel that the switch away may go ahead; without it the console
    // would stay where it is.
    EXPECT_TRUE(machine.Logged("VT_RELDISP 1"));

    ResetDirtyGrid();
    // Filling the memory again makes sure that a zero found afterwards was written by
    // AcquireConsole.
    std::fill(machine.memory.begin(), machine.memory.end(), 0xAB);
    framebuffer.AcquireConsole();
    EXPECT_TRUE(framebuffer.IsConsoleActive());
    EXPECT_EQ(machine.memory[0], 0);  // the margins are cleared
    // Another console may have drawn over the screen meanwhile, so every cell is marked for
    // redrawing.
    EXPECT_EQ(DirtyCount, ScreenColumns * ScreenRows);
}

TEST(FramebufferTest, SwitchSignalsOnlyWakeTheSchedulerWhichDoesTheWork) {
    FakeFramebufferMachine machine(800, 600, 32);
    SetScreenGeometry(kDisplayModes[1], false);
    Framebuffer framebuffer;
    ASSERT_TRUE(framebuffer.Open(Console(1)));
    // raise returns after the handler has run, so the checks that follow see all that the handler
    // did.
    raise(SIGUSR1);
    // The handler changed nothing itself.
    EXPECT_TRUE(framebuffer.IsConsoleActive());
    EXPECT_FALSE(machine.Logged("VT_RELDISP 1"));
    // One scheduler pass does the release that the signal asked for.
    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_FALSE(framebuffer.IsConsoleActive());
    EXPECT_TRUE(machine.Logged("VT_RELDISP 1"));
    ResetDirtyGrid();
    raise(SIGUSR2);
    // The grid is still clean after the signal; marking the cells waits for the scheduler as well.
    EXPECT_EQ(DirtyCount, 0);
    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_TRUE(framebuffer.IsConsoleActive());
    EXPECT_EQ(DirtyCount, ScreenColumns * ScreenRows);
    framebuffer.Close();
    // Given back: the signals no longer reach the framebuffer.
    struct sigaction action {};
    // With a null new action sigaction reports the current handler and changes nothing.
    sigaction(SIGUSR1, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}

TEST(FramebufferTest, ThePaletteGoesToTheColourMapAtOneBytePerPixel) {
    // At 8 bits a pixel is one byte that indexes the colour map, so the palette has to be loaded
    // into the device.
    FakeFramebufferMachine machine(640, 480, 8);
    Framebuffer framebuffer;
    ASSERT_TRUE(framebuffer.Open(Console(1)));
    EXPECT_TRUE(framebuffer.LoadPalette());
    EXPECT_TRUE(machine.Logged("PUTCMAP"));
}

// The system display over the fake framebuffer, in landscape and turned.
class FramebufferDisplayTest : public ::testing::Test {
  protected:
    // Runs even when an assertion ended the test early, so a turned screen or another geometry
    // does not leak into the next test.
    void TearDown() override {
        ScreenTurned = ScreenUpsideDown = false;
        SetScreenGeometry(kDisplayModes[1], false);
    }
    static SystemDisplaySettings Settings() {
        SystemDisplaySettings settings;
        settings.use_x11 = false;
        settings.console = 1;
        return settings;
    }
    // Reads four bytes per pixel, so it suits the 32-bit machines only. On a 1024-wide machine
    // pixel (1, 1) starts at byte 4096 + 4 = 4100. memcpy avoids reading through a pointer that
    // may be misaligned.
    static uint32_t PixelAt(const FakeFramebufferMachine& machine, int x, int y) {
        uint32_t value;
        std::memcpy(&value, machine.memory.data() + static_cast<size_t>(y) * machine.LineLength() + x * 4, 4);
        return value;
    }
};

TEST_F(FramebufferDisplayTest, DepthAndSizeComeFromTheFramebufferUnlessBothAreForced) {
    FakeFramebufferMachine machine(1024, 768, 24);
    SystemDisplaySettings settings = Settings();
    settings.force_width = 640;  // alone it is ignored
    SystemDisplay display(settings);
    // Open answers the bytes per pixel: 24 bits give 3.
    EXPECT_EQ(display.Open(0), 3);
    EXPECT_EQ(display.Size().width, 1024);
    settings.force_height = 480;
    // The settings now hold both numbers, but the first display was built before that, so a second
    // one is needed to see them.
    SystemDisplay forced(settings);
    EXPECT_EQ(forced.Size().width, 640);
    EXPECT_EQ(forced.Size().height, 480);
}

TEST_F(FramebufferDisplayTest, ALargerFramebufferShowsThePictureCentredASmallerItsCentre) {
    for (auto [width, height] : {std::pair{1024, 768}, std::pair{640, 480}}) {
        FakeFramebufferMachine machine(width, height, 32);
        SystemDisplay display(Settings());
        ASSERT_EQ(display.Open(0), 4);
        SetScreenGeometry(kDisplayModes[1], false);
        ASSERT_TRUE(display.SetMode(800, 600, 32, 0));
        EXPECT_EQ(display.Kind(), DisplayKind::Framebuffer);
        Bitmap screen(800, 600, 4);
        screen.Plot(400, 300, kWhite);
        display.Flush(screen, 0, 0, 799, 599);
        // On 1024 x 768 the offsets are 112 and 84. On 640 x 480 they are -80 and -60, so picture
        // pixel (400, 300) lands at (320, 240) and the picture's edges fall outside.
        int x_offset = (width - 800) / 2, y_offset = (height - 600) / 2;
        EXPECT_EQ(PixelAt(machine, 400 + x_offset, 300 + y_offset), 0xFFFFFFu) << width;
        // Black here means written, since the memory began as 0xAB: the corner is cleared margin
        // on the large framebuffer and unplotted picture on the small one.
        EXPECT_EQ(PixelAt(machine, 0, 0), 0u);
        display.Close();
    }
}

TEST_F(FramebufferDisplayTest, ScreenSizeHackDrawsEachCellTwelvePixelsOnA1024Framebuffer) {
    FakeFramebufferMachine machine(1024, 768, 32);
    SystemDisplaySettings settings = Settings();
    settings.size_hack = true;
    SystemDisplay display(settings);
    ASSERT_EQ(display.Open(0), 4);
    SetScreenGeometry(kDisplayModes[1], false);
    ASSERT_TRUE(display.SetMode(800, 600, 32, 0));
    Bitmap screen(800, 600, 4);
    // FillRect includes both corners, so this is exactly one cell of 10 x 10 pixels, which the
    // output stretches to 12 x 12.
    screen.FillRect(10, 10, 19, 19, kWhite);  // cell (1, 1)
    display.Flush(screen, 0, 0, 799, 599);
    // 960 x 720 centred: offsets 32 and 24; cell (1, 1) covers 12..23.
    EXPECT_EQ(PixelAt(machine, 32 + 12, 24 + 12), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(machine, 32 + 23, 24 + 23), 0xFFFFFFu);
    // Pixels 24 and 11 lie just past the cell on either side, so a wrong scale or offset would
    // colour one of them.
    EXPECT_EQ(PixelAt(machine, 32 + 24, 24 + 24), 0u);
    EXPECT_EQ(PixelAt(machine, 32 + 11, 24 + 11), 0u);
}

TEST_F(FramebufferDisplayTest, AnInactiveConsoleIsNotDrawnAndOffScreenRectanglesAreIgnored) {
    FakeFramebufferMachine machine(800, 600, 32);
    SystemDisplay display(Settings());
    ASSERT_EQ(display.Open(0), 4);
    SetScreenGeometry(kDisplayModes[1], false);
    ASSERT_TRUE(display.SetMode(800, 600, 32, 0));
    Bitmap screen(800, 600, 4);
    screen.Clear(kWhite);
    // A rectangle that leaves the screen is dropped whole, not clipped. Pixel (5, 5) is inside
    // both of these and stays black; 799 is the last valid column, so 800 is already too far.
    display.Flush(screen, -1, 0, 10, 10);
    display.Flush(screen, 0, 0, 800, 10);
    EXPECT_EQ(PixelAt(machine, 5, 5), 0u);
    display.FramebufferOutput().ReleaseConsole();
    EXPECT_FALSE(display.IsActive());
    display.Flush(screen, 0, 0, 10, 10);
    EXPECT_EQ(PixelAt(machine, 5, 5), 0u);
    display.FramebufferOutput().AcquireConsole();
    // The same rectangle that was ignored a moment ago is drawn now that the console is back.
    display.Flush(screen, 0, 0, 10, 10);
    EXPECT_EQ(PixelAt(machine, 5, 5), 0xFFFFFFu);
}

TEST_F(FramebufferDisplayTest, APortraitScreenIsTurnedOntoTheFramebuffer) {
    FakeFramebufferMachine machine(800, 600, 32);
    // Set before the display is built and the geometry chosen, so that both work with a portrait
    // screen of 600 x 800 on an output of 800 x 600.
    ScreenTurned = true;
    SystemDisplay display(Settings());
    ASSERT_EQ(display.Open(0), 4);
    SetScreenGeometry(kDisplayModes[1], true);
    ASSERT_EQ(ScreenWidth, 600);
    ASSERT_TRUE(display.SetMode(600, 800, 32, 0));
    EXPECT_EQ(display.OutputWidth(), 800);
    Bitmap screen(600, 800, 4);
    screen.Plot(0, 0, kWhite);  // top left of the portrait screen
    display.Flush(screen, 0, 0, 9, 9);
    // Turned by 270: the top left lands at the framebuffer's top right.
    EXPECT_EQ(PixelAt(machine, 799, 0), 0xFFFFFFu);
}

TEST_F(FramebufferDisplayTest, SwitchingConsolesByPositionAndByNumber) {
    FakeFramebufferMachine machine(800, 600, 32);
    SystemDisplaySettings settings = Settings();
    settings.console = 5;
    settings.consoles = "5,3";
    SystemDisplay display(settings);
    EXPECT_EQ(ConsoleCount(), 2);
    // The list is sorted to 3, 5, so console 5 has position 1 even though the setting names it
    // first.
    EXPECT_EQ(ConsoleIndex(), 1);
    SwitchToConsole(1);  // no console open yet: nothing
    EXPECT_TRUE(machine.log.empty());
    ASSERT_EQ(display.Open(0), 4);
    SetScreenGeometry(kDisplayModes[1], false);
    ASSERT_TRUE(display.SetMode(800, 600, 32, 0));
    EXPECT_FALSE(display.IsActive());  // not the first console of the list
    machine.log.clear();
    SwitchToConsole(0);
    // Position 0 means console 3. Text mode is restored before the switch is requested, and the
    // emptied log shows that nothing else is called.
    EXPECT_EQ(machine.log, (std::vector<std::string>{"KDSETMODE 0", "VT_ACTIVATE 3"}));
    SwitchToConsole(2);  // beyond the list
    EXPECT_EQ(machine.log.size(), 2u);
    display.Close();
}

TEST_F(FramebufferDisplayTest, WithNoDisplayAtAllTheProgramRunsOnAndLeavesStandardInputAlone) {
    // Here the base class is used directly and its calls fail with ENOENT, so no device can be
    // opened.
    FakeSystemCalls machine(ENOENT);  // no console, no framebuffer
    SystemDisplay display(Settings());
    // Open still answers two bytes per pixel, so a screen bitmap can be made although nothing will
    // show it.
    EXPECT_EQ(display.Open(0), 2);
    SetScreenGeometry(kDisplayModes[1], false);
    EXPECT_FALSE(display.SetMode(800, 600, 16, 0));
    EXPECT_EQ(display.Kind(), DisplayKind::None);
    EXPECT_FALSE(ConsoleKeyboardEnabled);
    // The descriptor must be -1 and not 0, because 0 is standard input and would be read as a
    // keyboard.
    EXPECT_EQ(ConsoleDescriptor, -1);
    Bitmap screen(800, 600, 2);
    display.Flush(screen, 0, 0, 799, 599);  // harmless
    display.EndPass();
    display.Close();
}

}  // namespace
