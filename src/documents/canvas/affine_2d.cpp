/*
 * Inverts and composes affine maps, written as the top two rows of a 3 x 3 matrix.
 */
#include "documents/canvas/affine_2d.h"

Affine2D Affine2D::Inverse() const {
    float det = a * e - b * d;
    if (std::fabs(det) <= 1e-6f) return {};
    Affine2D inv;
    inv.a = e / det;
    inv.b = -b / det;
    inv.d = -d / det;
    inv.e = a / det;
    // The offset is the old one sent back: x -> 2x + 6 inverts to x / 2 - 3.
    inv.c = -(inv.a * c + inv.b * f);
    inv.f = -(inv.d * c + inv.e * f);
    return inv;
}

Affine2D Affine2D::operator*(const Affine2D& o) const {
    return {a * o.a + b * o.d, a * o.b + b * o.e, a * o.c + b * o.f + c,
            d * o.a + e * o.d, d * o.b + e * o.e, d * o.c + e * o.f + f};
}
