/*
 * Turns the tables that collect a business day's records into files named after that day, and
 * empties them only once every file is written. ExportDayTables picks the tables, merges each with
 * the file that an earlier close of the same day left, writes the result and clears the tables in
 * one journal transaction. ReadTableFileAt is the reading half of that merge. DayExportPath builds
 * the names of exports, version records and day markers alike, so a change to it moves them all.
 * The functions here keep no state of their own between calls.
 */
#include "data/exchange/day_files.h"

#include <algorithm>

#include "data/catalogue/catalogue.h"
#include "data/files/line_format.h"
#include "data/files/table_file.h"
#include "data/journal/journal.h"
#include "data/params/doc_series.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

constexpr const char* kExportFolder = "files\\export\\";
constexpr const char* kModemFolder = "files\\modem\\";

bool ModemCopies() { return GetParamInt("EXPRT8", 0) != 0; }

struct DayTable {
    Table* table;
    String code;
};

// The catalogue's day tables that hold records, in catalogue order.
std::vector<DayTable> DayTablesWithRecords() {
    // Tables without records are left out, so they get no new file and an existing file of the day
    // stays as it was.
    std::vector<DayTable> tables;
    for (const CatalogueTable* declared : CatalogueOpenOrder()) {
        Table* table = Table::Lookup(declared->name);
        if (!table || !table->IsFileTable() || table->IsEmpty()) continue;
        const String code(table->TableCode());
        if (!code.IsEmpty()) tables.push_back({table, code});
    }
    return tables;
}

// The table's records with the records of an earlier export of the same day that they do not
// replace, in key order.
std::optional<std::vector<RecordRef>> MergedWithEarlier(const Table& table, const char* path) {
    // An unreadable earlier file ends the merge, since going on would overwrite it with the
    // current records alone. A missing file comes back as an empty list and merges normally.
    std::optional<std::vector<RecordRef>> earlier = ReadTableFileAt(table.Definition(), path);
    if (!earlier) return std::nullopt;
    Table merged(table.SharedDefinition());
    const bool keyed = table.Definition().KeyCount() > 0;
    std::vector<RecordRef> unkeyed;
    LineFormat format(table.Definition());
    for (RecordRef& record : *earlier) {
        if (keyed) {
            (void)merged.Put(record.Bytes(), false);
            continue;
        }
        // Without a key, records are compared by their text lines. Earlier A, B and current B, C
        // give A, B, C: the earlier B is dropped here and the current one is added below.
        bool repeated = false;
        for (const RecordRef& current : table.Records())
            if (format.SameLine(current.Bytes(), record.Bytes())) repeated = true;
        if (!repeated) unkeyed.push_back(record);
    }
    if (!keyed) {
        for (const RecordRef& record : table.Records()) unkeyed.push_back(record);
        return unkeyed;
    }
    // These go in after the earlier records so that the current one wins where the keys are equal.
    for (const RecordRef& record : table.Records()) (void)merged.Put(record.Bytes(), false);
    return std::vector<RecordRef>(merged.Records().begin(), merged.Records().end());
}

bool WriteDayExport(const Table& table, const String& path, int flags) {
    std::optional<std::vector<RecordRef>> records = MergedWithEarlier(table, path.CStr());
    if (!records) {
        Log(LogCategory::Data, 1, "day export %s: the earlier file cannot be read", path.CStr());
        return false;
    }
    // The pointers borrow from records, which must stay alive and unchanged until SaveTableAs
    // returns.
    std::vector<const void*> pointers;
    pointers.reserve(records->size());
    for (const RecordRef& record : *records) pointers.push_back(record.Bytes());
    return SaveTableAs(table.Definition(), path, pointers, flags);
}

}  // namespace

// The code is printed with an explicit length because a string_view need not end in a null. Code
// "f", 5 March 2024 and zone 7 give "f2403050.007" after the folder.
String DayExportPath(const char* folder, std::string_view code, DayNumber day) {
    return String::Format("%s%.*s%s0.%03d", folder, static_cast<int>(code.size()), code.data(),
                          FormatDateYYMMDD(day).CStr(), GetStoreZone());
}

DayExportResult ExportDayTables() {
    const DayNumber day = CurrentBusinessDay();
    const int flags =
        kSaveRewrite | kSaveCommit | (ProgramSettings.GetInt("CompressExport") ? kSaveCompressed : 0);
    const std::vector<DayTable> tables = DayTablesWithRecords();
    // The first failure stops the loop with files already written left in place. The tables still
    // hold their records then, and the next close of that day merges them with those files.
    for (const DayTable& day_table : tables) {
        for (const char* folder : {kExportFolder, kModemFolder}) {
            // This compares pointers, not text, which works because the loop runs over these same
            // two constants.
            if (folder == kModemFolder && !ModemCopies()) continue;
            const String path = DayExportPath(folder, day_table.code.View(), day);
            if (WriteDayExport(*day_table.table, path, flags)) continue;
            Log(LogCategory::Data, 1, "day export %s failed; no day table is emptied", path.CStr());
            QueueError(
                ErrorType::File,
                String::Format(Translate("The day's export %s could not be written."), path.CStr()).CStr());
            return DayExportResult::Failed;
        }
    }
    // Every export is on disk: now the day tables are emptied together.
    BeginTransaction();
    for (const DayTable& day_table : tables) {
        day_table.table->Clear(true);
        day_table.table->Save();
    }
    EndTransaction();
    return DayExportResult::Exported;
}

void FillVersionRecord(XmlNode& node) {
    node.SetName("properties");
    const DayAndTime now = SplitUnixTime(LocalTimeSeconds());
    node.AddText(
        "timestamp",
        String::Format("%s %02d:%02d", FormatDate(now.day).CStr(), now.time.hours, now.time.minutes).CStr());
    // The business day is written beside the clock time because the two dates can differ, for
    // instance after midnight.
    node.AddText("cashbox_date", FormatDate(CurrentBusinessDay()).CStr());
    node.AddText("version", String::Format("2018.0.0.%s", "16452").CStr());
    node.AddText("short_version", "2018.0");
    node.AddText("screen_version", "2018.0");
    node.AddInt("uses_docseries", HasDocSeriesMask() ? 1 : 0);
}

bool ExportVersionRecord() {
    XmlNode record;
    FillVersionRecord(record);
    const DayNumber day = CurrentBusinessDay();
    bool ok = record.SaveFile(DayExportPath(kExportFolder, "a", day).CStr(), XmlForm::Xml);
    // SaveFile stands before "&& ok" so that the second copy is attempted even when the first one
    // failed.
    if (ModemCopies()) ok = record.SaveFile(DayExportPath(kModemFolder, "a", day).CStr(), XmlForm::Xml) && ok;
    return ok;
}

bool DayMarkerExists(DayNumber day) {
    // With the parameter at 0 the answer is true without a look at the disk.
    if (GetParamInt("RAVIRO", 0) == 0) return true;
    return FileExists(DayExportPath("temp\\_zurud", "", day).CStr());
}

void DeleteDayMarker(DayNumber day) { DeleteFile(DayExportPath("temp\\_zurud", "", day).CStr()); }

void MakePathDirectories(std::string_view base, std::string_view relative) {
    String path(base);
    size_t start = 0;
    // Each '\' closes one folder name, and text after the last one is ignored. Base "out" with
    // "a\b\x.txt" makes "out\a" and then "out\a\b", parents first.
    for (size_t end = relative.find('\\'); end != std::string_view::npos; end = relative.find('\\', start)) {
        path += "\\";
        path += String(relative.substr(start, end - start));
        MakeDirectory(path.CStr());
        start = end + 1;
    }
}

int ImportOrderRank(std::string_view table_name) {
    static constexpr const char* kFirst[] = {"PARAM", "TABLENAME", "LOCAL", "LOCALSETTING", "FASTPAGE"};
    for (int rank = 0; rank < 5; ++rank)
        if (String(table_name).CompareNoCase(String(kFirst[rank])) == 0) return rank;
    return 100;
}

int ImportOrderCompare(std::string_view a, std::string_view b) {
    // Tables outside the list tie at 100 and compare as 0, so only a stable sort keeps their
    // order. LOCAL against such a table gives 2 - 100 = -98.
    return ImportOrderRank(a) - ImportOrderRank(b);
}

int ReverseCollateCompare(std::string_view a, std::string_view b) { return CollateCompare(b, a); }

std::optional<std::vector<RecordRef>> ReadTableFileAt(const TableDef& def, const char* path) {
    std::vector<RecordRef> records;
    if (!FileExists(path)) return records;
    FileStream file(path, FileMode::Read, kShareCompressed);
    if (!file.IsOpen()) return std::nullopt;
    String bytes;
    bytes.Resize(static_cast<int>(file.Size()));
    const int read = file.Read(bytes.Buffer(), bytes.Length());
    // A short read or a failed close rejects the whole file, so a caller never takes part of the
    // records for all of them.
    if (read != bytes.Length() || !file.Close()) return std::nullopt;
    LineFormat format(def);
    const std::string_view text = bytes.View();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its line break; it then runs to the end of the text.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) {
            RecordRef record = RecordRef::Make(nullptr, def.RecordSize());
            format.ReadLine(line, record->Bytes());
            records.push_back(std::move(record));
        }
        start = end + 1;
    }
    return records;
}
