/*
 * Implements the text, line, rectangle, picture and path shapes: their node form, their scaled
 * copies and their PDF and PostScript output. PDF output goes through calls on the PdfContext,
 * while PostScript output is appended as program text to the context's output string. Rectangles
 * share EdgeStrips between both outputs. Pictures share WithPicture, which finds the bitmap and
 * lends it to a drawing callback, and PictureRgbBottomUp, which turns it into pixel data. Logo
 * pictures come from one process-wide source that must be set before they can be drawn.
 */
#include "documents/drawing/shapes.h"

#include "documents/pdf/pdf_content.h"
#include "documents/postscript/postscript_text.h"
#include "foundation/codecs/compression.h"
#include "foundation/trees/xml_node.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/picture_files.h"

namespace {

DocumentLogoSource& LogoSource() {
    // A local static is constructed on first use, so the source can be set even during static
    // initialisation. Until then it is empty, which WithPicture checks for.
    static DocumentLogoSource source;
    return source;
}

// Vertical offset of the baseline below the anchor.
double BaselineOffset(double height, int32_t align) {
    // Middle wins when both flags are set. For height 10 the baseline lies 5 below y with
    // kAlignMiddle, at y with kAlignBaseline, and 10 below with neither, which makes y the top of
    // the text.
    if (align & kAlignMiddle) return height / 2;
    if (align & kAlignBaseline) return 0;
    return height;
}

}  // namespace

// ---- Text ----

void ShapeText::Write(XmlNode& node) const {
    node.AddText(String("content"), content.CStr());
    node.AddDouble(String("height"), height);
    node.AddInt(String("align"), align);
    Shape::Write(node);
}

void ShapeText::Read(const XmlNode& node) {
    content = node.GetText("content", "");
    height = node.GetDouble("height", 0.0);
    align = node.GetInt("align", 0);
    Shape::Read(node);
}

std::unique_ptr<Shape> ShapeText::TransformedCopy(Vec2 scale, Vec2 offset) const {
    auto copy = std::make_unique<ShapeText>();
    CopyBaseTo(*copy, scale, offset);
    copy->content = content;
    copy->align = align;
    // One height sets the whole font size, so the glyphs follow the vertical scale in both
    // directions and the horizontal scale only moves the anchor.
    copy->height = height * scale.y;
    return copy;
}

void ShapeText::DrawPdf(PdfContext& pdf) const {
    pdf.Save();
    // The origin moves to the anchor on the baseline, so the text matrix and the pen shift below
    // can work from 0, 0.
    pdf.Concat(1, 0, 0, 1, point.x, point.y + BaselineOffset(height, align));
    pdf.BeginText();
    pdf.Font(1, height);
    pdf.FillColor(color);
    // Page y grows downward; the negative vertical factor turns the glyphs upright again.
    pdf.TextMatrix(1, 0, 0, -1, 0, 0);
    // Text that starts at x is condensed to 80 percent; centred and right-aligned text goes back
    // to 100 below.
    pdf.HorizontalScaling(80);
    if (align & (kAlignCentre | kAlignRight)) {
        // The page font is fixed-pitch, so the width is known here; moving the pen by it keeps the
        // text readable to search and copy, which an invisible mirrored copy would garble.
        pdf.HorizontalScaling(100);
        // The formula holds for 100 percent scaling only; at 80 the text would be narrower than
        // the shift assumes. Ten glyphs of height 10 are 100 * kCourierAdvance wide, so centring
        // moves the pen left by 50 * kCourierAdvance. Centre wins when both flags are set.
        double width = kCourierAdvance * height * PdfGlyphCount(content);
        pdf.TextPosition(align & kAlignCentre ? -width / 2 : -width, 0);
    }
    pdf.ShowText(content);
    pdf.EndText();
    pdf.Restore();
}

void ShapeText::DrawPostScript(RenderContext& context) const {
    if (content.IsEmpty()) return;
    String& out = context.output;
    out.Append("/Times-Roman findfont\n");
    out.AppendFormat("%g scalefont\n", height);
    // The matrix flips the glyphs upright and also carries the baseline offset, so the moveto
    // below can use the plain anchor. Each of these operators takes the font that the one before
    // left on the stack, so their order is fixed.
    out.AppendFormat("[1 0 0 -1 0 %g] makefont\n", BaselineOffset(height, align));
    out.Append("setfont\n");
    PostScriptColor(out, color);
    out.AppendFormat("%g setlinewidth\n", 0.0);
    out.AppendFormat("%g %g moveto\n", point.x, point.y);
    // Placeholders are expanded before measuring, so the measured width is that of the digits that
    // get printed.
    String text = ExpandPagePlaceholders(content, context.page_number, context.page_count);
    if (align & (kAlignCentre | kAlignRight)) {
        // PostScript measures the text itself: it is shown once on the null device, which paints
        // nothing. grestore brings back the real device and the anchor but leaves the operand
        // stack alone, so the end point survives it.
        out.Append("gsave nulldevice newpath 0 0 moveto\n");
        AppendPostScriptShow(out, text);
        out.Append("currentpoint grestore\n");
        // The stack holds x and y of the end point; pop drops y. A width of 30 becomes a move by
        // -15 for centred text and by -30 for right-aligned text.
        out.Append(align & kAlignCentre ? "pop -2 div 0 rmoveto\n" : "pop neg 0 rmoveto\n");
    }
    AppendPostScriptShow(out, text);
}

// ---- Line ----

void ShapeLine::Write(XmlNode& node) const {
    WriteVec2(node, "vector", vector);
    node.AddDouble(String("line_width"), line_width);
    Shape::Write(node);
}

void ShapeLine::Read(const XmlNode& node) {
    vector = ReadVec2(node, "vector");
    line_width = node.GetDouble("line_width", 0.0);
    Shape::Read(node);
}

std::unique_ptr<Shape> ShapeLine::TransformedCopy(Vec2 scale, Vec2 offset) const {
    auto copy = std::make_unique<ShapeLine>();
    CopyBaseTo(*copy, scale, offset);
    copy->vector = {vector.x * scale.x, vector.y * scale.y};
    // A line has one width, so it follows the horizontal scale alone: width 1 under scale (2, 3)
    // becomes 2.
    copy->line_width = line_width * scale.x;
    return copy;
}

void ShapeLine::DrawPdf(PdfContext& pdf) const {
    pdf.StrokeColor(color);
    pdf.LineWidth(line_width);
    pdf.Line(point.x, point.y, vector.x, vector.y);
}

void ShapeLine::DrawPostScript(RenderContext& context) const {
    String& out = context.output;
    PostScriptColor(out, color);
    out.AppendFormat("%g setlinewidth\n", line_width);
    out.Append("newpath\n");
    out.AppendFormat("%g %g moveto\n", point.x, point.y);
    // The vector is relative to the start: point (10, 10) with vector (5, 0) ends at (15, 10).
    out.AppendFormat("%g %g rlineto\n", vector.x, vector.y);
    out.Append("stroke\n");
}

// ---- Rectangle ----

std::vector<EdgeStrip> ShapePolygon::EdgeStrips() const {
    std::vector<EdgeStrip> strips;
    double half = line_width / 2;
    double x = point.x, y = point.y, w = vector.x, h = vector.y;
    bool left = draw_flags & kEdgeLeft, top = draw_flags & kEdgeTop;
    bool right = draw_flags & kEdgeRight, bottom = draw_flags & kEdgeBottom;
    // Strips are centred on the edges, and each is lengthened by half a width where the
    // neighbouring edge is drawn too, which fills the corner. Point (10, 10), vector (100, 50) and
    // width 2 with all edges give a left strip of {9, 9, 2, 52} and a top strip of {9, 9, 102, 2}.
    // Without the top edge the left strip starts flush at y 10 and is 51 high.
    double y_from = top ? y - half : y, y_to = bottom ? y + h + half : y + h;
    double x_from = left ? x - half : x, x_to = right ? x + w + half : x + w;
    if (left) strips.push_back({x - half, y_from, line_width, y_to - y_from});
    if (top) strips.push_back({x_from, y - half, x_to - x_from, line_width});
    if (right) strips.push_back({x + w - half, y_from, line_width, y_to - y_from});
    if (bottom) strips.push_back({x_from, y + h - half, x_to - x_from, line_width});
    return strips;
}

void ShapePolygon::Write(XmlNode& node) const {
    WriteVec2(node, "vector", vector);
    node.AddDouble(String("line_width"), line_width);
    node.AddInt(String("fill_color"), fill_color);
    node.AddInt(String("draw_flags"), draw_flags);
    Shape::Write(node);
}

void ShapePolygon::Read(const XmlNode& node) {
    vector = ReadVec2(node, "vector");
    line_width = node.GetDouble("line_width", 0.0);
    fill_color = node.GetInt("fill_color", 0xFFFFFF);
    // A node without flags draws nothing, neither fill nor edges.
    draw_flags = node.GetInt("draw_flags", 0);
    Shape::Read(node);
}

std::unique_ptr<Shape> ShapePolygon::TransformedCopy(Vec2 scale, Vec2 offset) const {
    auto copy = std::make_unique<ShapePolygon>();
    CopyBaseTo(*copy, scale, offset);
    copy->vector = {vector.x * scale.x, vector.y * scale.y};
    copy->line_width = line_width * scale.x;
    copy->fill_color = fill_color;
    copy->draw_flags = draw_flags;
    return copy;
}

void ShapePolygon::DrawPdf(PdfContext& pdf) const {
    // The fill comes first, because the edges reach half a width inside the rectangle and must lie
    // on top of it.
    if (draw_flags & kRectFill) {
        pdf.FillColor(fill_color);
        pdf.Rect(point.x, point.y, vector.x, vector.y, 'F');
    }
    if (line_width > 1e-6) {
        // The edges are filled strips, not strokes, so the line colour has to be set as the fill
        // colour.
        pdf.FillColor(color);
        for (const EdgeStrip& strip : EdgeStrips())
            pdf.Rect(strip.x, strip.y, strip.width, strip.height, 'F');
    }
}

void ShapePolygon::DrawPostScript(RenderContext& context) const {
    String& out = context.output;
    if (draw_flags & kRectFill) {
        PostScriptColor(out, fill_color);
        out.AppendFormat("%g setlinewidth\n", 0.0);
        out.AppendFormat("%g %g %g %g rectfill\n", point.x, point.y, vector.x, vector.y);
    }
    // PostScript strokes a width of 0 as the thinnest line the device has, so a rectangle without
    // a border must stop here.
    if (line_width <= 1e-6) return;
    PostScriptColor(out, color);
    // The mask removes the fill flag: 31 leaves 15 and is stroked as one rectangle, while 26
    // leaves 10 and is drawn as a top and a bottom strip.
    if ((draw_flags & kRectAllEdges) == kRectAllEdges) {
        out.AppendFormat("%g setlinewidth\n", line_width);
        out.AppendFormat("%g %g %g %g rectstroke\n", point.x, point.y, vector.x, vector.y);
        return;
    }
    out.AppendFormat("%g setlinewidth\n", 0.0);
    for (const EdgeStrip& strip : EdgeStrips())
        out.AppendFormat("%g %g %g %g rectfill\n", strip.x, strip.y, strip.width, strip.height);
}

// ---- Picture ----

void SetDocumentLogoSource(DocumentLogoSource source) { LogoSource() = std::move(source); }

// Calls draw at most once and returns whether it did. The bitmap is only lent for the duration of
// the call, since a PNG picture is a local that dies on return; draw must not keep a reference to
// it. An unknown image_type returns false.
bool ShapeImage::WithPicture(const std::function<void(const Bitmap&)>& draw) const {
    switch (static_cast<ImageSource>(image_type)) {
        case ImageSource::DocumentLogo: {
            // The source may be unset or may not know the id; both end in false without a call to
            // draw.
            const Bitmap* logo = LogoSource() ? LogoSource()(image_id) : nullptr;
            if (!logo || logo->Width() <= 0 || logo->Height() <= 0) return false;
            draw(*logo);
            return true;
        }
        case ImageSource::PngFile: {
            // For this kind image_data is the path of the file, which is loaded and decoded again
            // on each call.
            std::optional<String> bytes = String::LoadFile(image_data.CStr());
            if (!bytes) return false;
            std::optional<Bitmap> picture = LoadPng(bytes->View());
            if (!picture) return false;
            draw(*picture);
            return true;
        }
    }
    return false;
}

String PictureRgbBottomUp(const Bitmap& picture) {
    String pixels;
    pixels.Resize(picture.Width() * picture.Height() * 3);
    char* out = pixels.Buffer();
    // The last row goes out first. Image data starts at the y = 1 side of the unit square, and
    // with y growing downward that is the lower edge on the page.
    for (int y = picture.Height() - 1; y >= 0; --y)
        for (int x = 0; x < picture.Width(); ++x) {
            Rgb rgb = picture.GetRGB(x, y);
            // Pages have no transparency: a see-through pixel shows the white paper.
            int clear = picture.Depth() == 4 ? picture.Row(y)[x * 4 + 3] : 0;
            auto on_paper = [clear](uint8_t c) {
                // The fourth byte of a pixel is transparency here, 255 being fully see-through. A
                // colour byte of 100 gives 100 at clear 0, (100 * 204 + 255 * 51) / 255 = 131 at
                // clear 51, and 255 at clear 255.
                return static_cast<char>((c * (255 - clear) + 255 * clear) / 255);
            };
            *out++ = on_paper(rgb.red);
            *out++ = on_paper(rgb.green);
            *out++ = on_paper(rgb.blue);
        }
    return pixels;
}

void ShapeImage::Write(XmlNode& node) const {
    // The base form is not used, so a picture's node carries no colour.
    WriteVec2(node, "point", point);
    WriteVec2(node, "vector", vector);
    node.AddInt64(String("image_id"), image_id);
    node.AddInt(String("image_type"), image_type);
    node.AddText(String("image_data"), image_data.CStr());
}

void ShapeImage::Read(const XmlNode& node) {
    point = ReadVec2(node, "point");
    vector = ReadVec2(node, "vector");
    image_id = node.GetInt64("image_id", 0);
    image_type = node.GetInt("image_type", 0);
    image_data = node.GetText("image_data", "");
}

std::unique_ptr<Shape> ShapeImage::TransformedCopy(Vec2 scale, Vec2 offset) const {
    auto copy = std::make_unique<ShapeImage>();
    CopyBaseTo(*copy, scale, offset);
    copy->vector = {vector.x * scale.x, vector.y * scale.y};
    copy->image_id = image_id;
    copy->image_type = image_type;
    copy->image_data = image_data;
    return copy;
}

void ShapeImage::DrawPdf(PdfContext& pdf) const {
    WithPicture([&](const Bitmap& picture) {
        // One image object per distinct picture: the same id may name different data (two PNG
        // files), and those must not show the first picture twice.
        int index = -1;
        // Set when an earlier picture has this id but another type or other data, so that its
        // plain name cannot be used again.
        bool name_taken = false;
        String name = String::Format("Img%lld", static_cast<long long>(image_id));
        for (size_t i = 0; i < pdf.images.size(); ++i) {
            const PdfImage& image = pdf.images[i];
            if (image.image_type == image_type && image.image_id == image_id &&
                image.image_data.Equals(image_data.View()))
                index = static_cast<int>(i);
            else if (image.image_id == image_id)
                name_taken = true;
        }
        if (index < 0) {
            PdfImage image;
            image.image_id = image_id;
            image.image_type = image_type;
            image.image_data = image_data;
            image.name = name;
            // Tries suffixes from 2 until no stored picture has the name: three different files
            // under id 7 become Img7, Img7_2 and Img7_3.
            for (int n = 2; name_taken; ++n) {
                image.name = String::Format("%s_%d", name.CStr(), n);
                name_taken = false;
                for (const PdfImage& other : pdf.images)
                    if (other.name.Equals(image.name.View())) name_taken = true;
            }
            std::optional<String> packed = CompressBuffer(PictureRgbBottomUp(picture).View());
            String data = packed ? *packed : String();
            PdfObject& object = pdf.objects.Create();
            // Length counts the compressed bytes only; the line break before endstream is not part
            // of it.
            object.body = String::Format(
                "<< /Type/XObject/Subtype/Image/Width %d/Height %d/ColorSpace/DeviceRGB/BitsPerComponent 8"
                "/Filter/FlateDecode/Length %d>>stream\n",
                picture.Width(), picture.Height(), data.Length());
            object.body.Append(data);
            object.body.Append("\nendstream");
            image.object = object.number;
            pdf.images.push_back(std::move(image));
            index = static_cast<int>(pdf.images.size()) - 1;
        }
        // Erasing first keeps each picture once in the page's list, moved to the end: drawing
        // pictures 0, 1 and 0 leaves {1, 0}.
        std::erase(pdf.page_images, index);
        pdf.page_images.push_back(index);
        pdf.Picture(point.x, point.y, vector.x, vector.y, pdf.images[index].name);
    });
}

void ShapeImage::DrawPostScript(RenderContext& context) const {
    WithPicture([&](const Bitmap& picture) {
        String& out = context.output;
        out.Append("gsave\n");
        // Maps the unit square onto the picture's rectangle; the surrounding gsave and grestore
        // keep this from moving later shapes.
        out.AppendFormat("%lf %lf translate\n%lf %lf scale\n\n", point.x, point.y, vector.x, vector.y);
        out.Append("/DeviceRGB setcolorspace\n");
        out.Append("<<\n/ImageType 1\n");
        out.AppendFormat("/Width %d /Height %d /BitsPerComponent 8\n", picture.Width(), picture.Height());
        out.Append("/Decode [ 0 1 0 1 0 1 ]\n");
        // Maps the unit square to pixels, with y = 1 on the first data row: for height 40, y = 1
        // gives 0 and y = 0 gives 40. This matches the bottom-up pixel order.
        out.AppendFormat("/ImageMatrix [ %d 0 0 %d 0 %d ]\n", picture.Width(), -picture.Height(),
                         picture.Height());
        // The pixels are read from the program itself, so they must follow the image operator
        // directly. The filters undo ASCII85 first and then the compression, the reverse of how
        // the data is packed below.
        out.Append("/DataSource currentfile /ASCII85Decode filter /FlateDecode filter\n>>\n");
        out.Append("image\n");
        std::optional<String> packed = CompressBuffer(PictureRgbBottomUp(picture).View());
        if (packed) out.Append(packed->Ascii85Encode(true));
        out.Append("\n");
        // Marks the end of the ASCII85 data, so that the text after it is read as program again.
        out.Append("~>\n");
        out.Append("grestore\n");
    });
}

// Runs the logo lookup, or the file load and PNG decoding, with a callback that draws nothing;
// drawing later repeats the work.
void ShapeImage::Prepare(RenderContext&) const {
    (void)WithPicture([](const Bitmap&) {});
}

// ---- Path ----

void ShapePath::Write(XmlNode& node) const {
    WriteVec2(node, "point", point);
    XmlNode* list = node.AddElement(String("vectors"));
    if (list)
        for (Vec2 v : vectors) WriteVec2(*list, "vector", v);
    Shape::Write(node);
}

void ShapePath::Read(const XmlNode& node) {
    point = ReadVec2(node, "point");
    // Reading into a used shape replaces its corners instead of adding to them.
    vectors.clear();
    const XmlNode* list = node.Find("vectors");
    if (!list) return;
    for (const auto& child : list->Children()) {
        if (!child->IsElement()) continue;
        vectors.push_back({child->GetDouble("x", 0), child->GetDouble("y", 0)});
    }
    Shape::Read(node);
}

std::unique_ptr<Shape> ShapePath::TransformedCopy(Vec2 scale, Vec2 offset) const {
    auto copy = std::make_unique<ShapePath>();
    CopyBaseTo(*copy, scale, offset);
    // Each vector is a step from the corner before, so it is only scaled; the offset is already in
    // the start point.
    for (Vec2 v : vectors) copy->vectors.push_back({v.x * scale.x, v.y * scale.y});
    return copy;
}

void ShapePath::DrawPdf(PdfContext& pdf) const {
    pdf.FillColor(color);
    std::vector<std::pair<double, double>> corners;
    double x = point.x, y = point.y;
    for (Vec2 v : vectors) {
        // Sums the steps into absolute corners: start (10, 10) with steps (20, 0) and (0, 20)
        // gives (30, 10) and (30, 30). The start itself is passed separately.
        x += v.x;
        y += v.y;
        corners.emplace_back(x, y);
    }
    pdf.Path(point.x, point.y, corners);
}

void ShapePath::DrawPostScript(RenderContext& context) const {
    String& out = context.output;
    PostScriptColor(out, color);
    out.AppendFormat("%g setlinewidth\n", 0.0);
    out.Append("newpath\n");
    out.AppendFormat("%g %g moveto\n", point.x, point.y);
    for (Vec2 v : vectors) out.AppendFormat("%g %g rlineto\n", v.x, v.y);
    out.Append("closepath\n");
    // closepath adds the edge back to the start, and the even-odd rule leaves areas enclosed twice
    // unpainted.
    out.Append("eofill\n");
}
