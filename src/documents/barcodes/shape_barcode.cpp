/*
 * Measures, draws, stores and copies a barcode shape. Measuring and drawing share one path:
 * LayOutBarcode places the symbol and EncodeBarcode feeds an emitter, which tracks the extent,
 * fills a shape group for PDF or writes PostScript. Because the same encoder runs in these cases,
 * the measured size agrees with the drawn bars. Nothing encoded is kept in the shape, so a changed
 * content or scale takes effect at the next call.
 */
#include "documents/barcodes/shape_barcode.h"

#include <algorithm>
#include <cmath>

#include "documents/barcodes/barcode_encoder.h"
#include "documents/drawing/shape_group.h"
#include "documents/postscript/postscript_text.h"
#include "foundation/trees/xml_node.h"

namespace {

// Tracks how far the bars and texts reach.
class MeasuringEmitter : public BarcodeEmitter {
  public:
    void Begin(const BarcodeLayout& layout) override {
        layout_ = layout;
        // Both ends start at the symbol's origin, so the first quiet zone counts whether the
        // symbol runs right or left.
        left_ = right_ = layout.x;
        bottom_ = layout.top;
    }
    void Bar(double left, double width, double bottom) override {
        left_ = std::min(left_, left);
        right_ = std::max(right_, left + width);
        bottom_ = std::max(bottom_, bottom);
    }
    // Digits hang from the guard line, so they push the bottom there even where the bars above end
    // sooner.
    void Digit(double, int) override { bottom_ = std::max(bottom_, layout_.guard_bottom); }
    void Caption(double, const String&) override { bottom_ = std::max(bottom_, layout_.guard_bottom); }
    // Quiet zones hold no bars but belong to the symbol.
    void Reached(double x) override {
        left_ = std::min(left_, x);
        right_ = std::max(right_, x);
    }

    double left_ = 0, right_ = 0, bottom_ = 0;
    BarcodeLayout layout_;
};

// Begin must come first, since bars and texts take their top, colour and text size from the stored
// layout.
class GroupEmitter : public BarcodeEmitter {
  public:
    explicit GroupEmitter(ShapeGroup& group) : group_(group) {}
    void Begin(const BarcodeLayout& layout) override { layout_ = layout; }
    void Bar(double left, double width, double bottom) override {
        group_.AddRect(left, layout_.top, width, bottom - layout_.top, 0, layout_.color, layout_.color,
                       kRectFill);
    }
    void Digit(double centre_x, int digit) override {
        group_.AddText(centre_x, layout_.guard_bottom, layout_.color, String::Format("%d", digit),
                       layout_.text_size, kAlignCentre | kAlignBaseline);
    }
    void Caption(double centre_x, const String& text) override {
        group_.AddText(centre_x, layout_.guard_bottom, layout_.color, text, layout_.text_size,
                       kAlignCentre | kAlignBaseline);
    }

  private:
    ShapeGroup& group_;
    BarcodeLayout layout_;
};

class PostScriptEmitter : public BarcodeEmitter {
  public:
    explicit PostScriptEmitter(String& out) : out_(out) {}
    void Begin(const BarcodeLayout& layout) override {
        layout_ = layout;
        out_.Append("/Times-Roman findfont\n");
        out_.AppendFormat("%g scalefont\n", layout.text_size);
        // The negative y factor turns the glyphs over, to stand upright where y grows downwards.
        out_.AppendFormat("[1 0 0 -1 0 %g] makefont\n", 0.0);
        out_.Append("setfont\n");
        out_.AppendFormat("%g setlinewidth\n", 0.0);
        PostScriptColor(out_, 0);
    }
    void Bar(double left, double width, double bottom) override {
        double height = bottom - layout_.top;
        out_.Append("newpath\n");
        // The path goes right along the top, down by the height and back left; closepath draws the
        // last side.
        out_.AppendFormat("%g %g moveto\n", left, layout_.top);
        out_.AppendFormat("%g %g rlineto\n", width, 0.0);
        out_.AppendFormat("%g %g rlineto\n", 0.0, height);
        out_.AppendFormat("%g %g rlineto\n", -width, 0.0);
        out_.Append("closepath\n");
        out_.Append("fill\n");
    }
    void Digit(double centre_x, int digit) override {
        out_.AppendFormat("%g %g moveto\n", centre_x, layout_.guard_bottom);
        // stringwidth leaves the x and y advance; pop drops y and -2 div makes the step back by
        // half the width, which centres the digit.
        out_.AppendFormat("(%d) dup stringwidth pop -2 div 0 rmoveto show\n", digit);
    }
    void Caption(double centre_x, const String& text) override {
        out_.AppendFormat("%g %g moveto\n", centre_x, layout_.guard_bottom);
        // The content is the document's data: escaped, it cannot end the string and run as code.
        out_.AppendChar('(');
        AppendPostScriptEscaped(out_, text);
        out_.Append(") dup stringwidth pop -2 div 0 rmoveto show\n");
    }

  private:
    String& out_;
    BarcodeLayout layout_;
};

}  // namespace

Vec2 ShapeBarcode::Extent() const { return ExtentScaled({1, 1}, false); }

// The result is in shape units, yet with whole_pixels it includes the rounding: 113 modules of
// 0.33 at scale 8 become 3 pixels each, so 339 / 8 = 42.375 instead of 37.29. Content that cannot
// be coded measures zero.
Vec2 ShapeBarcode::ExtentScaled(Vec2 render_scale, bool whole_pixels) const {
    BarcodeLayout layout = LayOutBarcode(*this, render_scale, {0, 0}, whole_pixels);
    MeasuringEmitter measure;
    if (!EncodeBarcode(*this, layout, measure)) return {0, 0};
    // A zero render scale would divide by zero, so 1 stands in for it.
    double sx = render_scale.x != 0 ? render_scale.x : 1, sy = render_scale.y != 0 ? render_scale.y : 1;
    return {(measure.right_ - measure.left_) / sx, (measure.bottom_ - layout.top) / sy};
}

// Runs the encoder twice, once in Extent to measure and once to fill the group.
ShapeGroup ShapeBarcode::Symbol() const {
    ShapeGroup group;
    BarcodeLayout layout = LayOutBarcode(*this, {1, 1}, {0, 0}, false);
    Vec2 extent = Extent();
    // The quiet zones frame the bars on both sides, so the extent runs from the point, leftwards
    // for a mirrored symbol; texts may descend a little below the guard bars.
    double left = layout.module_width < 0 ? point.x - extent.x : point.x;
    group.point = {left, point.y};
    group.bounding = {extent.x, extent.y + (human_readable ? layout.text_size * 0.3 : 0)};
    GroupEmitter emitter(group);
    // Extent is already zero here, but the allowance for the text may have given the box a height.
    if (!EncodeBarcode(*this, layout, emitter)) group.bounding = {0, 0};
    return group;
}

// Read uses the same keys, so the two must change together.
void ShapeBarcode::Write(XmlNode& node) const {
    node.AddText(String("content"), content.CStr());
    WriteVec2(node, "scale", scale);
    node.AddInt(String("barcode_type"), barcode_type);
    node.AddInt(String("human_readable"), human_readable ? 1 : 0);
    Shape::Write(node);
}

void ShapeBarcode::Read(const XmlNode& node) {
    content = node.GetText("content", "");
    scale = ReadVec2(node, "scale");
    // The number is kept unchecked; layout and encoder both fall back to EAN-13 for an unknown
    // one.
    barcode_type = node.GetInt("barcode_type", 0);
    // A node without this entry reads as true, so its text is shown.
    human_readable = node.GetInt("human_readable", 1) != 0;
    Shape::Read(node);
}

std::unique_ptr<Shape> ShapeBarcode::TransformedCopy(Vec2 by, Vec2 offset) const {
    auto copy = std::make_unique<ShapeBarcode>();
    CopyBaseTo(*copy, by, offset);
    copy->content = content;
    copy->barcode_type = barcode_type;
    copy->human_readable = human_readable;
    // Multiplying keeps the sign: scale 2 by -1 gives -2, and the layout then mirrors the copy.
    // Two mirrorings cancel out.
    copy->scale = {scale.x * by.x, scale.y * by.y};
    return copy;
}

void ShapeBarcode::DrawPdf(PdfContext& context) const { Symbol().DrawPdf(context); }

// Writes straight to the output without building a group. The encoder's result can be ignored, as
// uncodable content has written nothing.
void ShapeBarcode::DrawPostScript(RenderContext& context) const {
    BarcodeLayout layout = LayOutBarcode(*this, {1, 1}, {0, 0}, false);
    PostScriptEmitter emitter(context.output);
    (void)EncodeBarcode(*this, layout, emitter);
}
