#include "net/panel/remote_panel.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "net/panel/panel_stream_decoder.h"
#include "support/source_tree.h"
#include "ui/input/pointer.h"
#include "ui/input/scancode_ring.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"

namespace {

using panel_test::StreamDecoder;

uint32_t ScanWord(uint32_t code, bool pressed) { return 0xC0000000u | (pressed ? 1u << 29 : 0) | code; }
uint32_t PointerWord(uint32_t x, uint32_t y, bool pressed) { return x << 16 | (pressed ? 0x8000u : 0) | y; }

std::string WordBytes(std::initializer_list<uint32_t> words) {
    std::string bytes;
    for (uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(word >> shift & 255);
    return bytes;
}

struct Heard {
    std::vector<std::string> events;
    PanelInput Input() {
        PanelInput input;
        input.pointer = [this](int x, int y, bool pressed) {
            events.push_back("pointer " + std::to_string(x) + "," + std::to_string(y) +
                             (pressed ? " down" : " up"));
        };
        input.scancode = [this](uint8_t code) { events.push_back("scan " + std::to_string(code)); };
        input.keysym = [this](uint32_t keysym, bool pressed) {
            events.push_back("keysym " + std::to_string(keysym) + (pressed ? " down" : " up"));
        };
        return input;
    }
};

TEST(PanelWordReader, BrowserWordsInAnySplit) {
    Heard heard;
    PanelWordReader reader(false, heard.Input());
    std::string bytes = WordBytes({
        PointerWord(32767, 12, true),
        PointerWord(5, 32767, false),
        ScanWord(30, true),   // A pressed
        ScanWord(30, false),  // A released
        ScanWord(172, true),  // Up: the extended prefix, then 72
        ScanWord(172, false),
        0x80000000u | (1u << 29) | 'a',  // a character event
        ScanWord(128, true),             // the extended 28, keypad Enter
        ScanWord(0, true),               // codes that are no set-1 key
        ScanWord(228, true),
        ScanWord(0x1FFFFFFF, true),
    });
    // One byte, then three, then the rest less one, then the last: words complete across feeds.
    reader.Feed(bytes.substr(0, 1));
    reader.Feed(bytes.substr(1, 3));
    reader.Feed(bytes.substr(4, bytes.size() - 5));
    reader.Feed(bytes.substr(bytes.size() - 1));
    std::vector<std::string> expected = {"pointer 32767,12 down",
                                         "pointer 5,32767 up",
                                         "scan 30",
                                         "scan 158",
                                         "scan 224",
                                         "scan 72",
                                         "scan 224",
                                         "scan 200",
                                         "scan 224",
                                         "scan 28"};
    EXPECT_EQ(heard.events, expected);
}

TEST(PanelWordReader, RawViewersSendKeysyms) {
    Heard heard;
    PanelWordReader reader(true, heard.Input());
    reader.Feed(
        WordBytes({0x80000000u | (1u << 30) | 0xFF0D, 0x80000000u | 0xFF0D, PointerWord(3, 4, true)}));
    std::vector<std::string> expected = {"keysym 65293 down", "keysym 65293 up", "pointer 3,4 down"};
    EXPECT_EQ(heard.events, expected);
}

// The terminal's own injection keeps a pointer word inside the screen, whatever it says.
TEST(PanelWordReader, PointerWordsLandOnTheScreen) {
    PointerScreen screen;
    screen.width = screen.display_width = 800;
    screen.height = screen.display_height = 600;
    SetPointerScreen(screen);
    PanelInput input;
    input.pointer = [](int x, int y, bool pressed) { InjectPointer(x, y, pressed); };
    PanelWordReader reader(false, std::move(input));
    reader.Feed(WordBytes({PointerWord(32767, 32767, true)}));
    EXPECT_EQ(Pointer().present.x, 799);
    EXPECT_EQ(Pointer().present.y, 599);
    reader.Feed(WordBytes({PointerWord(0, 0, false)}));
    ClearPointerQueue();
}

TEST(PanelDirtyMap, RectanglesFromTheScanPosition) {
    PanelDirtyMap map(6, 4);
    EXPECT_FALSE(map.Next());
    // An L: columns 1-3 of row 1, column 1 of rows 2-3; and cell (5, 0).
    map.Mark(1, 1, 3, 1);
    map.Mark(1, 2, 1, 2);
    map.Mark(5, 0, 4, 1);  // clipped to the grid
    map.Mark(-3, -3, 2, 2);
    auto take = [&] {
        std::optional<PanelRect> rect = map.Next();
        if (!rect) return std::string("none");
        map.Clean(*rect);
        return std::to_string(rect->column) + "," + std::to_string(rect->row) + " " +
               std::to_string(rect->columns) + "x" + std::to_string(rect->rows);
    };
    EXPECT_EQ(take(), "5,0 1x1");
    EXPECT_EQ(take(), "1,1 3x1");
    EXPECT_EQ(take(), "1,2 1x2");
    EXPECT_EQ(take(), "none");
    EXPECT_FALSE(map.AnyDirty());
    // The scan goes on from the last rectangle and wraps once round the grid.
    map.Mark(0, 0, 1, 1);
    map.Mark(3, 3, 1, 1);
    EXPECT_EQ(take(), "3,3 1x1");
    EXPECT_EQ(take(), "0,0 1x1");
    // A run whose next row is dirty only in part stays one row high.
    map.Mark(0, 0, 4, 1);
    map.Mark(0, 1, 3, 1);
    EXPECT_EQ(take(), "0,0 4x1");
    EXPECT_EQ(take(), "0,1 3x1");
}

TEST(PanelRawBudget, WholeRowsThenHalvedWidths) {
    struct Case {
        PanelRect rect;
        size_t room;
        PanelRect expected;
    } cases[] = {
        {{0, 0, 80, 60}, 16368, {0, 0, 80, 1}},  // 10 x 10 cells: a row of 80 is 16000 bytes
        {{0, 0, 80, 60}, 15000, {0, 0, 40, 1}}, {{2, 3, 10, 5}, 16368, {2, 3, 10, 5}},  // fits whole
        {{2, 3, 10, 50}, 16368, {2, 3, 10, 8}},                                         // 2000 bytes a row
        {{0, 0, 80, 60}, 0, {0, 0, 1, 1}},  // no room: still one cell
    };
    for (const Case& c : cases) {
        PanelRect got = FitRawRectangle(c.rect, 10, 10, c.room);
        EXPECT_EQ(got.column, c.expected.column);
        EXPECT_EQ(got.row, c.expected.row);
        EXPECT_EQ(got.columns, c.expected.columns) << c.room;
        EXPECT_EQ(got.rows, c.expected.rows) << c.room;
    }
}

TEST(TempUrls, EightNewestFoundByTheirWholeUrl) {
    std::vector<String> urls;
    for (int i = 0; i < 9; ++i)
        urls.push_back(CreateTempUrl("bill 4/" + std::to_string(i) + ".pdf", String::Format("%%PDF-%d", i),
                                     "application/pdf"));
    const String& newest = urls.back();
    ASSERT_TRUE(newest.StartsWith("/nrp_temp/"));
    // "/nrp_temp/", the random part, "/", the name; neither part holds a raw '/' or space.
    std::string_view rest = newest.View().substr(10);
    size_t slash = rest.find('/');
    ASSERT_NE(slash, std::string_view::npos);
    EXPECT_EQ(rest.substr(slash + 1).find_first_of("/ "), std::string_view::npos) << newest.Data();
    EXPECT_NE(urls[7], urls[8]);

    const TempUrl* found = FindTempUrl(newest.View());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->bytes, String("%PDF-8"));
    EXPECT_EQ(found->content_type, String("application/pdf"));
    EXPECT_EQ(FindTempUrl(urls[0].View()), nullptr) << "the ninth displaces the first";
    EXPECT_NE(FindTempUrl(urls[1].View()), nullptr);
    EXPECT_EQ(FindTempUrl((newest + "x").View()), nullptr);
    EXPECT_EQ(FindTempUrl(newest.View().substr(0, newest.Length() - 1)), nullptr);
}

// ---------------------------------------------------------------- pages

class InternalPages : public ::testing::Test {
  protected:
    void SetUp() override {
        ScreenBitmap.SetSize(40, 30, 2);
        ScreenBitmap.FillRect(0, 0, 39, 29, 3);
    }
    void TearDown() override { ScreenBitmap.SetSize(0, 0); }

    HttpResult Get(const char* target, HttpMethod method = HttpMethod::Get) {
        request_ = std::make_unique<HttpMessage>();
        reply_ = std::make_unique<HttpMessage>();
        request_->AddField("URI", target);
        request_->AddField("Authorization", "Basic dGlsbDpzZWNyZXQ=");
        request_->method = method;
        return InternalPage(connection_, *request_, *reply_);
    }
    const HttpMessage& reply() const { return *reply_; }

    HttpConnection connection_{nullptr};
    std::unique_ptr<HttpMessage> request_, reply_;
};

TEST_F(InternalPages, PageScriptAndCredentials) {
    ASSERT_TRUE(Get("/_internal/nrp.html").IsDone());
    EXPECT_EQ(reply().Field("Content-Type"), String("text/html"));
    EXPECT_EQ(reply().Field("Cache-Control"), String("no-cache"));
    EXPECT_EQ(PanelPageHtml(3, "Casa <Pepe> & Co"),
              String("<!DOCTYPE html>\n<html>\n  <head>\n    <meta charset=\"utf-8\" />\n"
                     "    <title>Remote Desktop - 3 - Casa &lt;Pepe&gt; &amp; Co</title>\n"
                     "    <script src=\"nrp.js\" language=\"javascript\" type=\"text/javascript\"></script>\n"
                     "  </head>\n  <body>\n  </body>\n</html>\n"));

    ASSERT_TRUE(Get("/_internal/nrp.js").IsDone());
    EXPECT_EQ(reply().Field("Content-Type"), String("application/javascript"));
    // The script from the source tree, unpacked from the program's archive.
    std::optional<String> source = String::LoadFile(SourceTreePath("src/net/panel/web/nrp.js").c_str());
    ASSERT_TRUE(source);
    EXPECT_EQ(reply().body, *source);

    ASSERT_TRUE(Get("/_internal/get_websocket_authorization").IsDone());
    EXPECT_EQ(reply().Field("Content-Type"), String("text/ascii"));
    EXPECT_EQ(reply().body, String("Basic dGlsbDpzZWNyZXQ="));
}

TEST_F(InternalPages, PicturesAndRefusals) {
    ASSERT_TRUE(Get("/_internal/screen.bmp").IsDone());
    EXPECT_EQ(reply().Field("Content-Type"), String("image/bmp"));
    EXPECT_TRUE(reply().body.StartsWith("BM"));
    EXPECT_EQ(reply().body, ScreenBitmap.WriteBmp(false));
    // Without a desktop picture the background is the screen.
    ASSERT_TRUE(Get("/_internal/Background.BMP", HttpMethod::Head).IsDone());
    EXPECT_EQ(reply().body, ScreenBitmap.WriteBmp(false));

    struct Case {
        const char* target;
        HttpMethod method;
        int status;
    } cases[] = {
        {"/_internal/screen.bmp", HttpMethod::Post, 405},
        {"/_internal/screen.png", HttpMethod::Get, 404},
        {"/_internal/screen", HttpMethod::Get, 404},
        {"/_internal/nothing.bmp", HttpMethod::Get, 404},
        {"/_internal/glyph999.bmp", HttpMethod::Get, 404},
        {"/_internal/glyphx.bmp", HttpMethod::Get, 404},
        {"/_internal/image/no such product.bmp", HttpMethod::Get, 404},
        {"/_internal/NRP.HTML", HttpMethod::Get, 404},
        {"/_internal/nrp.html?x", HttpMethod::Get, 404},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.target, c.method).ErrorStatus(), c.status) << c.target;
}

// ---------------------------------------------------------------- the relay on a running server

int FreePort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

std::string MaskedFrame(uint8_t first, const std::string& payload) {
    std::string frame(1, static_cast<char>(first));
    const uint8_t mask[4] = {0x21, 0x43, 0x65, 0x87};
    frame += static_cast<char>(0x80 | payload.size());
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    return frame;
}

class PanelRelay : public ::testing::Test {
  protected:
    static constexpr int kColumns = 40, kRows = 30, kCell = 10;

    void SetUp() override {
        ScreenColumns = kColumns;
        ScreenRows = kRows;
        CellWidth = CellHeight = kCell;
        ScreenWidth = kColumns * kCell;
        ScreenHeight = kRows * kCell;
        ScreenBitmap.SetSize(ScreenWidth, ScreenHeight, 2);
        Paint(1);
        ProgramSettings.Set("HTTP_username", "till");
        ProgramSettings.Set("HTTP_password", "secret");
        RegisterRemotePanel();
        // A free port can be taken by another program between the probe and the listen: try another.
        for (int attempt = 0; attempt < 5 && !HttpServerRunning(false); ++attempt) {
            port_ = FreePort();
            ProgramSettings.Set("HTTP_port", String::FromInt(port_).Data());
            StopHttpServer();
            StartHttpServer();
        }
        ASSERT_TRUE(HttpServerRunning(false));
    }
    void TearDown() override {
        if (client_ >= 0) close(client_);
        for (int i = 0; i < 20 && RemotePanelActive(); ++i)
            RunScheduler(5, true, Restriction::Restricted, "test");
        UnregisterRemotePanel();
        StopHttpServer();
        ScreenBitmap.SetSize(0, 0);
    }

    // Random pixels, the same for the same seed.
    void Paint(unsigned seed) {
        std::mt19937 random(seed);
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                ScreenBitmap.PlotRGB(x, y, static_cast<int>(random() & 255), static_cast<int>(random() & 255),
                                     static_cast<int>(random() & 255));
    }

    void Connect(const std::string& request) {
        client_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        Send(request);
    }
    void Upgrade(const char* protocol) {
        Connect(std::string("GET /_internal/nrp HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\n"
                            "Connection: Upgrade\r\nUpgrade: websocket\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Protocol: ") +
                protocol + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
        std::string reply = ReceiveUntil([this] { return received_.find("\r\n\r\n") != std::string::npos; });
        ASSERT_NE(reply.find("101 Switching Protocols"), std::string::npos) << reply;
        received_.erase(0, received_.find("\r\n\r\n") + 4);
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(send(client_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    void Pump(int passes) {
        for (int i = 0; i < passes; ++i) RunScheduler(2, true, Restriction::Restricted, "test");
    }
    // Runs the server and reads until done() (or 3000 passes).
    template <typename Done>
    std::string ReceiveUntil(Done done) {
        for (int i = 0; i < 3000 && !done() && !peer_closed_; ++i) {
            RunScheduler(2, true, Restriction::Restricted, "test");
            char buffer[65536];
            for (;;) {
                ssize_t got = recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0) received_.append(buffer, static_cast<size_t>(got));
                if (got == 0) peer_closed_ = true;
                if (got <= 0) break;
            }
        }
        return received_;
    }

    // Takes the complete server frames received so far: each binary or Base64 text message goes to
    // the viewer, which decodes after every sync message.
    void TakeMessages() {
        for (;;) {
            if (received_.size() < 2) return;
            auto byte = [this](size_t i) { return static_cast<uint8_t>(received_[i]); };
            uint8_t opcode = byte(0) & 0x0F;
            uint64_t length = byte(1) & 0x7F;
            size_t head = 2;
            if (length == 126) {
                if (received_.size() < 4) return;
                length = uint64_t{byte(2)} << 8 | byte(3);
                head = 4;
            } else if (length == 127) {
                if (received_.size() < 10) return;
                length = 0;
                for (size_t i = 2; i < 10; ++i) length = length << 8 | byte(i);
                head = 10;
            }
            if (received_.size() < head + length) return;
            std::string payload = received_.substr(head, length);
            received_.erase(0, head + length);
            if (opcode == 1) payload = String(payload).Base64Decode().View();
            if (opcode == 1) ++text_messages_;
            if (opcode != 1 && opcode != 2) continue;
            ASSERT_FALSE(payload.empty());
            uint8_t type = static_cast<uint8_t>(payload[0]);
            types_.push_back(type);
            if (type == static_cast<uint8_t>(PanelMessage::File)) {
                files_.push_back(payload.substr(1));
                continue;
            }
            viewer_->Feed(std::vector<uint8_t>(payload.begin() + 1, payload.end()));
            if (type == static_cast<uint8_t>(PanelMessage::Sync)) {
                ASSERT_TRUE(viewer_->Run());
            }
        }
    }
    bool ViewerShowsScreen() const {
        if (viewer_->columns != kColumns) return false;
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                if (viewer_->frame[static_cast<size_t>(y * ScreenWidth + x)] != ScreenBitmap.Pixel16(x, y))
                    return false;
        return true;
    }
    bool Shown() {
        TakeMessages();
        return ViewerShowsScreen();
    }

    // What the fixture keeps of one browser; Swap makes another the one the calls above talk to.
    struct Browser {
        int client = -1;
        std::string received;
        bool peer_closed = false;
        std::unique_ptr<StreamDecoder> viewer = std::make_unique<StreamDecoder>();
        std::vector<uint8_t> types;
        std::vector<std::string> files;
        int text_messages = 0;
    };
    void Swap(Browser& other) {
        std::swap(client_, other.client);
        std::swap(received_, other.received);
        std::swap(peer_closed_, other.peer_closed);
        std::swap(viewer_, other.viewer);
        std::swap(types_, other.types);
        std::swap(files_, other.files);
        std::swap(text_messages_, other.text_messages);
    }

    int port_ = 0;
    int client_ = -1;
    std::string received_;
    bool peer_closed_ = false;
    std::unique_ptr<StreamDecoder> viewer_ = std::make_unique<StreamDecoder>();
    std::vector<uint8_t> types_;
    std::vector<std::string> files_;
    int text_messages_ = 0;
};

TEST_F(PanelRelay, ABrowserGetsTheHeaderTheWholeScreenThenOnlyWhatChanges) {
    Upgrade(kPanelBinaryProtocol);
    ReceiveUntil([this] { return Shown(); });
    ASSERT_TRUE(ViewerShowsScreen());
    EXPECT_EQ(viewer_->columns, kColumns);
    EXPECT_EQ(viewer_->rows, kRows);
    EXPECT_EQ(viewer_->width, kCell);
    EXPECT_EQ(types_.front(), static_cast<uint8_t>(PanelMessage::Sync)) << "the header comes with a sync";
    // The whole screen is one area of 1200 new cells, far above the buffer: several messages.
    EXPECT_GT(std::count(types_.begin(), types_.end(), static_cast<uint8_t>(PanelMessage::NoSync)), 3);
    EXPECT_EQ(RemotePanelCount(), 1);

    // Nothing changes: a flush sends nothing.
    long syncs = viewer_->syncs;
    RemotePanelFlush();
    Pump(20);
    TakeMessages();
    EXPECT_EQ(viewer_->syncs, syncs);
    EXPECT_TRUE(received_.empty());

    // A changed rectangle reaches the viewer as one area and its sync.
    ScreenBitmap.FillRect(30, 40, 69, 59, 7);
    RemotePanelInvalidateCells(3, 4, 4, 2);
    RemotePanelFlush();
    ReceiveUntil([this] { return Shown(); });
    EXPECT_TRUE(ViewerShowsScreen());
    EXPECT_EQ(viewer_->syncs, syncs + 1);

    // A document for the browser to open.
    String url = CreateTempUrl("bill.pdf", "%PDF-1.4", "application/pdf");
    ReceiveUntil([this] {
        TakeMessages();
        return !files_.empty();
    });
    ASSERT_EQ(files_.size(), 1u);
    EXPECT_EQ(files_[0], url.View());
}

// Each browser has its own stream: a second one that joins later gets the whole screen as new
// cells, and a change then reaches both, coded for each.
TEST_F(PanelRelay, TwoBrowsersEachGetTheirOwnStream) {
    Upgrade(kPanelBinaryProtocol);
    ReceiveUntil([this] { return Shown(); });
    Paint(2);
    RemotePanelInvalidateCells(0, 0, kColumns, kRows);
    RemotePanelFlush();
    ReceiveUntil([this] { return Shown(); });
    long first_syncs = viewer_->syncs;

    Browser first;
    Swap(first);
    Upgrade(kPanelBase64Protocol);
    ReceiveUntil([this] { return Shown(); });
    EXPECT_EQ(RemotePanelCount(), 2);
    EXPECT_EQ(viewer_->kinds[3], kColumns * kRows) << "a new stream knows no cell yet";
    long second_syncs = viewer_->syncs;

    ScreenBitmap.FillRect(0, 0, 99, 9, 5);
    RemotePanelInvalidateCells(0, 0, 10, 1);
    RemotePanelFlush();
    ReceiveUntil([this] { return Shown(); });
    EXPECT_EQ(viewer_->syncs, second_syncs + 1);
    Swap(first);
    ReceiveUntil([this] { return Shown(); });
    EXPECT_EQ(viewer_->syncs, first_syncs + 1);
    close(first.client);
}

TEST_F(PanelRelay, BrowserWordsBecomePointerAndScanCodes) {
    PointerScreen screen;
    screen.width = screen.display_width = ScreenWidth;
    screen.height = screen.display_height = ScreenHeight;
    SetPointerScreen(screen);
    Scancodes().Clear();
    Upgrade(kPanelBinaryProtocol);
    std::string words = WordBytes({PointerWord(32000, 17, true), ScanWord(172, true), ScanWord(16, false)});
    // The words are split across two frames.
    Send(MaskedFrame(0x82, words.substr(0, 6)) + MaskedFrame(0x82, words.substr(6)));
    for (int i = 0; i < 200 && Scancodes().WriteCount() < 3; ++i) Pump(1);
    EXPECT_EQ(Pointer().present.x, ScreenWidth - 1);
    EXPECT_EQ(Pointer().present.y, 17);
    ASSERT_EQ(Scancodes().WriteCount(), 3);
    EXPECT_EQ(Scancodes().At(0), 224);
    EXPECT_EQ(Scancodes().At(1), 72);
    EXPECT_EQ(Scancodes().At(2), 16 | 0x80);
    ClearPointerQueue();
    Scancodes().Clear();
}

TEST_F(PanelRelay, Base64FramingBothWays) {
    Scancodes().Clear();
    Upgrade(kPanelBase64Protocol);
    ReceiveUntil([this] { return Shown(); });
    EXPECT_TRUE(ViewerShowsScreen());
    EXPECT_GT(text_messages_, 1);
    Send(MaskedFrame(0x81, String(WordBytes({ScanWord(30, true)})).Base64Encode().Data()));
    for (int i = 0; i < 200 && Scancodes().WriteCount() < 1; ++i) Pump(1);
    ASSERT_EQ(Scancodes().WriteCount(), 1);
    EXPECT_EQ(Scancodes().At(0), 30);
    Scancodes().Clear();
}

// A browser that reads nothing holds the relay back: passes go on changing the screen, but frames
// are coded only when the socket has drained, so the viewer later sees few frames and the last screen.
TEST_F(PanelRelay, FramesWaitForTheSocketToDrain) {
    Upgrade(kPanelBinaryProtocol);
    ReceiveUntil([this] { return Shown(); });
    long syncs = viewer_->syncs;
    constexpr int kPasses = 100;
    for (int pass = 0; pass < kPasses; ++pass) {
        Paint(100 + static_cast<unsigned>(pass));
        RemotePanelInvalidateCells(0, 0, kColumns, kRows);
        RemotePanelFlush();
        Pump(1);
    }
    ReceiveUntil([this] { return Shown(); });
    EXPECT_TRUE(ViewerShowsScreen());
    EXPECT_LT(viewer_->syncs - syncs, kPasses / 4)
        << "each frame is about 300 kB, beyond what loopback holds";
    EXPECT_GE(viewer_->syncs - syncs, 1);
}

TEST_F(PanelRelay, ARawViewerGetsTheScreenInBoundedPassesAndSendsKeysyms) {
    Connect("GET /_internal/nrp_stream HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\n\r\n");
    // No HTTP answer: the stream starts at once, and the whole screen arrives in passes of at most
    // one buffer each, without any further compositor pass.
    auto feed = [this] {
        if (!received_.empty()) {
            viewer_->Feed(std::vector<uint8_t>(received_.begin(), received_.end()));
            received_.clear();
            EXPECT_TRUE(viewer_->Run());
        }
        return ViewerShowsScreen();
    };
    ReceiveUntil(feed);
    ASSERT_TRUE(ViewerShowsScreen());
    EXPECT_GT(viewer_->syncs, 10) << "1200 cells of 200 bytes fit 16368 bytes 81 at a time";
    EXPECT_EQ(RemotePanelCount(), 1);

    Scancodes().Clear();
    Send(WordBytes({0xC000FF52u, 0x8000FF52u}));  // Up pressed and released
    for (int i = 0; i < 200 && Scancodes().WriteCount() < 4; ++i) Pump(1);
    ASSERT_EQ(Scancodes().WriteCount(), 4);
    EXPECT_EQ(Scancodes().At(1), 72);
    EXPECT_EQ(Scancodes().At(3), 72 | 0x80);
    Scancodes().Clear();

    close(client_);
    client_ = -1;
    for (int i = 0; i < 200 && RemotePanelActive(); ++i) Pump(1);
    EXPECT_FALSE(RemotePanelActive()) << "a closed socket leaves the list";
}

TEST_F(PanelRelay, TemporaryUrlsAreServedBeforeTheStaticFiles) {
    String url = CreateTempUrl("bill 12.pdf", "%PDF-1.4 bill", "application/pdf");
    Connect("GET " + std::string(url.View()) + " HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\n\r\n");
    std::string reply = ReceiveUntil(
        [this] { return received_.find("bill", received_.find("\r\n\r\n")) != std::string::npos; });
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_NE(reply.find("Content-Type: application/pdf\r\n"), std::string::npos) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\n%PDF-1.4 bill")) << reply;
    close(client_);
    received_.clear();
    peer_closed_ = false;
    Connect("GET " + std::string(url.View()) + "x HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\n\r\n");
    EXPECT_EQ(ReceiveUntil([this] {
                  return received_.find("</html>") != std::string::npos;
              }).rfind("HTTP/1.1 404", 0),
              0u);
}

TEST_F(PanelRelay, CloseAllDropsEveryViewer) {
    Upgrade(kPanelBinaryProtocol);
    ReceiveUntil([this] { return Shown(); });
    RemotePanelCloseAll();
    EXPECT_FALSE(RemotePanelActive());
    ReceiveUntil([this] { return received_.find("\x88\x02\x03\xe9") != std::string::npos; });
    EXPECT_NE(received_.find("\x88\x02\x03\xe9"), std::string::npos) << "a close frame with 1001";
}

}  // namespace
