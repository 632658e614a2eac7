#include "foundation/trees/xml_filters.h"

#include <string_view>

namespace {

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameStart(unsigned char c) { return IsLetter(c) || c == ':' || c == '_'; }
bool IsNameByte(unsigned char c) { return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9'); }
bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Writes the attribute pairs of text as child elements; reading stops at the first byte that does
// not continue a pair name="value" or name='value'. Returns whether any pair was written.
bool WriteAttributes(std::string_view text, String& out) {
    size_t i = 0;
    bool any = false;
    for (;;) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i >= text.size() || !IsNameStart(text[i])) break;
        size_t name_start = i;
        while (i < text.size() && IsNameByte(text[i])) ++i;
        std::string_view name = text.substr(name_start, i - name_start);
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') break;
        ++i;
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) break;
        char quote = text[i++];
        size_t value_end = text.find(quote, i);
        if (value_end == std::string_view::npos) break;
        if (!any) out.AppendText("><__ATTRIBUTE__>");
        any = true;
        out.AppendChar('<').Append(name).AppendChar('>');
        out.Append(text.substr(i, value_end - i));
        out.AppendText("</").Append(name).AppendChar('>');
        i = value_end + 1;
    }
    if (any) out.AppendText("</__ATTRIBUTE__");
    return any;
}

}  // namespace

String NormalizeXmlText(const String& text) {
    enum class State { Outside, AfterLt, StartTag };
    std::string_view in = text.View();
    String out;
    State state = State::Outside;
    size_t name_start = 0, name_end = 0, attributes_start = 0;
    bool name_ended = false, copying = false, empty = false, has_attributes = false;
    char quote = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        switch (state) {
            case State::Outside:
                out.AppendChar(static_cast<char>(c));
                if (c == '<') state = State::AfterLt;
                break;
            case State::AfterLt:
                if (IsNameStart(c)) {
                    state = State::StartTag;
                    name_start = i;
                    name_ended = empty = has_attributes = false;
                    copying = true;
                    quote = 0;
                } else if (c == '/') {
                    out.AppendText("/__VALUE__><");
                    state = State::Outside;
                } else {
                    state = State::Outside;
                }
                out.AppendChar(static_cast<char>(c));
                break;
            case State::StartTag:
                if (!name_ended && !IsNameByte(c)) {
                    name_ended = true;
                    name_end = i;
                }
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = static_cast<char>(c);
                } else if (IsSpace(c) && !has_attributes) {
                    has_attributes = true;
                    attributes_start = i;
                    copying = false;
                } else if (c == '/') {
                    empty = true;
                    copying = false;
                } else if (c == '>') {
                    if (has_attributes)
                        WriteAttributes(in.substr(attributes_start, i - attributes_start), out);
                    out.AppendText("><__VALUE__");
                    if (empty)
                        out.AppendText("></__VALUE__></")
                            .Append(in.substr(name_start, name_end - name_start));
                    out.AppendChar('>');
                    state = State::Outside;
                    break;
                }
                if (copying) out.AppendChar(static_cast<char>(c));
                break;
        }
    }
    return out;
}

String StripXmlNamespaces(const String& text) {
    std::string_view in = text.View();
    String out;
    size_t i = 0;
    while (i < in.size()) {
        size_t lt = in.find('<', i);
        if (lt == std::string_view::npos) lt = in.size();
        out.Append(in.substr(i, lt - i));
        if (lt == in.size()) break;
        i = lt;
        // Comments and CDATA sections pass as they stand.
        for (auto [open, close] :
             {std::pair<std::string_view, std::string_view>{"<!--", "-->"}, {"<![CDATA[", "]]>"}}) {
            if (in.substr(i, open.size()) == open) {
                size_t end = in.find(close, i + open.size());
                end = end == std::string_view::npos ? in.size() : end + close.size();
                out.Append(in.substr(i, end - i));
                i = end;
                break;
            }
        }
        if (i != lt) continue;
        out.AppendChar('<');
        ++i;
        if (i < in.size() && in[i] == '/') out.AppendChar(in[i++]);
        size_t name_start = i;
        while (i < in.size() && IsNameByte(in[i])) ++i;
        std::string_view name = in.substr(name_start, i - name_start);
        size_t colon = name.rfind(':');
        out.Append(colon == std::string_view::npos ? name : name.substr(colon + 1));
    }
    return out;
}
