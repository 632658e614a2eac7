// The desktop: the film, the desktop picture and colour, the toolbar split, the text, the banner
// process and the classic screen saver.
#include "ui/desktop/desktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/lifecycle/program_options.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/translation/translate.h"
#include "support/fake_clock.h"
#include "ui/graphics/graphics_environment.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window_fixture.h"

namespace {

// Gives each test a working directory of its own, named by process id, because the film's pictures
// are found under the relative path files/movie. The desktop's settings are globals, so TearDown
// puts back what the tests change.
class DesktopTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        previous_ = std::filesystem::current_path();
        directory_ = std::filesystem::temp_directory_path() / ("desktop-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory_ / "files" / "movie");
        std::filesystem::current_path(directory_);
        Graphics().background_colour = 256 + 30;  // palette colour 30
    }
    void TearDown() override {
        StopDesktop();
        // The links go before the text is cleared: a test's callbacks capture its local variables
        // by reference, and these no longer exist here.
        SetDesktopLinks({});
        SetDesktopText("");
        DesktopBackground = Bitmap();
        Options.no_toolbar = false;
        // The process leaves the directory before it is removed, so that the working directory
        // stays valid for the next test.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
        WindowFixture::TearDown();
    }
    // Writes through a relative path, so it depends on SetUp having changed the directory. A
    // failed assertion here ends this helper but not the test that called it.
    void AddFrame(const char* name, int width, int height, int colour) {
        Bitmap picture(width, height, 4);
        picture.Clear(colour);
        ASSERT_TRUE(picture.SaveBmp((std::string("files/movie/") + name).c_str(), false));
    }
    Bitmap Painted(int x, int y, int w, int h) {
        Bitmap screen(ScreenWidth, ScreenHeight, 4);
        // The colour 1 is none of the colours the tests look for, so a pixel that PaintDesktop
        // leaves out shows up as a mismatch. The area is given in cells while the tests read
        // pixels: 10 x 10 cells cover pixels 0 to 99.
        screen.Clear(1);
        PaintDesktop(screen, x, y, w, h);
        return screen;
    }

    std::filesystem::path previous_, directory_;
};

TEST_F(DesktopTest, WithoutAFilmTheColourShowsAndTheBannerStopsItsTimer) {
    std::filesystem::remove_all("files/movie");
    StartDesktop();
    EXPECT_EQ(DesktopFrameCount(), 0);
    // With nothing to show the process returns false, sets its own period to 0 and is marked idle;
    // it stays registered until StopDesktop.
    EXPECT_FALSE(BannerSlidingProcess(nullptr));
    const SchedulerProcess* banner = FindProcess(BannerSlidingProcess, nullptr);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->period_ms, 0);
    EXPECT_EQ(banner->flags, kRunsWhenRestricted | kIdleProcess);
    EXPECT_EQ(Painted(0, 0, 10, 10).Pixel(50, 50), 30);
    // The compositor paints the desktop through it.
    InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
    (void)RefreshScreen();
    EXPECT_EQ(display_->Shown().Pixel(795, 595), 30);
    StopDesktop();
    EXPECT_EQ(FindProcess(BannerSlidingProcess, nullptr), nullptr);
}

TEST_F(DesktopTest, TheFilmPlaysItsPicturesInNameOrderAndSkipsWhatIsNoPicture) {
    // Written in the reverse of name order, so that playing in the order of creation would show
    // colour 5 first and fail.
    AddFrame("b.bmp", 200, 100, 5);
    AddFrame("a.bmp", 200, 100, 180);
    // A folder with a picture's extension and a text file both sit among the pictures; the count
    // of 2 shows that neither becomes a frame.
    std::filesystem::create_directory("files/movie/folder.bmp");
    std::FILE* junk = std::fopen("files/movie/notes.txt", "w");
    std::fputs("not a picture", junk);
    std::fclose(junk);
    StartDesktop();
    ASSERT_EQ(DesktopFrameCount(), 2);
    // Centred in a work area of 65 cells (650 pixels): left 225, top 250; black around it.
    Bitmap first = Painted(0, 0, 65, 60);
    EXPECT_EQ(first.Pixel(300, 300), 180);
    EXPECT_EQ(first.Pixel(100, 300), kBlack);
    EXPECT_EQ(first.Pixel(300, 100), kBlack);

    // Starting from a clean grid ties the dirty cells below to the change of frame.
    ResetDirtyGrid();
    EXPECT_TRUE(BannerSlidingProcess(nullptr));
    EXPECT_EQ(DesktopFrameIndex(), 1);
    EXPECT_GT(DirtyCount, 0);
    EXPECT_EQ(FindProcess(BannerSlidingProcess, nullptr)->period_ms, 50);
    EXPECT_EQ(FindProcess(BannerSlidingProcess, nullptr)->flags, kRunsWhenRestricted);
    EXPECT_EQ(Painted(0, 0, 65, 60).Pixel(300, 300), 5);
    // From the second of two frames the index goes back to 0: the film repeats.
    EXPECT_TRUE(BannerSlidingProcess(nullptr));
    EXPECT_EQ(DesktopFrameIndex(), 0);
}

TEST_F(DesktopTest, AFrameLargerThanTheWorkAreaHasNoBlackMargins) {
    AddFrame("big.bmp", 900, 700, 180);
    StartDesktop();
    Bitmap painted = Painted(0, 0, 65, 60);
    EXPECT_EQ(painted.Pixel(0, 0), 180);
    // Pixel (649, 599) is the last one of the work area; with the one at (0, 0) it shows that the
    // picture reaches both corners.
    EXPECT_EQ(painted.Pixel(649, 599), 180);
}

TEST_F(DesktopTest, TheToolbarColumnsGoToTheSkinUnlessThereIsNoToolbar) {
    std::vector<std::array<int, 4>> toolbar;
    DesktopLinks links;
    links.paint_toolbar = [&](Bitmap&, int x, int y, int w, int h) { toolbar.push_back({x, y, w, h}); };
    SetDesktopLinks(links);
    // The desktop picture covers the 65 columns of the work area only.
    DesktopBackground.SetSize(650, 600, 4);
    DesktopBackground.Clear(5);
    // Columns 60 to 79 lie across the edge of the work area. With 65 work columns the toolbar
    // painter gets {65, 0, 15, 10}, and pixel 605, in column 60, stays with the desktop picture.
    Bitmap painted = Painted(60, 0, 20, 10);
    ASSERT_EQ(toolbar.size(), 1u);
    EXPECT_EQ(toolbar[0], (std::array<int, 4>{WorkColumns, 0, 80 - WorkColumns, 10}));
    EXPECT_EQ(painted.Pixel(605, 50), 5);

    toolbar.clear();
    Options.no_toolbar = true;
    painted = Painted(60, 0, 20, 10);
    EXPECT_TRUE(toolbar.empty());
    EXPECT_EQ(painted.Pixel(605, 50), 5);
    EXPECT_EQ(painted.Pixel(700, 50), 30);  // beyond the picture: the desktop colour, never left stale
}

TEST_F(DesktopTest, TheTextIsDrawnAtTheFirstCellAndItsExtentsRepainted) {
    std::vector<std::string> drawn;
    DesktopLinks links;
    // Stands in for a font of 6 x 10 pixels with inclusive edges: the 18 characters of "Closed for
    // the day" drawn at (10, 10) cover x 10 to 117 and y 10 to 19.
    links.text_extent = [](const char* text, int x, int y) {
        return PixelRect{x, y, x + 6 * static_cast<int>(std::strlen(text)) - 1, y + 9};
    };
    links.draw_text = [&](Bitmap&, const char* text, int x, int y) {
        drawn.push_back(std::string(text) + "@" + std::to_string(x) + "," + std::to_string(y));
    };
    SetDesktopLinks(links);
    ResetDirtyGrid();
    // A text of 200 characters is cut to 127 and still marks cells to be repainted.
    SetDesktopText(std::string(200, 'x'));
    EXPECT_EQ(DesktopText().Length(), 127);
    EXPECT_GT(DirtyCount, 0);
    SetDesktopText("Closed for the day");
    Painted(0, 0, 10, 10);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], "Closed for the day@10,10");
}

TEST_F(DesktopTest, TheBeamMovesInStepsOfFiveAndJumpsAfter420) {
    ScreenSaverBeam beam;
    // The first step picks a place and leaves the counter at 0. The limits 800 - 300 = 500 and 600
    // - 50 = 550 keep the beam of 300 x 50 within the screen.
    PixelRect first = beam.Step(800, 600);
    EXPECT_EQ(beam.counter, 0);
    EXPECT_GE(beam.x, 0);
    EXPECT_LT(beam.x, 500);
    EXPECT_LT(beam.y, 550);
    EXPECT_EQ(first, (PixelRect{beam.x, beam.y, beam.x + 300, beam.y + 50}));
    // 84 steps of 5 bring the counter to 420; the step after that starts again from 0.
    for (int i = 0; i < 84; ++i) beam.Step(800, 600);
    EXPECT_EQ(beam.counter, 420);
    beam.Step(800, 600);
    EXPECT_EQ(beam.counter, 0);
}

// Runs on the first pass of every scheduler call the saver makes: each call performs the next
// action of the list.
std::vector<std::function<void()>> saver_actions;
// Index of the next action and also the count that Run returns, so it has to be set to 0 before a
// second run in the same test.
size_t saver_step = 0;
bool SaverDriver(void*) {
    // The index moves on before the action runs, so an action that ends the saver is counted too.
    // Once the list is used up the driver does nothing.
    if (saver_step < saver_actions.size()) saver_actions[saver_step++]();
    return true;
}

class ScreenSaverTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        PointerSettings settings;
        settings.enabled = true;
        ApplyPointerSettings(settings);
        // The moves in the tests are measured from this position. The queues are emptied next, as
        // a key left over from before would end the saver at once.
        SetPointerState(400, 300, 0, false);
        ClearPointerQueue();
        ClearKeys();
        saver_step = 0;
        clock_ = std::make_unique<FakeClock>();
        RegisterProcess("saver driver", SaverDriver, nullptr, kIdleProcess | kRunsWhenRestricted);
    }
    void TearDown() override {
        // The driver is unregistered before its actions are cleared and the clock is dropped, so
        // no later scheduler call can reach them.
        UnregisterProcess(SaverDriver, nullptr);
        saver_actions.clear();
        clock_.reset();
        ApplyPointerSettings({});
        PendingToolbarCommand = 0;
        DesktopTest::TearDown();
    }
    // Runs the saver; the number of actions it took before it ended.
    size_t Run() {
        // Blocks until one of the actions makes the saver end; the window list must then be empty
        // again.
        RunScreenSaver();
        EXPECT_TRUE(WindowList.IsEmpty());
        return saver_step;
    }
    std::unique_ptr<FakeClock> clock_;
};

// From the start at (400, 300) the first move is 5 pixels on both axes and the second 11 on x. The
// third action runs only if the saver is still there, and then fails the test.
TEST_F(ScreenSaverTest, AMoveOfFivePixelsKeepsItElevenEndIt) {
    saver_actions = {[] { SetPointerState(405, 305, 0, false); }, [] { SetPointerState(411, 300, 0, false); },
                     [] { FAIL() << "still running"; }};
    EXPECT_EQ(Run(), 2u);
}

TEST_F(ScreenSaverTest, AKeyIsConsumedAndAToolbarPressEndsItAndIsCleared) {
    // The empty first action shows that a pass without input does not end the saver. The key of
    // the second must be gone afterwards, so that it does not reach the window underneath.
    saver_actions = {[] {}, [] { PushKey(28, 13); }};
    EXPECT_EQ(Run(), 2u);
    EXPECT_FALSE(KeyAvailable());

    saver_step = 0;
    saver_actions = {[] { PendingToolbarCommand = 3; }};
    EXPECT_EQ(Run(), 1u);
    EXPECT_EQ(PendingToolbarCommand, 0);
}

TEST_F(DesktopTest, RetranslationReplacesKnownTextsAndLeavesTheRest) {
    // A text is found by its translation in the old language and replaced by that entry's text in
    // the new one: "Abrir" leads to "Open" and on to "Abrir2". The caption "A" belongs to no entry
    // and stays.
    Dictionary::SourceEntry open;
    open.native = "Open";
    open.has_translations = true;
    open.translations = {{"pt-PT", "Abrir"}, {"es-ES", "Abrir2"}};
    GlobalDictionary().Load({open});
    Window window(10, 10, 20, 10, "Abrir");
    Box box(window, 0, 0, 5, 5, 3);
    std::strcpy(box.caption, "Abrir");
    Box other(window, 5, 0, 5, 5, 3);
    std::strcpy(other.caption, "A");
    window.show(false);
    RetranslateWindows("pt-PT", "es-ES");
    EXPECT_STREQ(window.title, "Abrir2");
    EXPECT_STREQ(box.caption, "Abrir2");
    EXPECT_STREQ(other.caption, "A");
    window.hide();
    // The dictionary is global, so the entry is removed before other tests look up texts.
    GlobalDictionary().Clear();
}

}  // namespace
