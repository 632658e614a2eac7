// Drives print jobs, their renderings and printer pictures for the end-to-end tests:
//   print_job_probe pdf OUT [PNG...]   a sample receipt as a PDF file, with the pictures at its end
//                                      (the first as PNG bytes, the others as Base64 text)
//   print_job_probe html               the sample receipt as HTML on standard output
//   print_job_probe qr-raster TEXT     the QR picture of TEXT as ESC/POS raster bytes on standard output
//   print_job_probe bmp FILE           "ok WIDTH HEIGHT", or the refusal and exit status 1
//   print_job_probe job FILE           "ok LINES" for a serialised job, or "refused" and exit status 1
#include <cstdio>
#include <cstring>
#include <string>

#include "documents/jobs/print_job.h"
#include "documents/logos/printer_logos.h"
#include "documents/logos/printer_pictures.h"
#include "documents/renderings/print_job_html.h"
#include "documents/renderings/print_job_pdf.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/messages/message_queue.h"

namespace {

class StdoutPort : public PrinterPort {
  public:
    void Write(std::string_view bytes, int) override { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }
};

std::string ReadFile(const char* path) {
    std::string bytes;
    if (FILE* file = std::fopen(path, "rb")) {
        char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
        std::fclose(file);
    }
    return bytes;
}

PrintJob SampleReceipt() {
    auto text = [](const char* utf8) { return Utf8ToProgram(utf8); };
    PrintJob job;
    job.SetTitle("Receipt 42");
    job.AddControl(PrintCode::StartDocument);
    job.AddDoubleCentredLine(text("Café Côte"));
    job.AddControl(PrintCode::Separator);
    job.AddLine(text("2 x Crème brûlée       9,00 €"));
    job.AddLine(text("1 x Açaí               4,50 €"));
    job.AddControl(PrintCode::RedOn);
    job.AddRightLine(text("Total 13,50 €"));
    job.AddControl(PrintCode::RedOff);
    job.AddQrCode("https://example.invalid/r/42", 1, 4);
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine(text("Obrigado, não há açúcar"));
    job.AddControl(PrintCode::EndDocument);
    return job;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    InitCodePages();
    const std::string command = argv[1];
    if (command == "pdf" && argc >= 3) {
        PrintJob job = SampleReceipt();
        for (int i = 3; i < argc; ++i) {
            String picture(ReadFile(argv[i]));
            const uint8_t code = static_cast<uint8_t>(PrintCode::PictureData);
            job.AddSeq(&code, 1);
            job.AddText(i == 3 ? picture.View() : picture.Base64Encode().View());
            job.AddControl(PrintCode::LineFeed);
        }
        String pdf = RenderPrintJobPdf(job);
        FILE* out = std::fopen(argv[2], "wb");
        if (!out) return 1;
        std::fwrite(pdf.Data(), 1, pdf.Length(), out);
        return std::fclose(out) == 0 ? 0 : 1;
    }
    if (command == "html") {
        String page = RenderPrintJobHtml(SampleReceipt());
        std::fwrite(page.Data(), 1, page.Length(), stdout);
        return 0;
    }
    if (command == "qr-raster" && argc == 3) {
        PrintJob job;
        job.AddQrCode(argv[2], 1, 4);
        const XmlNode* entry = job.Lines().Child(0)->Child(0);
        Bitmap picture = QrPrintPicture(*entry, Utf8ToProgram(argv[2]).View());
        StdoutPort port;
        return EncodePrinterPicture(port, picture, "EPSON-RASTER", PictureOperation::PrintNow, -1) ==
                       PictureResult::Written
                   ? 0
                   : 1;
    }
    if (command == "bmp" && argc == 3) {
        std::optional<Bitmap> picture = DecodeBmpPicture(ReadFile(argv[2]));
        if (!picture) {
            std::optional<BufferedMessage> message = TakeBufferedMessage();
            std::printf("%s\n", message ? message->text.CStr() : "refused");
            return 1;
        }
        std::printf("ok %d %d\n", picture->Width(), picture->Height());
        return 0;
    }
    if (command == "job" && argc == 3) {
        PrintJob job;
        if (!job.Deserialize(ReadFile(argv[2]))) {
            std::printf("refused\n");
            return 1;
        }
        std::printf("ok %d\n", job.LineCount());
        return 0;
    }
    if (command == "sample-job" && argc == 3) {
        PrintJob job = SampleReceipt();
        String data = job.Serialize();
        FILE* out = std::fopen(argv[2], "wb");
        if (!out) return 1;
        std::fwrite(data.Data(), 1, data.Length(), out);
        return std::fclose(out) == 0 ? 0 : 1;
    }
    return 2;
}
