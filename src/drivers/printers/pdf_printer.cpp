#include "drivers/printers/pdf_printer.h"

#include "devices/settings/settings_form.h"
#include "documents/renderings/print_job_pdf.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_stream.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/panel/remote_panel.h"

namespace {

constexpr int kToWebBrowser = 1;

constexpr SettingChoice kDestinations[] = {{"Web Browser", 1}, {"Local Folder", 2}};
constexpr SettingRow kPdfRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"OUTPUT_MODE", "Send to", SettingKind::Choice, 0, "2", kDestinations},
    {"OUTPUT_PATH", "Path", SettingKind::Text, 127, "files/reports"},
    {"OUTPUT_PREFIX", "File suffix", SettingKind::Text, 60, "[DATE_TIME]"},
};
constexpr SettingsForm kPdfForm("PDF Printer", kPdfRows);

std::unique_ptr<Device> CreatePdfPrinter(uint32_t) { return std::make_unique<PdfPrinter>(); }

// The name without the characters a file name may not hold here.
std::string Sanitised(std::string name) {
    std::erase_if(name, [](char c) {
        return std::string_view("\t\r\n><\"|:*%?\\/").find(c) != std::string_view::npos;
    });
    return name;
}

void Replace(std::string& text, std::string_view what, std::string_view with) {
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
}

}  // namespace

std::string PdfPrinter::FileName(std::string_view title, std::string_view prefix, int64_t utc_seconds) {
    std::string filled(prefix);
    const DateAndTime now = UnixToDateTime(utc_seconds);
    Replace(filled, "[DATE_TIME]",
            String::Format("%04d-%02d-%02dT%02d:%02d:%02dZ", now.date.Year(), now.date.Month(),
                           now.date.Day(), now.time.hours, now.time.minutes, now.time.seconds)
                .View());
    return Sanitised(std::string(title) + "_" + filled + ".pdf");
}

void PdfPrinter::WriteJob(const PrintJob& job, bool) {
    const String document = RenderPrintJobPdf(job);
    const std::string_view title = job.Title().View();
    if (Config().GetInt("OUTPUT_MODE") == kToWebBrowser) {
        const std::string name = std::string(title.empty() ? "webprint" : title) + ".pdf";
        (void)CreateTempUrl(name, document, "application/pdf");
        return;
    }
    const std::string folder(Config().GetString("OUTPUT_PATH").View());
    const std::string name = FileName(title, Config().GetString("OUTPUT_PREFIX").View(), RealtimeSeconds());
    if (!folder.empty()) (void)MakeDirectory(folder.c_str());
    std::string path = folder.empty() ? name : folder + "/" + name;
    // One title in the same second names the file of another job: the later gets a counter.
    const std::string stem = path.substr(0, path.size() - 4);
    for (int counter = 2; FileExists(path.c_str()); ++counter)
        path = stem + "_" + std::to_string(counter) + ".pdf";
    FileStream file(path.c_str(), FileMode::Write, kShareRetry);
    const bool written = file.IsOpen() && file.Write(document.View()) && file.Close();
    QueueWarning(
        String::Format(Translate(written ? "Created file '%s'" : "Could not create file '%s'"), path.c_str())
            .CStr());
}

extern const DeviceType kPdfPrinterType{
    PdfPrinter::kTypeId, "PDF Printer", CreatePdfPrinter, nullptr, nullptr, 0, 0, 70, 99, &kPdfForm};
