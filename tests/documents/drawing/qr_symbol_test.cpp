// QR symbols: levels, a text that cannot be encoded, forced sizes and printer pictures.
#include <gtest/gtest.h>

#include "documents/barcodes/qr_symbol.h"
#include "documents/drawing/shape_group.h"
#include "documents/drawing/shapes.h"
#include "ui/graphics/bitmap.h"

namespace {

// 20 bytes need version 2 (25 modules) at every level.
const String kText("ORVANTO-1234567890AB");

int Dark(const ShapeGroup& group) { return static_cast<int>(group.primitives.size()); }

TEST(QrSymbol, LevelsAreClamped) {
    ShapeGroup h, seven, l, minus;
    QrToShapes(h, kText, 3, {1, 1}, {}, {});
    QrToShapes(seven, kText, 7, {1, 1}, {}, {});
    QrToShapes(l, kText, 0, {1, 1}, {}, {});
    QrToShapes(minus, kText, -1, {1, 1}, {}, {});
    EXPECT_GT(Dark(h), 0);
    EXPECT_EQ(Dark(h), Dark(seven));
    EXPECT_EQ(Dark(l), Dark(minus));
    EXPECT_NE(Dark(h), Dark(l));
}

TEST(QrSymbol, BlankTextDrawsNothing) {
    ShapeGroup group(1, 2, 3, 4);
    QrToShapes(group, String("   \t "), 1, {1, 1}, {}, {});
    EXPECT_TRUE(group.primitives.empty());
    EXPECT_EQ(group.bounding, (Vec2{3, 4}));
}

TEST(QrSymbol, SizeOverridesTheScale) {
    ShapeGroup group;
    QrToShapes(group, kText, 0, {7, 7}, {10, 20}, {50, 50});
    EXPECT_EQ(group.bounding, (Vec2{60, 70}));
    const auto& module = static_cast<const ShapePolygon&>(*group.primitives[0]);
    EXPECT_EQ(module.vector, (Vec2{2, 2}));   // 50 / 25 modules
    EXPECT_EQ(module.point, (Vec2{10, 20}));  // the finder pattern's corner is dark
    EXPECT_EQ(module.draw_flags, 31);
}

TEST(QrSymbol, PrinterPictureLeavesDarkModulesInk) {
    Bitmap picture;
    QrToBitmap(kText, 0, 0, picture);
    ASSERT_EQ(picture.Width(), 25);
    ASSERT_EQ(picture.Height(), 25);
    EXPECT_EQ(picture.GetRGB(0, 0), (Rgb{0, 0, 0}));        // finder corner
    EXPECT_EQ(picture.GetRGB(1, 1), (Rgb{255, 255, 255}));  // inside the finder ring
    Bitmap scaled;
    QrToBitmap(kText, 0, 3, scaled);
    EXPECT_EQ(scaled.Width(), 75);
    EXPECT_EQ(scaled.GetRGB(5, 5), (Rgb{255, 255, 255}));
    EXPECT_EQ(scaled.GetRGB(2, 2), (Rgb{0, 0, 0}));
}

}  // namespace
