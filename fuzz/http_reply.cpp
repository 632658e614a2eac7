// Replies of outside web servers to the program's HTTP client: status line, header lines, bodies by
// length, by chunks or to the end, fed in pieces of any size, and the dates they carry.
#include <cstdlib>
#include <string_view>

#include "net/http/http_reply_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    (void)ParseHttpDate({reinterpret_cast<const char*>(data) + 1, size - 1});
    HttpReplyParser parser;
    const size_t piece = 1 + data[0] % 64;
    int64_t content = 0;
    for (size_t position = 1; position < size; position += piece) {
        HttpReplyParser::Step step = parser.Feed({data + position, std::min(piece, size - position)});
        for (const String& part : step.pieces) content += part.Length();
        if (step.outcome != HttpReplyParser::Outcome::NeedMore) break;
    }
    if (content > kMaxReplyContentBytes) std::abort();
    return 0;
}
