#include "documents/postscript/postscript_text.h"

#include <algorithm>
#include <iterator>

#include "foundation/codepage/code_pages.h"

namespace {

struct GlyphName {
    uint32_t code_point;
    const char* name;
};

// Ascending by code point.
constexpr GlyphName kGlyphs[] = {
    {39, "quotesingle"},  {96, "grave"},        {170, "ordfeminine"}, {186, "ordmasculine"},
    {192, "Agrave"},      {193, "Aacute"},      {194, "Acircumflex"}, {195, "Atilde"},
    {199, "Ccedilla"},    {200, "Egrave"},      {201, "Eacute"},      {202, "Ecircumflex"},
    {204, "Igrave"},      {205, "Iacute"},      {206, "Icircumflex"}, {210, "Ograve"},
    {211, "Oacute"},      {212, "Ocircumflex"}, {213, "Otilde"},      {217, "Ugrave"},
    {218, "Uacute"},      {219, "Ucircumflex"}, {224, "agrave"},      {225, "aacute"},
    {226, "acircumflex"}, {227, "atilde"},      {231, "ccedilla"},    {232, "egrave"},
    {233, "eacute"},      {234, "ecircumflex"}, {236, "igrave"},      {237, "iacute"},
    {238, "icircumflex"}, {242, "ograve"},      {243, "oacute"},      {244, "ocircumflex"},
    {245, "otilde"},      {249, "ugrave"},      {250, "uacute"},      {251, "ucircumflex"},
    {296, "Itilde"},      {297, "itilde"},      {360, "Utilde"},      {361, "utilde"},
    {7868, "Etilde"},     {7869, "etilde"},     {8364, "Euro"},
};
static_assert(std::size(kGlyphs) == 47);

}  // namespace

const char* PostScriptGlyphName(uint32_t code_point) {
    auto at = std::lower_bound(std::begin(kGlyphs), std::end(kGlyphs), code_point,
                               [](const GlyphName& glyph, uint32_t cp) { return glyph.code_point < cp; });
    return at != std::end(kGlyphs) && at->code_point == code_point ? at->name : nullptr;
}

void AppendPostScriptShow(String& out, const String& utf8) {
    std::string_view text = utf8.View();
    out.AppendChar('(');
    while (!text.empty()) {
        Utf8Char c = Utf8Decode(text);
        text.remove_prefix(c.length);
        uint32_t cp = c.code_point;
        if (cp == '(' || cp == ')' || cp == '\\') {
            out.AppendFormat("\\%c", static_cast<char>(cp));
        } else if (cp > 127 || cp == '\'' || cp == '`') {
            const char* name = PostScriptGlyphName(cp);
            if (name)
                out.AppendFormat(") show /%s glyphshow (", name);
            else
                out.AppendChar('?');
        } else {
            out.AppendChar(static_cast<char>(cp));
        }
    }
    out.Append(") show\n");
}

void AppendPostScriptEscaped(String& out, const String& bytes) {
    for (char c : bytes.View()) {
        if (c == '(' || c == ')' || c == '\\') out.AppendChar('\\');
        out.AppendChar(c);
    }
}
