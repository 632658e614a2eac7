#include "documents/day/open_table_documents.h"

namespace {

OpenTableDocumentSource& Source() {
    static OpenTableDocumentSource source;
    return source;
}

}  // namespace

void SetOpenTableDocumentSource(OpenTableDocumentSource source) { Source() = std::move(source); }

std::vector<OpenTableDocument> OpenTableDocuments() {
    return Source() ? Source()() : std::vector<OpenTableDocument>();
}
