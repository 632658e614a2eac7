/*
 * Encodes a text as a QR symbol with libqrencode and passes its modules to a QrTarget. QrEncode
 * does the shared work: it calls Begin once with the full size, then Module row by row. One target
 * paints the light modules into a bitmap, the other adds the dark ones to a shape group as
 * rectangles. When encoding fails, neither call is made.
 */
#include "documents/barcodes/qr_symbol.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

#include "documents/drawing/shape_group.h"
#include "foundation/log/log.h"
#include "ui/graphics/bitmap.h"

namespace {

// The symbol is allocated inside the library, so it must go back through QRcode_free and not
// delete.
struct QrCodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

QRecLevel Level(int level) {
    switch (std::clamp(level, 0, 3)) {
        case 0:
            return QR_ECLEVEL_L;
        case 1:
            return QR_ECLEVEL_M;
        case 2:
            return QR_ECLEVEL_Q;
        default:
            return QR_ECLEVEL_H;
    }
}

class BitmapTarget : public QrTarget {
  public:
    explicit BitmapTarget(Bitmap& bitmap) : bitmap_(bitmap) {}
    void Begin(double width, double height, double, double) override {
        bitmap_.SetSize(static_cast<int>(width), static_cast<int>(height), 3);
    }
    void Module(double x, double y, double width, double height, bool dark) override {
        // Dark modules are not painted and show what SetSize left, so the picture depends on a new
        // bitmap being ink.
        if (dark) return;
        int x1 = static_cast<int>(x), y1 = static_cast<int>(y);
        // The far corner is the module's last pixel: at x 3 and width 3 it passes 3 and 5, and the
        // next module starts at 6.
        bitmap_.FillRect(x1, y1, x1 + static_cast<int>(width) - 1, y1 + static_cast<int>(height) - 1, kWhite);
    }

  private:
    Bitmap& bitmap_;
};

class ShapeTarget : public QrTarget {
  public:
    explicit ShapeTarget(ShapeGroup& group) : group_(group) {}
    void Begin(double width, double height, double x, double y) override {
        group_.primitives.clear();
        group_.point = {0, 0};
        // With the group's point at zero, the extent must include the origin to reach the far
        // corner.
        group_.bounding = {x + width, y + height};
    }
    void Module(double x, double y, double width, double height, bool dark) override {
        if (dark) group_.AddRect(x, y, width, height, 0.0001, 0, 0, kRectFill | kRectAllEdges);
    }

  private:
    ShapeGroup& group_;
};

}  // namespace

void QrEncode(const String& text, int level, Vec2 scale, Vec2 origin, Vec2 size, QrTarget& target) {
    String trimmed = text;
    trimmed.Trim();
    std::unique_ptr<QRcode, QrCodeFree> code(QRcode_encodeString8bit(trimmed.CStr(), 0, Level(level)));
    if (!code || code->width <= 0) return;
    int n = code->width;
    Log(LogCategory::Debug, 2, "QR Encode: size: (%0.2lf, %0.2lf)\n", size.x, size.y);
    Vec2 module = scale;
    // A size of 42 x 42 with a 21-module symbol gives modules of 2 x 2. No quiet zone is added, so
    // the modules fill the size completely.
    if (size.x > 0.000001 && size.y > 0.000001) module = {size.x / n, size.y / n};
    Log(LogCategory::Debug, 2, "QR Encode: scale: (%0.2lf, %0.2lf); content: '%s'\n", module.x, module.y,
        trimmed.CStr());
    target.Begin(module.x * n, module.y * n, origin.x, origin.y);
    // Rows run down y and columns along x; the lowest bit of a data byte tells dark from light,
    // the others hold library flags.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            target.Module(origin.x + j * module.x, origin.y + i * module.y, module.x, module.y,
                          code->data[i * n + j] & 1);
}

void QrToBitmap(const String& text, int level, int scale, Bitmap& bitmap) {
    // Emptied first, because a failed encoding never reaches Begin and would leave the old
    // picture.
    bitmap.SetSize(0, 0, 3);
    scale = std::max(scale, 1);
    BitmapTarget target(bitmap);
    QrEncode(text, level, {static_cast<double>(scale), static_cast<double>(scale)}, {0, 0}, {0, 0}, target);
}

// The group is cleared in Begin, so a text that cannot be encoded leaves it as it was.
void QrToShapes(ShapeGroup& group, const String& text, int level, Vec2 scale, Vec2 origin, Vec2 size) {
    ShapeTarget target(group);
    QrEncode(text, level, scale, origin, size, target);
}
