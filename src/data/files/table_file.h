#pragma once
// TableFile: the file state of a table kept on disk, owned by its Table. The file has no header,
// one fixed-width line per record (LineFormat). The whole file is read at open; changes reach it by
// a full rewrite or, normally, as journal entries that the master terminal writes in place.
//
// Safety rules: a full rewrite writes "<file>~", syncs it and renames it over the file, then syncs
// the folder, so a failure leaves the old file; only the master terminal repairs, recovers or
// compacts a file; a table whose load failed is never written; each key has exactly one line.
//
// Every open TableFile is registered under its table's name, which is how the journal finds the
// file and the in-memory table of a record entry.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "data/files/line_format.h"
#include "data/files/line_index.h"
#include "data/tables/table_def.h"
#include "foundation/files/file_prompts.h"
#include "foundation/text/string.h"

class FileStream;

// The window that the toolkit shows during a long table load: Show comes at most once, when the
// load has taken a second and is not yet half done; SetPercent follows the lines read.
class TableLoadProgress : public ProgressDisplay {
  public:
    virtual void Show() = 0;
};
// Makes the progress window of a load (titled with the table name); unset or null, loads show none.
void SetTableLoadProgress(
    std::function<std::unique_ptr<TableLoadProgress>(const String& table_name)> factory);

// Bits of the flags of a save.
enum TableSaveFlags : int {
    kSaveRewrite = 1,     // rewrite the whole file instead of journalling the changes
    kSaveCommit = 2,      // kept for callers; a rewrite always reaches the disk before it counts
    kSaveCompressed = 4,  // write gzip-compressed
};

class TableFile {
  public:
    using Listener = void (*)();
    // Puts a record image received through the journal (4-byte header, then RecordSize() bytes)
    // into the table in memory: an erased image erases its key, any other is inserted or replaced
    // by key without the changed mark.
    using Receiver = std::function<void(std::string_view image)>;

    enum class LoadOutcome {
        NoFile,  // no path or no such file: the table keeps its records
        Loaded,  // records holds the file's records in key order
        Failed,  // the file exists but could not be read: the table keeps its records
    };
    struct LoadResult {
        LoadOutcome outcome = LoadOutcome::NoFile;
        std::vector<String> records;  // RecordSize() bytes each, in key order
    };

    // The file of a table with this definition, at the path of its name; registers it.
    explicit TableFile(std::shared_ptr<const TableDef> def);
    ~TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    // The registered file of the table of that name, or null.
    static TableFile* Find(std::string_view table_name);

    // The file of a table name: '.' becomes '\'; then when the name holds '_' every '_' becomes '.',
    // else ".000" is appended (files.data.orvtmart -> files\data\orvtmart.000). nullopt for a name
    // that would give a ".." part or an absolute path.
    static std::optional<String> PathOfTable(std::string_view name);
    // The path, empty when the name was refused.
    const String& Path() const { return path_; }
    const TableDef& Def() const { return *def_; }
    const LineFormat& Format() const { return format_; }
    int LineLength() const { return format_.LineLength(); }

    // Loads the table's file. On the master a "~" left by an interrupted rewrite is adopted by
    // rename when the file itself is missing, and deleted when the file exists.
    LoadResult LoadOrRecover();
    // Loads the file at path: lines of a wrong length are skipped or, within 150 characters, kept;
    // a repeated key keeps its first line. On the master a file found damaged is repaired, and a
    // compressed file under "files\data\" is rewritten plain. The caller puts the records into the
    // table and then calls Notify.
    LoadResult Load(const String& path);
    bool LoadFailed() const { return load_failed_; }

    // Rewrites the whole file with records (RecordSize() bytes each, in key order); an empty list
    // deletes the file. False (reported) when anything failed: the old file is then left as it was.
    // Under "ReadOnly" nothing is written and the result is true.
    [[nodiscard]] bool Rewrite(std::span<const void* const> records, int flags);
    // Hands the erased records, then the changed ones, to the journal in one transaction (so a key
    // erased and inserted again ends inserted), then notifies. The caller clears the changed marks
    // and the erased list.
    void SaveThroughJournal(std::span<const void* const> changed, std::span<const void* const> erased);
    // Queues "Value of field %s does not fit in table %s." and returns false when a field of the
    // record has no room in its width.
    bool AcceptsRecord(const void* record) const;

    // Master terminal, used by the journal. Writes the image's record at its key's line (a new key
    // takes a free line, else one at the end) or, for an erased image, frees its line. False when
    // the table's load failed or the write failed.
    [[nodiscard]] bool WriteLineInPlace(FileStream& file, std::string_view image);
    bool HasHoles() const { return holes_; }
    // Fills the free lines with the last ones, writes the result to "~", syncs it and renames it
    // over the file. The lines are read back from the file, so what was written in place must have
    // been flushed. A file without free lines is left untouched. False when anything failed; the
    // lines then stay where they were, free ones included.
    [[nodiscard]] bool CompactFile();
    // The number of lines the file has (slots, free ones included); master terminal only.
    int LineCount() const { return static_cast<int>(slots_.size()); }

    // Listeners: each present once; AddListener calls a new one at once.
    void AddListener(Listener listener);
    void RemoveListener(Listener listener);
    // Counts the change in the table (through the counter set by the owner) and calls every listener.
    void Notify();
    void SetChangeCounter(std::function<void()> counter) { change_counter_ = std::move(counter); }
    void SetReceiver(Receiver receiver) { receiver_ = std::move(receiver); }
    // Applies a received record image in memory; false when no receiver is set or the image does
    // not have the record's size.
    bool ApplyReceived(std::string_view image) const;

    // Table code: digit 1..9 (above 9 counts as 9) followed by the letter, or the letter alone.
    void SetTableCode(int digit, char letter);
    const char* TableCode() const { return table_code_; }
    bool IsCompressed() const { return compressed_; }

  private:
    struct KeyLess {
        const TableDef* def;
        bool operator()(const String& a, const String& b) const {
            return def->CompareKeys(a.CStr(), b.CStr()) < 0;
        }
    };

    void ResetLines(bool keep_records);
    void TakeLines(std::span<const void* const> records);
    bool KeepsLines() const;
    int FreeLine();
    // The line of the current file that each line of the compacted file takes.
    std::vector<int> CompactedOrder() const;
    // Writes the compacted file to "~" and renames it over the file; replaced tells whether the
    // rename happened.
    bool WriteCompacted(const std::vector<int>& order, bool& replaced) const;
    bool CopyLines(FileStream& from, FileStream& to, int first, int count) const;

    std::shared_ptr<const TableDef> def_;
    LineFormat format_;
    String path_;
    String registered_name_;
    // Master terminal: whether each line holds a record (false for a free line), and each key's
    // line. Compaction reads the lines back from the file, so only keys are held here.
    std::vector<bool> slots_;
    LineIndex index_;
    // Set when the file cannot be read back line by line (compressed, or lines not exactly at their
    // slots' places after a load that could not repair it): records_ then holds each line's record.
    bool keeps_records_ = false;
    std::vector<String> records_;
    bool holes_ = false;
    bool rewrite_pending_ = false;
    int hole_search_ = 0;
    char table_code_[4] = {};
    std::vector<Listener> listeners_;
    bool compressed_ = false;
    bool load_failed_ = false;
    std::function<void()> change_counter_;
    Receiver receiver_;
};

// Writes the records of any table to path as lines through "~" and a rename (kSaveCompressed
// compresses); an empty list deletes the file. False when the file could not be written.
[[nodiscard]] bool SaveTableAs(const TableDef& def, const String& path, std::span<const void* const> records,
                               int flags);
// Makes a rename or delete in the path's folder survive a power cut; false when the sync failed.
bool SyncFolderOf(std::string_view path);
