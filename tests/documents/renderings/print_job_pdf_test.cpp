/*
 * Checks that the page height computed for a print job follows the lines and codes put into it,
 * and that a rendered job begins with the PDF signature.
 */
#include "documents/renderings/print_job_pdf.h"

#include <gtest/gtest.h>

#include <functional>

#include "documents/jobs/print_job.h"

namespace {

TEST(PrintJobPdf, PageGrowsWithTheLines) {
    struct Case {
        const char* what;
        std::function<void(PrintJob&)> fill;
        double height;  // millimetres of drawing, margins left out
    } cases[] = {
        {"three plain lines",
         [](PrintJob& job) {
             for (const char* line : {"a", "b", "c"}) job.AddLine(line);
         },
         12},
        {"a double line", [](PrintJob& job) { job.AddDoubleLine("big"); }, 8},
        {"an empty double text", [](PrintJob& job) { job.AddDoubleLine(""); }, 4},
        {"a separator", [](PrintJob& job) { job.AddControl(PrintCode::Separator); }, 4.0 / 6 + 0.2},
        {"an empty QR code", [](PrintJob& job) { job.AddQrCode("", 1, 4); }, 0},
    };
    for (const Case& c : cases) {
        PrintJob job;
        job.AddControl(PrintCode::StartDocument);
        c.fill(job);
        // The 2 stands outside each case's drawing height: three plain lines at 4 mm each make 14
        // and a double line makes 10. The tolerance absorbs the rounding of sums such as 4.0 / 6 +
        // 0.2.
        EXPECT_NEAR(PrintJobPageHeight(job), 2 + c.height, 1e-9) << c.what;
    }

    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddLine("x");
    String pdf = RenderPrintJobPdf(job);
    EXPECT_TRUE(pdf.StartsWith("%PDF-"));
}

}  // namespace
