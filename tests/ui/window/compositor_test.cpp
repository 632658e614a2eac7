// The compositor against a full repaint: whatever windows do, the screen the display shows after a
// pass equals the one a repaint of everything gives.
#include "ui/window/compositor.h"

#include <random>

#include "foundation/lifecycle/program_options.h"
#include "foundation/time/clocks.h"
#include "window_fixture.h"

namespace {

// Drives random dialogs through random changes and compares the screen with a full repaint after
// each round. The random generator is passed by reference through the helpers, so one seed
// determines the whole run.
class CompositorTest : public WindowFixture {
  protected:
    struct Dialog {
        // Held by pointer so that the window keeps its address when the Dialog is moved into the
        // vector, since the boxes were built with a reference to it. Declared before the boxes, it
        // is destroyed after them.
        std::unique_ptr<Window> window;
        std::vector<std::unique_ptr<Box>> boxes;
    };

    std::vector<Dialog> MakeDialogs(int count, std::mt19937& random) {
        std::vector<Dialog> dialogs;
        for (int i = 0; i < count; ++i) {
            Dialog dialog;
            dialog.window = std::make_unique<Window>(random() % 50, random() % 40, 5 + random() % 20,
                                                     3 + random() % 15, "dialog");
            for (int b = 0; b < 3; ++b) {
                int w = 1 + random() % 4, h = 1 + random() % 3;
                // Small offsets make the boxes overlap often, and some stick out: a box at column
                // 4 that is 4 wide passes the edge of a window 5 wide.
                dialog.boxes.push_back(std::make_unique<Box>(*dialog.window, random() % 5, random() % 3, w, h,
                                                             random() % 216, b, (random() & 1) != 0));
            }
            dialogs.push_back(std::move(dialog));
        }
        return dialogs;
    }

    // Random shows, hides, moves, caption, colour and visibility changes, with passes in between.
    void Shuffle(std::vector<Dialog>& dialogs, std::mt19937& random, int steps) {
        for (int step = 0; step < steps; ++step) {
            Dialog& dialog = dialogs[random() % dialogs.size()];
            Window& window = *dialog.window;
            switch (random() % 7) {
                case 0:
                    window.show(true);
                    break;
                case 1:
                    window.hide();
                    break;
                case 2:
                    // The cast comes before the subtraction because the generator returns unsigned
                    // numbers, and 3 - 10 would wrap to a huge value. Columns run from -10 to 79
                    // and rows from -5 to 64, so windows also hang over the edges or leave the
                    // screen.
                    window.MoveTo(static_cast<int>(random() % 90) - 10, static_cast<int>(random() % 70) - 5,
                                  (random() & 1) != 0);
                    break;
                case 3: {
                    // The length is 0 to 29, so the empty caption occurs too, and long ones can
                    // exceed a narrow window.
                    std::string caption(random() % 30, 'c');
                    window.SetCaption(caption.c_str());
                    break;
                }
                case 4:
                    dialog.boxes[random() % dialog.boxes.size()]->SetColour(random() % 216);
                    break;
                case 5:
                    dialog.boxes[random() % dialog.boxes.size()]->SetShown((random() & 1) != 0);
                    break;
                case 6:
                    window.SetBackColor((random() & 3) == 0 ? kDefaultWindowColor
                                                            : static_cast<int>(random() % 216));
                    break;
            }
            // A pass follows about one step in three, so several changes often pile up before they
            // are painted together.
            if (random() % 3 == 0) (void)RefreshScreen();
        }
        (void)RefreshScreen();
    }

    // Runs 8 rounds of 40 steps. A failed ASSERT leaves only this function, so a caller that loops
    // over seeds goes on with the next one; the message names the seed and round to repeat.
    void ExpectIncrementalEqualsFull(int windows, unsigned seed) {
        std::mt19937 random(seed);
        // Repaints everything first, so that what an earlier seed left on the screen cannot count
        // as a difference in this one.
        InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
        (void)RefreshScreen();
        std::vector<Dialog> dialogs = MakeDialogs(windows, random);
        for (Dialog& dialog : dialogs) dialog.window->show(true);
        for (int round = 0; round < 8; ++round) {
            Shuffle(dialogs, random, 40);
            ASSERT_FALSE(FullRepaintChangesScreen()) << "seed " << seed << " round " << round;
        }
        for (Dialog& dialog : dialogs) dialog.window->hide();
    }
};

TEST_F(CompositorTest, IncrementalPassesEqualAFullRepaint) {
    for (unsigned seed = 1; seed <= 6; ++seed) ExpectIncrementalEqualsFull(6, seed);
}

// One window more than the thirty up to which a pass can tell the owners of a cell apart; beyond
// that it repaints everything below, which has to give the same picture.
TEST_F(CompositorTest, ThirtyOneWindowsEqualAFullRepaint) { ExpectIncrementalEqualsFull(31, 7); }

TEST_F(CompositorTest, TurnedScreenEqualsAFullRepaint) {
    SetUpScreen(true);
    for (unsigned seed = 11; seed <= 13; ++seed) ExpectIncrementalEqualsFull(6, seed);
}

TEST_F(CompositorTest, BandBufferFlushesEachRectangleAsItIsPainted) {
    SetUpScreen(false, true);
    // Proves that the bitmap is only a band of 100 rows. With a full-height bitmap the seeds below
    // would pass without testing the band.
    ASSERT_EQ(ScreenBitmap.Height(), 100);
    for (unsigned seed = 21; seed <= 23; ++seed) ExpectIncrementalEqualsFull(6, seed);
}

TEST_F(CompositorTest, BandsTurnedScreensAndManyWindowsTogetherEqualAFullRepaint) {
    struct Case {
        bool turned, band;
        int windows;
        unsigned seed;
    };
    for (const Case& c : {Case{false, true, 31, 31}, Case{true, false, 31, 32}, Case{true, true, 6, 33},
                          Case{true, true, 31, 34}}) {
        // The helper reports only seed and round, so the trace adds the combination that failed.
        SCOPED_TRACE(testing::Message()
                     << "turned " << c.turned << " band " << c.band << " windows " << c.windows);
        SetUpScreen(c.turned, c.band);
        ExpectIncrementalEqualsFull(c.windows, c.seed);
    }
}

TEST_F(CompositorTest, RepaintingOneButtonCostsLittle) {
    Window window(5, 5, 50, 40, "buttons");
    Box button(window, 2, 2, 10, 6, 40);
    window.show(true);
    InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
    (void)RefreshScreen();
    // The counter adds up over all flushes and includes the whole screen just painted. The cost of
    // one change is therefore taken as a difference from the value before it.
    long full = display_->FlushedPixels();
    long before = display_->FlushedPixels();
    button.SetColour(41);
    (void)RefreshScreen();
    long one = display_->FlushedPixels() - before;
    EXPECT_LE(one * 20, full);
    // Exactly the button's 10 by 6 cells of 10 by 10 pixels, 6,000 in all. Twenty times that is
    // 120,000, well below the 480,000 pixels of a screen of 80 by 60 cells.
    EXPECT_EQ(one, 10L * 10 * 6 * 10);
}

TEST_F(CompositorTest, RemoteViewersGetRectanglesAndTheDisplayOnlyWhenItMay) {
    int vnc = 0, panel = 0, passes = 0;
    // The listeners add up cells, not calls, so a request of 4 by 4 counts as 16 even if it
    // arrives in several rectangles.
    SetCompositorListeners({[&](int, int, int c, int r) { vnc += c * r; },
                            [&](int, int, int c, int r) { panel += c * r; }, [&] { ++passes; }});
    Options.vnc_server = 1;
    // With a remote server running and exclusive, both viewers get the cells and the display gets
    // no flush.
    Options.vnc_exclusive = true;
    InvalidateScreenCells(0, 0, 4, 4);
    (void)RefreshScreen();
    EXPECT_EQ(vnc, 16);
    EXPECT_EQ(panel, 16);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(display_->FlushCount(), 0);

    Options.vnc_server = 0;
    Options.vnc_exclusive = false;
    // An inactive display is skipped as well, while the panel goes on receiving: its sum grows to
    // 32. The first sum stays at 16 because the server is off.
    display_->SetActive(false);
    InvalidateScreenCells(0, 0, 4, 4);
    (void)RefreshScreen();
    EXPECT_EQ(vnc, 16);
    EXPECT_EQ(panel, 32);
    EXPECT_EQ(display_->FlushCount(), 0);
    display_->SetActive(true);
    InvalidateScreenCells(0, 0, 4, 4);
    (void)RefreshScreen();
    EXPECT_EQ(display_->FlushCount(), 1);
}

TEST_F(CompositorTest, RefreshWaitsForTheHoldAndSkipsNestedPasses) {
    InvalidateScreenCells(0, 0, 1, 1);
    // The hold lies a second ahead, so the pass is put off although a cell is dirty. Setting it
    // back to 0 lets the next call paint.
    RefreshHoldUntil = GetTicks() + 1000;
    EXPECT_EQ(RefreshScreenIfDue(), RefreshResult::Skipped);
    RefreshHoldUntil = 0;
    // A component that asks for a pass while it is drawn gets none; its cells wait for the next.
    struct Nested : Box {
        using Box::Box;
        void Draw() override { nested = RefreshScreen(); }
        // Starts as Painted, so that Skipped afterwards proves both that Draw ran and that the
        // inner pass was turned down.
        RefreshResult nested = RefreshResult::Painted;
    };
    Window window(5, 5, 20, 20, "nested");
    Nested nested(window, 0, 0, 2, 2, 10);
    window.show(true);
    EXPECT_EQ(RefreshScreenIfDue(), RefreshResult::Painted);
    EXPECT_EQ(nested.nested, RefreshResult::Skipped);
    // Nothing is dirty any more, so a call that is due still reports Skipped.
    EXPECT_EQ(RefreshScreenIfDue(), RefreshResult::Skipped);
}

}  // namespace
