// Writes documents of the drawing model and the layout engine to files, so that outside programs
// can judge them.
//   documents_render receipt-pdf <path>          a laid-out receipt with accents and the euro sign
//   documents_render receipt-ps <path>           the same receipt and a page of shapes as PostScript
//   documents_render codes-pdf <path>            one page per symbol: EAN-13, EAN-8, Code 128,
//                                                Interleaved 2 of 5, QR
//   documents_render pictures-pdf <path> <png> <png>  two PNG pictures that share one image id
//   documents_render shapes-bmp <path> <config>  the page of shapes drawn on a bitmap, 4 px/mm
// Exit status 0 on success, 1 when the file cannot be written, 2 on bad usage.
#include <cstdio>
#include <cstring>

#include <string>

#include "documents/barcodes/shape_barcode.h"
#include "documents/canvas/bitmap_drawing.h"
#include "documents/drawing/shape_group.h"
#include "documents/drawing/shape_qr_code.h"
#include "documents/drawing/shapes.h"
#include "documents/layout/grob_document.h"
#include "documents/pdf/pdf_writer.h"
#include "documents/postscript/postscript_writer.h"
#include "foundation/codepage/code_pages.h"
#include "ui/fonts/fonts.h"
#include "ui/graphics/bitmap.h"
#include "ui/screen/screen_geometry.h"

namespace {

// The symbols the codes page shows, in page order.
struct Symbol {
    BarcodeType type;
    const char* content;
};
constexpr Symbol kSymbols[] = {
    {BarcodeType::Ean13, "560123456789"},
    {BarcodeType::Ean8, "9638507"},
    {BarcodeType::Code128, "Mesa 12 (Sala) #4711"},
    {BarcodeType::Interleaved2of5, "12345678901234"},
};
constexpr const char* kQrContent = "https://orvanto.example/receipt?id=FT 2026/118&total=12.50";

std::unique_ptr<GrobText> Text(const char* text, double width, int32_t align = 0) {
    auto cell = std::make_unique<GrobText>();
    cell->text = String(text);
    cell->size = width;
    cell->text_align = align;
    return cell;
}

GrobDocument Receipt() {
    GrobDocument document;
    document.title = String("Talão de venda (mesa 4)");
    const char* lines[][2] = {
        {"Café com leite", "1,20 €"},  {"Pão de ló", "2,50 €"}, {"Crème brûlée", "4,75 €"},
        {"Água das Pedras", "1,10 €"}, {"Total", "9,55 €"},
    };
    auto heading = std::make_unique<GrobBands>(8);
    heading->Add(Text("Restaurante São João", 1, kAlignCentre | kAlignMiddle));
    document.header.Add(std::move(heading));
    for (auto& line : lines) {
        auto row = std::make_unique<GrobBands>(6);
        row->border = 0x00000018;  // bottom edge, 0.1 mm, black
        row->Add(Text(line[0], 3));
        row->Add(Text(line[1], 1, kAlignRight));
        document.body.Add(std::move(row));
    }
    auto code = std::make_unique<GrobBands>(30);
    auto barcode = std::make_unique<GrobBarcode>();
    barcode->size = 1;
    barcode->content = String("560123456789");
    code->Add(std::move(barcode));
    document.body.Add(std::move(code));
    auto footer = std::make_unique<GrobBands>(6);
    footer->Add(Text("Obrigado pela visita!", 1, kAlignCentre));
    document.footer.Add(std::move(footer));
    return document;
}

ShapePages ReceiptPages() {
    ShapePages pages;
    double height = 0;
    Receipt().Paginate(pages, {1, 1, 1, 1}, 82, height);
    return pages;
}

// A page of every plain shape kind, for the PostScript interpreter.
std::unique_ptr<ShapeGroup> ShapesPage() {
    auto page = std::make_unique<ShapeGroup>(0, 0, 210, 297);
    page->AddText(105, 20, 0x202020, String("Centred: ação, é, ü, ß, €, it's `quoted' (a\\b)"), 6,
                  kAlignCentre);
    page->AddText(200, 40, 0xC00000, String("Right aligned"), 5, kAlignRight | kAlignBaseline);
    page->AddText(10, 280, 0, String("Página \\{page_number} de \\{page_count}"), 5, 0);
    page->AddLine(10, 50, 190, 0, 0.5, 0x0000FF);
    page->AddRect(10, 60, 80, 30, 0.5, 0xFFFF00, 0, kRectFill | kRectAllEdges);
    page->AddRect(100, 60, 80, 30, 1, 0xE0E0E0, 0x00A000, kRectFill | kEdgeLeft | kEdgeTop | kEdgeRight);
    auto path = std::make_unique<ShapePath>();
    path->point = {20, 110};
    path->vectors = {{30, 0}, {-15, 25}};
    path->color = 0x804000;
    page->Add(std::move(path));
    auto nested = std::make_unique<ShapeGroup>(60, 100, 40, 40);
    nested->AddRect(50, 90, 60, 60, 0, 0x00FFFF, 0, kRectFill);
    page->Add(std::move(nested));
    page->AddBarcode(20, 150, String("Code (128) \\ test"), static_cast<int>(BarcodeType::Code128), 1, 1,
                     true);
    page->AddBarcode(120, 150, String("1234567"), static_cast<int>(BarcodeType::Ean8), -1, 1, true);
    auto qr = std::make_unique<ShapeQrCode>();
    qr->point = {20, 200};
    qr->size = {40, 40};
    qr->content = String(kQrContent);
    page->Add(std::move(qr));
    return page;
}

ShapePages CodePages() {
    ShapePages pages;
    for (const Symbol& symbol : kSymbols) {
        auto page = std::make_unique<ShapeGroup>(0, 0, 210, 297);
        page->AddBarcode(20, 20, String(symbol.content), static_cast<int>(symbol.type), 1, 1, true);
        pages.push_back(std::move(page));
    }
    auto page = std::make_unique<ShapeGroup>(0, 0, 210, 297);
    auto qr = std::make_unique<ShapeQrCode>();
    qr->point = {20, 20};
    qr->scale = {0.8, 0.8};
    qr->level = 1;
    qr->content = String(kQrContent);
    page->Add(std::move(qr));
    pages.push_back(std::move(page));
    return pages;
}

ShapePages PicturePages(const char* first, const char* second) {
    ShapePages pages;
    auto page = std::make_unique<ShapeGroup>(0, 0, 210, 297);
    const char* files[] = {first, second, first};
    for (int i = 0; i < 3; ++i) {
        auto image = std::make_unique<ShapeImage>();
        image->point = {10.0 + 60 * i, 10};
        image->vector = {50, 50};
        image->image_id = 7;
        image->image_type = static_cast<int32_t>(ImageSource::PngFile);
        image->image_data = String(files[i]);
        page->Add(std::move(image));
    }
    pages.push_back(std::move(page));
    return pages;
}

int Save(const String& bytes, const char* path) { return bytes.SaveToFile(path) ? 0 : 1; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* command = argv[1];
    const char* path = argv[2];
    if (!std::strcmp(command, "receipt-pdf")) {
        ShapePages pages = ReceiptPages();
        double height = pages.empty() ? 0 : pages[0]->bounding.y;
        return Save(WritePdf(Receipt().title, pages, 82, height, false), path);
    }
    if (!std::strcmp(command, "receipt-ps")) {
        ShapePages pages = ReceiptPages();
        pages.push_back(ShapesPage());
        return Save(WritePostScript(Receipt().title, pages, 210, 297, false), path);
    }
    if (!std::strcmp(command, "codes-pdf"))
        return Save(WritePdf(String("Codes"), CodePages(), 210, 297, false), path);
    if (!std::strcmp(command, "shapes-bmp") && argc == 4) {
        const std::string config = argv[3];
        if (!InitCodePages((config + "/orvtsc00.uni").c_str())) return 1;
        SetScreenGeometry(kDisplayModes[1], false);
        InitFonts(config.c_str());
        Bitmap bitmap(840, 1188, 3);
        bitmap.Clear(kWhite);
        RenderShapeOnBitmap(*ShapesPage(), bitmap, {4, 4}, 2, 2);
        return bitmap.SaveBmp(path, false) ? 0 : 1;
    }
    if (!std::strcmp(command, "pictures-pdf") && argc == 5)
        return Save(WritePdf(String("Pictures"), PicturePages(argv[3], argv[4]), 210, 297, false), path);
    return 2;
}
