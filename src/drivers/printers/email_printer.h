#pragma once
// EmailPrinter ("Email Printer"): a printer whose jobs are mailed as HTML pages to the recipients
// of its settings, through the SMTP server named there. The outcome of the sending is only logged.
#include "devices/framework/device_registry.h"
#include "devices/printers/printer_device.h"

class EmailPrinter : public PrinterDevice {
  public:
    static constexpr uint32_t kTypeId = 0x0101000A;

    void WriteJob(const PrintJob& job, bool raw) override;
};

// The mail settings a job is sent with.
struct EmailSettings {
    String server;
    int port = 25;
    bool authenticate = false;
    String security;  // "NN", "tls" or "ssl"
    String user;
    String password;
    String recipients;
};

// Mails one job with those settings.
void MailPrintJob(const PrintJob& job, const EmailSettings& settings);

extern const DeviceType kEmailPrinterType;
