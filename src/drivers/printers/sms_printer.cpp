#include "drivers/printers/sms_printer.h"

#include "devices/config/device_config.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/log/log.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"
#include "integrations/messages/message_services.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/memo.h"
#include "ui/window/window.h"

namespace {

void RemoveAll(std::string& text, std::string_view what) {
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos;) text.erase(at, what.size());
}

SmsSettings StoredSettings(const DeviceConfig& config) {
    return {config.GetString("SMS_SERVER"), config.GetString("SMS_USER"), config.GetString("SMS_PASSWORD"),
            config.GetString("SMS_SENDTO")};
}

// The "SMS Printer" dialog; OK stores every field, Cancel none, "Test" sends the test message with
// what is typed so far.
class SmsPrinterDialog {
  public:
    explicit SmsPrinterDialog(DeviceConfig& config) : config_(config) {
        send_to_.SetText(config.GetString("SMS_SENDTO").CStr());
        window_.Center(false);
    }

    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kTest) {
                SendPrintJobSms(SmsPrinter::TestPage(), Typed());
                continue;
            }
            if (code == kCancel) break;
            if (code == kOk) {
                const SmsSettings settings = Typed();
                config_.SetString("NAME", name_.GetText().View());
                config_.SetString("SMS_SERVER", settings.server.View());
                config_.SetString("SMS_USER", settings.user.View());
                config_.SetString("SMS_PASSWORD", settings.password.View());
                config_.SetString("SMS_SENDTO", settings.recipients.View());
                break;
            }
        }
        window_.hide();
    }

  private:
    static constexpr int kOk = 1, kCancel = 2, kTest = 3;

    SmsSettings Typed() const {
        return {server_.GetText(), user_.GetText(), password_.GetText(),
                NormaliseRecipients(send_to_.GetText())};
    }

    DeviceConfig& config_;
    Window window_{7, 4, 58, 40, Translate("SMS Printer")};
    Edit name_{&window_, 1,  1,     56, config_.GetString("NAME").CStr(), 0, true, 0, Translate("Name"),
               0,        30, false, 0};
    Edit server_{
        &window_, 1,   7,     56, config_.GetString("SMS_SERVER").CStr(), 0, true, 0, Translate("Server"),
        0,        127, false, 0};
    Edit user_{&window_, 1,   13,    27, config_.GetString("SMS_USER").CStr(), 0, true, 0, Translate("User"),
               0,        127, false, 0};
    Edit password_{
        &window_, 29,  13,   28, config_.GetString("SMS_PASSWORD").CStr(), 0, true, 0, Translate("Password"),
        0,        127, true, 0};
    Memo send_to_{&window_, 1, 19, 56, 10, Translate("Send to"), 6};
    Button test_{&window_, 1, 34, 10, 6, Translate("Test"), kTest, 255, 0};
    Button cancel_{&window_, 35, 34, 10, 6, Translate("Cancel"), kCancel, 767, 0};
    Button ok_{&window_, 47, 34, 10, 6, Translate("OK"), kOk, 511, 0};
};

void ConfigureSmsPrinter(DeviceConfig& config) { SmsPrinterDialog(config).Run(); }

void SetSmsDefaults(DeviceConfig& config) { config.SetInt("COLUMNS", 20); }

std::unique_ptr<Device> CreateSmsPrinter(uint32_t) { return std::make_unique<SmsPrinter>(); }

}  // namespace

String SmsPrinter::MessageText(const PrintJob& job) {
    XmlNode lines(String("lines"));
    job.ToTextLines(lines);
    std::string text(lines.ToString(XmlForm::Compact).View());
    RemoveAll(text, "<line>");
    RemoveAll(text, "<>");
    RemoveAll(text, "<+>");
    if (text.size() > kMaxText) text.resize(kMaxText);
    return String(text);
}

PrintJob SmsPrinter::TestPage() {
    PrintJob job;
    job.SetTitle("Test Page");
    job.SetMailFlag(true);
    job.AddControl(PrintCode::StartDocument);
    job.AddText("sms test");
    job.AddControl(PrintCode::EndDocument);
    return job;
}

void SendPrintJobSms(const PrintJob& job, const SmsSettings& settings) {
    const String text = ConvertCodePage(SmsPrinter::MessageText(job).View(), kProgramCodePage, kUtf8CodePage);
    SendSmsMessage(settings.server, settings.user, settings.password, settings.recipients, text,
                   job.MailFlag());
    Log(LogCategory::Device, 1, "Sent SMS message '%s'", job.Title().CStr());
    Log(LogCategory::Device, 4, "Sent SMS '%s'", text.CStr());
}

void SmsPrinter::WriteJob(const PrintJob& job, bool) { SendPrintJobSms(job, StoredSettings(Config())); }

int SmsPrinter::Control(std::span<const uint8_t> message) {
    if (!message.empty() && message[0] == static_cast<uint8_t>(PrinterCode::TestPage)) {
        WriteJob(TestPage(), true);
        return 0;
    }
    return PrinterDevice::Control(message);
}

extern const DeviceType kSmsPrinterType{
    SmsPrinter::kTypeId, "SMS Printer", CreateSmsPrinter, ConfigureSmsPrinter, SetSmsDefaults, 0, 0, 70, 99};
