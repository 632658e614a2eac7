#pragma once
// The day's document archive: when the parameter "DOCARQ" is set, every printed sales, payment or
// cashier document is kept as its serialised print job in "temp\archive.000" on the master. A client
// hands its documents to the master (DOC_ARCHIVE_DATA); the master appends them through the
// transaction journal, so a record survives a crash like any journalled write. At the end of the day
// the archive is exported to the export folders and deleted, but only after a committed export.
//
// Record: a 20-byte header (ArchiveHeader) followed by the serialised job.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

class PrintJob;
class DayDocuments;

inline constexpr const char* kArchivePath = "temp\\archive.000";
inline constexpr char kCashierDocumentLetter = 'S';
inline constexpr uint8_t kNoTypeIndex = 0xEF;
inline constexpr uint32_t kArchiveMarker = 0xDEADBE00u;

// Which document a record holds.
struct ArchiveKey {
    char letter = 0;       // the document kind's letter; 'S' for cashier documents
    uint32_t number = 0;   // never 0 in a valid record
    uint32_t process = 0;  // for 'S' documents the high word of the 64-bit number
    uint32_t value = 0;    // 24 bits: for 'S' documents the cashier document number
    uint8_t type_index = kNoTypeIndex;
};

// The 20-byte record header (five little-endian words).
struct ArchiveHeader {
    static constexpr size_t kSize = 20;
    ArchiveKey key;
    uint32_t length = 0;  // bytes of the serialised job that follows
    uint32_t marker = kArchiveMarker;

    String Encode() const;
    // nullopt when fewer than 20 bytes are given.
    static std::optional<ArchiveHeader> Decode(std::string_view bytes);
};

// After printing a document: archives it when it holds lines and "DOCARQ" is set; on the master
// at once, on a client by sending it to the master.
void ArchiveDocumentViaServer(PrintJob& job, const ArchiveKey& key);
// The master's archiving with an explicit path and size-cache choice; elsewhere it only logs.
void ArchiveDocument(PrintJob& job, const ArchiveKey& key, bool keep_size, const char* path);
// Writes one record at the end of the archive through the journal. With keep_size the known
// size of the path is trusted between calls; otherwise the file is asked, and records of this
// process still waiting in an open transaction are counted too.
void AppendArchiveRecord(PrintJob& job, const ArchiveKey& key, bool keep_size, const char* path);
// Forgets every known archive size (code that changes an archive itself calls it).
void ForgetArchiveSize();

// The handler of DOC_ARCHIVE_DATA on the master: payload holds the message's bytes.
void OnDocArchiveData(std::span<const uint8_t> payload);
void RegisterDocArchiveHandler();
// The DOC_ARCHIVE_DATA message of a document.
String DocArchiveMessage(const ArchiveKey& key, std::string_view serialised_job);

enum class [[nodiscard]] ExportResult{
    Committed,  // the output file was written and committed (also when it stops at a corrupt record)
    Failed,     // an input or output could not be opened, or the output was not written whole
};

// The text export of an archive for the given business day. Series and cancelled flags come from the
// documents of day_set when given (a past day being rebuilt), else from today's tables.
ExportResult ExportDocumentArchive(const char* archive_path, const char* output_path, DayNumber day,
                                   const DayDocuments* day_set = nullptr);
// Exports the archive into "files\<folder>\f<yymmdd>0.<zone>": as text, or as it is when "PRZN"
// names another store zone.
ExportResult ExportArchiveFile(const char* folder);
// The end of the day: exports to "export" (and "modem" with "EXPRT8"), then deletes the archive,
// but only when every export was committed.
ExportResult ExportDayArchive();
