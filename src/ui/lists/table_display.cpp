#include "ui/lists/table_display.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/query/query_language.h"
#include "foundation/codepage/code_pages.h"
#include "ui/components/list_box.h"
#include "ui/components/memo.h"

namespace {

constexpr int kPixelsPerChar = 6;
constexpr int kRightAligned = 0x20000;
constexpr int kMaxTabStops = 16;
constexpr size_t kMaxCaption = 932;
constexpr size_t kMaxLine = 1021;
constexpr int kFieldText = 63;
constexpr int kSearchFieldText = 127;
constexpr size_t kMaxMemoText = 8000;

bool IsTextField(const Table& table, int field) { return table.FieldAt(field)->type == FieldType::Text; }

// The plain ASCII upper-case form of a program text.
std::string UpperAscii(std::string_view text) {
    std::string form = ToAscii(text).ToUpper().Data();
    return form;
}

}  // namespace

void DisplayTableInList(ListBox& list, const Table& table) {
    std::string caption;
    std::vector<int> stops;
    int column = 0;
    for (int f = 0; f < table.FieldCount(); ++f) {
        const FieldDef& field = *table.FieldAt(f);
        const std::string name = std::string(field.name.View()) + '\t';
        if (caption.size() + name.size() < kMaxCaption) caption += name;
        if (field.type == FieldType::Text) {
            stops.push_back(column);
            column += field.size * kPixelsPerChar;
        } else {
            column += (field.size + field.decimal) * kPixelsPerChar;
            stops.push_back((column - 3) | kRightAligned);
        }
    }
    list.SetCaption(caption.c_str());
    list.SetTabs(std::min(static_cast<int>(stops.size()), kMaxTabStops), stops.data());
    list.Clear();

    int shown = 0;
    for (const RecordRef& ref : table.Records()) {
        if (shown++ == kDisplayedRecords) break;
        std::string line;
        for (int f = 0; f < table.FieldCount(); ++f) {
            const std::string piece = std::string(table.GetText(ref.Bytes(), f, kFieldText).View()) + '\t';
            if (line.size() + piece.size() > kMaxLine) break;
            line += piece;
        }
        list.AddItem(line.c_str(), shown, 0);
    }
}

String NormaliseSearchText(std::string_view text) {
    std::string kept;
    for (char c : UpperAscii(text)) {
        if (c == ',') c = ' ';
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ') kept += c;
    }
    // A blank stays only when a character other than a blank follows it.
    std::string normal;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] == ' ' && (i + 1 == kept.size() || kept[i + 1] == ' ')) continue;
        normal += kept[i];
    }
    return String(normal.c_str());
}

void ShowSearchMatches(Memo& memo, const Table& table, std::string_view search_text) {
    if (table.FieldCount() == 0 || !IsTextField(table, 0)) return;
    std::vector<std::string> words;
    const String normal = NormaliseSearchText(search_text);
    for (std::string_view rest = normal.View(); !rest.empty();) {
        const size_t end = rest.find(' ');
        if (end != 0) words.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }

    std::string result;
    int matches = 0;
    for (const RecordRef& ref : table.Records()) {
        if (matches == kSearchMatches) break;
        std::string text = table.GetText(ref.Bytes(), 0, kSearchFieldText).Data();
        std::string form = UpperAscii(text);
        // One ASCII character stands for each program character, so a mark's place fits both.
        const bool all_found = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
            return form.find(word) != std::string::npos;
        });
        if (!all_found) continue;
        for (const std::string& word : words) {
            const size_t at = form.find(word);
            if (at == std::string::npos) continue;  // split by the marks of an overlapping word
            for (std::string* s : {&form, &text}) {
                s->insert(at + word.size(), 1, kMatchEnd);
                s->insert(at, 1, kMatchStart);
            }
        }
        result += text;
        result += '\r';
        ++matches;
    }
    if (result.size() > kMaxMemoText) result.resize(kMaxMemoText);
    memo.SetText(result.c_str());
}

void ShowQueryAsText(Memo& memo, std::string_view query_text) {
    const QueryResult result = ExecuteQuery(query_text);
    const Table& table = result.table;
    String text;
    for (const RecordRef& ref : table.Records()) {
        for (int f = 0; f < table.FieldCount(); ++f) {
            const FieldDef& field = *table.FieldAt(f);
            const String value = table.GetText(ref.Bytes(), f);
            text += String::Format("%*s", field.size + field.decimal, value.CStr());
        }
    }
    memo.SetText(text.CStr());
}
