// The bitmap output: anti-aliased edges, front-to-back order, group clipping and the affine maps.
#include <gtest/gtest.h>

#include "documents/barcodes/shape_barcode.h"
#include "documents/canvas/affine_2d.h"
#include "documents/canvas/bitmap_drawing.h"
#include "documents/drawing/shape_group.h"
#include "documents/drawing/shapes.h"

namespace {

Bitmap White(int width, int height) {
    Bitmap bitmap(width, height, 3);
    bitmap.Clear(kWhite);
    return bitmap;
}

TEST(ShapeCanvas, AffineInverseUndoesTheMap) {
    Affine2D map = Affine2D{}.Translated(3, -2).RotatedDegrees(30).Scaled(2, 0.5f);
    Affine2D::Point p = map.Apply(7, 11);
    Affine2D::Point back = map.Inverse().Apply(p.x, p.y);
    EXPECT_NEAR(back.x, 7, 1e-4);
    EXPECT_NEAR(back.y, 11, 1e-4);
    Affine2D singular{0, 0, 1, 0, 0, 1};
    EXPECT_EQ(singular.Inverse().a, 1);
}

TEST(ShapeCanvas, RectangleEdgesAreBlended) {
    Bitmap bitmap = White(10, 10);
    ShapeGroup page(0, 0, 10, 10);
    page.AddRect(2, 2, 4.5, 4, 0, 0x000000, 0, kRectFill);
    RenderShapeOnBitmap(page, bitmap, {1, 1});
    EXPECT_EQ(bitmap.GetRGB(3, 3), (Rgb{0, 0, 0}));
    EXPECT_EQ(bitmap.GetRGB(1, 1), (Rgb{255, 255, 255}));
    EXPECT_EQ(bitmap.GetRGB(8, 3), (Rgb{255, 255, 255}));
    Rgb half = bitmap.GetRGB(6, 3);  // half covered
    EXPECT_GT(half.red, 90);
    EXPECT_LT(half.red, 165);
}

TEST(ShapeCanvas, LaterShapesLieOnTopAndGroupsClip) {
    Bitmap bitmap = White(20, 20);
    ShapeGroup page(0, 0, 20, 20);
    page.AddRect(0, 0, 20, 20, 0, 0xFF0000, 0, kRectFill);
    auto clip = std::make_unique<ShapeGroup>(5, 5, 5, 5);
    clip->AddRect(0, 0, 20, 20, 0, 0x0000FF, 0, kRectFill);
    page.Add(std::move(clip));
    RenderShapeOnBitmap(page, bitmap, {1, 1});
    EXPECT_EQ(bitmap.GetRGB(7, 7), (Rgb{0, 0, 255}));
    EXPECT_EQ(bitmap.GetRGB(12, 12), (Rgb{255, 0, 0}));
    EXPECT_EQ(bitmap.GetRGB(2, 7), (Rgb{255, 0, 0}));
}

TEST(ShapeCanvas, PathsFillByTheEvenOddRule) {
    Bitmap bitmap = White(40, 40);
    auto path = std::make_unique<ShapePath>();
    // An outer square with an inner square traced inside it: the inner one stays empty.
    path->point = {0, 0};
    path->vectors = {{40, 0}, {0, 40}, {-40, 0}, {0, -30}, {10, 0}, {0, 20}, {20, 0}, {0, -20}, {-30, 0}};
    ShapeGroup page(0, 0, 40, 40);
    page.Add(std::move(path));
    RenderShapeOnBitmap(page, bitmap, {1, 1});
    EXPECT_EQ(bitmap.GetRGB(5, 35), (Rgb{0, 0, 0}));
    EXPECT_EQ(bitmap.GetRGB(20, 20), (Rgb{255, 255, 255}));
}

TEST(ShapeCanvas, BarcodeBarsLandOnWholePixels) {
    Bitmap bitmap = White(200, 150);
    ShapeGroup page(0, 0, 20, 15);
    page.AddBarcode(0, 0, String("123"), static_cast<int>(BarcodeType::Interleaved2of5), 1, 1, false);
    // 0.3 mm modules at 10 pixels per millimetre: 3 pixels each, start bar from pixel 30.
    RenderShapeOnBitmap(page, bitmap, {10, 10});
    for (int x : {30, 31, 32}) EXPECT_EQ(bitmap.GetRGB(x, 50), (Rgb{0, 0, 0})) << x;
    for (int x : {29, 33, 35}) EXPECT_EQ(bitmap.GetRGB(x, 50), (Rgb{255, 255, 255})) << x;
    EXPECT_EQ(bitmap.GetRGB(30, 129), (Rgb{0, 0, 0}));
    EXPECT_EQ(bitmap.GetRGB(30, 131), (Rgb{255, 255, 255}));
}

}  // namespace
