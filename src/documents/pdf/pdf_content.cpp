#include "documents/pdf/pdf_content.h"

#include "foundation/codepage/code_pages.h"

PdfObject& PdfObjectList::Create() {
    auto object = std::make_unique<PdfObject>();
    object->number = Count() + 1;
    objects_.push_back(std::move(object));
    return *objects_.back();
}

namespace {
double Channel(int32_t color, int shift) { return ((color >> shift) & 0xFF) / 255.0; }
}  // namespace

void PdfContext::ClipRect(double x, double y, double width, double height) {
    content.AppendFormat("%.2f %.2f %.2f %.2f re W n ", x, y, width, height);
}

void PdfContext::Concat(double a, double b, double c, double d, double e, double f) {
    content.AppendFormat("%.2f %.2f %.2f %.2f %.2f %.2f cm ", a, b, c, d, e, f);
}

void PdfContext::TextMatrix(double a, double b, double c, double d, double e, double f) {
    content.AppendFormat("%.2f %.2f %.2f %.2f %.2f %.2f Tm ", a, b, c, d, e, f);
}

void PdfContext::StrokeColor(int32_t color) {
    content.AppendFormat("%.2f %.2f %.2f RG ", Channel(color, 16), Channel(color, 8), Channel(color, 0));
}

void PdfContext::FillColor(int32_t color) {
    content.AppendFormat("%.2f %.2f %.2f rg ", Channel(color, 16), Channel(color, 8), Channel(color, 0));
}

void PdfContext::LineWidth(double width) { content.AppendFormat("%.2f w ", width); }

void PdfContext::Line(double x, double y, double dx, double dy) {
    content.AppendFormat("%.2f %.2f m %.2f %.2f l S ", x, y, x + dx, y + dy);
}

void PdfContext::Rect(double x, double y, double width, double height, char paint) {
    content.AppendFormat("%.2f %.2f %.2f %.2f re %c ", x, y, width, height, paint);
}

void PdfContext::Path(double x, double y, const std::vector<std::pair<double, double>>& corners) {
    content.AppendFormat("%.2f %.2f m ", x, y);
    for (const auto& [cx, cy] : corners) content.AppendFormat("%.2f %.2f l ", cx, cy);
    content.Append("f* ");
}

void PdfContext::Picture(double x, double y, double width, double height, const String& name) {
    content.AppendFormat("q\n%lf 0 0 %lf %lf %lf cm\n/%s Do\nQ\n", width, height, x, y, name.CStr());
}

void PdfContext::Font(int number, double size) { content.AppendFormat("/F%d %.2f Tf ", number, size); }

void PdfContext::TextPosition(double x, double y) { content.AppendFormat("%.2f %.2f Td ", x, y); }

void PdfContext::ShowText(const String& utf8) {
    content.AppendChar('(');
    content.Append(PdfEscape(utf8));
    content.Append(") Tj ");
}

void PdfContext::RenderMode(int mode) { content.AppendFormat("%d Tr ", mode); }

void PdfContext::HorizontalScaling(double percent) { content.AppendFormat("%.2f Tz ", percent); }

String PdfEscape(const String& utf8) {
    String out;
    std::string_view text = utf8.View();
    while (!text.empty()) {
        Utf8Char c = Utf8Decode(text);
        text.remove_prefix(c.length);
        uint32_t cp = c.code_point;
        if (cp == '(' || cp == ')' || cp == '\\')
            out.AppendFormat("\\%c", static_cast<char>(cp));
        else if (cp == 0x20AC)
            out.AppendChar(static_cast<char>(128));
        else if (cp > 254)
            out.AppendChar('?');
        else
            out.AppendChar(static_cast<char>(cp));
    }
    return out;
}

int PdfGlyphCount(const String& utf8) {
    int count = 0;
    for (std::string_view text = utf8.View(); !text.empty(); ++count)
        text.remove_prefix(Utf8Decode(text).length);
    return count;
}
