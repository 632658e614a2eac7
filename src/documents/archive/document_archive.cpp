/*
 * Keeps printed documents in one archive file on the master and turns that file into text at
 * export. A record is a fixed header followed by the serialised job, and it is appended through
 * the journal at an offset worked out beforehand. Other terminals send their jobs in a message,
 * which the master unpacks and appends in the same way. The export walks the records from the
 * start, trusting a header only after its checks, and the day's export deletes the archive once
 * its output is written. The lengths remembered per path must be forgotten whenever the file is
 * removed.
 */
#include "documents/archive/document_archive.h"

#include <algorithm>
#include <map>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/journal/journal.h"
#include "data/journal/journal_entry.h"
#include "data/params/doc_series.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/company.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_replacement.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "net/messages/net_message.h"

namespace {

// What this process knows of each archive's length.
struct ArchiveSize {
    int64_t known = -1;    // trusted length for keep-size appends; -1 unknown
    int64_t pending = -1;  // end of this process's last record not yet written by the journal
};
// Keyed by the path exactly as passed in. A path seen for the first time gets an entry with both
// lengths unknown, which forces a measurement.
std::map<String, ArchiveSize> sizes;

constexpr int kDocArchiveWords = 7;
// The seven words are the message code, letter, number, process, value, type index and job length,
// as DocArchiveMessage writes them.
constexpr size_t kDocArchiveHeader = 4 * kDocArchiveWords;  // 28

// A file that cannot be opened counts as empty, so the first record is placed at offset 0.
int64_t FileSizeOf(const char* path) {
    FileStream file;
    if (!file.Open(path, FileMode::ReadWrite)) return 0;
    return file.Size();
}

// Archiving is off unless the parameter is set. ArchiveDocument does not ask this; only the route
// through the server does.
bool ArchiveWanted(const PrintJob& job) { return job.HoldsLines() && GetParamInt("DOCARQ", 0) != 0; }

}  // namespace

// Packs the key and length into five 32-bit words. The first holds the letter in its low byte and
// 24 bits of value above it: letter A (0x41) with value 5 gives 0x00000541. The last shares its
// low byte between marker and type index, so a marker must have that byte clear to survive a round
// trip.
String ArchiveHeader::Encode() const {
    String out;
    ByteWriter writer(out);
    writer.U32(static_cast<uint8_t>(key.letter) | (key.value & 0xFFFFFFu) << 8);
    writer.U32(key.number);
    writer.U32(key.process);
    writer.U32(length);
    writer.U32((marker & 0xFFFFFF00u) | key.type_index);
    return out;
}

// Undoes Encode, and fails only when the bytes run out. The marker is handed back unjudged, so the
// caller has to compare it with kArchiveMarker.
std::optional<ArchiveHeader> ArchiveHeader::Decode(std::string_view bytes) {
    ByteReader reader(bytes);
    ArchiveHeader header;
    uint32_t word0 = reader.U32();
    header.key.letter = static_cast<char>(word0 & 0xFF);
    header.key.value = word0 >> 8;
    header.key.number = reader.U32();
    header.key.process = reader.U32();
    header.length = reader.U32();
    uint32_t word4 = reader.U32();
    if (reader.Failed()) return std::nullopt;
    header.key.type_index = static_cast<uint8_t>(word4 & 0xFF);
    header.marker = word4 & 0xFFFFFF00u;
    return header;
}

// Needed after the archive is deleted: a remembered length would otherwise place the next record
// far beyond the start of the new file.
void ForgetArchiveSize() { sizes.clear(); }

// With keep_size the end of the last record is trusted as the next offset, which spares a look at
// the file. Without it the file is measured each time, as is right when something else may have
// appended to it.
void AppendArchiveRecord(PrintJob& job, const ArchiveKey& key, bool keep_size, const char* path) {
    ArchiveSize& size = sizes[String(path)];
    if (size.known < 0 || !keep_size) {
        // If the file holds 1000 bytes and an earlier record of this process is journaled up to
        // 1300, the new record must start at 1300, or it would overwrite that one.
        size.known = FileSizeOf(path);
        // Records of this process still inside an open transaction are not in the file yet.
        if (size.pending > size.known) size.known = size.pending;
    }
    String data = job.Serialize();
    // The length covers the serialised job alone; the reader has already consumed the header when
    // it uses it.
    ArchiveHeader header{key, static_cast<uint32_t>(data.Length()), kArchiveMarker};
    const int64_t offset = size.known;
    const int64_t end = offset + static_cast<int64_t>(ArchiveHeader::kSize) + data.Length();

    BeginTransaction();
    (void)AddJournalEntry(MakeFileEntry(static_cast<uint32_t>(offset), FileMode::ReadWrite, path,
                                        (header.Encode() + data).View()));
    EndTransaction();

    const Journal& journal = Journal::Instance();
    // Inside an outer transaction, or while the journal is committing, ending our transaction does
    // not yet put the record in the file. Its end is remembered for the next append; otherwise the
    // file's own size is enough.
    size.pending = journal.Depth() > 0 || journal.IsCommitting() ? end : -1;
    size.known = keep_size ? end : -1;
}

void ArchiveDocument(PrintJob& job, const ArchiveKey& key, bool keep_size, const char* path) {
    if (!ThisTerminal.IsMaster()) {
        Log(LogCategory::Flow, 1,
            "ERROR: Using ArchiveDocument() method that intended to be used only by the server");
        return;
    }
    if (!job.HoldsLines()) return;
    AppendArchiveRecord(job, key, keep_size, path);
}

// The order and width of these words must match what OnDocArchiveData reads. The value is cut to
// 24 bits because the archive header has room for no more.
String DocArchiveMessage(const ArchiveKey& key, std::string_view serialised_job) {
    String out;
    ByteWriter writer(out);
    writer.U32(static_cast<uint32_t>(NetCode::DocArchiveData));
    writer.U32(static_cast<uint8_t>(key.letter));
    writer.U32(key.number);
    writer.U32(key.process);
    writer.U32(key.value & 0xFFFFFFu);
    writer.U32(key.type_index);
    writer.U32(static_cast<uint32_t>(serialised_job.size()));
    writer.Bytes(serialised_job);
    return out;
}

// The master appends directly, and any other terminal sends the job to it. Whether archiving is
// wanted is settled here, at the sender; the receiving side does not ask again.
void ArchiveDocumentViaServer(PrintJob& job, const ArchiveKey& key) {
    if (!ArchiveWanted(job)) return;
    if (ThisTerminal.IsMaster()) return AppendArchiveRecord(job, key, true, kArchivePath);
    String message = DocArchiveMessage(key, job.Serialize().View());
    NetworkSendMessage(kToMaster,
                       std::span(reinterpret_cast<const uint8_t*>(message.Data()), message.Length()));
}

void OnDocArchiveData(std::span<const uint8_t> payload) {
    if (!ThisTerminal.IsMaster() || payload.size() < kDocArchiveHeader) return;
    ByteReader reader(payload.data(), payload.size());
    // Steps over the message code, the first word written by DocArchiveMessage.
    reader.Skip(4);
    ArchiveKey key;
    key.letter = static_cast<char>(reader.U32());
    key.number = reader.U32();
    key.process = reader.U32();
    key.value = reader.U32() & 0xFFFFFFu;
    key.type_index = static_cast<uint8_t>(reader.U32());
    uint32_t length = reader.U32();
    // The job must be there whole; a message cut short archives nothing.
    std::optional<std::string_view> bytes = reader.Bytes(length);
    if (!bytes) {
        Log(LogCategory::Flow, 1,
            "Warn: document archive message from terminal %d cut short (%u of %u bytes)", CurrentNetSource(),
            static_cast<unsigned>(payload.size() - kDocArchiveHeader), static_cast<unsigned>(length));
        return;
    }
    PrintJob job;
    // A job that does not deserialise, or holds no lines, leaves no record.
    if (!job.Deserialize(*bytes) || !job.HoldsLines()) return;
    AppendArchiveRecord(job, key, true, kArchivePath);
}

void RegisterDocArchiveHandler() {
    RegisterNetHandler(NetCode::DocArchiveData, false, [] { OnDocArchiveData(CurrentNetPayload()); });
}

// ---- Export ----

namespace {

// "F" for a cashier document that went into a safe bag still open, else "T"; for other documents
// "T" when the document was cancelled.
const char* DocumentFlag(const ArchiveHeader& header, const DayDocuments* day_set) {
    if (header.key.letter == kCashierDocumentLetter) {
        // A given day set is used even when it lacks this table; the live table is looked up only
        // without a set. With no table or no matching movement, the flag is "T".
        const Table* cashier = day_set ? day_set->cashier : Table::Lookup("cashier");
        std::optional<CashMovement> movement;
        if (cashier) movement = cashier->Get<CashMovement>({35, static_cast<int32_t>(header.key.value), 0});
        if (movement && movement->debt_entity_type == 9 && movement->description[0] != '1') return "F";
        return "T";
    }
    // For these documents the key's process is the code of the fdocheader record. A record that is
    // not found counts as not cancelled.
    const Table* headers = day_set ? day_set->fdocheader : Table::Lookup("fdocheader");
    std::optional<DocHeaderRecord> document;
    if (headers) document = headers->GetByCode<DocHeaderRecord>(static_cast<int32_t>(header.key.process));
    return document && document->canceled ? "T" : "F";
}

bool WriteDocument(FileStream& out, const ArchiveHeader& header, const PrintJob& job, const String& date,
                   const CompanyIdentity& issuer, const DayDocuments* day_set) {
    const ArchiveKey& key = header.key;
    const bool cashier = key.letter == kCashierDocumentLetter;
    bool ok = out.WriteLine(String::Format("@%d", GetStoreZone()).View());
    // Here and below the write stands before "&& ok", so a failed line does not stop the later
    // ones but still makes the result false.
    ok = out.WriteLine(cashier ? String::Format("%d", key.value).View() : std::string_view("01")) && ok;
    ok = out.WriteLine(date.View()) && ok;
    // A document with letter A and type index 3 is written as "A;3" from 2013 on, and as plain "A"
    // before that or without a type index.
    String letter =
        !cashier && key.type_index != kNoTypeIndex && CurrentBusinessDay() >= DateToDay(2013, 1, 1)
            ? String::Format("%c;%d", key.letter, key.type_index)
            : String::Format("%c", key.letter);
    ok = out.WriteLine(letter.View()) && ok;
    String number;
    // A cashier number joins two words, process above number: process 1 and number 5 give
    // 4294967301, padded to "0004294967301".
    if (cashier)
        number = String::Format("%013llu", static_cast<unsigned long long>(key.process) << 32 | key.number);
    else if (HasDocSeriesMask())
        number = String::Format("%6s/%08u",
                                (day_set && day_set->fdochash
                                     ? DocSeriesFromTable(*day_set->fdochash, static_cast<int>(key.process))
                                     : DocSeriesForCode(static_cast<int>(key.process)))
                                    .CStr(),
                                key.number);
    else
        number = String::Format("%08u", key.number);
    // Type index 21 adds the process to the number, so number 42 of process 7 ends in
    // "00000042;7".
    if (key.type_index == 21) number.AppendFormat(";%u", key.process);
    ok = out.WriteLine(number.View()) && ok;
    ok = out.WriteLine(DocumentFlag(header, day_set)) && ok;
    // The issuer: name, tax number and address.
    ok = out.WriteLine(issuer.fiscal_name.IsEmpty() ? issuer.name.View() : issuer.fiscal_name.View()) && ok;
    ok = out.WriteLine(issuer.tax_number.View()) && ok;
    ok = out.WriteLine(issuer.address.View()) && ok;
    ok = job.WriteText(out) && ok;
    // A form feed closes each document in the output.
    return out.WriteLine("\f") && ok;
}

}  // namespace

ExportResult ExportDocumentArchive(const char* archive_path, const char* output_path, DayNumber day,
                                   const DayDocuments* day_set) {
    FileStream archive;
    if (!archive.Open(archive_path, FileMode::Read)) {
        Log(LogCategory::Flow, 2, "Warn: Document archive export aborted. Can't open input file: %s",
            archive_path);
        return ExportResult::Failed;
    }
    FileStream out;
    int share = ProgramSettings.GetInt("CompressExport") != 0 ? kShareCompressed : kShareNone;
    if (!out.Open(output_path, FileMode::Write, share)) {
        Log(LogCategory::Flow, 2, "Warn: Document archive export aborted. Can't open output file: %s",
            output_path);
        return ExportResult::Failed;
    }
    PackedDate date = DayToDate(day);
    String date_text = String::Format("%04d/%02d/%02d", date.Year(), date.Month(), date.Day());
    const CompanyIdentity issuer = LoadCompanyIdentity();

    bool written = true;
    int documents = 0;
    char head[ArchiveHeader::kSize];
    // Each pass reads one header and its job, which leaves the position at the next header. The
    // first record that fails a check ends the walk, since without a sound header and length the
    // start of the next one is unknown.
    while (archive.Position() < archive.Size()) {
        std::optional<ArchiveHeader> header;
        if (archive.Read(head, sizeof head) == static_cast<int>(sizeof head))
            header = ArchiveHeader::Decode(std::string_view(head, sizeof head));
        if (!header) {
            Log(LogCategory::Flow, 2,
                "Warn: Document archive export aborted. Additional info: record header cut short");
            break;
        }
        if (header->key.number == 0) {
            Log(LogCategory::Flow, 2,
                "Warn: Document archive export aborted. Additional info: dinfo.num = 0");
            break;
        }
        if (header->marker != kArchiveMarker) {
            Log(LogCategory::Flow, 2,
                "Warn: Document archive export aborted. Additional info: dinfo.filler != 0xDEADBE00");
            break;
        }
        // The length is checked against the file before anything is allocated for it.
        if (header->length > archive.Size() - archive.Position()) {
            Log(LogCategory::Flow, 2,
                "Warn: Document archive export aborted. Additional info: record cut short");
            break;
        }
        String bytes;
        bytes.Resize(static_cast<int>(header->length));
        PrintJob job;
        if (archive.Read(bytes.Buffer(), bytes.Length()) != bytes.Length() ||
            !job.Deserialize(bytes.View())) {
            Log(LogCategory::Flow, 2,
                "Warn: Document archive export aborted. Additional info: print job unreadable");
            break;
        }
        // The document is written even after an earlier failure, which stays recorded in the
        // result.
        written = WriteDocument(out, *header, job, date_text, issuer, day_set) && written;
        ++documents;
    }
    archive.Close();
    // Commit and Close both run whatever happened before, and a failure in either makes the export
    // fail. An archive without documents is only logged.
    written = out.Commit() && written;
    written = out.Close() && written;
    if (documents == 0)
        Log(LogCategory::Flow, 2,
            "Warn: A document archive export with no data was generated. Output file: %s", output_path);
    return written ? ExportResult::Committed : ExportResult::Failed;
}

// When PRZN names another zone, the archive is copied as it is; otherwise it is rendered as text.
// For zone 3 the file name ends in "0.003".
ExportResult ExportArchiveFile(const char* folder) {
    const int zone = GetStoreZone();
    const DayNumber day = CurrentBusinessDay();
    String destination = String::Format("files\\%s\\f%s0.%03d", folder, FormatDateYYMMDD(day).CStr(), zone);
    int other_zone = static_cast<int>(GetParamText("PRZN", "0").ToInt());
    if (other_zone != 0 && other_zone != zone)
        return CopyFile(kArchivePath, destination.CStr()) ? ExportResult::Committed : ExportResult::Failed;
    return ExportDocumentArchive(kArchivePath, destination.CStr(), day);
}

ExportResult ExportDayArchive() {
    bool committed = ExportArchiveFile("export") == ExportResult::Committed;
    // The second export is called before the first result is looked at, so it runs even if the
    // first failed. Both must succeed before the archive may be deleted.
    if (GetParamInt("EXPRT8", 0) != 0)
        committed = ExportArchiveFile("modem") == ExportResult::Committed && committed;
    // The day's documents are kept until an export holds them.
    if (committed) DeleteFile(kArchivePath);
    // Done whether or not the file was deleted; at worst the next append measures it again.
    ForgetArchiveSize();
    if (!committed)
        Log(LogCategory::Flow, 1, "Warn: the document archive is kept: its export was not written");
    return committed ? ExportResult::Committed : ExportResult::Failed;
}
