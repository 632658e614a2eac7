#pragma once
// An affine map of the plane: (x, y) -> (a x + b y + c, d x + e y + f).
#include <cmath>

struct Affine2D {
    float a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;

    struct Point {
        float x, y;
    };
    Point Apply(float x, float y) const { return {a * x + b * y + c, d * x + e * y + f}; }
    // The inverse map; the identity when the map is (nearly) singular.
    Affine2D Inverse() const;
    // This map after other: (this * other)(p) = this(other(p)).
    Affine2D operator*(const Affine2D& other) const;
    // This map followed by a translation, a rotation (radians) or a scale.
    Affine2D Translated(float x, float y) const { return Affine2D{1, 0, x, 0, 1, y} * *this; }
    Affine2D Rotated(float radians) const {
        float cs = std::cos(radians), sn = std::sin(radians);
        return Affine2D{cs, -sn, 0, sn, cs, 0} * *this;
    }
    Affine2D RotatedDegrees(float degrees) const { return Rotated(degrees * static_cast<float>(M_PI) / 180); }
    Affine2D Scaled(float x, float y) const { return Affine2D{x, 0, 0, 0, y, 0} * *this; }
};
