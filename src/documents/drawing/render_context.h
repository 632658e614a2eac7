#pragma once
// What the PostScript and bitmap outputs of a shape draw into, and the page numbers that text
// placeholders print.
#include "documents/drawing/vec2.h"
#include "foundation/text/string.h"

class Bitmap;
class ShapeCanvas;

struct RenderContext {
    Vec2 scale{1, 1};               // pixels per drawing unit (bitmap output)
    Bitmap* bitmap = nullptr;       // bitmap output: the target
    ShapeCanvas* canvas = nullptr;  // bitmap output: where the primitives are collected
    int page_number = 1;
    int page_count = 1;
    String output;  // PostScript output: the program text so far
};

// The text with every backslash-brace placeholder replaced: "page_number" and "page_count" by
// those numbers, any other name by nothing. A backslash not followed by "{" is kept with the
// character after it.
String ExpandPagePlaceholders(const String& text, int page_number, int page_count);
