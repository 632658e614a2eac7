#pragma once
// The remote class OBitmap: an off-screen picture that a client draws on and shows in paint boxes
// and buttons.
#include "ui/graphics/bitmap.h"

// Registers the class's factory and its methods.
void RegisterOServerBitmapClass();

// The largest bitmap a client may ask for: no side above kMaxSide, no more than kMaxPixels pixels.
struct OServerBitmapLimits {
    static constexpr int kMaxSide = 8192;
    static constexpr int64_t kMaxPixels = 4096 * 4096;
};
