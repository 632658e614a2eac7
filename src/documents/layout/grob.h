#pragma once
// The layout engine's elements: nested bands of texts, bar codes and drawings that lay themselves
// out into a ShapeGroup. Lengths are millimetres, x to the right and y downward; colours 0xRRGGBB.
// An element placed top to bottom is a row (its size is a height), one placed left to right a
// column (its size is a width); rows and columns alternate with depth.
#include <cstdint>
#include <memory>
#include <vector>

#include "documents/drawing/shape_group.h"
#include "foundation/text/string.h"

class XmlNode;

// Kind numbers, as the node form stores them.
enum class GrobType : int { Text = 0, Drawing = 1, Bands = 2, Barcode = 3 };

// Border word: bits 0-3 the left, top, right and bottom edges, bits 4-7 the line width in tenths of
// a millimetre, bits 8-31 the colour.
struct GrobBorder {
    static bool Left(uint32_t border) { return border & 1; }
    static bool Top(uint32_t border) { return border & 2; }
    static bool Right(uint32_t border) { return border & 4; }
    static bool Bottom(uint32_t border) { return border & 8; }
    static int Width(uint32_t border) { return (border >> 4) & 0xF; }
    static int32_t Color(uint32_t border) { return static_cast<int32_t>(border >> 8); }
};

class Grob {
  public:
    double size = 0;                // extent along the axis on which the parent places it
    int32_t char_size = 0;          // carried through reading and writing
    int32_t background_color = -1;  // negative: no background
    uint32_t border = 0;

    virtual ~Grob() = default;
    virtual GrobType TypeId() const = 0;
    // Adds the element's shapes to target. As a row (row set) main is its height and cross its
    // width; as a column main is its width and cross its height. With own_size the element's own
    // size replaces main, and bands place their children at their own sizes instead of sharing.
    virtual void Layout(ShapeGroup& target, bool row, double x, double y, bool own_size, double main,
                        double cross) const;
    // The node form, as children of node.
    virtual void Write(XmlNode& node) const;
    virtual void Read(const XmlNode& node);

  protected:
    // The box of the element: background and border; returns (width, height).
    Vec2 LayoutBox(ShapeGroup& target, bool row, double x, double y, bool own_size, double main,
                   double cross) const;
};

class GrobText : public Grob {
  public:
    String text;
    double height = 4.0;  // text height
    int32_t text_color = 0;
    int32_t text_align = 0;  // TextAlign flags
    double padding = 1.0;

    GrobType TypeId() const override { return GrobType::Text; }
    void Layout(ShapeGroup& target, bool row, double x, double y, bool own_size, double main,
                double cross) const override;
    void Write(XmlNode& node) const override;
    void Read(const XmlNode& node) override;
};

class GrobDrawing : public Grob {
  public:
    ShapeGroup drawing;

    GrobType TypeId() const override { return GrobType::Drawing; }
    void Layout(ShapeGroup& target, bool row, double x, double y, bool own_size, double main,
                double cross) const override;
    void Write(XmlNode& node) const override;
    void Read(const XmlNode& node) override;
};

class GrobBands : public Grob {
  public:
    std::vector<std::unique_ptr<Grob>> children;

    GrobBands() = default;
    explicit GrobBands(double band_size) { size = band_size; }

    // Appends a child (ownership passes) and returns it.
    Grob& Add(std::unique_ptr<Grob> child);
    void Clear() { children.clear(); }
    double TotalSize() const;

    GrobType TypeId() const override { return GrobType::Bands; }
    void Layout(ShapeGroup& target, bool row, double x, double y, bool own_size, double main,
                double cross) const override;
    void Write(XmlNode& node) const override;
    // Drops the present children first; children of an unknown "type" are skipped.
    void Read(const XmlNode& node) override;
};

class GrobBarcode : public Grob {
  public:
    String content;
    double scale_x = 1.0;
    double scale_y = 1.0;
    int32_t barcode_type = 0;  // BarcodeType
    bool human_readable = true;

    GrobType TypeId() const override { return GrobType::Barcode; }
    void Layout(ShapeGroup& target, bool row, double x, double y, bool own_size, double main,
                double cross) const override;
    void Write(XmlNode& node) const override;
    void Read(const XmlNode& node) override;
};

// A new element of that kind number with its defaults, or null for an unknown number.
std::unique_ptr<Grob> CreateGrob(int type_id);
