#include "documents/postscript/postscript_writer.h"

#include <cmath>

#include "documents/drawing/shape_group.h"

String WritePostScript(const String& title, const ShapePages& pages, double width, double height,
                       bool landscape) {
    const double k = 72 / 25.4;
    long w = std::lround(width * k), h = std::lround(height * k);
    int count = static_cast<int>(pages.size());
    String out;
    out.Append("%!PS-Adobe-3.0\n");
    out.Append("%%LanguageLevel: 3\n");
    out.Append("%%Creator: Pelmora\n");
    // A title is one comment line: a line break in it would end the comment and run as code.
    String safe_title = title.Replace("\r", " ").Replace("\n", " ");
    out.AppendFormat("%%%%Title: %s\n", safe_title.CStr());
    out.AppendFormat("%%%%Pages: %d\n", count);
    out.Append("%%PageOrder: Ascend\n");
    out.AppendFormat("%%%%BoundingBox: 0 0 %ld %ld\n", w, h);
    out.Append("%%DocumentFonts: Times-Roman\n");
    out.AppendFormat("%%%%Orientation: %s\n", landscape ? "Landscape" : "Portrait");
    out.Append("%%DocumentPaperSizes: A4\n");
    out.Append("%%EndComments\n");
    out.Append("/watermark {} def\n");
    RenderContext context;
    context.page_count = count;
    for (int n = 1; n <= count; ++n) {
        out.AppendFormat("%%%%Page: (%d) %d\n", n, n);
        out.Append("matrix\n");
        out.Append("currentmatrix\n");
        if (landscape) {
            out.Append("90 rotate\n");
            out.AppendFormat("0 -%ld translate\n", h);
        }
        out.AppendFormat("%g %g scale\n", k, k);
        out.AppendFormat("%g %g scale\n", 1.0, -1.0);
        out.AppendFormat("%g %g translate\n", 0.0, -height);
        out.Append("watermark\n");
        context.page_number = n;
        context.output = String();
        pages[n - 1]->DrawPostScript(context);
        out.Append(context.output);
        out.Append("showpage\n");
        out.Append("setmatrix\n");
    }
    out.Append("%%EOF\n");
    return out;
}
