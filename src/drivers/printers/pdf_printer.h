#pragma once
// PdfPrinter ("PDF Printer"): a printer whose jobs become PDF documents, saved in a folder or
// handed to the remote web browser. Two jobs that would get one file name (one title in the same
// second) are kept apart by a counter, so no document overwrites another.
#include <string>

#include "devices/framework/device_registry.h"
#include "devices/printers/printer_device.h"

class PdfPrinter : public PrinterDevice {
  public:
    static constexpr uint32_t kTypeId = 0x0101000D;

    void WriteJob(const PrintJob& job, bool raw) override;

    // The file a job of that title gets at that moment (UTC seconds), before the counter.
    static std::string FileName(std::string_view title, std::string_view prefix, int64_t utc_seconds);
};

extern const DeviceType kPdfPrinterType;
