/*
 * Shows the terminal's screen to remote viewers and turns what they send into pointer, scan code
 * and keysym input. Repaints mark cells in each connection's PanelDirtyMap; Produce later takes
 * rectangles from it, codes them through the connection's PanelImageStream and sends the bytes as
 * WebSocket messages or as one raw buffer. The connections sit in one static list, and the socket
 * handlers hold plain pointers to them, which are good only while the connection is listed. A
 * second static list keeps the temporary downloads.
 */
#include "net/panel/remote_panel.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "foundation/crypto/random.h"
#include "foundation/log/log.h"
#include "net/panel/panel_image_stream.h"
#include "net/tls/ssl_socket.h"
#include "net/websocket/websocket_server.h"
#include "ui/display/keysym_translation.h"
#include "ui/input/pointer.h"
#include "ui/input/scancode_ring.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"

// ---------------------------------------------------------------- words from a viewer

namespace {

constexpr uint32_t kWordKey = 1u << 31;
constexpr uint32_t kWordScanCode = 1u << 30;
constexpr uint32_t kWordScanPressed = 1u << 29;
// Shares bit 30 with kWordScanCode: raw_ decides whether the bit means a pressed keysym or marks a
// scan code.
constexpr uint32_t kWordKeysymPressed = 1u << 30;
constexpr uint8_t kExtendedPrefix = 224;
constexpr uint8_t kReleased = 0x80;
constexpr int kExtendedOffset = 100;

}  // namespace

// word_ and fill_ outlive the call, so a word may be split across messages: 3 bytes, then 5,
// complete two words and leave nothing over.
void PanelWordReader::Feed(std::string_view bytes) {
    for (char byte : bytes) {
        word_[fill_++] = static_cast<uint8_t>(byte);
        if (fill_ < 4) continue;
        fill_ = 0;
        // The bytes 1E 00 00 E0 give 0xE000001E: bits 31, 30 and 29 set and code 30, which a
        // browser's reader passes on as a press of 30.
        Apply(uint32_t{word_[0]} | uint32_t{word_[1]} << 8 | uint32_t{word_[2]} << 16 |
              uint32_t{word_[3]} << 24);
    }
}

void PanelWordReader::Apply(uint32_t word) {
    if ((word & kWordKey) == 0) {
        // The pointer injection clamps the position to the screen.
        if (input_.pointer)
            input_.pointer(static_cast<int>((word >> 16) & 0x7FFF), static_cast<int>(word & 0x7FFF),
                           (word & 0x8000) != 0);
        return;
    }
    if (raw_) {
        if (input_.keysym) input_.keysym(word & 0x3FFFFFFF, (word & kWordKeysymPressed) != 0);
        return;
    }
    // Character events are the browser's own typing aid; the scan codes carry every key.
    if ((word & kWordScanCode) == 0 || !input_.scancode) return;
    uint32_t code = word & 0x1FFFFFFF;
    bool extended = code > kExtendedOffset;
    if (extended) code -= kExtendedOffset;
    // A set-1 code has seven bits; a larger one would read as the release of another key.
    if (code == 0 || code >= kReleased) return;
    // The prefix goes out ahead of the code for presses and releases alike: releasing 172 sends
    // 224, then 72 | 0x80 = 200.
    if (extended) input_.scancode(kExtendedPrefix);
    bool pressed = (word & kWordScanPressed) != 0;
    input_.scancode(static_cast<uint8_t>(pressed ? code : code | kReleased));
}

// ---------------------------------------------------------------- dirty cells

PanelDirtyMap::PanelDirtyMap(int columns, int rows)
    : columns_(std::max(columns, 1)),
      rows_(std::max(rows, 1)),
      cells_(static_cast<size_t>(columns_ * rows_), 0) {}

// Clips first, so a rectangle may lie partly or wholly outside: column -2 with 5 columns marks
// columns 0 to 2.
void PanelDirtyMap::Mark(int column, int row, int columns, int rows) {
    int left = std::max(column, 0), top = std::max(row, 0);
    int right = std::min(column + columns, columns_), bottom = std::min(row + rows, rows_);
    for (int r = top; r < bottom; ++r)
        for (int c = left; c < right; ++c) {
            uint8_t& cell = cells_[static_cast<size_t>(r * columns_ + c)];
            // dirty_count_ must equal the number of non-zero cells, so a cell that is already
            // dirty is not counted again.
            if (!cell) ++dirty_count_;
            cell = 1;
        }
}

std::optional<PanelRect> PanelDirtyMap::Next() {
    if (dirty_count_ == 0) return std::nullopt;
    int count = columns_ * rows_;
    for (int step = 0; step < count; ++step) {
        int at = (scan_ + step) % count;
        if (!cells_[static_cast<size_t>(at)]) continue;
        PanelRect rect{at % columns_, at / columns_, 1, 1};
        while (rect.column + rect.columns < columns_ && Dirty(rect.column + rect.columns, rect.row))
            ++rect.columns;
        // A row joins only when it is dirty under the full width. With cells 2 to 5 dirty in row 0
        // and 2 to 4 in row 1, the result is row 0 alone, and row 1 waits for a later call.
        for (bool whole = true; whole && rect.row + rect.rows < rows_;) {
            for (int c = rect.column; c < rect.column + rect.columns && whole; ++c)
                whole = Dirty(c, rect.row + rect.rows);
            if (whole) ++rect.rows;
        }
        // Points at the rectangle, not past it: without a Clean in between, the next call finds
        // the same cell again.
        scan_ = at;
        return rect;
    }
    return std::nullopt;
}

// Does no clipping, unlike Mark: the rectangle must lie inside the grid, as those from Next do.
// Cells already clean leave the count alone.
void PanelDirtyMap::Clean(const PanelRect& rect) {
    for (int r = rect.row; r < rect.row + rect.rows; ++r)
        for (int c = rect.column; c < rect.column + rect.columns; ++c) {
            uint8_t& cell = cells_[static_cast<size_t>(r * columns_ + c)];
            if (cell) --dirty_count_;
            cell = 0;
        }
}

// With 8 by 16 pixel cells a cell takes 256 bytes. For 80 columns and room 16368, a row needs
// 20480, so the width halves to 40; a row is then 10240 bytes and one row fits. With room 0 the
// result is still one cell, so there is something to code.
PanelRect FitRawRectangle(const PanelRect& rect, int cell_width, int cell_height, size_t room) {
    PanelRect fitted = rect;
    size_t square = static_cast<size_t>(cell_width) * cell_height * 2;
    while (fitted.columns > 1 && square * fitted.columns > room) fitted.columns = (fitted.columns + 1) / 2;
    size_t row_bytes = square * fitted.columns;
    fitted.rows = std::clamp(static_cast<int>(room / row_bytes), 1, rect.rows);
    return fitted;
}

// ---------------------------------------------------------------- connections

namespace {

// The room a raw viewer's production fills, leaving a little for the sync after it.
constexpr size_t kRawRoom = 16368;

PanelInput TerminalInput() {
    PanelInput input;
    input.pointer = [](int x, int y, bool pressed) { InjectPointer(x, y, pressed); };
    input.scancode = [](uint8_t scancode) { RecordScancode(scancode); };
    input.keysym = [](uint32_t keysym, bool pressed) { VncInjectKeysym(keysym, pressed); };
    return input;
}

// One viewer. Exactly one of websocket_ and socket_ is set, by the constructor used, and IsRaw
// reads the kind from that; neither is owned. stream_ and dirty_ stay null until Start, and
// Invalidate and Produce use them unchecked, so both connect functions call Start before they
// return.
class PanelConnection {
  public:
    // A browser's connection; the framing follows the subprotocol it chose.
    explicit PanelConnection(WebSocketConnection& websocket)
        : websocket_(&websocket),
          base64_(websocket.Subprotocol() == kPanelBase64Protocol),
          reader_(false, TerminalInput()) {}
    // A native viewer on the raw socket of its request.
    explicit PanelConnection(SslSocket& socket) : socket_(&socket), reader_(true, TerminalInput()) {}
    PanelConnection(const PanelConnection&) = delete;
    PanelConnection& operator=(const PanelConnection&) = delete;

    bool IsRaw() const { return socket_ != nullptr; }
    WebSocketConnection* websocket() const { return websocket_; }
    SslSocket* socket() const { return socket_; }

    // The header, the whole grid marked and a sync, so the viewer learns the geometry at once.
    void Start() {
        stream_ = std::make_unique<PanelImageStream>(ScreenColumns, ScreenRows, CellWidth, CellHeight);
        dirty_ = std::make_unique<PanelDirtyMap>(stream_->Columns(), stream_->Rows());
        dirty_->MarkAll();
        Sync();
    }

    void Feed(std::string_view bytes) { reader_.Feed(bytes); }
    void Invalidate(int column, int row, int columns, int rows) { dirty_->Mark(column, row, columns, rows); }

    // Codes nothing for a browser directly: its cells are coded when drained_handler calls
    // Produce. A raw viewer is served right here.
    void Flush() {
        if (!IsRaw()) {
            websocket_->Flush();
            return;
        }
        // A stalled viewer gets no more syncs; the production after the drain ends with its own.
        if (socket_->HasPending()) return;
        // Comes first so that raw_buffer_ has a sync to send even when no cell is dirty.
        Sync();
        Produce();
    }

    // Codes what is dirty, only when the socket has nothing left to send: a browser every dirty
    // rectangle (its send queue paces it), a raw viewer what fits its buffer.
    void Produce() {
        if (IsRaw()) {
            ProduceRaw();
            return;
        }
        // One area at a time: the stream would break if an area began inside another.
        if (producing_) return;
        producing_ = true;
        while (std::optional<PanelRect> rect = dirty_->Next()) Code(*rect);
        producing_ = false;
    }

    void SendFile(const String& url) {
        if (IsRaw()) return;
        String message;
        message.AppendChar(static_cast<char>(PanelMessage::File));
        message += url;
        SendMessage(message);
    }

  private:
    // Browser path. Cells are cleaned once coded and before anything is sent, so a mark made
    // during the sends survives. SendFull sends the whole buffers, and Sync carries the remainder.
    void Code(const PanelRect& rect) {
        stream_->CodeArea(ScreenBitmap, rect.column, rect.row, rect.columns, rect.rows);
        dirty_->Clean(rect);
        SendFull();
        Sync();
    }

    void Sync() {
        stream_->Sync();
        std::vector<uint8_t> bytes = stream_->TakeOutput();
        if (IsRaw()) {
            raw_buffer_.AppendBytes(bytes.data(), static_cast<int>(bytes.size()));
            return;
        }
        SendStream(PanelMessage::Sync, bytes.data(), bytes.size());
    }

    // A browser gets the bytes in messages of at most the buffer's size.
    void SendFull() {
        if (IsRaw()) return;
        std::vector<uint8_t>& output = stream_->Output();
        size_t sent = 0;
        // With 40000 bytes coded, two messages of 16384 go out and 7232 stay in the stream for the
        // Sync that follows.
        while (output.size() - sent >= kPanelOutputBuffer) {
            SendStream(PanelMessage::NoSync, output.data() + sent, kPanelOutputBuffer);
            sent += kPanelOutputBuffer;
        }
        output.erase(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(sent));
    }

    void SendStream(PanelMessage type, const uint8_t* bytes, size_t count) {
        String message;
        message.AppendChar(static_cast<char>(type));
        message.AppendBytes(bytes, static_cast<int>(count));
        SendMessage(message);
    }

    void SendMessage(const String& message) {
        if (base64_)
            websocket_->SendText(message.Base64Encode());
        else
            websocket_->SendBinary(message);
    }

    // Codes at most one rectangle a call, and cleans just the part that fitted; the rest follows
    // when queue_empty_handler calls Produce again.
    void ProduceRaw() {
        if (producing_ || socket_->HasPending()) return;
        producing_ = true;
        if (std::optional<PanelRect> rect = dirty_->Next()) {
            size_t buffered = static_cast<size_t>(raw_buffer_.Length());
            // The subtraction is unsigned, so a buffer already past kRawRoom has to give 0 instead
            // of wrapping to a huge room.
            size_t room = buffered < kRawRoom ? kRawRoom - buffered : 0;
            PanelRect fitted = FitRawRectangle(*rect, stream_->CellWidth(), stream_->CellHeight(), room);
            stream_->CodeArea(ScreenBitmap, fitted.column, fitted.row, fitted.columns, fitted.rows);
            dirty_->Clean(fitted);
            Sync();
        }
        dirty_->RestartScan();
        if (!raw_buffer_.IsEmpty()) {
            socket_->Send(raw_buffer_);
            raw_buffer_ = String();
            // Pushes the sync out past the cork.
            socket_->tcp().SetNoDelay(true);
            socket_->tcp().SetNoDelay(false);
        }
        producing_ = false;
    }

    WebSocketConnection* websocket_ = nullptr;
    SslSocket* socket_ = nullptr;
    bool base64_ = false;
    PanelWordReader reader_;
    std::unique_ptr<PanelImageStream> stream_;
    std::unique_ptr<PanelDirtyMap> dirty_;
    String raw_buffer_;
    bool producing_ = false;
};

// The list holds pointers, so growing or erasing moves no PanelConnection and the addresses held
// by the handlers stay good.
std::vector<std::unique_ptr<PanelConnection>>& Connections() {
    static std::vector<std::unique_ptr<PanelConnection>> connections;
    return connections;
}

std::deque<TempUrl>& TempUrls() {
    static std::deque<TempUrl> urls;
    return urls;
}

// Destroys the connection, so the pointer must not be used afterwards. The injected keys are reset
// whichever viewer leaves, even with others still connected.
void Forget(PanelConnection* connection) {
    std::erase_if(Connections(), [connection](const auto& c) { return c.get() == connection; });
    ResetInjectedKeys();
}

void ConnectBrowser(WebSocketConnection& websocket) {
    auto owned = std::make_unique<PanelConnection>(websocket);
    PanelConnection* connection = owned.get();
    Connections().push_back(std::move(owned));
    websocket.binary_handler = [connection](WebSocketConnection&, const String& bytes) {
        connection->Feed(bytes.View());
    };
    if (websocket.Subprotocol() == kPanelBase64Protocol)
        websocket.text_handler = [connection](WebSocketConnection&, const String& text) {
            // A text message arrives with its terminating zero.
            std::string_view view = text.View();
            if (view.ends_with('\0')) view.remove_suffix(1);
            connection->Feed(String(view).Base64Decode().View());
        };
    websocket.close_handler = [connection](WebSocketConnection&) { Forget(connection); };
    websocket.drained_handler = [connection](WebSocketConnection&) { connection->Produce(); };
    Log(LogCategory::Http, 2, "remote panel connected (%s)", websocket.Subprotocol().Data());
    connection->Start();
}

void ConnectRawViewer(SslSocket& socket) {
    auto owned = std::make_unique<PanelConnection>(socket);
    PanelConnection* connection = owned.get();
    Connections().push_back(std::move(owned));
    socket.tcp().SetBlocking(false);
    socket.tcp().SetCork(true);
    socket.tcp().SetNoDelay(false);
    socket.user = nullptr;
    socket.data_handler = [connection](SslSocket&, std::span<const uint8_t> bytes) {
        connection->Feed(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    socket.queue_empty_handler = [connection](SslSocket&) { connection->Produce(); };
    socket.closed_handler = [connection](SslSocket& closed) {
        closed.data_handler = nullptr;
        closed.queue_empty_handler = nullptr;
        closed.closed_handler = [](SslSocket&) {};
        Forget(connection);
    };
    Log(LogCategory::Http, 2, "remote panel raw viewer connected %s", socket.Description().Data());
    connection->Start();
    // For a raw viewer Start only filled raw_buffer_; this sends it, together with the first
    // rectangle that fits.
    connection->Produce();
}

}  // namespace

// TakenOver is returned even when HandOver gives no socket, and connection is not touched after
// that call.
HttpResult TakeRawViewer(HttpConnection& connection) {
    SslSocket* socket = connection.HandOver();
    if (socket) ConnectRawViewer(*socket);
    return HttpResult::TakenOver();
}

void RegisterRemotePanel() {
    RegisterWebSocketPath(String(kPanelWebSocketPath),
                          String::Format("%s,%s", kPanelBinaryProtocol, kPanelBase64Protocol).Data(),
                          ConnectBrowser);
    AddHttpRoute(
        {HttpRouteOrder::Internal, HttpRouteTest::PrefixAnyCase, String("/_internal/"), InternalPage});
}

void UnregisterRemotePanel() {
    RemotePanelCloseAll();
    UnregisterWebSocketPath(String(kPanelWebSocketPath));
    RemoveHttpRoute(HttpRouteOrder::Internal);
}

void RemotePanelInvalidateCells(int column, int row, int columns, int rows) {
    for (const auto& connection : Connections()) connection->Invalidate(column, row, columns, rows);
}

void RemotePanelFlush() {
    // A flush may close a connection, which leaves the list.
    std::vector<PanelConnection*> connections;
    for (const auto& connection : Connections()) connections.push_back(connection.get());
    for (PanelConnection* connection : connections) {
        // The copied pointer may be stale by now, so it is compared with the list and used only
        // when still found there.
        bool present = std::any_of(Connections().begin(), Connections().end(),
                                   [connection](const auto& c) { return c.get() == connection; });
        if (present) connection->Flush();
    }
}

void RemotePanelCloseAll() {
    // The list is emptied before anything closes; the connections live on in closing until the
    // function returns, after their sockets were told to close.
    std::vector<std::unique_ptr<PanelConnection>> closing = std::move(Connections());
    Connections().clear();
    for (const auto& connection : closing) {
        if (WebSocketConnection* websocket = connection->websocket()) {
            // These handlers hold a pointer that dies with closing, so they are cleared before the
            // close.
            websocket->binary_handler = nullptr;
            websocket->text_handler = nullptr;
            websocket->close_handler = nullptr;
            websocket->drained_handler = nullptr;
            websocket->CloseGoingAway();
        } else if (SslSocket* socket = connection->socket()) {
            socket->data_handler = nullptr;
            socket->queue_empty_handler = nullptr;
            socket->closed_handler = [](SslSocket&) {};
            socket->Close();
        }
    }
    // Forget does not run on this path, so the keys are reset here, once for all viewers dropped.
    if (!closing.empty()) ResetInjectedKeys();
}

bool RemotePanelActive() { return !Connections().empty(); }
int RemotePanelCount() { return static_cast<int>(Connections().size()); }

String CreateTempUrl(std::string_view name, const String& bytes, std::string_view content_type) {
    uint8_t random[16];
    RandomBytes(random, sizeof random);
    String url("/nrp_temp/");
    url += String::FromBytes(random, sizeof random).Base64Encode().UrlEncode();
    url += "/";
    url += String(name).UrlEncode();
    std::deque<TempUrl>& urls = TempUrls();
    while (static_cast<int>(urls.size()) >= kTempUrlCount) urls.pop_back();
    // Stored before the URL is announced, so a browser that asks at once finds it. The list was
    // trimmed to 7 at most, so this makes 8 at most.
    urls.push_front({url, bytes, String(content_type)});
    for (const auto& connection : Connections()) connection->SendFile(url);
    return url;
}

// Compares the encoded text, so the target must not be URL-decoded first. The pointer stays good
// until that entry is displaced by later URLs, because a deque keeps its other elements in place
// when its ends change.
const TempUrl* FindTempUrl(std::string_view target) {
    for (const TempUrl& entry : TempUrls())
        if (entry.url.View() == target) return &entry;
    return nullptr;
}
