/*
 * Replaces the stored lines of a ticket: the old rows are erased first, then the text is cut at
 * line feeds and each piece is inserted as a numbered row.
 */
#include "documents/ticket_lines/ticket_text.h"

#include <cstring>
#include <string>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "foundation/codepage/code_pages.h"

namespace {

// One byte of the field is kept for the terminating zero.
constexpr size_t kLineWidth = sizeof(TicketTextRecord::text) - 1;
constexpr uint32_t kEuroSign = 0x20AC;
constexpr char kLatin9Euro = '\xA4';

// One line as ISO 8859-15 bytes: the euro sign becomes 0xA4, other code points above 255 are
// dropped, and the line ends after kLineWidth bytes.
std::string Latin9Line(std::string_view utf8) {
    std::string bytes;
    while (!utf8.empty() && bytes.size() < kLineWidth) {
        const Utf8Char character = Utf8Decode(utf8);
        utf8.remove_prefix(static_cast<size_t>(character.length));
        if (character.code_point == kEuroSign)
            bytes += kLatin9Euro;
        else if (character.code_point <= 0xFF)
            bytes += static_cast<char>(character.code_point);
    }
    return bytes;
}

void EraseLines(Table& lines, int code) {
    // The position is looked up afresh for each row. A failed read or erase must end the loop, or
    // the same row would be found forever.
    while (const std::optional<int> at = lines.FindWhere({{"code", code}})) {
        const std::optional<TicketTextRecord> line = lines.GetAt<TicketTextRecord>(*at);
        if (!line || lines.Erase(&*line, true) != EditResult::Done) return;
    }
}

}  // namespace

void StoreTicketText(int code, std::string_view text) {
    Table* lines = Table::Lookup(TicketTextRecord::kTableName);
    if (!lines) return;
    EraseLines(*lines, code);
    if (text.empty()) return;
    int number = 1;
    for (;;) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Zeroing the record matters: strncpy adds no terminator when it copies the full width.
        TicketTextRecord record{};
        record.code = code;
        record.line = number++;
        const String stored = FromLatin9(Latin9Line(line));
        std::strncpy(record.text, stored.CStr(), kLineWidth);
        (void)lines->Insert(&record);
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}
