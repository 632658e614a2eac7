/*
 * Renders a print job into XML nodes and stores the text of its "line" children, in order, with
 * the document's values.
 */
#include "documents/archive/archived_text.h"

#include <vector>

#include "documents/jobs/print_job.h"
#include "foundation/trees/xml_node.h"

bool StoreDocArchive(const PrintJob& job, const ArchivedText& document) {
    XmlNode text;
    job.ToTextLines(text);
    std::vector<String> lines;
    for (const auto& line : text.Children())
        if (line->Name() == "line") lines.push_back(line->Text());
    return StoreDocArchiveLines(lines, document);
}
