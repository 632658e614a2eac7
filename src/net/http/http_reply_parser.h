#pragma once
// Reads an HTTP/1.x reply as its bytes arrive, in pieces of any size: the status line and header
// lines into a "header" tree, then the body by "Content-Length", by chunks, or up to the end of the
// connection. Every line, chunk size and body has a bound; a reply beyond one is a bad reply.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

inline constexpr int kMaxReplyLineBytes = 16384;
inline constexpr int kMaxReplyHeaderLines = 256;
inline constexpr int64_t kMaxReplyContentBytes = 64 * 1024 * 1024;

class HttpReplyParser {
  public:
    enum class Outcome : uint8_t {
        NeedMore,  // the reply goes on
        Complete,  // the whole reply has been read
        Bad,       // a bad status line, a line or size beyond its bound, or a malformed chunk
    };
    struct Step {
        Outcome outcome = Outcome::NeedMore;
        // Content read by this step, in order.
        std::vector<String> pieces;
    };

    HttpReplyParser() : header_(String("header")) {}

    // Empties everything for the next reply.
    void Reset();
    // Reads the bytes; nothing more may be fed after Complete or Bad.
    [[nodiscard]] Step Feed(std::span<const uint8_t> bytes);

    // "HTTP" (the reason), "HTTP-code", one text child per header line and "HTTP-date".
    XmlNode& header() { return header_; }
    bool header_complete() const { return header_complete_; }
    bool chunked() const { return chunked_; }
    // -1 while the length is not known.
    int64_t content_length() const { return content_length_; }
    int64_t received() const { return received_; }
    // Bytes that arrived after the end of the reply (the connection is then not clean).
    bool has_leftover() const { return !buffer_.empty(); }

  private:
    enum class Body : uint8_t { SizeLine, Data, DataEnd, Trailer };
    bool TakeLine(std::string_view& line, bool& bad);
    Outcome EndHeader();
    Outcome ReadBody(Step& step);
    void AddPiece(Step& step, size_t length);

    XmlNode header_;
    std::vector<String> header_lines_;
    std::string buffer_;
    size_t line_start_ = 0;
    bool header_complete_ = false;
    bool chunked_ = false;
    Body body_ = Body::SizeLine;
    int64_t chunk_remaining_ = 0;
    int64_t content_length_ = 0;
    int64_t received_ = 0;
};

// The Unix time of an HTTP date (the fixed form, the old form with a two-digit year, or the C
// library's form; names exactly as written in English) in nanoseconds, or nullopt.
std::optional<int64_t> ParseHttpDate(std::string_view text);
