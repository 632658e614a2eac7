#include "drivers/printers/email_printer.h"

#include <cstdlib>

#include "devices/config/device_config.h"
#include "documents/renderings/print_job_html.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/log/log.h"
#include "foundation/translation/translate.h"
#include "integrations/messages/message_services.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/components/memo.h"
#include "ui/window/window.h"

namespace {

constexpr const char* kNoSecurity = "NN";
constexpr const char* kSecurities[] = {"None", "tls", "ssl"};

EmailSettings StoredSettings(const DeviceConfig& config) {
    EmailSettings settings;
    settings.server = config.GetString("SMTP_SERVER");
    settings.port = config.GetInt("SMTP_PORT");
    settings.authenticate = config.GetInt("SMTP_AUTH") != 0;
    settings.security = config.GetString("SMTP_SECURITY");
    settings.user = config.GetString("SMTP_USER");
    settings.password = config.GetString("SMTP_PASSWORD");
    settings.recipients = config.GetString("SMTP_SENDTO");
    return settings;
}

// The "Email Printer" dialog; OK stores every field, Cancel none, "Test" mails the test page with
// what is typed so far.
class EmailPrinterDialog {
  public:
    explicit EmailPrinterDialog(DeviceConfig& config) : config_(config) {
        authentication_.SetState(config.GetInt("SMTP_AUTH") != 0 ? 1 : 0);
        for (int i = 0; i < 3; ++i) security_.AddItem(Translate(kSecurities[i]), i + 1, 0);
        const String stored = config.GetString("SMTP_SECURITY");
        security_.SetSelected(stored == "tls" ? 2 : stored == "ssl" ? 3 : 1);
        send_to_.SetText(config.GetString("SMTP_SENDTO").CStr());
        window_.Center(false);
    }

    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kTest) {
                MailPrintJob(PrinterDevice::BuildTestPage(name_.GetText().View(), config_.GetInt("POSTO")),
                             Typed());
                continue;
            }
            if (code == kCancel) break;
            if (code == kOk) {
                Store();
                break;
            }
        }
        window_.hide();
    }

  private:
    static constexpr int kOk = 1, kCancel = 2, kTest = 3;

    String Security() const {
        const int chosen = security_.SelectedCode();
        return String(chosen == 2 || chosen == 3 ? kSecurities[chosen - 1] : kNoSecurity);
    }

    EmailSettings Typed() const {
        EmailSettings settings;
        settings.server = server_.GetText();
        settings.port = std::atoi(port_.GetText().CStr());
        settings.authenticate = authentication_.GetState() != 0;
        settings.security = Security();
        settings.user = user_.GetText();
        settings.password = password_.GetText();
        settings.recipients = NormaliseRecipients(send_to_.GetText());
        return settings;
    }

    void Store() {
        const EmailSettings settings = Typed();
        config_.SetString("NAME", name_.GetText().View());
        config_.SetString("SMTP_SERVER", settings.server.View());
        config_.SetInt("SMTP_PORT", settings.port);
        config_.SetInt("SMTP_AUTH", settings.authenticate ? 1 : 0);
        config_.SetString("SMTP_SECURITY", settings.security.View());
        config_.SetString("SMTP_USER", settings.user.View());
        config_.SetString("SMTP_PASSWORD", settings.password.View());
        config_.SetString("SMTP_SENDTO", settings.recipients.View());
    }

    DeviceConfig& config_;
    Window window_{7, 4, 58, 40, Translate("Email Printer")};
    Edit name_{&window_, 1,  1,     56, config_.GetString("NAME").CStr(), 0, true, 0, Translate("Name"),
               0,        30, false, 0};
    Edit server_{
        &window_, 1,   7,     38, config_.GetString("SMTP_SERVER").CStr(), 0, true, 0, Translate("SMTP"),
        0,        127, false, 0};
    Edit port_{&window_, 41, 7,     16, config_.GetString("SMTP_PORT").CStr(), 0, true, 0, Translate("Port"),
               0,        5,  false, 0};
    CheckBox authentication_{&window_, 1, 13, 26, Translate("Authentication"), 4, 0};
    ListBox security_{&window_, 29, 12, 28, 6, Translate("Security"), 5};
    Edit user_{&window_, 1,   18,    27, config_.GetString("SMTP_USER").CStr(), 0, true, 0, Translate("User"),
               0,        127, false, 0};
    Edit password_{
        &window_, 29,  18,   28, config_.GetString("SMTP_PASSWORD").CStr(), 0, true, 0, Translate("Password"),
        0,        127, true, 0};
    Memo send_to_{&window_, 1, 25, 56, 8, Translate("Send to"), 6};
    Button test_{&window_, 1, 34, 10, 6, Translate("Test"), kTest, 255, 0};
    Button cancel_{&window_, 35, 34, 10, 6, Translate("Cancel"), kCancel, 767, 0};
    Button ok_{&window_, 47, 34, 10, 6, Translate("OK"), kOk, 511, 0};
};

void ConfigureEmailPrinter(DeviceConfig& config) { EmailPrinterDialog(config).Run(); }

std::unique_ptr<Device> CreateEmailPrinter(uint32_t) { return std::make_unique<EmailPrinter>(); }

}  // namespace

void MailPrintJob(const PrintJob& job, const EmailSettings& settings) {
    const String subject = ConvertCodePage(job.Title().View(), kProgramCodePage, kUtf8CodePage);
    const String body = RenderPrintJobHtml(job);
    SendEmailMessage(settings.server, settings.port, settings.authenticate, settings.security, settings.user,
                     settings.password, settings.recipients, body, subject, job.MailFlag());
    Log(LogCategory::Device, 1, "Sent Email message '%s'", job.Title().CStr());
    Log(LogCategory::Device, 4, "Sent Email '%s'", body.CStr());
}

void EmailPrinter::WriteJob(const PrintJob& job, bool) { MailPrintJob(job, StoredSettings(Config())); }

extern const DeviceType kEmailPrinterType{
    EmailPrinter::kTypeId, "Email Printer", CreateEmailPrinter, ConfigureEmailPrinter, nullptr, 0, 0, 70, 99};
