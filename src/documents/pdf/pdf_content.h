#pragma once
// The content operators of a PDF page and the shared state that shapes draw into. Numbers are
// written with two decimals in the "C" locale.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/text/string.h"

// A picture stored once per document as an image object.
struct PdfImage {
    int object = 0;  // object number
    String name;     // resource name ("Img" and the image id, numbered apart on a clash)
    int64_t image_id = 0;
    int32_t image_type = 0;
    String image_data;
};

// One indirect object of the file being written.
struct PdfObject {
    int number = 0;
    String body;
};

// The objects of one file, numbered from 1 in creation order.
class PdfObjectList {
  public:
    // A new empty object; the reference stays valid until the list is destroyed.
    PdfObject& Create();
    int Count() const { return static_cast<int>(objects_.size()); }
    const PdfObject& At(int index) const { return *objects_[index]; }

  private:
    std::vector<std::unique_ptr<PdfObject>> objects_;
};

// Handed to every shape's DrawPdf: the page's content so far, the document's pictures and those
// the current page uses (indexes into images, in the order of last use).
struct PdfContext {
    PdfObjectList& objects;
    String content;
    std::vector<PdfImage> images;
    std::vector<int> page_images;

    explicit PdfContext(PdfObjectList& list) : objects(list) {}

    void Save() { content.Append("q "); }
    void Restore() { content.Append("Q "); }
    void ClipRect(double x, double y, double width, double height);
    void Concat(double a, double b, double c, double d, double e, double f);
    void Translate(double x, double y) { Concat(1, 0, 0, 1, x, y); }
    void Scale(double x, double y) { Concat(x, 0, 0, y, 0, 0); }
    void TextMatrix(double a, double b, double c, double d, double e, double f);
    void StrokeColor(int32_t color);
    void FillColor(int32_t color);
    void LineWidth(double width);
    void Line(double x, double y, double dx, double dy);
    // "F" fills, "B" fills and strokes.
    void Rect(double x, double y, double width, double height, char paint);
    // A closed path from the start through absolute corners, filled by the even-odd rule.
    void Path(double x, double y, const std::vector<std::pair<double, double>>& corners);
    void Picture(double x, double y, double width, double height, const String& name);
    void BeginText() { content.Append("BT "); }
    void EndText() { content.Append("ET "); }
    void Font(int number, double size);
    void TextPosition(double x, double y);
    void ShowText(const String& utf8);
    void RenderMode(int mode);
    void HorizontalScaling(double percent);
};

// Advance of every glyph of the page font (Courier), in units of the font size.
inline constexpr double kCourierAdvance = 0.6;
// Glyphs a UTF-8 text shows in the page font (one per code point).
int PdfGlyphCount(const String& utf8);

// A UTF-8 text as the bytes of a PDF string literal (without the parentheses): "(", ")" and "\"
// get a backslash, the euro sign becomes the byte 128, other code points above 254 "?", the rest
// their single byte.
String PdfEscape(const String& utf8);
