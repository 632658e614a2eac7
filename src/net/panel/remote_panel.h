#pragma once
// The remote panel: browsers (over a WebSocket on "/_internal/nrp") and native viewers (over the raw
// socket of a "/_internal/nrp_stream" request) see this terminal's screen as a PanelImageStream and
// point and type on it. The compositor marks the cells it repaints; each connection codes its dirty
// cells only once its socket has sent everything before, so coding never runs ahead of the network:
// a browser then gets every dirty rectangle, a raw viewer what fits its 16384-byte buffer, and the
// rest follows when that has left.
// The relay also keeps the last eight temporary downloads and tells every browser to open a new one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"
#include "net/http/http_server.h"

// The subprotocols of "/_internal/nrp": messages as binary frames, or their Base64 text as text
// frames for browsers that only send text.
inline constexpr const char* kPanelBinaryProtocol = "orvanto-panel-binary";
inline constexpr const char* kPanelBase64Protocol = "orvanto-panel-base64";
inline constexpr const char* kPanelWebSocketPath = "/_internal/nrp";

// First byte of every message to a browser.
enum class PanelMessage : uint8_t {
    NoSync = 0,  // stream bytes, more follow
    Sync = 1,    // stream bytes ending with a sync
    File = 2,    // a temporary URL to open
};

// Stream bytes a connection buffers before it sends them.
inline constexpr size_t kPanelOutputBuffer = 16384;
inline constexpr int kTempUrlCount = 8;

// Registers the WebSocket path and the "/_internal/" route; the reverse closes every viewer.
void RegisterRemotePanel();
void UnregisterRemotePanel();

// The "/_internal/" pages: the panel's page and script, the caller's credentials for the WebSocket,
// the screen and pictures as BMP files, and the raw relay, which takes the connection over.
HttpResult InternalPage(HttpConnection& connection, HttpMessage& request, HttpMessage& reply);

// Makes the request's socket a raw viewer's; the HTTP connection is freed.
HttpResult TakeRawViewer(HttpConnection& connection);

// Marks a cell rectangle changed for every viewer.
void RemotePanelInvalidateCells(int column, int row, int columns, int rows);
// The end of a compositor pass: every viewer whose socket has drained codes what changed.
void RemotePanelFlush();
// Drops every viewer (the screen buffer is being recreated).
void RemotePanelCloseAll();
// True while at least one viewer is connected.
bool RemotePanelActive();
int RemotePanelCount();

struct TempUrl {
    String url;
    String bytes;
    String content_type;
};
// Publishes bytes under "/nrp_temp/<16 random bytes>/<name>" (both parts URL-encoded), displacing
// the oldest of eight, and sends the URL to every browser. Returns the URL.
String CreateTempUrl(std::string_view name, const String& bytes, std::string_view content_type);
// The entry whose URL is exactly the target, or null.
const TempUrl* FindTempUrl(std::string_view target);

// ---- Pieces of the relay, for its owner and its tests ----

// What a viewer's words do to the terminal.
struct PanelInput {
    std::function<void(int x, int y, bool pressed)> pointer;
    std::function<void(uint8_t scancode)> scancode;
    std::function<void(uint32_t keysym, bool pressed)> keysym;
};

// Collects a viewer's bytes into 32-bit little-endian words and applies each complete one: bit 31
// clear is a pointer (x bits 16-30, y bits 0-14, bit 15 pressed); with bit 31 set a browser sends a
// key by scan code (bit 30, code in bits 0-28, bit 29 pressed; anything else is ignored) and a raw
// viewer a keysym (bits 0-29, bit 30 pressed).
class PanelWordReader {
  public:
    PanelWordReader(bool raw, PanelInput input) : raw_(raw), input_(std::move(input)) {}
    void Feed(std::string_view bytes);

  private:
    void Apply(uint32_t word);

    bool raw_;
    PanelInput input_;
    uint8_t word_[4] = {};
    int fill_ = 0;
};

struct PanelRect {
    int column = 0, row = 0, columns = 0, rows = 0;
};

// One byte per cell of a viewer's grid; dirty rectangles are taken from a scan position on.
class PanelDirtyMap {
  public:
    PanelDirtyMap(int columns, int rows);
    // Marks the part of the rectangle inside the grid.
    void Mark(int column, int row, int columns, int rows);
    void MarkAll() { Mark(0, 0, columns_, rows_); }
    // The first dirty cell from the scan position (wrapping once), the run of dirty cells to its
    // right, and the rows below while that whole run is dirty; nullopt when nothing is dirty. The
    // scan position moves to the rectangle; nothing is cleaned.
    std::optional<PanelRect> Next();
    void Clean(const PanelRect& rect);
    void RestartScan() { scan_ = 0; }
    bool AnyDirty() const { return dirty_count_ > 0; }

  private:
    bool Dirty(int column, int row) const {
        return cells_[static_cast<size_t>(row * columns_ + column)] != 0;
    }

    int columns_, rows_;
    std::vector<uint8_t> cells_;
    int dirty_count_ = 0;
    int scan_ = 0;
};

// The part of a dirty rectangle a raw viewer codes into the room left in its buffer, at two bytes
// per pixel: whole rows, the width halved (down to one cell) while not even one row fits.
PanelRect FitRawRectangle(const PanelRect& rect, int cell_width, int cell_height, size_t room);

// The panel's page for this terminal and installation.
String PanelPageHtml(int terminal_number, std::string_view installation);
// The script the page loads, built into the program; empty when the program holds none.
std::string_view PanelScript();
