#pragma once
// A point or a vector of the drawing model, in the unit of the output (millimetres for pages).
class XmlNode;
class String;

struct Vec2 {
    double x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};

// The node form of a vector: an element holding "x" and "y". A missing element reads as (0, 0),
// a missing child as 0.
void WriteVec2(XmlNode& parent, const char* name, Vec2 value);
Vec2 ReadVec2(const XmlNode& parent, const char* name);
