#include "app/exchange_connections.h"

#include "data/exchange/backup.h"
#include "data/exchange/data_import.h"
#include "data/exchange/doc_archives.h"
#include "documents/archive/document_archive.h"
#include "documents/jobs/print_job.h"
#include "foundation/log/log.h"
#include "ui/dialogs/backup/backup_windows.h"

namespace {

ArchiveKey KeyOf(const ArchivedDocument& document) {
    ArchiveKey key;
    key.letter = static_cast<char>(document.header[0] & 0xFF);
    key.value = document.header[0] >> 8;
    key.number = document.header[1];
    key.process = document.header[2];
    key.type_index = static_cast<uint8_t>(document.header[4] & 0xFF);
    return key;
}

// An imported document joins this master's own day archive; the import file itself is deleted
// once read, so nothing is ever written into it.
void StoreImportedDocument(const ArchivedDocument& document, const char* path) {
    PrintJob job;
    if (!job.Deserialize(document.data)) {
        Log(LogCategory::Flow, 2, "Warn: document %u of %s could not be read", document.header[1], path);
        return;
    }
    AppendArchiveRecord(job, KeyOf(document), true, kArchivePath);
}

}  // namespace

void ConnectDocumentArchiveImport() { SetArchivedDocumentStore(&StoreImportedDocument); }

void ConnectExchangeWindows() {
    static ToolkitBackupDialogs dialogs;
    SetBackupDialogs(&dialogs);
    SetRebuildProgress(&OpenRebuildProgress);
}
