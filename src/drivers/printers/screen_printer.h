#pragma once
// Screen Printer: a printer whose paper is the screen. Every job it prints is kept as a document and
// shown in a window that looks like a receipt roll, beside the list of documents received, so a site
// can run without a physical printer or check a layout. Documents live as long as the driver; the
// window is opened at the next idle moment of the user interface, one screen printer at a time.
#include <memory>
#include <vector>

#include "devices/printers/printer_device.h"
#include "foundation/text/string.h"
#include "ui/graphics/bitmap.h"

struct DeviceType;
extern const DeviceType kScreenPrinterType;

// The sizes the paper is laid out in: font slot 7's width of "W" and height of "Tg".
struct PaperMetrics {
    int char_width = 8;
    int line_height = 16;
    static PaperMetrics OfScreenFont();
};

class ScreenPrinter final : public PrinterDevice {
  public:
    static constexpr int kPaperColumns = 43;
    static constexpr const char* kDumpFile = "printer_dump.txt";

    struct Document {
        String time;  // "%02d:%02d" of arrival
        int top = 0;
        int height = 0;
        bool no_dashes = true;  // TRACEJADO was off when it arrived
        PrintJob job;
    };

    ScreenPrinter() = default;
    ~ScreenPrinter() override;

    void SetInfo(const DeviceConfig& config) override;
    // When this printer's window is open, the window is told to end; then, once closed (or forced),
    // every document is dropped.
    [[nodiscard]] bool Close(bool force) override;
    // Stores the document and shows it; the status stays ready, so the job counts as printed.
    void WriteJob(const PrintJob& job, bool raw) override;

    const std::vector<std::unique_ptr<Document>>& Documents() const { return documents_; }
    int TotalHeight() const { return total_height_; }
    int Selected() const { return selected_; }
    // Selects a document: the paper shows it from its top.
    void Select(int index);
    // The paper's offset: the selected document's top plus how far the paper was moved down from it.
    int PaperScroll() const;
    // Moves the paper by pixels (down when positive), kept between the first document's top and the
    // point where the last document's end reaches the bottom of visible pixels.
    void MovePaper(int pixels, int visible);
    // Uses these sizes instead of the screen font's (tests, and before the fonts are loaded).
    void SetMetrics(PaperMetrics metrics) {
        metrics_ = metrics;
        has_metrics_ = true;
    }

    // The pixel height of a job on the paper.
    static int DocumentHeight(const PrintJob& job, bool dashes, const PaperMetrics& metrics);
    // Paints the part of the paper shown in the rectangle x, y, w, h of target, the paper scrolled
    // down by scroll pixels.
    void PaintPaper(Bitmap& target, int x, int y, int w, int h, int scroll) const;
    // Appends the text of every document to the dump file; false when it cannot be written.
    [[nodiscard]] bool WriteDump() const;

    // Opens the window of the screen printer with that instance id when it still runs; the idle
    // call of WriteJob.
    static void OpenWindowFor(uint32_t instance_id);

  private:
    PaperMetrics Metrics() const;
    void RunWindow();

    std::vector<std::unique_ptr<Document>> documents_;
    int total_height_ = 0;
    int selected_ = -1;
    int paper_offset_ = 0;
    bool dashes_ = false;
    PaperMetrics metrics_;
    bool has_metrics_ = false;
};
