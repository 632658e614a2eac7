// The PDF printer writes each job as its own file: two jobs of one title in the same second, or two
// copies of one job, never overwrite each other, and a title never names a folder.
#include "drivers/printers/pdf_printer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/messages/message_queue.h"
#include "support/device_rig.h"
#include "support/temp_folder.h"

namespace {

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(PdfPrinterTest, JobsOfOneTitleInOneSecondGetFilesOfTheirOwn) {
    TempFolder folder;
    DeviceRig rig;
    DeviceConfig config;
    config.SetName("0101000D");
    config.SetInt("OUTPUT_MODE", 2);
    config.SetString("OUTPUT_PATH", folder.Path() + "/reports");
    config.SetString("OUTPUT_PREFIX", "[DATE_TIME]");
    auto& printer = rig.MountChild(std::make_unique<PdfPrinter>(), config, PdfPrinter::kTypeId);
    ClearBufferedMessages();
    rig.clock.realtime_ns = int64_t{1797183900} * 1000000000;  // 2026-12-13 17:45:00 UTC
    for (const char* text : {"first", "second"}) {
        PrintJob job;
        job.SetTitle("Z report 4/12: shop");
        job.AddLine(text);
        printer.WriteJob(job, false);
    }
    const std::string base = folder.Path() + "/reports/Z report 412 shop_2026-12-13T174500Z";
    const std::string first = Contents(base + ".pdf");
    const std::string second = Contents(base + "_2.pdf");
    EXPECT_EQ(first.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(second.rfind("%PDF-", 0), 0u);
    EXPECT_NE(first, second);
    // An outside reader of PDF files accepts both, where the machine has one.
    if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
        for (const std::string& path : {base + ".pdf", base + "_2.pdf"}) {
            EXPECT_EQ(std::system(("qpdf --check '" + path + "' >/dev/null 2>&1").c_str()), 0) << path;
        }
    }
    int created = 0;
    while (auto message = TakeBufferedMessage()) created += message->text.Find("Created file") >= 0;
    EXPECT_EQ(created, 2);
}

TEST(PdfPrinterTest, AnUntitledJobIsNamedByItsTimeAlone) {
    EXPECT_EQ(PdfPrinter::FileName("", "[DATE_TIME]", 1797183900), "_2026-12-13T174500Z.pdf");
    EXPECT_EQ(PdfPrinter::FileName("a/b:c", "x", 0), "abc_x.pdf");
}

}  // namespace
