#pragma once
// SmsPrinter ("SMS Printer"): a printer whose jobs go out as text messages of at most 320 bytes to
// the telephone numbers of its settings, through the text-message service named there.
#include <string_view>

#include "devices/framework/device_registry.h"
#include "devices/printers/printer_device.h"

class SmsPrinter : public PrinterDevice {
  public:
    static constexpr uint32_t kTypeId = 0x0101000B;
    static constexpr size_t kMaxText = 320;

    void WriteJob(const PrintJob& job, bool raw) override;
    // The test page ("sms test") for control code 2; every other code goes to the printer base.
    int Control(std::span<const uint8_t> message) override;

    // The text a job is sent as, in the program's code page and cut to kMaxText bytes.
    static String MessageText(const PrintJob& job);
    static PrintJob TestPage();
};

// The account a text message is sent with.
struct SmsSettings {
    String server;
    String user;
    String password;
    String recipients;
};

void SendPrintJobSms(const PrintJob& job, const SmsSettings& settings);

extern const DeviceType kSmsPrinterType;
