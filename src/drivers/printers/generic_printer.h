#pragma once
// Generic Printer: a receipt or kitchen printer that understands ESC/POS-style bytes and sits on a
// port. Every control code of a job maps to a byte sequence configured as hex text (SPEC1 to
// SPEC18), so one driver serves any model. Texts are converted to the printer's code page; bar
// codes go out as printer commands or pictures, logos, pictures and QR codes through the picture
// encoder of the configured type. Two drawers (ports 1 and 2) and a customer display (port 3) reach
// the printer's line through it.
#include <array>
#include <cstdint>
#include <string_view>

#include "devices/printers/printer_device.h"
#include "documents/logos/printer_pictures.h"

struct DeviceType;
extern const DeviceType kGenericPrinterType;

class GenericPrinter : public PrinterDevice {
  public:
    static constexpr int kSequences = 18;
    static constexpr int kMaxSequence = 32;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    // Drawer and display traffic first; the printing step only when they wrote nothing.
    void Poll() override;
    bool NeedsPolling() const override;
    // Queues the job's bytes to the port and sets the status busy; without a port it writes
    // nothing and leaves the status alone, so the job counts as printed.
    void WriteJob(const PrintJob& job, bool raw) override;

    // The decoded sequence of a control code (empty when it did not decode).
    std::string_view Sequence(int code) const;

  private:
    struct Options {
        bool dashes = false;               // TRACEJADO: code 18 prints a dashed line, 4 and 5 are dropped
        bool escpos_barcodes = false;      // ESCPOS_BARCODE
        bool itf = false;                  // ITF_SYS
        bool colour_after_newline = true;  // CCOLORNL
        bool cache_bitmaps = false;        // BMP_NOT_CACHE present and 0
        int columns = 40;
        int bitmap_size = 0;
        String bitmap_driver;
        String code_page;
    };

    class LinkPort;

    void WriteBytes(std::string_view bytes);
    void WriteSequence(int code);
    void ApplyPendingColour();
    void PrintPicture(const Bitmap& picture, int index);
    void WriteBarcode(std::string_view content);
    void DownloadLogos();
    bool PollAttachedDevices();

    std::array<String, kSequences> sequences_;
    Options options_;
    int current_colour_ = 1;  // 0 red, 1 black
    int requested_colour_ = 1;
    bool at_line_start_ = true;
};

// Writes the type's default settings.
void SetGenericPrinterDefaults(DeviceConfig& config);
// The "Generic Printer" dialog, then the "Special Sequences" window.
void ConfigureGenericPrinter(DeviceConfig& config);
