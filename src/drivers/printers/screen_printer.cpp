/*
 * Keeps printed jobs as documents stacked on one long strip of paper and paints the part in view
 * into a window. WriteJob measures a job with DocumentHeight, appends it, and then either posts an
 * idle call that leads to RunWindow or refreshes this printer's open window; PaintPaper later
 * walks the same entries with PaperPen. Measuring and drawing must agree on what moves the paper
 * down, or the stored tops and the painted text drift apart. The window's owner and controls are
 * shared through file-level variables, which is how Close ends a loop running in RunWindow.
 */
#include "drivers/printers/screen_printer.h"

#include <algorithm>
#include <random>

#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device_registry.h"
#include "documents/logos/printer_logos.h"
#include "documents/logos/printer_pictures.h"
#include "drivers/printers/printer_barcodes.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/files/file_stream.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/components/paint_box.h"
#include "ui/fonts/fonts.h"
#include "ui/fonts/text_drawing.h"
#include "ui/graphics/picture_files.h"
#include "ui/input/card_data.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr uint32_t kScreenPrinterId = 0x01010002;
// Text is measured and drawn in this one slot, so the widths added to the pen match what is on the
// paper.
constexpr int kFontSlot = 7;
constexpr int kPaperColour = 255;
constexpr int kInkColour = 0;
constexpr int kRedColour = 144;
constexpr int kEdgeShadeColour = 253;
constexpr int kGapColour = 185;  // the transparent key: the tear between two documents
constexpr int kHalveWiderThan = 300;
// A bar code on the paper: 16 units of 2-pixel modules.
constexpr int kBarcodeUnits = 16;
constexpr int kBarcodeModule = 2;
// PaperPen and DocumentHeight both advance by these 32 pixels for a bar code.
constexpr int kBarcodeHeight = kBarcodeUnits * kBarcodeModule;
constexpr size_t kMaxText = 255;
constexpr int kEdgeWidth = 800;
constexpr int kEdgeHeight = 15;
constexpr int kDumpCode = 3;
constexpr int kDumpHotkey = 61;
// List items are numbered 15 plus 16 per document, so the first three are 15, 31 and 47. RunWindow
// tests the remainder before decoding, which keeps the dump code 3 apart from them.
constexpr int kItemCode = 15;

// The printer whose window is open (at most one) and that window's paper.
uint32_t window_printer = 0;
// Separate from window_printer because the two change at different times: Close clears the owner
// first, and this stays true until RunWindow has left its loop and hidden the window.
bool window_open = false;
// This and window_list point at local objects of RunWindow, so they are valid just while it runs
// and are nulled before it returns.
PaintBox* window_paper = nullptr;
ListBox* window_list = nullptr;
std::optional<Bitmap> torn_edge;

std::unique_ptr<Device> CreateScreenPrinter(uint32_t) { return std::make_unique<ScreenPrinter>(); }

// The pointers are borrowed from the job's own tree, so the result must not outlive the job.
std::vector<const XmlNode*> FlatEntries(const PrintJob& job) {
    std::vector<const XmlNode*> entries;
    for (const auto& line : job.Lines().Children())
        for (const auto& entry : line->Children()) entries.push_back(entry.get());
    return entries;
}

// A missing len means the whole value, a negative one gives empty text, and 300 for a 400-byte
// value is cut to 255. Cutting can drop the closing newline, so measuring and drawing both have to
// read text through here to count the same lines.
String EntryText(const XmlNode& entry) {
    String value = entry.GetBinary("value");
    int length = std::clamp(entry.GetInt("len", value.Length()), 0, value.Length());
    value.Resize(std::min(length, static_cast<int>(kMaxText)));
    return value;
}

// The "text" entry after entry i (which it then points at), or null.
const XmlNode* ContentAfter(const std::vector<const XmlNode*>& entries, size_t& i) {
    // Advancing i makes the caller's loop skip the content, which would otherwise be printed as
    // ordinary text too.
    if (i + 1 < entries.size() && entries[i + 1]->Name().Equals("text")) return entries[++i];
    return nullptr;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<uint8_t>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<uint8_t>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

// The picture a control code or QR entry shows, or nullopt when it cannot be made.
std::optional<Bitmap> PictureOf(int code, const XmlNode* qr, const XmlNode* content) {
    // With a QR entry the code is not looked at, so QR callers pass 0.
    if (qr) {
        if (!content) return std::nullopt;
        String text = EntryText(*content);
        if (text.IsEmpty()) return std::nullopt;
        Bitmap picture = QrPrintPicture(*qr, text.View());
        if (picture.Width() <= 0) return std::nullopt;
        return picture;
    }
    if (code >= static_cast<int>(PrintCode::Logo0) && code <= static_cast<int>(PrintCode::Logo9)) {
        if (const Bitmap* logo = LogoBitmap(code - static_cast<int>(PrintCode::Logo0))) return *logo;
        return std::nullopt;
    }
    if (!content) return std::nullopt;
    // Trim returns a view into the temporary that ToAscii made; that temporary lives until the
    // whole return expression has been evaluated, so the view must not be kept beyond it.
    if (code == static_cast<int>(PrintCode::Barcode))
        return Code128Picture(Trim(ToAscii(EntryText(*content).View()).View()), kBarcodeUnits, kBarcodeModule,
                              false);
    if (code == static_cast<int>(PrintCode::PictureFile)) {
        FileStream file;
        String path = EntryText(*content);
        if (!file.Open(path.CStr(), FileMode::Read)) return std::nullopt;
        return LoadBmpPicture(file);
    }
    // The raw value is read here instead of EntryText, whose limit of 255 bytes would truncate the
    // image data.
    if (code == static_cast<int>(PrintCode::PictureData)) return LoadPng(content->GetBinary("value").View());
    return std::nullopt;
}

bool IsPictureCode(int code) {
    return (code >= static_cast<int>(PrintCode::Logo0) && code <= static_cast<int>(PrintCode::Logo9)) ||
           code == static_cast<int>(PrintCode::Barcode) || code == static_cast<int>(PrintCode::PictureFile) ||
           code == static_cast<int>(PrintCode::PictureData);
}

// The height a picture takes on the paper, and the room after it.
int ShownHeight(const Bitmap& picture) {
    // Has to use the same threshold as DrawPicture: a picture 300 wide keeps its height, while one
    // 301 wide and 101 high takes 50 pixels.
    return picture.Width() > kHalveWiderThan ? picture.Height() / 2 : picture.Height();
}

void DrawPicture(Bitmap& target, const Bitmap& picture, int centre_x, int top) {
    // Halving keeps one pixel of every two in both directions, without blending.
    const int scale = picture.Width() > kHalveWiderThan ? 2 : 1;
    const int w = picture.Width() / scale, h = picture.Height() / scale;
    const int left = centre_x - w / 2;
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
            target.Plot(left + px, top + py, picture.Pixel(px * scale, py * scale));
}

// Draws a random walk from left to right. In about one column of sixteen the edge moves up a pixel
// and in about one of sixteen down, with depth held between 0 and 4. At depth 4 the shade lies on
// rows 5 and 6 and the gap on rows 7 to 9, inside the 15 rows of the strip.
void BuildTornEdge() {
    Bitmap edge(kEdgeWidth, kEdgeHeight, 1);
    edge.Clear(kPaperColour);
    std::minstd_rand random(static_cast<uint32_t>(MonotonicNanos()));
    int depth = 4;
    for (int x = 0; x < kEdgeWidth; ++x) {
        const int r = static_cast<int>(random() % 16);
        if (r == 1) depth = std::max(0, depth - 1);
        if (r == 0 && depth != 4) ++depth;
        // Above the tear the paper shows, then the shaded edge, then nothing until the paper below.
        edge.Plot(x, depth + 1, kEdgeShadeColour);
        edge.Plot(x, depth + 2, kEdgeShadeColour);
        for (int y = depth + 3; y < depth + 6 && y < kEdgeHeight; ++y) edge.Plot(x, y, kGapColour);
    }
    torn_edge = std::move(edge);
}

// The visible paper: its left, top, width and height in the target.
struct PaperArea {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Writes one document's entries down the paper: the pen moves right along a line and down from
// line to line, and the sequences switch red, wide and underlined writing on and off.
class PaperPen {
  public:
    // The top argument becomes the pen's first line, and text stands with its bottom on that line.
    // The caller therefore passes a point one line below the document's top.
    PaperPen(Bitmap& target, PaperArea area, const PaperMetrics& metrics, int top, bool dashes)
        : target_(target),
          area_(area),
          line_(metrics.line_height),
          margin_(metrics.char_width),
          centre_x_(area.x + area.w / 2),
          pen_x_(area.x + metrics.char_width),
          pen_y_(top),
          dashes_(dashes) {}

    // Each handler receives i by reference, because a picture or QR entry may use up the text
    // entry that follows it.
    void Paint(const std::vector<const XmlNode*>& entries) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const XmlNode& entry = *entries[i];
            if (entry.Name().Equals("seq"))
                Sequence(entry.Int(), entries, i);
            else if (entry.Name().Equals("qr_code"))
                QrCode(entry, entries, i);
            else
                Text(entry);
        }
    }
    // The pen's line when the document ends.
    int Bottom() const { return pen_y_; }

  private:
    void NewLine() {
        pen_y_ += line_;
        pen_x_ = area_.x + margin_;
    }
    // The pen marks the bottom of a line, so the line covers the line_ pixels above it. With the
    // area from 0 to 100 and lines of 16, a pen at 115 still shows a row and one at 116 does not.
    // Callers skip just the drawing when this is false and still move the pen down.
    bool Visible(int top_margin) const {
        return pen_y_ >= area_.y - top_margin && pen_y_ - line_ < area_.y + area_.h;
    }

    // A switch, a line feed, a dashed rule or a picture; i moves past what a picture consumed.
    void Sequence(int code, const std::vector<const XmlNode*>& entries, size_t& i) {
        switch (code) {
            case 0:
                red_ = true;
                return;
            case 1:
                red_ = false;
                return;
            case 2:
                wide_ = true;
                return;
            case 3:
                wide_ = false;
                return;
            case 4:
                // Underlining is ignored for documents that use dashed rules; code 18 below is the
                // counterpart, ignored for the others.
                if (!dashes_) underline_ = true;
                return;
            case 5:
                if (!dashes_) underline_ = false;
                return;
            case 7:
                NewLine();
                return;
            case 18:
                // Returning before NewLine matches DocumentHeight, which adds no height for a
                // separator when dashes are off.
                if (!dashes_) return;
                if (Visible(20))
                    target_.DrawText(pen_x_, pen_y_, kFontSlot, kAlignBottom, kInkColour,
                                     std::string(40, '-'));
                NewLine();
                return;
            default:
                break;
        }
        if (!IsPictureCode(code)) return;
        const bool logo =
            code >= static_cast<int>(PrintCode::Logo0) && code <= static_cast<int>(PrintCode::Logo9);
        // A logo needs no content, so a text entry after it stays in place and is printed
        // normally.
        const XmlNode* content = logo ? nullptr : ContentAfter(entries, i);
        std::optional<Bitmap> picture = PictureOf(code, nullptr, content);
        // A picture that cannot be made takes no room, but its content has already been consumed;
        // DocumentHeight treats it the same way.
        if (!picture) return;
        // A picture hangs down from the pen, whereas text stands on it. That is why pictures other
        // than bar codes add a line: with the pen at 50, a height of 100 and lines of 16, the pen
        // goes to 166 and the next text fills 150 to 166, directly under the picture.
        DrawPicture(target_, *picture, centre_x_, pen_y_);
        pen_y_ +=
            code == static_cast<int>(PrintCode::Barcode) ? kBarcodeHeight : ShownHeight(*picture) + line_;
    }

    void QrCode(const XmlNode& entry, const std::vector<const XmlNode*>& entries, size_t& i) {
        const XmlNode* content = ContentAfter(entries, i);
        if (std::optional<Bitmap> picture = PictureOf(0, &entry, content)) {
            DrawPicture(target_, *picture, centre_x_, pen_y_);
            pen_y_ += picture->Height() + line_;
        }
    }

    void Text(const XmlNode& entry) {
        String text = EntryText(entry);
        // The newline is not drawn; it moves the pen down after the text. An entry holding just a
        // newline is an empty line, and text without one leaves the pen behind its last character
        // for the next entry.
        const bool ends_line = !text.IsEmpty() && text.View().back() == '\n';
        std::string_view shown = text.View();
        if (ends_line) shown.remove_suffix(1);
        // For hidden text pen_x_ stays where it is, which does no harm: visibility depends on
        // pen_y_ alone, so nothing else on that line is drawn either.
        if (!shown.empty() && Visible(0)) {
            const int colour = red_ ? kRedColour : kInkColour;
            int drawn = 0;
            if (wide_) {
                // The transform is shared state, so it is put back straight after drawing. The
                // width is then measured at the restored scale and doubled by hand.
                TextTransform saved = CurrentTextTransform();
                CurrentTextTransform().scale_x = 2;
                target_.DrawText(pen_x_, pen_y_, kFontSlot, kAlignBottom, colour, shown);
                CurrentTextTransform() = saved;
                drawn = 2 * TtfTextWidth(kFontSlot, shown);
            } else {
                target_.DrawText(pen_x_, pen_y_, kFontSlot, kAlignBottom, colour, shown);
                drawn = TtfTextWidth(kFontSlot, shown);
            }
            // The end point is inclusive: 40 pixels drawn from 10 are underlined from 10 to 49.
            if (underline_) target_.LineH(pen_x_, pen_x_ + drawn - 1, pen_y_, colour);
            pen_x_ += drawn;
        }
        if (ends_line) NewLine();
    }

    Bitmap& target_;
    const PaperArea area_;
    const int line_;
    const int margin_;
    const int centre_x_;
    int pen_x_;
    int pen_y_;
    const bool dashes_;
    bool red_ = false;
    bool wide_ = false;
    bool underline_ = false;
};

// The torn edge under the k-th document, a different tear for each.
void PaintTornEdge(Bitmap& target, int x, int w, int edge_y, size_t k) {
    if (!torn_edge) BuildTornEdge();
    if (torn_edge) {
        // Each document starts at another column of the one shared strip: 0, 230, 196, 162 and so
        // on. The offset depends on the document's index alone, so its tear keeps its shape while
        // the paper scrolls. Offsets reach 262 at most and repeat after 132 documents.
        const int offset = static_cast<int>((230 * k) % 264);
        for (int ey = 0; ey < kEdgeHeight; ++ey)
            for (int ex = 0; ex < w && ex + offset < kEdgeWidth; ++ex)
                if (int colour = torn_edge->Pixel(ex + offset, ey); colour != kGapColour)
                    target.Plot(x + ex, edge_y + ey, colour);
    } else {
        for (int dash = x; dash < x + w; dash += 20)
            target.FillRect(dash, edge_y, dash + 17, edge_y + 1, kInkColour);
    }
}

}  // namespace

const DeviceType kScreenPrinterType{
    .type_id = kScreenPrinterId,
    .name = "Screen Printer",
    .create = CreateScreenPrinter,
    .ports = 0,
    .inputs = 0,
    .icon = 'Q',
};

PaperMetrics PaperMetrics::OfScreenFont() {
    PaperMetrics metrics;
    // Before the fonts are loaded the default sizes of 8 by 16 apply.
    if (!FontsLoaded()) return metrics;
    metrics.char_width = std::max(1, TtfTextWidth(kFontSlot, "W"));
    metrics.line_height = std::max(1, TtfTextHeight(kFontSlot, "Tg"));
    return metrics;
}

ScreenPrinter::~ScreenPrinter() {
    // Clearing the owner is what ends the loop in RunWindow; the check leaves another printer's
    // window alone.
    if (window_open && window_printer == InstanceId()) window_printer = 0;
}

void ScreenPrinter::SetInfo(const DeviceConfig& config) {
    PrinterDevice::SetInfo(config);
    // Applies to documents that arrive from now on; stored ones keep the setting they were
    // measured with.
    dashes_ = config.GetInt("TRACEJADO") != 0;
}

PaperMetrics ScreenPrinter::Metrics() const { return has_metrics_ ? metrics_ : PaperMetrics::OfScreenFont(); }

bool ScreenPrinter::Close(bool force) {
    if (window_open && window_printer == InstanceId()) {
        // The window's loop sees that its printer is gone and ends.
        window_printer = 0;
        SignalCardEvent();
    }
    const bool closed = PrinterDevice::Close(force);
    // A forced close drops the documents even when the base class reports that it did not close,
    // and that result is still returned. The torn edge is shared, so the next paint builds a new
    // one.
    if (closed || force) {
        documents_.clear();
        total_height_ = 0;
        selected_ = -1;
        torn_edge.reset();
    }
    return closed;
}

// Mirrors PaperPen entry by entry without drawing. Whatever makes the pen move down there must add
// the same amount here, because the top of the next document is derived from this height.
int ScreenPrinter::DocumentHeight(const PrintJob& job, bool dashes, const PaperMetrics& metrics) {
    const int line = metrics.line_height;
    const std::vector<const XmlNode*> entries = FlatEntries(job);
    int height = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const XmlNode& entry = *entries[i];
        if (entry.Name().Equals("seq")) {
            const int code = entry.Int();
            if (code == static_cast<int>(PrintCode::LineFeed)) {
                height += line;
            } else if (code == static_cast<int>(PrintCode::Separator)) {
                if (dashes) height += line;
            } else if (IsPictureCode(code)) {
                const bool logo =
                    code >= static_cast<int>(PrintCode::Logo0) && code <= static_cast<int>(PrintCode::Logo9);
                const XmlNode* content = logo ? nullptr : ContentAfter(entries, i);
                std::optional<Bitmap> picture = PictureOf(code, nullptr, content);
                if (!picture) continue;
                // A bar code takes exactly the pixels it is drawn in; other pictures a line more.
                height += code == static_cast<int>(PrintCode::Barcode) ? kBarcodeHeight
                                                                       : ShownHeight(*picture) + line;
            }
        } else if (entry.Name().Equals("qr_code")) {
            const XmlNode* content = ContentAfter(entries, i);
            if (std::optional<Bitmap> picture = PictureOf(0, &entry, content))
                height += picture->Height() + line;
        } else {
            String text = EntryText(entry);
            if (!text.IsEmpty() && text.View().back() == '\n') height += line;
        }
    }
    // The three extra lines are the one above the first text, the one between the last pen
    // position and the tear, and the room for the tear. Two text lines of 16 give 80: the pen
    // starts at 16 and ends at 48, the tear starts at 64 and is 15 rows high, and the next
    // document begins at 80.
    return height + 3 * line;
}

void ScreenPrinter::WriteJob(const PrintJob& job, bool) {
    auto document = std::make_unique<Document>();
    const int64_t seconds = static_cast<int64_t>(LocalTimeSeconds());
    document->time = String::Format("%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                                    static_cast<int>(seconds / 60 % 60));
    // Documents follow one another without a gap, so the newest one's end is also the total
    // height.
    document->top = documents_.empty() ? 0 : documents_.back()->top + documents_.back()->height;
    document->height = DocumentHeight(job, dashes_, Metrics());
    // Kept with the document so that painting follows the same dash setting as the height just
    // computed, even if SetInfo changes it later.
    document->no_dashes = !dashes_;
    document->job = job;
    total_height_ = document->top + document->height;
    documents_.push_back(std::move(document));
    // The newest document becomes the selected one and is shown from its top, even if the user was
    // reading an older one.
    selected_ = static_cast<int>(documents_.size()) - 1;
    paper_offset_ = 0;

    // The idle call carries the instance id and not a pointer, so a driver that is gone by then is
    // simply not found. Several jobs may post a call before the window opens; the later calls see
    // window_open and return.
    if (!window_open) {
        (void)PostIdleCall(
            [](void* id) { OpenWindowFor(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id))); },
            reinterpret_cast<void*>(static_cast<uintptr_t>(InstanceId())));
    } else if (window_printer == InstanceId() && window_list && window_paper) {
        // The list is rebuilt from scratch, with the same item codes RunWindow uses when it first
        // fills it.
        window_list->Clear();
        for (size_t k = 0; k < documents_.size(); ++k)
            window_list->AddItem(String::Format("%zu %s", k + 1, documents_[k]->time.CStr()).CStr(),
                                 static_cast<int>(k) * 16 + kItemCode, 0);
        (void)window_list->SetSelected(selected_ * 16 + kItemCode);
        window_list->ScrollIntoView();
        window_paper->Invalidate();
    }
}

void ScreenPrinter::Select(int index) {
    // An index out of range leaves the selection and the paper as they were.
    if (index < 0 || index >= static_cast<int>(documents_.size())) return;
    selected_ = index;
    paper_offset_ = 0;
}

int ScreenPrinter::PaperScroll() const {
    const int top =
        selected_ >= 0 && selected_ < static_cast<int>(documents_.size()) ? documents_[selected_]->top : 0;
    return top + paper_offset_;
}

void ScreenPrinter::MovePaper(int pixels, int visible) {
    // This is the selected document's top, and the new offset is stored relative to it. With a
    // total of 500, 200 visible and a top of 100, moving by 150 gives a scroll of 250 and an
    // offset of 150; a second move stops at 300, offset 200. Moving above the selected document
    // makes the offset negative.
    const int top = PaperScroll() - paper_offset_;
    const int scroll = std::clamp(PaperScroll() + pixels, 0, std::max(0, total_height_ - visible));
    paper_offset_ = scroll - top;
}

void ScreenPrinter::PaintPaper(Bitmap& target, int x, int y, int w, int h, int scroll) const {
    target.FillRect(x, y, x + w - 1, y + h - 1, kPaperColour);
    const PaperMetrics metrics = Metrics();
    target.ClipPush(x, y, x + w - 1, y + h - 1);
    for (size_t k = 0; k < documents_.size(); ++k) {
        const Document& document = *documents_[k];
        // Skips documents wholly outside the view. One that ends exactly at the scroll position
        // counts as outside, since its last row is the one before.
        if (document.top >= scroll + h || document.top + document.height <= scroll) continue;
        // Converts from paper to target coordinates and adds the line that the first text needs
        // above the pen.
        PaperPen pen(target, {x, y, w, h}, metrics, document.top + y + metrics.line_height - scroll,
                     !document.no_dashes);
        pen.Paint(FlatEntries(document.job));
        PaintTornEdge(target, x, w, pen.Bottom() + metrics.line_height, k);
    }
    target.ClipPop();
}

bool ScreenPrinter::WriteDump() const {
    FileStream file;
    if (!file.Open(kDumpFile, FileMode::Append)) return false;
    bool written = file.WriteLine("") &&
                   file.WriteLine("<--------------- screen printer dump ------------->") &&
                   file.WriteLine("");
    // WriteText comes first in the condition so that the remaining documents are still written
    // after one has failed.
    for (const auto& document : documents_) written = document->job.WriteText(file) && written;
    // Close is called whatever happened before, and its own failure also makes the dump count as
    // failed.
    return file.Close() && written;
}

void ScreenPrinter::OpenWindowFor(uint32_t instance_id) {
    if (window_open) return;
    // The cast gives null both when no driver has this id and when the driver is of another type.
    auto* printer = dynamic_cast<ScreenPrinter*>(FindDeviceDriver(instance_id));
    if (printer) printer->RunWindow();
}

void ScreenPrinter::RunWindow() {
    DriverCallGuard guard;  // a drivers restart meanwhile waits until the window has closed
    const bool turned = ProgramSettings.GetInt("TILT90") != 0;
    const PaperMetrics metrics = Metrics();
    // Rounds the paper's width up to whole cells: 43 columns of 8 pixels are 344, which takes 22
    // cells of 16. The inner max keeps the division from meeting a zero cell width.
    const int paper_cells = std::max(
        1, (kPaperColumns * metrics.char_width + std::max(1, CellWidth) - 1) / std::max(1, CellWidth));
    const int right = turned ? 57 : 62;
    const int rows = turned ? 60 : 54;

    Window window(0, 0, turned ? 58 : 63, turned ? 62 : 56, GetName().CStr());
    ListBox list(&window, 1, 1, std::max(1, right - paper_cells - 2), rows, Translate("Documents"), 0);
    PaintBox paper(
        &window, right - paper_cells, 1, paper_cells, rows,
        [this](int x1, int y1, PaintBox& box) {
            PaintPaper(ScreenBitmap, x1, y1, box.x2 - box.x1 + 1, box.y2 - box.y1 + 1, PaperScroll());
        },
        // A press on the lower half of the paper moves it up by most of what is shown, one on the
        // upper half back down, so that the end of a long receipt can be read.
        [this, &paper](int, int y) {
            const int visible = paper.y2 - paper.y1 + 1;
            // Moving by three quarters keeps a quarter of the old view on the paper: 400 visible
            // pixels move by 300.
            const int page = std::max(1, visible * 3 / 4);
            MovePaper(y > (paper.y1 + paper.y2) / 2 ? page : -page, visible);
            paper.Invalidate();
        },
        nullptr, nullptr);
    // Placed far outside the window and without a caption, so it is reached by its hotkey.
    Button dump(&window, 200, 200, 1, 1, "", kDumpCode, -1, kDumpHotkey);

    // From here WriteJob can refresh the controls and Close can end the loop, so both controls
    // must exist before this point.
    window_open = true;
    window_printer = InstanceId();
    window_list = &list;
    window_paper = &paper;
    // The loop compares against this copy, so checking whether the printer is gone does not touch
    // the printer itself.
    const uint32_t id = InstanceId();
    for (size_t k = 0; k < documents_.size(); ++k)
        list.AddItem(String::Format("%zu %s", k + 1, documents_[k]->time.CStr()).CStr(),
                     static_cast<int>(k) * 16 + kItemCode, 0);
    (void)list.SetSelected(selected_ * 16 + kItemCode);
    list.ScrollIntoView();

    while (window_printer == id) {
        const int code = Window::DoEvents(&window, 0, 0, 250);
        // Must come before the code is handled, since the dump and the selection below use the
        // printer's documents.
        if (window_printer != id) break;  // the printer was closed meanwhile
        if (code < 0 && PendingToolbarCommand == kToolbarEscape) break;
        if (code == kDumpCode) {
            (void)WriteDump();
        } else if (code >= kItemCode && (code - kItemCode) % 16 == 0) {
            Select((code - kItemCode) / 16);
            paper.Invalidate();
        }
    }
    // The escape that ended the loop would otherwise stay pending for the next reader of the
    // command.
    PendingToolbarCommand = kToolbarNone;
    window.hide();
    // Until this is cleared, OpenWindowFor refuses to open another window.
    window_open = false;
    window_printer = 0;
    window_list = nullptr;
    window_paper = nullptr;
}
