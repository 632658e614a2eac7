#include "net/panel/panel_image_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "net/panel/panel_stream_decoder.h"
#include "ui/graphics/bitmap.h"

namespace {

using panel_test::StreamDecoder;

// An encoder and a viewer fed with every sync message as the encoder finishes it.
struct Link {
    PanelImageStream stream;
    StreamDecoder viewer;
    Link(int columns, int rows, int width, int height) : stream(columns, rows, width, height) {}

    // Codes one area and its sync, hands the bytes over and lets the viewer decode what it can.
    ::testing::AssertionResult Send(const Bitmap& screen, int column, int row, int columns, int rows) {
        stream.CodeArea(screen, column, row, columns, rows);
        stream.Sync();
        viewer.Feed(stream.TakeOutput());
        if (!viewer.Run()) return ::testing::AssertionFailure() << "viewer lost the stream";
        if (viewer.syncs != sync_count + 1)
            return ::testing::AssertionFailure()
                   << "viewer at sync " << viewer.syncs << " of " << sync_count + 1;
        ++sync_count;
        return ::testing::AssertionSuccess();
    }
    // The viewer's picture equals the screen reduced to 5-6-5, over the whole grid.
    ::testing::AssertionResult Shows(const Bitmap& screen) const {
        int w = viewer.columns * viewer.width, h = viewer.rows * viewer.height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (viewer.frame[static_cast<size_t>(y) * w + x] != screen.Pixel16(x, y))
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << " differs after sync " << sync_count;
        return ::testing::AssertionSuccess();
    }
    long sync_count = 0;
};

void FillCell(Bitmap& screen, int column, int row, int width, int height,
              const std::vector<uint32_t>& image) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t c = image[static_cast<size_t>(y) * width + x];
            screen.PlotRGB(column * width + x, row * height + y, static_cast<int>(c >> 16 & 255),
                           static_cast<int>(c >> 8 & 255), static_cast<int>(c & 255));
        }
}

TEST(PanelImageStream, HeaderThenCoderOutputStartingWithZero) {
    PanelImageStream stream(80, 60, 10, 10);
    Bitmap screen(800, 600, 2);
    stream.CodeArea(screen, 0, 0, 80, 60);
    stream.Sync();
    const std::vector<uint8_t>& out = stream.Output();
    ASSERT_GT(out.size(), 5u);
    EXPECT_EQ((std::vector<uint8_t>{80, 60, 10, 10, 0}), std::vector<uint8_t>(out.begin(), out.begin() + 5));
    // One black square, then the whole screen from the cell histories: a few dozen bytes.
    EXPECT_LT(out.size(), 200u);
}

// Random screens at both true-colour depths: noise (new squares, enough to wrap the cache), tiles
// from a small pool (cache and list references), earlier screens brought back (history positions)
// and whole-cell scrolls; every sync the viewer must show exactly the screen.
TEST(PanelImageStream, RandomScreensRoundTrip) {
    for (int depth : {2, 4}) {
        SCOPED_TRACE(depth);
        constexpr int kColumns = 40, kRows = 30, kW = 4, kH = 3;
        Bitmap screen(kColumns * kW, kRows * kH, depth);
        Link link(kColumns, kRows, kW, kH);
        std::mt19937 random(depth);
        std::vector<std::vector<uint32_t>> tiles(60, std::vector<uint32_t>(kW * kH));
        for (auto& tile : tiles)
            for (uint32_t& p : tile) p = random() & 0xFFFFFF;
        std::vector<Bitmap> earlier;
        int new_squares = 0;
        for (int frame = 0; new_squares < 36000 || frame < 400; ++frame) {
            int x = static_cast<int>(random() % kColumns), y = static_cast<int>(random() % kRows);
            int w = 1 + static_cast<int>(random() % (kColumns - x)),
                h = 1 + static_cast<int>(random() % (kRows - y));
            switch (random() % 4) {
                case 0:  // noise, or a few flat colours
                    for (int py = y * kH; py < (y + h) * kH; ++py)
                        for (int px = x * kW; px < (x + w) * kW; ++px) {
                            uint32_t c = frame % 3 == 0 ? random() % 4 * 0x404040 : random();
                            screen.PlotRGB(px, py, c >> 16 & 255, c >> 8 & 255, c & 255);
                        }
                    new_squares += w * h;
                    break;
                case 1:
                    for (int r = y; r < y + h; ++r)
                        for (int c = x; c < x + w; ++c)
                            FillCell(screen, c, r, kW, kH, tiles[random() % (1 + random() % tiles.size())]);
                    break;
                case 2:
                    if (!earlier.empty()) {
                        screen = earlier[random() % earlier.size()];
                        x = 0, y = 0, w = kColumns, h = kRows;
                    }
                    break;
                case 3: {  // scroll everything up one cell row
                    Bitmap before = screen;
                    for (int py = 0; py < (kRows - 1) * kH; ++py)
                        for (int px = 0; px < kColumns * kW; ++px) {
                            Rgb c = before.GetRGB(px, py + kH);
                            screen.PlotRGB(px, py, c);
                        }
                    x = 0, y = 0, w = kColumns, h = kRows;
                    break;
                }
            }
            if (frame % 50 == 0) earlier.push_back(screen);
            ASSERT_TRUE(link.Send(screen, x, y, w, h));
            ASSERT_TRUE(link.Shows(screen));
        }
        // Every kind of square and of cache reference took part, and the cache wrapped around.
        EXPECT_GT(link.viewer.kinds[3], kPanelCacheSize);
        for (long count : link.viewer.kinds) EXPECT_GT(count, 0);
        for (long count : link.viewer.references) EXPECT_GT(count, 0);
    }
}

// Repeated pictures must come from the cache and the histories, never as new squares.
TEST(PanelImageStream, RepeatedPicturesCostNoNewSquares) {
    constexpr int kColumns = 8, kRows = 6, kW = 10, kH = 10;
    Bitmap screen(kColumns * kW, kRows * kH, 4);
    std::mt19937 random(7);
    std::vector<uint32_t> tile(kW * kH);
    // Every cell distinct.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            for (uint32_t& p : tile) p = random() & 0xFFFFFF;
            FillCell(screen, c, r, kW, kH, tile);
        }
    Link link(kColumns, kRows, kW, kH);
    ASSERT_TRUE(link.Send(screen, 0, 0, kColumns, kRows));
    EXPECT_EQ(kColumns * kRows, link.viewer.kinds[3]);

    // A window moved right by whole cells: only the column it uncovers is new.
    Bitmap moved(kColumns * kW, kRows * kH, 4);
    for (int y = 0; y < kRows * kH; ++y)
        for (int x = kW; x < kColumns * kW; ++x) moved.PlotRGB(x, y, screen.GetRGB(x - kW, y));
    ASSERT_TRUE(link.Send(moved, 0, 0, kColumns, kRows));
    ASSERT_TRUE(link.Shows(moved));
    EXPECT_EQ(kColumns * kRows + 1, link.viewer.kinds[3]);        // the black column is one square
    EXPECT_GE(link.viewer.kinds[2], (kColumns - 1) * kRows - 1);  // the rest are cache references

    // Toggling between the two screens: history only.
    auto before = link.viewer.kinds;
    for (int i = 0; i < 20; ++i) {
        const Bitmap& shown = i % 2 == 0 ? screen : moved;
        ASSERT_TRUE(link.Send(shown, 0, 0, kColumns, kRows));
        ASSERT_TRUE(link.Shows(shown));
    }
    EXPECT_EQ(before[3], link.viewer.kinds[3]);
    EXPECT_EQ(before[2], link.viewer.kinds[2]);
}

// The screen buffer may be a band or a single pixel: the rest reads black, and areas are clipped.
TEST(PanelImageStream, SmallBufferAndAreasOutsideTheGrid) {
    Bitmap tiny(1, 1, 4);
    tiny.PlotRGB(0, 0, 255, 255, 255);
    Link link(8, 6, 5, 5);
    ASSERT_TRUE(link.Send(tiny, -3, -3, 100, 100));
    ASSERT_TRUE(link.Shows(tiny));
    EXPECT_EQ(0xFFFF, link.viewer.frame[0]);
    EXPECT_EQ(2, link.viewer.kinds[3]);

    link.stream.CodeArea(tiny, 8, 0, 3, 3);  // wholly outside: nothing but the sync
    link.stream.CodeArea(tiny, 0, -5, 3, 5);
    ASSERT_TRUE(link.Send(tiny, 7, 5, 9, 9));
    EXPECT_EQ(49, link.viewer.kinds[0] + link.viewer.kinds[1] + link.viewer.kinds[2] + link.viewer.kinds[3]);
}

// Past 65,536 syncs the numbers repeat: a cell can then hold two entries with the same number and
// different images, and "same sync" must not name the wrong one. Cell 0 keeps its first picture
// (sync 0) through a whole cycle, gets a new one at sync 65536 and goes back and forth; cell 1
// changes every sync meanwhile.
TEST(PanelImageStream, SyncNumbersWrapWithoutLosingTheViewer) {
    constexpr int kW = 4, kH = 4;
    Bitmap screen(2 * kW, kH, 2);
    auto paint = [&](int cell, int shade) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                screen.PlotRGB(cell * kW + x, y, shade, 255 - shade, (x * y * 40) & 255);
    };
    Link link(2, 1, kW, kH);
    paint(0, 10);
    paint(1, 20);
    ASSERT_TRUE(link.Send(screen, 0, 0, 2, 1));
    for (long s = 1; s < 65536; ++s) {
        paint(1, s % 2 == 0 ? 20 : 30);
        ASSERT_TRUE(link.Send(screen, 1, 0, 1, 1));
    }
    ASSERT_EQ(0, link.stream.SyncNumber());
    for (int shade : {40, 10, 40, 10, 40, 50, 40, 10}) {
        paint(0, shade);
        ASSERT_TRUE(link.Send(screen, 0, 0, 1, 1));
        ASSERT_TRUE(link.Shows(screen)) << "shade " << shade;
    }
    EXPECT_EQ(65544, link.viewer.syncs);
}

}  // namespace
