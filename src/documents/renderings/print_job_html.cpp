#include "documents/renderings/print_job_html.h"

#include <algorithm>
#include <utility>

#include "documents/jobs/print_job.h"
#include "foundation/codepage/code_pages.h"

namespace {

void AppendEscaped(String& page, std::string_view utf8) {
    for (char c : utf8) {
        switch (c) {
            case '<':
                page.Append("&lt;");
                break;
            case '>':
                page.Append("&gt;");
                break;
            case '&':
                page.Append("&amp;");
                break;
            default:
                page.AppendChar(c);
        }
    }
}

}  // namespace

String RenderPrintJobHtml(const PrintJob& job) {
    String page(
        "<html>\n  <head>\n    <title>Orvanto WebReport</title>\n    <META HTTP-EQUIV=\"Content-Type\" "
        "CONTENT=\"text/html; charset=utf-8\">\n  </head>\n  <body>\n    <pre>");
    for (const auto& line : job.Lines().Children()) {
        bool picture_follows = false;
        for (const auto& entry : line->Children()) {
            if (entry->Name().Equals("seq")) {
                switch (static_cast<PrintCode>(entry->Int())) {
                    case PrintCode::RedOn:
                        page.Append("<b>");
                        break;
                    case PrintCode::RedOff:
                        page.Append("</b>");
                        break;
                    case PrintCode::DoubleOn:
                        page.Append("<h2>");
                        break;
                    case PrintCode::DoubleOff:
                        page.Append("</h2>");
                        break;
                    case PrintCode::UnderlineOn:
                        page.Append("<u>");
                        break;
                    case PrintCode::UnderlineOff:
                        page.Append("</u>");
                        break;
                    case PrintCode::LineFeed:
                        page.AppendChar('\n');
                        break;
                    case PrintCode::PictureData:
                        picture_follows = true;
                        break;
                    default:
                        break;
                }
            } else if (entry->Name().Equals("text")) {
                if (std::exchange(picture_follows, false)) continue;  // picture bytes, not text
                String value = entry->GetBinary("value");
                int length = std::clamp(entry->GetInt("len", value.Length()), 0, value.Length());
                AppendEscaped(page, ToUtf8(value.View().substr(0, static_cast<size_t>(length))).View());
            }
        }
    }
    page.Append("</pre>\n  </body>\n</html>");
    return page;
}
