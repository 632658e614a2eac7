/*
 * Turns the bytes of an HTTP reply into a header tree and body pieces, keeping unread bytes in
 * buffer_ between calls. Feed appends the input and takes lines with TakeLine until an empty one
 * lets EndHeader build the tree and settle how the body is measured; ReadBody then hands out
 * content through AddPiece. The Body states carry a chunked body from call to call, so a reply may
 * be cut at any byte. ParseHttpDate tries three date forms in turn, each with a fresh DateReader.
 */
#include "net/http/http_reply_parser.h"

#include <cstdint>

#include <cstring>

#include "foundation/time/calendar.h"

namespace {

constexpr const char* kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
// The index plus one is the month: "Nov" is entry 10 and gives 11.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The cast keeps bytes from 128 up out of the test where char is signed.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view TrimView(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
    return text;
}

// A cursor over a date text; every step fails once one has failed.
struct DateReader {
    std::string_view text;
    bool ok = true;

    bool Literal(std::string_view word) {
        ok = ok && text.starts_with(word);
        if (ok) text.remove_prefix(word.size());
        return ok;
    }
    // Reads exactly count digits, so "6 " fails when two are asked for. The value means something
    // only while ok holds.
    int Digits(int count) {
        int value = 0;
        for (int i = 0; ok && i < count; ++i) {
            ok = !text.empty() && text.front() >= '0' && text.front() <= '9';
            if (ok) {
                value = value * 10 + (text.front() - '0');
                text.remove_prefix(1);
            }
        }
        return value;
    }
    // The index of the name the text starts with, or -1.
    int Name(const char* const* names, int count) {
        // The first name that is a prefix wins. "Sunday" read with the short names leaves "day",
        // so the ", " expected next fails and the long form gets its turn.
        for (int i = 0; ok && i < count; ++i)
            if (text.starts_with(names[i])) {
                text.remove_prefix(std::strlen(names[i]));
                return i;
            }
        ok = false;
        return -1;
    }
    void Time(int& hours, int& minutes, int& seconds) {
        hours = Digits(2);
        Literal(":");
        minutes = Digits(2);
        Literal(":");
        seconds = Digits(2);
    }
};

std::optional<int64_t> DateValue(int year, int month, int day, int hours, int minutes, int seconds) {
    // Second 60 passes for a leap second. The time parts need no lower bound, since Digits gives
    // nothing below zero.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hours > 23 || minutes > 59 || seconds > 60)
        return std::nullopt;
    const DayNumber number = DateToDay(year, month, day);
    const int64_t unix_seconds = MakeUnixTime(number, hours, minutes, seconds);
    // Nanoseconds reach from 1677 to 2262; a date outside (a server may write any year) has none.
    constexpr int64_t kLimit = INT64_MAX / 1000000000;
    // The limit is 9223372036 seconds; a larger value would overflow the multiplication below.
    if (unix_seconds > kLimit || unix_seconds < -kLimit) return std::nullopt;
    return unix_seconds * 1000000000;
}

}  // namespace

// Failure sticks in the reader, so each form is read to its end and judged once, and the whole
// text must be used up. The day name has to be a known one but is not compared with the date.
std::optional<int64_t> ParseHttpDate(std::string_view text) {
    int hours = 0, minutes = 0, seconds = 0;
    {  // Sun, 06 Nov 1994 08:49:37 GMT
        DateReader r{text};
        r.Name(kShortDays, 7);
        r.Literal(", ");
        int day = r.Digits(2);
        r.Literal(" ");
        int month = r.Name(kMonths, 12) + 1;
        r.Literal(" ");
        int year = r.Digits(4);
        r.Literal(" ");
        r.Time(hours, minutes, seconds);
        r.Literal(" GMT");
        if (r.ok && r.text.empty()) return DateValue(year, month, day, hours, minutes, seconds);
    }
    {  // Sunday, 06-Nov-94 08:49:37 GMT
        DateReader r{text};
        r.Name(kLongDays, 7);
        r.Literal(", ");
        int day = r.Digits(2);
        r.Literal("-");
        int month = r.Name(kMonths, 12) + 1;
        r.Literal("-");
        int year = r.Digits(2);
        // Two digits below 50 count from 2000: 94 gives 1994, 49 gives 2049 and 50 gives 1950.
        year += year < 50 ? 2000 : 1900;
        r.Literal(" ");
        r.Time(hours, minutes, seconds);
        r.Literal(" GMT");
        if (r.ok && r.text.empty()) return DateValue(year, month, day, hours, minutes, seconds);
    }
    {  // Sun Nov  6 08:49:37 1994
        DateReader r{text};
        r.Name(kShortDays, 7);
        r.Literal(" ");
        int month = r.Name(kMonths, 12) + 1;
        r.Literal(" ");
        int day = 0;
        // A day below ten is padded, as in "Nov  6": the first blank was the separator, and this
        // one stands where a digit would.
        if (r.ok && r.text.starts_with(' ')) {
            r.Literal(" ");
            day = r.Digits(1);
        } else {
            day = r.Digits(2);
        }
        r.Literal(" ");
        r.Time(hours, minutes, seconds);
        r.Literal(" ");
        int year = r.Digits(4);
        if (r.ok && r.text.empty()) return DateValue(year, month, day, hours, minutes, seconds);
    }
    return std::nullopt;
}

void HttpReplyParser::Reset() {
    header_.FreeContent(false);
    header_.SetName(String("header"));
    header_lines_.clear();
    // Unread bytes go too, so has_leftover has to be asked before a reset.
    buffer_.clear();
    line_start_ = 0;
    header_complete_ = false;
    chunked_ = false;
    body_ = Body::SizeLine;
    chunk_remaining_ = 0;
    content_length_ = 0;
    received_ = 0;
}

// The next CR LF line of the buffer, without its end. A line beyond the bound, or one holding a
// lone CR or LF, is bad.
bool HttpReplyParser::TakeLine(std::string_view& line, bool& bad) {
    const size_t end = buffer_.find("\r\n");
    if (end == std::string::npos) {
        // Without a line end the buffer may reach the bound but not pass it, which keeps an
        // endless line from filling memory.
        bad = buffer_.size() > static_cast<size_t>(kMaxReplyLineBytes);
        return false;
    }
    // The view points into buffer_, so callers use its text and length before they erase the line.
    line = std::string_view(buffer_).substr(0, end);
    bad = line.size() > static_cast<size_t>(kMaxReplyLineBytes) ||
          line.find_first_of("\r\n") != std::string_view::npos;
    return !bad;
}

HttpReplyParser::Step HttpReplyParser::Feed(std::span<const uint8_t> bytes) {
    Step step;
    buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!header_complete_) {
        std::string_view line;
        bool bad = false;
        if (!TakeLine(line, bad)) {
            step.outcome = bad ? Outcome::Bad : Outcome::NeedMore;
            return step;
        }
        const size_t taken = line.size() + 2;
        if (!line.empty()) {
            if (header_lines_.size() >= static_cast<size_t>(kMaxReplyHeaderLines)) {
                step.outcome = Outcome::Bad;
                return step;
            }
            header_lines_.emplace_back(line);
            buffer_.erase(0, taken);
            continue;
        }
        buffer_.erase(0, taken);
        // Empty lines before a status line are a previous reply's leftovers, not a header.
        if (header_lines_.empty()) continue;
        // NeedMore covers two cases. After a 100 reply header_complete_ is still false and the
        // loop reads the next status line; otherwise it is true, the loop ends and the body
        // follows.
        const Outcome ended = EndHeader();
        if (ended != Outcome::NeedMore) {
            step.outcome = ended;
            return step;
        }
    }
    step.outcome = ReadBody(step);
    return step;
}

HttpReplyParser::Outcome HttpReplyParser::EndHeader() {
    header_.FreeContent(false);
    header_.SetName(String("header"));
    const String& status = header_lines_.front();
    const bool valid = status.StartsWith("HTTP/1.1 ") || status.StartsWith("HTTP/1.0 ");
    int code = 0;
    if (valid) {
        // In "HTTP/1.1 200 OK" the code stands at 9 to 11 and the reason starts at 13.
        header_.AddText("HTTP", status.Mid(13, status.Length()).Data());
        code = static_cast<int>(status.Mid(9, 3).ToIntOr(10, 0));
        header_.AddInt("HTTP-code", code);
    }
    for (size_t i = 1; i < header_lines_.size(); ++i) {
        const std::string_view line = header_lines_[i].View();
        if (line.starts_with(':')) continue;
        // A line without a colon becomes a field with an empty value, since a substr up to npos
        // takes the whole line.
        const size_t colon = line.find(':');
        const std::string_view name = TrimView(line.substr(0, colon));
        const std::string_view value =
            colon == std::string_view::npos ? std::string_view() : TrimView(line.substr(colon + 1));
        header_.AddText(String(name), String(value).Data());
    }
    if (auto date = header_.GetText("Date")) {
        if (auto nanoseconds = ParseHttpDate(date->View())) header_.AddInt64("HTTP-date", *nanoseconds);
    }
    // Tested after the tree is filled, so header() also shows the fields that came with a bad
    // status line.
    if (!valid || code < 100 || code > 999) return Outcome::Bad;
    header_lines_.clear();
    if (code == 100) {
        header_.FreeContent(false);
        header_.SetName(String("header"));
        return Outcome::NeedMore;
    }
    header_complete_ = true;
    // Chunked coding takes precedence: a Content-Length beside it is not looked at.
    chunked_ = header_.GetText("Transfer-Encoding", "") == "chunked";
    if (!chunked_) {
        const std::optional<String> length = header_.GetText("Content-Length");
        // Stays -1 when no length is given: the body then runs to the end of the connection.
        content_length_ = -1;
        if (length) {
            String digits = *length;
            // The fallback -2 makes a length that is no number fail the test below, as a negative
            // one does.
            content_length_ = digits.Trim().ToIntOr(10, -2);
            if (content_length_ < 0 || content_length_ > kMaxReplyContentBytes) return Outcome::Bad;
        } else if (code == 204 || code == 304) {
            // These replies never carry a body.
            content_length_ = 0;
        }
        if (content_length_ == 0) return Outcome::Complete;
    }
    return Outcome::NeedMore;
}

void HttpReplyParser::AddPiece(Step& step, size_t length) {
    step.pieces.emplace_back(buffer_.data(), static_cast<int>(length));
    buffer_.erase(0, length);
    received_ += static_cast<int64_t>(length);
}

HttpReplyParser::Outcome HttpReplyParser::ReadBody(Step& step) {
    if (!chunked_) {
        if (buffer_.empty()) return Outcome::NeedMore;
        size_t length = buffer_.size();
        // Takes no more than is missing: with a length of 10 and 8 received, 5 buffered bytes give
        // a piece of 2, and the 3 left show in has_leftover.
        if (content_length_ >= 0)
            length = std::min<size_t>(length, static_cast<size_t>(content_length_ - received_));
        if (received_ + static_cast<int64_t>(length) > kMaxReplyContentBytes) return Outcome::Bad;
        AddPiece(step, length);
        // Without a length this never gives Complete; the caller has to take the end of the
        // connection as the end of the reply.
        return content_length_ >= 0 && received_ >= content_length_ ? Outcome::Complete : Outcome::NeedMore;
    }
    while (true) {
        // "5\r\nhello\r\n0\r\n\r\n" goes through SizeLine, Data, DataEnd, SizeLine and Trailer to
        // Complete.
        if (body_ == Body::Data) {
            if (buffer_.empty()) return Outcome::NeedMore;
            const size_t length = std::min<size_t>(buffer_.size(), static_cast<size_t>(chunk_remaining_));
            AddPiece(step, length);
            chunk_remaining_ -= static_cast<int64_t>(length);
            if (chunk_remaining_ == 0) body_ = Body::DataEnd;
            continue;
        }
        std::string_view line;
        bool bad = false;
        if (!TakeLine(line, bad)) return bad ? Outcome::Bad : Outcome::NeedMore;
        const size_t taken = line.size() + 2;
        if (body_ == Body::DataEnd) {
            // The CR LF that ends each chunk's data.
            if (!line.empty()) return Outcome::Bad;
            buffer_.erase(0, taken);
            body_ = Body::SizeLine;
            continue;
        }
        if (body_ == Body::Trailer) {
            const bool end = line.empty();
            buffer_.erase(0, taken);
            if (end) return Outcome::Complete;
            continue;
        }
        // A size line: hexadecimal digits, then anything (extensions) after them.
        int64_t size = 0;
        size_t digits = 0;
        for (; digits < line.size(); ++digits) {
            const char c = line[digits];
            const int value = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (value < 0) break;
            size = size * 16 + value;
            // "1a" gives 1 * 16 + 10 = 26. The bound is tested at each digit, so size cannot
            // overflow however many digits come.
            if (size > kMaxReplyContentBytes) return Outcome::Bad;
        }
        if (digits == 0) return Outcome::Bad;
        buffer_.erase(0, taken);
        if (received_ + size > kMaxReplyContentBytes) return Outcome::Bad;
        // A chunk of size 0 is the last; the trailer lines after it are dropped up to an empty
        // line.
        if (size == 0) {
            body_ = Body::Trailer;
            continue;
        }
        chunk_remaining_ = size;
        body_ = Body::Data;
    }
}
