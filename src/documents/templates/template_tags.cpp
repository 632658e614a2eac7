/*
 * Locates tags in template text and reads attribute values out of a single tag, scanning the
 * characters directly. FindTemplateTag gives the span of a tag, and TemplateAttribute then
 * searches the text of one such span.
 */
#include "documents/templates/template_tags.h"

#include <cctype>

std::optional<TagSpan> FindTemplateTag(std::string_view text, int start) {
    size_t open = text.find("<!", static_cast<size_t>(start));
    if (open == std::string_view::npos) return std::nullopt;
    // The search starts behind the opening mark, so in "<!>" the same "!" cannot both open and
    // close the tag.
    size_t close = text.find("!>", open + 2);
    if (close == std::string_view::npos) return std::nullopt;
    return TagSpan{static_cast<int>(open), static_cast<int>(close + 2)};
}

namespace {
bool NameAt(std::string_view tag, size_t at, std::string_view name) {
    // Leaves room for the "=" as well, so the last test stays inside tag.
    if (at + name.size() + 1 > tag.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(tag[at + i])) !=
            std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    // The name must stand alone: not the end of a longer name.
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(tag[at - 1])) || tag[at - 1] == '_')) return false;
    return tag[at + name.size()] == '=';
}
}  // namespace

std::optional<String> TemplateAttribute(std::string_view tag, std::string_view name) {
    size_t at = 0;
    while (at < tag.size()) {
        // A quoted value is jumped over whole, so a name inside another attribute's value never
        // matches.
        if (tag[at] == '"') {
            size_t close = tag.find('"', at + 1);
            if (close == std::string_view::npos) return std::nullopt;
            at = close + 1;
            continue;
        }
        if (NameAt(tag, at, name)) {
            size_t quote = at + name.size() + 1;
            if (quote >= tag.size() || tag[quote] != '"') return std::nullopt;
            size_t close = tag.find('"', quote + 1);
            if (close == std::string_view::npos) return std::nullopt;
            std::string_view value = tag.substr(quote + 1, close - quote - 1);
            if (value.size() > kMaxTagValue) value = value.substr(0, kMaxTagValue);
            return String(value);
        }
        ++at;
    }
    return std::nullopt;
}
