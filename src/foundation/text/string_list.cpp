/*
 * Splits text into lists, edits them by index or content, joins them and looks up key=value items.
 * Items are String handles, so storing or returning an existing one shares its block. Remove
 * passes IndexOf's -1 straight to RemoveAt, which must therefore keep rejecting negative indexes.
 */
#include "foundation/text/string_list.h"

namespace {

constexpr int kMaxValueLength = 1000000;

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

StringList StringList::Split(std::string_view text, std::string_view separator, int max_parts) {
    StringList list;
    if (separator.empty()) {
        list.Add(String(text));
        return list;
    }
    // Separators are searched for only before the first NUL byte.
    std::string_view searchable = text.substr(0, text.find('\0'));
    size_t at = 0;
    bool found_separator = false;
    for (;;) {
        // Stops one part early so that the rest becomes the last one: "a,b,c" with max_parts 2
        // gives "a" and "b,c".
        if (max_parts > 0 && list.Count() == max_parts - 1) break;
        size_t hit = at <= searchable.size() ? searchable.find(separator, at) : std::string_view::npos;
        if (hit == std::string_view::npos) break;
        found_separator = true;
        list.Add(String(text.substr(at, hit - at)));
        at = hit + separator.size();
    }
    // Cut from text, not searchable, so a NUL and the bytes after it stay in the last part.
    list.Add(String(text.substr(at)));
    // "a,," ends as just "a", whereas an empty text, having no separator, keeps its single empty
    // part.
    if (max_parts == 0 && found_separator)
        while (!list.items_.empty() && list.items_.back().IsEmpty()) list.items_.pop_back();
    return list;
}

StringList StringList::SplitLines(std::string_view text) {
    StringList list;
    // A final "\n" adds no empty line: "a\r\nb\n" gives "a" and "b".
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            list.Add(String(text));
            break;
        }
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        list.Add(String(line));
        text.remove_prefix(end + 1);
    }
    return list;
}

void StringList::InsertAt(int index, const String& item) {
    if (index < 0) index = 0;
    if (index > Count()) index = Count();
    items_.insert(items_.begin() + index, item);
}

bool StringList::RemoveAt(int index) {
    if (index < 0 || index >= Count()) return false;
    items_.erase(items_.begin() + index);
    return true;
}

bool StringList::Remove(std::string_view item) { return RemoveAt(IndexOf(item)); }

void StringList::Set(int index, const String& item) {
    if (index >= 0 && index < Count()) items_[index] = item;
}

String StringList::Get(int index) const { return index >= 0 && index < Count() ? items_[index] : String(); }

int StringList::IndexOf(std::string_view item) const noexcept {
    for (int i = 0; i < Count(); ++i)
        if (items_[i].View() == item) return i;
    return -1;
}

String StringList::Join(std::string_view separator) const {
    String result;
    for (const String& item : items_) {
        result.Append(item);
        result.Append(separator);
    }
    return result;
}

String StringList::Value(std::string_view key) const {
    for (const String& item : items_) {
        std::string_view text = item.View();
        size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        // Only the item's side is trimmed, so a key with spaces around it never matches. The item
        // " a = 1" answers to "a" with " 1".
        if (TrimSpaces(text.substr(0, equals)) != key) continue;
        return String(text.substr(equals + 1, kMaxValueLength));
    }
    return String();
}
