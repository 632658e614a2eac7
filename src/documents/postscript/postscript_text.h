#pragma once
// Texts in PostScript: Times-Roman reaches the characters outside ASCII through glyph names.
#include <cstdint>

#include "foundation/text/string.h"

// The glyph name of a code point of the writer's table, or null.
const char* PostScriptGlyphName(uint32_t code_point);
// Appends "(" ... ") show\n" for a UTF-8 text: "(", ")" and "\" get a backslash, a code point
// above 127 (and "'" and "`") is shown by its glyph name, or as "?" when it has none.
void AppendPostScriptShow(String& out, const String& utf8);
// Appends the bytes with a backslash before "(", ")" and "\", for inside a string literal.
void AppendPostScriptEscaped(String& out, const String& bytes);
