#include "documents/pdf/pdf_writer.h"

#include <cmath>
#include <ctime>

#include "documents/drawing/shape_group.h"
#include "documents/pdf/pdf_content.h"
#include "foundation/codecs/compression.h"

namespace {

constexpr double kPointsPerMm = 72 / 25.4;

String CreationDate() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    String date = String::Format("D:%.4d%.2d%.2d%.2d%.2d%.2d", local.tm_year + 1900, local.tm_mon + 1,
                                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    long offset = local.tm_gmtoff;
    if (offset == 0) {
        date.Append("z00'00");
    } else {
        long minutes = std::labs(offset) / 60;
        date.AppendFormat("%+.2ld'%.2ld", offset / 3600, minutes % 60);
    }
    return date;
}

String StreamBody(const String& content) {
    std::optional<String> packed = CompressBuffer(content.View());
    String data = packed ? *packed : String();
    String body = String::Format("<</Filter/FlateDecode/Length %d>>\nstream\n", data.Length());
    body.Append(data);
    body.Append("\nendstream");
    return body;
}

String AssembleFile(const PdfObjectList& objects) {
    String file("%PDF-1.7\n");
    file.AppendChar('%');
    for (int i = 0; i < 4; ++i) file.AppendChar(static_cast<char>(0xC4));
    file.AppendChar('\n');
    std::vector<int> offsets;
    for (int i = 0; i < objects.Count(); ++i) {
        offsets.push_back(file.Length());
        const PdfObject& object = objects.At(i);
        file.AppendFormat("%d 0 obj ", object.number);
        file.Append(object.body);
        file.Append("\nendobj\n");
    }
    int xref = file.Length();
    file.AppendFormat("xref\n0 %d\n", objects.Count() + 1);
    file.Append("0000000000 65535 f \n");
    for (int offset : offsets) file.AppendFormat("%010d 00000 n \n", offset);
    file.AppendFormat("trailer<</Size %d/Root %d 0 R/Info %d 0 R>>\n", objects.Count() + 1, 2, 1);
    file.AppendFormat("startxref\n%d\n%%%%EOF\n", xref);
    return file;
}

}  // namespace

String WritePdf(const String& title, const ShapePages& pages, double width, double height, bool landscape) {
    PdfObjectList objects;
    PdfObject& info = objects.Create();
    info.body = String::Format("<</Title(%s)/Creator(Orvanto)/CreationDate(%s)>>", PdfEscape(title).CStr(),
                               CreationDate().CStr());
    PdfObject& catalogue = objects.Create();
    PdfObject& tree = objects.Create();
    catalogue.body = String::Format("<</Type/Catalog/Pages %d 0 R>>", tree.number);
    objects.Create().body = String("<</Type/Font/Subtype/Type1/BaseFont/Courier/Encoding/WinAnsiEncoding>>");
    objects.Create().body =
        String("<</Type/Font/Subtype/Type1/BaseFont/Helvetica-Bold/Encoding/WinAnsiEncoding>>");
    const int courier = 4;

    if (landscape) std::swap(width, height);
    PdfContext pdf(objects);
    String kids;
    for (const auto& page_group : pages) {
        PdfObject& page = objects.Create();
        PdfObject& resources = objects.Create();
        pdf.page_images.clear();
        pdf.content = String();
        pdf.Save();
        pdf.Concat(kPointsPerMm, 0, 0, -kPointsPerMm, 0, 0);
        pdf.Concat(1, 0, 0, 1, 0, -height);
        page_group->DrawPdf(pdf);
        pdf.Restore();
        PdfObject& contents = objects.Create();
        contents.body = StreamBody(pdf.content);
        page.body = String::Format("<</Type/Page/Parent %d 0 R/Contents %d 0 R/Resources %d 0 R>>",
                                   tree.number, contents.number, resources.number);
        kids.AppendFormat(" %d 0 R", page.number);
        resources.body =
            String::Format("<</ProcSet [ /PDF /ImageB ] /Font<</F1 %d 0 R>> /XObject << ", courier);
        for (int index : pdf.page_images) {
            const PdfImage& image = pdf.images[index];
            if (!image.name.IsEmpty())
                resources.body.AppendFormat("/%s %d 0 R", image.name.CStr(), image.object);
        }
        resources.body.Append(">> >>");
    }
    tree.body =
        String::Format("<</Type/Pages/Kids[%s]/Count %d/MediaBox[0 0 %d %d]>>", kids.CStr(),
                       static_cast<int>(pages.size()), static_cast<int>(std::lround(width * kPointsPerMm)),
                       static_cast<int>(std::lround(height * kPointsPerMm)));
    return AssembleFile(objects);
}
