#pragma once
// The bitmap output of the drawing model: shapes become canvas primitives, and the canvas is then
// rasterised into the bitmap.
#include "documents/canvas/shape_canvas.h"
#include "documents/drawing/shape.h"

// Draws the shape onto the bitmap at scale pixels per drawing unit, placeholders showing the page
// number and count.
void RenderShapeOnBitmap(const Shape& shape, Bitmap& bitmap, Vec2 scale, int page_number = 1,
                         int page_count = 1);

// A text in the font of the canvas (TrueType slot 6) at a bitmap position (y downward), size in
// pixels, placed by TextAlign flags. Nothing without loaded fonts.
void AddCanvasText(ShapeCanvas& canvas, double x, double y, const String& utf8, double size, int32_t align,
                   int32_t color);
