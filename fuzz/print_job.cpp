// Print jobs as they arrive from another terminal or a spool file: read, laid out as text, turned
// upside down, split into pages and written again; the written form must read back.
#include <cstdlib>
#include <string_view>

#include "documents/jobs/print_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PrintJob job;
    if (!job.Deserialize({reinterpret_cast<const char*>(data), size})) return 0;
    XmlNode text(String("text"));
    job.ToTextLines(text);
    (void)job.LineCount();
    job.ToggleUpsideDown();
    String written = job.Serialize();
    if (static_cast<size_t>(written.Length()) != job.SerializedSize()) std::abort();
    PrintJob again;
    if (!again.Deserialize(written.View())) std::abort();
    job.SplitPages(12, 2, 2, 2, "Page %d", PrintJob::kLineWidth);
    return 0;
}
