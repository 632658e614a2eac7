/*
 * Turns the entries of a print job into positioned shapes, then has them paginated and written as
 * a PDF. ReceiptLayout does the placing: control codes change its state or move the pen, and
 * texts, bar codes, QR symbols and pictures become shapes at the pen. Image shapes carry just an
 * id, which PictureById looks up in job_pictures or among the logos, so the pictures have to stay
 * in place until the PDF is written. Both public functions run the same layout and empty
 * job_pictures afterwards; that list is shared, so one job must be finished before the next
 * begins.
 */
#include "documents/renderings/print_job_pdf.h"

#include <memory>
#include <vector>

#include "documents/barcodes/shape_barcode.h"
#include "documents/drawing/shape_qr_code.h"
#include "documents/drawing/shapes.h"
#include "documents/jobs/print_job.h"
#include "documents/layout/grob_document.h"
#include "documents/logos/printer_logos.h"
#include "documents/pdf/pdf_writer.h"
#include "documents/renderings/picture_data.h"
#include "foundation/codepage/code_pages.h"

namespace {

// Image takes one picture pixel as one point, so a picture 72 pixels wide comes out 25.4 mm wide.
constexpr double kPointsPerMm = 72 / 25.4;
constexpr int kPdfLogoGroup = 1;
// Pictures carried by the job get image ids from here on; lower ids are logo slots.
constexpr int64_t kFirstJobPicture = 1000;

// The pictures of the job being rendered, reached by the image shapes through the logo source.
std::vector<Bitmap> job_pictures;

const Bitmap* PictureById(int64_t id) {
    // Id 1002 is job_pictures[2]. An index past the end gives null, as does a leftover id once the
    // list is emptied. The pointer goes into the vector, so it holds just until the next push_back
    // or clear.
    if (id >= kFirstJobPicture) {
        size_t index = static_cast<size_t>(id - kFirstJobPicture);
        return index < job_pictures.size() ? &job_pictures[index] : nullptr;
    }
    return LogoBitmap(static_cast<int>(id));
}

String EntryText(const XmlNode& entry) {
    String value = entry.GetBinary("value");
    // A missing len means the whole value; the clamp keeps a negative or too large one inside it,
    // so 12 against a value of 8 bytes gives 8.
    int length = std::clamp(entry.GetInt("len", value.Length()), 0, value.Length());
    return String(value.View().substr(0, static_cast<size_t>(length)));
}

// The pen walks the job's lines top to bottom, adding shapes to the drawing.
class ReceiptLayout {
  public:
    explicit ReceiptLayout(ShapeGroup& drawing) : drawing_(drawing) {}

    void Run(const PrintJob& job) {
        for (const auto& line : job.Lines().Children()) {
            const auto& entries = line->Children();
            for (size_t i = 0; i < entries.size(); ++i) {
                const XmlNode& entry = *entries[i];
                if (entry.Name().Equals("seq")) {
                    // The picture's bytes are in the text entry after the code. Advancing i uses
                    // that entry up, so that it is not printed as text as well; without a text
                    // entry next, the code has no effect.
                    if (Seq(entry.Int()) && i + 1 < entries.size() && entries[i + 1]->Name().Equals("text"))
                        Picture(EntryText(*entries[++i]));
                } else if (entry.Name().Equals("qr_code")) {
                    if (i + 1 < entries.size() && entries[i + 1]->Name().Equals("text"))
                        Qr(entry, EntryText(*entries[++i]));
                } else if (entry.Name().Equals("text")) {
                    Text(EntryText(entry));
                }
            }
        }
    }
    double Height() const { return y_; }

  private:
    // Handles a control code; true when a picture's data follows.
    bool Seq(int code) {
        switch (static_cast<PrintCode>(code)) {
            case PrintCode::RedOn:
                red_ = true;
                break;
            case PrintCode::RedOff:
                red_ = false;
                break;
            case PrintCode::DoubleOn:
                double_ = true;
                break;
            case PrintCode::DoubleOff:
                double_ = false;
                break;
            case PrintCode::UnderlineOn:
                underline_ = true;
                break;
            case PrintCode::UnderlineOff:
                underline_ = false;
                break;
            case PrintCode::UpsideDownOn:
                upside_down_ = true;
                break;
            case PrintCode::UpsideDownOff:
                upside_down_ = false;
                break;
            case PrintCode::Barcode:
                barcode_ = true;
                break;
            case PrintCode::LineFeed:
            case PrintCode::EndDocument:
                // Double size anywhere on the line makes the feed 8 mm instead of 4, even when it
                // was switched off again before the line ended. Text by itself does not move y_,
                // so the page height counts a text line through this step.
                y_ += double_on_line_ ? 2 * kReceiptLine : kReceiptLine;
                double_on_line_ = false;
                x_ = 0;
                break;
            case PrintCode::Separator:
                y_ += kReceiptLine / 6;
                drawing_.AddLine(x_, y_, kReceiptWidth, 0, 0.1, 0);
                x_ = 0;
                y_ += 0.2;
                break;
            case PrintCode::PictureData:
                return true;
            default:
                // Logo codes become ids from 10 up, below kFirstJobPicture: the code three above
                // Logo0 gives 1 * 10 + 3 = 13.
                if (code >= static_cast<int>(PrintCode::Logo0) && code <= static_cast<int>(PrintCode::Logo9))
                    Image(kPdfLogoGroup * 10 + code - static_cast<int>(PrintCode::Logo0));
                break;
        }
        return false;
    }

    void Text(const String& text) {
        // The bar code flag holds for one text: that text becomes the symbol's content and the
        // flag is cleared, so the next one prints as ordinary text.
        if (barcode_) {
            auto shape = std::make_unique<ShapeBarcode>();
            shape->content = text;
            shape->barcode_type = static_cast<int32_t>(BarcodeType::Code128);
            shape->scale = {1, 1};
            Vec2 extent = shape->Extent();
            shape->point = {(kReceiptWidth - extent.x) / 2, y_};
            drawing_.Add(std::move(shape));
            y_ += extent.y;
            x_ = 0;
            barcode_ = false;
            return;
        }
        const double height = double_ ? 2 * kReceiptLine : kReceiptLine;
        drawing_.AddText(x_, y_, red_ ? 0xFF0000 : 0, ToUtf8(text.View()), height, 0);
        // Double size doubles the column width too: 5 characters move the pen 2 * 5 * 2 = 20 mm.
        x_ += kReceiptColumn * text.Length() * (double_ ? 2 : 1);
        if (double_ && !text.IsEmpty()) double_on_line_ = true;
    }

    void Qr(const XmlNode& entry, const String& content) {
        if (content.IsEmpty()) return;
        auto shape = std::make_unique<ShapeQrCode>();
        shape->content = ToUtf8(content.View());
        shape->level = entry.GetInt("level", 1);
        // The scale counts quarter millimetres, so the default of 4 gives 4 * 0.25 = 1 mm.
        double module = entry.GetInt("scale", 4) * 0.25;
        shape->scale = {module, module};
        Vec2 extent = shape->Extent();
        shape->point = {(kReceiptWidth - extent.x) / 2, y_};
        drawing_.Add(std::move(shape));
        y_ += extent.y;
        x_ = 0;
    }

    void Picture(const String& data) {
        std::optional<Bitmap> picture = DecodePictureData(data.View());
        if (!picture) return;
        job_pictures.push_back(std::move(*picture));
        // The id follows from the index just filled: the first picture gets 1000 + 1 - 1 = 1000.
        Image(kFirstJobPicture + static_cast<int64_t>(job_pictures.size()) - 1);
    }

    void Image(int64_t id) {
        const Bitmap* picture = PictureById(id);
        if (!picture || picture->Width() <= 0 || picture->Height() <= 0) return;
        auto shape = std::make_unique<ShapeImage>();
        shape->image_type = static_cast<int32_t>(ImageSource::DocumentLogo);
        shape->image_id = id;
        shape->vector = {picture->Width() / kPointsPerMm, picture->Height() / kPointsPerMm};
        shape->point = {(kReceiptWidth - shape->vector.x) / 2, y_};
        y_ += shape->vector.y;
        drawing_.Add(std::move(shape));
    }

    ShapeGroup& drawing_;
    double x_ = 0, y_ = 0;
    bool red_ = false, double_ = false, underline_ = false, upside_down_ = false, barcode_ = false;
    bool double_on_line_ = false;
};

}  // namespace

double PrintJobPageHeight(const PrintJob& job) {
    ShapeGroup drawing;
    ReceiptLayout layout(drawing);
    layout.Run(job);
    job_pictures.clear();
    return 2 * kReceiptMargin + layout.Height();
}

String RenderPrintJobPdf(const PrintJob& job) {
    GrobDocument document;
    document.title = job.Title();
    auto band = std::make_unique<GrobDrawing>();
    ReceiptLayout layout(band->drawing);
    layout.Run(job);
    // The height is known once Run has placed the shapes, and is set while band still owns the
    // drawing, before the move below.
    band->size = layout.Height();
    band->drawing.bounding = {kReceiptWidth, layout.Height()};
    document.body.Add(std::move(band));

    // The shapes hold ids and not bitmaps, so the lookup has to be installed before the pages are
    // made and written.
    SetDocumentLogoSource(PictureById);
    ShapePages pages;
    double height = 0;  // as long as the lines: margins and drawing
    document.Paginate(pages, PageMargins{kReceiptMargin, kReceiptMargin, kReceiptMargin, kReceiptMargin},
                      kReceiptPageWidth, height);
    String pdf = WritePdf(document.title, pages, kReceiptPageWidth, height, false);
    job_pictures.clear();
    return pdf;
}
