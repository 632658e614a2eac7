#include "net/vnc/vnc_session.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "foundation/core/byte_reader.h"
#include "ui/graphics/bitmap.h"
#include "ui/input/pointer.h"

namespace {

// A screen of 80 x 40 pixels in cells of 10 x 10 (8 columns, 4 rows), each pixel a colour of its own.
struct Screen {
    Bitmap bitmap{80, 40, 4};
    VncScreen view{&bitmap, 80, 40, 8, 4};
    Screen() {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x) bitmap.PlotRGB(x, y, x * 3, y * 6, (x + y) & 255);
    }
};

std::string Format(const VncPixelFormat& f) {
    uint8_t bytes[kVncPixelFormatSize];
    WritePixelFormat(f, bytes);
    return std::string("\0\0\0\0", 4) + std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

std::string UpdateRequest(bool incremental, int x, int y, int w, int h) {
    std::string m = {3, static_cast<char>(incremental)};
    for (int v : {x, y, w, h}) m += {static_cast<char>(v >> 8), static_cast<char>(v & 255)};
    return m;
}

constexpr VncPixelFormat k565{16, 16, 0, 1, 31, 63, 31, 11, 5, 0};

// The viewer's side: reads updates into a frame of viewer pixels.
struct Viewer {
    int bytes = 4;
    std::vector<uint32_t> frame = std::vector<uint32_t>(80 * 40, 0xDEADBEEF);
    std::vector<std::array<int, 4>> rects;
    z_stream inflater{};
    Viewer() { inflateInit(&inflater); }
    ~Viewer() { inflateEnd(&inflater); }

    // Consumes whole updates from the bytes; returns how many were read.
    int Read(std::string& data) {
        int updates = 0;
        ByteReader r(data);
        while (r.Has(4) && data[r.Position()] == 0) {
            (void)r.Skip(2);
            int count = r.U16Be();
            for (int i = 0; i < count; ++i) {
                int x = r.U16Be(), y = r.U16Be(), w = r.U16Be(), h = r.U16Be();
                int32_t encoding = static_cast<int32_t>(r.U32Be());
                std::string pixels;
                if (encoding == 6) {
                    uint32_t length = r.U32Be();
                    std::string_view packed = *r.Bytes(length);
                    pixels.resize(static_cast<size_t>(w) * h * bytes);
                    inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
                    inflater.avail_in = length;
                    inflater.next_out = reinterpret_cast<Bytef*>(pixels.data());
                    inflater.avail_out = static_cast<uInt>(pixels.size());
                    EXPECT_NE(inflate(&inflater, Z_SYNC_FLUSH), Z_STREAM_ERROR);
                    EXPECT_EQ(inflater.avail_out, 0u);
                } else {
                    EXPECT_EQ(encoding, 0);
                    pixels = std::string(*r.Bytes(static_cast<size_t>(w) * h * bytes));
                }
                EXPECT_FALSE(r.Failed());
                for (int row = 0; row < h; ++row)
                    for (int col = 0; col < w; ++col) {
                        uint32_t v = 0;
                        for (int b = 0; b < bytes; ++b)
                            v |= uint32_t{static_cast<uint8_t>(pixels[((row * w) + col) * bytes + b])}
                                 << (8 * b);
                        frame[(y + row) * 80 + x + col] = v;
                    }
                rects.push_back({x, y, w, h});
            }
            ++updates;
        }
        data.erase(0, r.Position());
        return updates;
    }
};

struct Fixture {
    Screen screen;
    VncSettings settings;
    std::vector<std::pair<uint32_t, bool>> keys;
    std::vector<std::array<int, 3>> points;
    std::unique_ptr<VncSession> session;
    std::string out;

    explicit Fixture(VncSettings s = {}) : settings(s) {
        VncInput input;
        input.key = [this](uint32_t k, bool p) { keys.push_back({k, p}); };
        input.pointer = [this](int x, int y, bool p) { points.push_back({x, y, p}); };
        session = std::make_unique<VncSession>(7, screen.view, settings, std::move(input));
    }
    VncVerdict Send(std::string_view bytes) { return session->Receive(bytes); }
    // Produces and "sends" until the session has nothing more to give.
    void Drain() {
        for (int i = 0; i < 10000; ++i) {
            EXPECT_EQ(session->Produce(), VncVerdict::Continue);
            if (!session->HasOutput()) return;
            auto unsent = session->Unsent();
            out.append(reinterpret_cast<const char*>(unsent.data()), unsent.size());
            session->Sent(unsent.size());
        }
        ADD_FAILURE() << "the session never ran dry";
    }
    void Greet(const char* version = "RFB 003.008\n") {
        ASSERT_EQ(Send(version), VncVerdict::Continue);
        ASSERT_EQ(Send(std::string(1, '\1')), VncVerdict::Continue);
        Drain();
        out.clear();
    }
};

TEST(VncSession, GreetsAnyVersionAndAnnouncesTheScreen) {
    Fixture f;
    f.Drain();
    EXPECT_EQ(f.out, "RFB 003.003\n");
    f.out.clear();
    EXPECT_EQ(f.Send("RFB 003.008\n"), VncVerdict::Continue);  // only "RFB " is checked
    EXPECT_EQ(f.Send(std::string(1, '\1')), VncVerdict::Continue);
    f.Drain();
    std::string expected("\0\0\0\1\0\x50\0\x28", 8);
    expected += std::string("\x20\x18\0\1\0\xff\0\xff\0\xff\x10\x08\0\0\0\0", 16);
    expected += std::string("\0\0\0\x13", 4) + std::string("Orvanto VNC server", 19);
    EXPECT_EQ(f.out, expected);
    EXPECT_EQ(f.session->State(), VncState::Initialised);

    Fixture wrong;
    EXPECT_EQ(wrong.Send("HTTP/1.1 GET"), VncVerdict::Disconnect);
}

TEST(VncSession, OnlyServablePixelFormatsAreAccepted) {
    struct Case {
        VncPixelFormat format;
        PixelFormatCheck check;
    } cases[] = {
        {k565, PixelFormatCheck::Accepted},
        {{32, 24, 0, 1, 255, 255, 255, 0, 8, 16}, PixelFormatCheck::Accepted},
        {{24, 24, 0, 1, 255, 255, 255, 16, 8, 0}, PixelFormatCheck::Accepted},
        {{8, 8, 1, 1, 7, 7, 3, 0, 3, 6}, PixelFormatCheck::Accepted},  // byte order means nothing at 8 bits
        {{12, 12, 0, 1, 15, 15, 15, 8, 4, 0}, PixelFormatCheck::NotByteMultiple},
        {{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, PixelFormatCheck::NotByteMultiple},
        {{8, 8, 0, 0, 7, 7, 3, 0, 3, 6}, PixelFormatCheck::NotTrueColour},
        {{32, 24, 1, 1, 255, 255, 255, 16, 8, 0}, PixelFormatCheck::BigEndian},
        {{16, 16, 0, 1, 31, 63, 31, 12, 5, 0}, PixelFormatCheck::ComponentOutside},
        {{32, 24, 0, 1, 255, 255, 255, 255, 8, 0}, PixelFormatCheck::ComponentOutside},
        {{8, 8, 0, 1, 65535, 7, 3, 0, 3, 6}, PixelFormatCheck::ComponentOutside},
        // A component without bits: its shift may reach the pixel's width, past what a shift can do.
        {{32, 24, 0, 1, 0, 255, 255, 32, 8, 0}, PixelFormatCheck::ComponentOutside},
        {{32, 24, 0, 1, 255, 255, 0, 16, 8, 0}, PixelFormatCheck::ComponentOutside},
        {{8, 8, 0, 1, 7, 0, 3, 0, 8, 6}, PixelFormatCheck::ComponentOutside},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckViewerPixelFormat(c.format), c.check) << int{c.format.bits_per_pixel};
        Fixture f;
        f.Greet();
        VncVerdict verdict = f.Send(Format(c.format));
        EXPECT_EQ(verdict,
                  c.check == PixelFormatCheck::Accepted ? VncVerdict::Continue : VncVerdict::Disconnect);
    }
}

TEST(VncSession, PixelsReachTheViewerInItsFormatRawAndZlib) {
    for (bool zlib : {false, true}) {
        for (bool sixteen : {false, true}) {
            Fixture f;
            f.Greet();
            Viewer viewer;
            if (sixteen) {
                ASSERT_EQ(f.Send(Format(k565)), VncVerdict::Continue);
                viewer.bytes = 2;
            }
            if (zlib) {
                ASSERT_EQ(f.Send(std::string("\2\0\0\1\0\0\0\6", 8)), VncVerdict::Continue);
            }
            EXPECT_EQ(f.session->SameFormat(), !sixteen);
            ASSERT_EQ(f.Send(UpdateRequest(false, 0, 0, 80, 40)), VncVerdict::Continue);
            f.Drain();
            EXPECT_EQ(viewer.Read(f.out), 1);
            EXPECT_TRUE(f.out.empty());
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 80; ++x) {
                    uint32_t pixel = f.screen.bitmap.Pixel32(x, y, 0);
                    uint32_t expected = sixteen ? f.screen.bitmap.Pixel16(x, y) : pixel;
                    ASSERT_EQ(viewer.frame[y * 80 + x], expected) << x << "," << y << " zlib " << zlib;
                }
        }
    }
}

TEST(VncSession, ChangesFlowWithoutNewRequestsUnlessTheViewerMustAskForEach) {
    for (bool wait : {false, true}) {
        VncSettings settings;
        settings.wait_update_request = wait;
        Fixture f(settings);
        f.Greet();
        Viewer viewer;
        ASSERT_EQ(f.Send(UpdateRequest(true, 0, 0, 80, 40)), VncVerdict::Continue);
        f.Drain();
        EXPECT_EQ(viewer.Read(f.out), 1);
        f.session->Invalidate(2, 1, 1, 1);
        f.Drain();
        EXPECT_EQ(viewer.Read(f.out), wait ? 0 : 1);
        ASSERT_EQ(f.Send(UpdateRequest(true, 0, 0, 80, 40)), VncVerdict::Continue);
        f.Drain();
        EXPECT_EQ(viewer.Read(f.out), wait ? 1 : 0);
        EXPECT_EQ(viewer.rects.back(), (std::array<int, 4>{20, 10, 10, 10}));
    }
}

TEST(VncSession, ABudgetSmallerThanACellRowCutsAcrossAndSendsEveryCell) {
    VncSettings settings;
    settings.network_buffer_size = 200;     // threshold 100
    settings.raw_image_buffer_size = 1700;  // budget 1600 bytes: four cells of 400, half a row
    Fixture f(settings);
    f.Greet();
    EXPECT_EQ(f.session->RectangleBudget(), 1600);
    Viewer viewer;
    ASSERT_EQ(f.Send(UpdateRequest(false, 0, 0, 80, 40)), VncVerdict::Continue);
    f.Drain();
    EXPECT_GE(viewer.Read(f.out), 1);
    for (const auto& r : viewer.rects) EXPECT_LE(r[2] * r[3] * 4, 1600);
    EXPECT_EQ(f.session->DirtyCount(), 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(viewer.frame[y * 80 + x], f.screen.bitmap.Pixel32(x, y, 0));

    // Settings too small for one cell still send it whole.
    settings.raw_image_buffer_size = 10;
    Fixture tiny(settings);
    tiny.Greet();
    EXPECT_GE(tiny.session->RectangleBudget(), 400);
    ASSERT_EQ(tiny.Send(UpdateRequest(false, 0, 0, 80, 40)), VncVerdict::Continue);
    tiny.Drain();
    EXPECT_EQ(tiny.session->DirtyCount(), 0);
}

TEST(VncSession, RequestsAreClippedToTheScreen) {
    struct Case {
        int x, y, w, h;
        std::vector<std::array<int, 4>> rects;
    } cases[] = {
        {75, 35, 65535, 65535, {{70, 30, 10, 10}}},
        {65535, 0, 65535, 65535, {}},
        {0, 0, 0, 10, {}},
        {15, 5, 10, 10, {{10, 0, 20, 20}}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Greet();
        ASSERT_EQ(f.Send(UpdateRequest(true, 0, 0, 80, 40)), VncVerdict::Continue);
        f.Drain();  // the first whole screen
        Viewer viewer;
        viewer.Read(f.out);
        viewer.rects.clear();
        ASSERT_EQ(f.Send(UpdateRequest(false, c.x, c.y, c.w, c.h)), VncVerdict::Continue);
        f.Drain();
        viewer.Read(f.out);
        EXPECT_EQ(viewer.rects, c.rects) << c.x << "," << c.y;
    }
}

TEST(VncSession, ABandBufferIsReadOnlyWhereItHoldsRows) {
    Fixture f;
    // Ten rows held, from row 10 on: the rest of the screen goes out black.
    f.screen.bitmap.SetSize(80, 10, 4);
    f.screen.bitmap.SetRowOrigin(10);
    f.screen.bitmap.Clear(255);
    f.Greet();
    Viewer viewer;
    ASSERT_EQ(f.Send(UpdateRequest(false, 0, 0, 80, 40)), VncVerdict::Continue);
    f.Drain();
    viewer.Read(f.out);
    for (int y = 0; y < 40; ++y) {
        uint32_t expected = y >= 10 && y < 20 ? f.screen.bitmap.Pixel32(0, 10, 0) : 0;
        EXPECT_EQ(viewer.frame[y * 80 + 40], expected) << y;
    }
}

TEST(VncSession, InputReachesItsTargetsAndBadMessagesEndOnlyTheSession) {
    Fixture f;
    f.Greet();
    ASSERT_EQ(f.Send(std::string("\4\1\0\0\0\0\xff\x52", 8)), VncVerdict::Continue);
    // A cut text is skipped however it is split, and the pointer event after it is read.
    ASSERT_EQ(f.Send(std::string("\6\0\0\0\0\0\0\5ab", 10)), VncVerdict::Continue);
    ASSERT_EQ(f.Send(std::string("cde\5\1\x01\x2c\0", 8)), VncVerdict::Continue);
    ASSERT_EQ(f.Send(std::string("\x09", 1)), VncVerdict::Continue);
    EXPECT_EQ(f.keys, (std::vector<std::pair<uint32_t, bool>>{{0xFF52, true}}));
    EXPECT_EQ(f.points, (std::vector<std::array<int, 3>>{{300, 9, 1}}));

    for (std::string bad : {std::string("\1", 1), std::string("\x09", 1), std::string(70000, '\4')}) {
        Fixture g;
        g.Greet();
        EXPECT_EQ(g.Send(bad), VncVerdict::Disconnect) << int{bad[0]};
    }
    VncSettings broken;
    broken.window_bits = 40;  // zlib refuses it: the viewer asking for zlib is dropped
    Fixture z(broken);
    z.Greet();
    EXPECT_EQ(z.Send(std::string("\2\0\0\1\0\0\0\6", 8)), VncVerdict::Disconnect);
}

TEST(VncSession, PointerEventsAreClampedToTheScreen) {
    PointerScreen screen;
    screen.width = 800;
    screen.height = 600;
    SetPointerScreen(screen);
    struct Case {
        int x, y, ex, ey;
    } cases[] = {{65535, 65535, 799, 599}, {-5, 300, 0, 300}, {400, 700, 400, 599}, {10, 20, 10, 20}};
    for (const Case& c : cases) {
        InjectPointer(c.x, c.y, false);
        EXPECT_EQ(Pointer().present, (PointerSample{c.ex, c.ey, 0})) << c.x << "," << c.y;
    }
    ClearPointerQueue();
}

TEST(VncSession, TheBellWaitsForTheEndOfAnUpdate) {
    Fixture f;
    f.Greet();
    ASSERT_EQ(f.Send(UpdateRequest(false, 0, 0, 80, 40)), VncVerdict::Continue);
    f.session->RingBell();
    f.Drain();
    Viewer viewer;
    EXPECT_EQ(viewer.Read(f.out), 1);
    EXPECT_EQ(f.out, "\2");
}

}  // namespace
