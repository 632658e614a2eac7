#pragma once
// QR symbols, computed by libqrencode and laid out module by module for a drawing target:
// a printer bitmap or a shape group for PDF and PostScript.
#include "documents/drawing/vec2.h"
#include "foundation/text/string.h"

class Bitmap;
class ShapeGroup;

class QrTarget {
  public:
    virtual ~QrTarget() = default;
    // The symbol's whole size and origin, before any module.
    virtual void Begin(double width, double height, double x, double y) = 0;
    // One module, row by row.
    virtual void Module(double x, double y, double width, double height, bool dark) = 0;
};

// Encodes the trimmed text as 8-bit data at error-correction level 0-3 (L, M, Q, H; values
// outside are clamped), version chosen automatically, with modules of scale; when size holds a
// width and a height above zero the modules divide that size instead. A text that cannot be
// encoded draws nothing and reports nothing.
void QrEncode(const String& text, int level, Vec2 scale, Vec2 origin, Vec2 size, QrTarget& target);

// A printer picture: modules of scale x scale dots (at least 1), dark modules ink (0), the rest
// white. An empty bitmap when the text cannot be encoded.
void QrToBitmap(const String& text, int level, int scale, Bitmap& bitmap);

// Rebuilds the group as the symbol's modules: filled black rectangles, the group's extent
// reaching to the symbol's far corner.
void QrToShapes(ShapeGroup& group, const String& text, int level, Vec2 scale, Vec2 origin, Vec2 size);
