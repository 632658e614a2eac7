/*
 * Plays short clips, encoded on the spot, in a VideoView and checks what reaches ScreenBitmap,
 * which cells become dirty and when play ends. Clip turns a synthetic picture sequence into a file
 * through two encoder runs, the first supplying the model for the second. The scheduler moves play
 * on, so a test has to call RunScheduler, directly or through PlayToEnd, before later frames can
 * show. SourcePixel gives both the encoder's input and the expected colours, so the two cannot
 * drift apart.
 */
#include "ui/components/video_view.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/codecs/ovideo_codec.h"
#include "foundation/time/clocks.h"
#include "support/temp_folder.h"
#include "ui/components/component_fixture.h"
#include "ui/graphics/palette.h"
#include "ui/screen/screen.h"
#include "ui/window/window.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The source pixel of frame f at (x, y): a gradient with a red square that moves one macro-block a
// frame (the colour of a macro-block is coded at half resolution, so a square within one keeps its
// colour).
void SourcePixel(int f, int x, int y, uint8_t* rgb) {
    // Frame 5 gives 5 % 4 = 1, so its square covers x 16 to 31 and y 16 to 31; after four frames
    // the square is back at the left edge.
    bool square = x >= 16 * (f % 4) && x < 16 * (f % 4) + 16 && y >= 16 && y < 32;
    // The gradients fit a byte up to x = 107 and y = 65; a larger clip would wrap around and put
    // hard edges into the picture.
    rgb[0] = square ? 220 : static_cast<uint8_t>(40 + x * 2);
    rgb[1] = square ? 30 : static_cast<uint8_t>(60 + y * 3);
    rgb[2] = square ? 40 : 150;
}

// Builds the raw input of the encoder: width and height as 16-bit little-endian values, then for
// each frame its RGB rows followed by a 16-bit pause. A 64 x 48 frame takes 64 * 48 * 3 + 2 = 9218
// bytes.
Bytes EncoderInput(int width, int height, int frames, int pause_ms) {
    Bytes in = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
                static_cast<uint8_t>(height >> 8)};
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t rgb[3];
                SourcePixel(f, x, y, rgb);
                in.insert(in.end(), rgb, rgb + 3);
            }
        in.push_back(static_cast<uint8_t>(pause_ms));
        in.push_back(static_cast<uint8_t>(pause_ms >> 8));
    }
    return in;
}

// Runs the encoder wholly in memory. Clip calls it first with no model and coding off, and stores
// that output as the model file which the second call names with coding on.
Bytes RunEncoder(const Bytes& input, const std::string& model, bool coding) {
    std::FILE* in = fmemopen(const_cast<uint8_t*>(input.data()), input.size(), "rb");
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    OVideoEncode(in, out, nullptr, String(model.c_str()), true, coding);
    std::fclose(in);
    // The stream must be closed before the buffer is read: open_memstream sets the pointer and the
    // size on a flush or close, and leaves the buffer to the caller to free.
    std::fclose(out);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

class VideoViewTest : public ComponentFixture {
  protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        window_.Init(2, 2, 60, 40, "Video");
        window_.show(false);
        (void)RefreshScreen();
    }
    // The depth test changes these globals, so the four-byte screen is put back here even when a
    // test stops at a failed assertion.
    void TearDown() override {
        SetScreenDepth(4);
        ScreenBitmap.SetSize(ScreenWidth, ScreenHeight, 4);
        ComponentFixture::TearDown();
    }

    // A clip of our own encoder in a file of the folder.
    std::string Clip(const char* name, int frames, int pause_ms, int width = 64, int height = 48) {
        // Both runs get the same input, so the model fits the clip it codes. The file "model" is
        // overwritten by the next clip.
        Bytes input = EncoderInput(width, height, frames, pause_ms);
        Bytes model = RunEncoder(input, "", false);
        TempFolder::Write(folder_ / "model", std::string(model.begin(), model.end()));
        Bytes stream = RunEncoder(input, folder_ / "model", true);
        return Write(name, stream);
    }
    std::string Write(const char* name, const Bytes& bytes) {
        TempFolder::Write(folder_ / name, std::string(bytes.begin(), bytes.end()));
        return folder_ / name;
    }
    // Runs the scheduler until the view stops; the milliseconds of play, or -1 when it never stops.
    int64_t PlayToEnd(VideoView& view) {
        int64_t start = MonotonicMillis();
        // The step limit turns a view that would play on without end into a failed check instead
        // of a hanging test.
        for (int step = 0; step < 100000 && view.IsPlaying(); ++step)
            RunScheduler(5, true, Restriction::Unrestricted, "test");
        return view.IsPlaying() ? -1 : MonotonicMillis() - start;
    }
    bool AnyDirtyOutside(int x1, int y1, int x2, int y2) const {
        for (int r = 0; r < ScreenRows; ++r)
            for (int c = 0; c < ScreenColumns; ++c) {
                // A cell counts as inside as soon as one of its pixels overlaps the rectangle: a
                // cell over pixels 20 to 29 passes for a rectangle starting at 25. Dirty marks
                // cover whole cells, so the edge cells of a frame may reach beyond it.
                bool inside =
                    CellX(c + 1) - 1 >= x1 && CellX(c) <= x2 && CellY(r + 1) - 1 >= y1 && CellY(r) <= y2;
                if (IsDirty(c, r) && !inside) return true;
            }
        return false;
    }

    FakeClock clock_;
    TempFolder folder_;
    Window window_;
};

TEST_F(VideoViewTest, AFrameIsCentredOnBlackAndOnlyWhatItChangedIsRepainted) {
    VideoView view(&window_, 1, 1, 50, 30);
    view.Play(Clip("clip.ov", 4, 100).c_str(), -1);
    ASSERT_TRUE(view.IsPlaying());
    Paint();
    EXPECT_FALSE(WasDrawn("Video not available."));
    // x2 and y2 are inclusive, hence the + 1. A view from 30 to 529 is 500 pixels wide, so a
    // 64-pixel frame starts (500 - 64) / 2 = 218 pixels in, at 248.
    int left = view.x1 + (view.x2 - view.x1 - 64 + 1) / 2, top = view.y1 + (view.y2 - view.y1 - 48 + 1) / 2;
    // The surround is black on every side; inside, the first frame close to its source.
    for (auto [x, y] : {std::pair{view.x1, view.y1},
                        {view.x2, view.y2},
                        {left - 1, top + 10},
                        {left + 64, top + 10},
                        {left + 10, top - 1},
                        {left + 10, top + 48}})
        EXPECT_EQ(ScreenBitmap.GetRGB(x, y), (Rgb{0, 0, 0})) << x << "," << y;
    // The point (8, 24) lies in the red square of frame 0, (63, 47) is the last pixel of the frame
    // and the other two lie on the gradient. At (2, 2) the source is 44, 66, 150.
    for (auto [x, y] : {std::pair{2, 2}, {8, 24}, {40, 40}, {63, 47}}) {
        uint8_t source[3];
        SourcePixel(0, x, y, source);
        Rgb shown = ScreenBitmap.GetRGB(left + x, top + y);
        EXPECT_NEAR(shown.red, source[0], 12) << x << "," << y;
        EXPECT_NEAR(shown.green, source[1], 12) << x << "," << y;
        EXPECT_NEAR(shown.blue, source[2], 12) << x << "," << y;
    }
    // The next frame moves the square: cells of the frame are marked, none elsewhere.
    ClearDirty();
    // Stops at the first dirty cell, so that the check below sees the marks of one change and not
    // those of several frames.
    for (int i = 0; i < 40 && !AnyDirty(); ++i) RunScheduler(5, true, Restriction::Unrestricted, "test");
    EXPECT_TRUE(AnyDirty());
    EXPECT_FALSE(AnyDirtyOutside(left, top, left + 63, top + 47));
}

TEST_F(VideoViewTest, PlaysForItsTimeOrItsCountWithFramesOfAtLeast40Ms) {
    // A negative duration counts plays and a positive one is in seconds. 5 frames * 100 ms * 2
    // plays = 1000 ms; a 300 ms clip played for one second runs three times and 100 ms into a
    // fourth; 5 frames raised to 40 ms each take 200 ms.
    struct Case {
        int frames, pause_ms, duration;
        int64_t expected_ms;
    } cases[] = {
        {5, 100, -2, 1000},  // twice
        {3, 100, 1, 1000},   // one second, starting the file again while time is left
        {5, 10, -1, 200},    // 10 ms frames are shown for 40 ms
    };
    for (const Case& c : cases) {
        VideoView view(&window_, 1, 1, 50, 30);
        view.Play(Clip("timed.ov", c.frames, c.pause_ms).c_str(), c.duration);
        EXPECT_TRUE(view.IsPlaying());
        int64_t played = PlayToEnd(view);
        EXPECT_GE(played, c.expected_ms) << c.duration;
        EXPECT_LE(played, c.expected_ms + 10) << c.duration;
        EXPECT_EQ(view.remaining(), 0);
    }
    // A duration of zero and a null path both leave the view stopped straight after Play.
    VideoView view(&window_, 1, 1, 50, 30);
    view.Play(Clip("none.ov", 2, 100).c_str(), 0);
    EXPECT_FALSE(view.IsPlaying());
    view.Play(nullptr, 10);
    EXPECT_FALSE(view.IsPlaying());
}

TEST_F(VideoViewTest, AStreamWithoutFramesEndsPlayingInsteadOfStartingAgainForEver) {
    Bytes clip;
    {
        Bytes input = EncoderInput(32, 16, 1, 100);
        Bytes model = RunEncoder(input, "", false);
        TempFolder::Write(folder_ / "model", std::string(model.begin(), model.end()));
        clip = RunEncoder(input, folder_ / "model", true);
    }
    // The good 12-byte header, then the end record at once.
    Bytes header_only(clip.begin(), clip.begin() + 12);
    header_only.insert(header_only.end(), {0, 0, 0, 0, 0});
    // Both durations ask for repeated play, by time and by count. The view must have given up by
    // the time Play returns, as no scheduler call comes between.
    for (int duration : {10, -1000000}) {
        VideoView view(&window_, 1, 1, 50, 30);
        view.Play(Write("empty.ov", header_only).c_str(), duration);
        EXPECT_FALSE(view.IsPlaying()) << duration;
        EXPECT_EQ(view.remaining(), 0);
        Paint();
        EXPECT_TRUE(WasDrawn("Video not available."));
    }
}

TEST_F(VideoViewTest, MissingDamagedTruncatedAndFlippedFilesEndAndShowThatNoVideoIsAvailable) {
    Bytes good;
    {
        std::string path = Clip("good.ov", 6, 50);
        std::string text = TempFolder::Read(path);
        good.assign(text.begin(), text.end());
    }
    std::vector<std::pair<std::string, Bytes>> variants;
    variants.push_back({"missing", {}});
    Bytes magic = good;
    // Inverts all the bits of one byte in the header; the bit flips further down start behind the
    // header's 12 bytes.
    magic[1] ^= 0xFF;
    variants.push_back({"magic", magic});
    // The cuts fall inside the header, one byte after it, at a third and at half of the file, and
    // just before the last byte.
    for (size_t cut : {size_t{5}, size_t{13}, good.size() / 3, good.size() / 2, good.size() - 1})
        variants.push_back({"cut " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut)});
    // Flips one bit per variant, at up to 23 places spread evenly over the data behind the header.
    for (size_t bit = 12 * 8; bit < good.size() * 8; bit += good.size() * 8 / 23) {
        Bytes flipped = good;
        flipped[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        variants.push_back({"bit " + std::to_string(bit), flipped});
    }
    for (const auto& [name, bytes] : variants) {
        VideoView view(&window_, 1, 1, 50, 30);
        std::string path =
            name == "missing" ? std::string(folder_ / "absent.ov") : Write("variant.ov", bytes);
        view.Play(path.c_str(), -3);
        // Some damaged files may still yield frames, so the test asks just that play ends, within
        // three plays, and that the notice is painted afterwards.
        EXPECT_GE(PlayToEnd(view), 0) << name;
        Paint();
        EXPECT_TRUE(WasDrawn("Video not available.")) << name;
    }
}

TEST_F(VideoViewTest, EveryScreenDepthShowsTheFrameCloseToItsSource) {
    std::string clip = Clip("depths.ov", 2, 100);
    for (int depth : {1, 2, 3, 4}) {
        // The depth and the bitmap have to change together, before the view paints, so that the
        // pixels are written and read back at the same size.
        SetScreenDepth(depth);
        ScreenBitmap.SetSize(ScreenWidth, ScreenHeight, depth);
        VideoView view(&window_, 1, 1, 50, 30);
        view.Play(clip.c_str(), -1);
        Paint();
        int left = view.x1 + (view.x2 - view.x1 - 64 + 1) / 2,
            top = view.y1 + (view.y2 - view.y1 - 48 + 1) / 2;
        for (auto [x, y] : {std::pair{2, 2}, {8, 24}, {40, 40}}) {
            uint8_t s[3];
            SourcePixel(0, x, y, s);
            Rgb shown = ScreenBitmap.GetRGB(left + x, top + y);
            if (depth == 1) {
                // A one-byte screen shows the luma through the palette's greys.
                int luma = (s[0] + 2 * s[1] + s[2]) / 4;
                EXPECT_EQ(shown.red, shown.green);
                EXPECT_NEAR(shown.green, luma, 14) << x << "," << y;
            } else {
                EXPECT_NEAR(shown.red, s[0], 14) << depth << " " << x << "," << y;
                EXPECT_NEAR(shown.green, s[1], 14) << depth << " " << x << "," << y;
                EXPECT_NEAR(shown.blue, s[2], 14) << depth << " " << x << "," << y;
            }
        }
    }
}

TEST_F(VideoViewTest, APressWaitsForTheReleaseAndTheViewPaintsItsWholeArea) {
    VideoView view(&window_, 3, 4, 20, 10);
    CellRect rect;
    ASSERT_TRUE(view.OpaqueRect(rect));
    // The window itself starts at cell (2, 2), yet the rectangle equals the constructor's
    // arguments: it is given in cells of the window and not of the screen.
    EXPECT_EQ(rect.left, 3);
    EXPECT_EQ(rect.top, 4);
    EXPECT_EQ(rect.width, 20);
    EXPECT_EQ(rect.height, 10);
    EXPECT_EQ(view.Press(view.x1 + 1, view.y1 + 1, 0), 0);
    // A view without a window refuses the press with -1, where the attached one took it with 0.
    VideoView detached;
    EXPECT_EQ(detached.Press(0, 0, 0), -1);
}

}  // namespace
