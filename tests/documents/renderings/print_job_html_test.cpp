#include "documents/renderings/print_job_html.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "documents/jobs/print_job.h"

namespace {

std::string Body(const PrintJob& job) {
    std::string page(RenderPrintJobHtml(job).View());
    const std::string start = "<pre>", end = "</pre>";
    size_t from = page.find(start) + start.size();
    return page.substr(from, page.rfind(end) - from);
}

TEST(PrintJobHtml, CodesBecomeTagsAndTextsAreEscaped) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.SetHeading("Kitchen");
    job.NextHeading("x");
    job.AddControl(PrintCode::RedOn);
    job.AddLine("<script>alert(1)</script> & co");
    job.AddControl(PrintCode::RedOff);
    job.AddDoubleLine("BIG");
    job.AddQrCode("qr text", 1, 4);
    job.AddControl(PrintCode::LineFeed);
    const uint8_t picture = 33;
    job.AddSeq(&picture, 1);
    job.AddText(std::string("\x89PNG<>&", 7));
    job.AddText("after the picture");
    // The start of a document resets emphasis, underline and double size.
    EXPECT_EQ(Body(job),
              "</b></u></h2><u>Kitchen</u>\n<b>&lt;script&gt;alert(1)&lt;/script&gt; &amp; "
              "co\n</b><h2>BIG</h2>\nqr text\n"
              "after the picture");
    std::string page(RenderPrintJobHtml(job).View());
    EXPECT_THAT(page, ::testing::StartsWith("<html>\n  <head>\n    <title>Orvanto WebReport</title>"));
    EXPECT_THAT(page, ::testing::EndsWith("</pre>\n  </body>\n</html>"));
}

}  // namespace
