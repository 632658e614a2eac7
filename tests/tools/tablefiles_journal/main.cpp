// Drives two file tables through the journal for the end-to-end tests.
//   tablefiles_journal <folder> <transactions> <seed> [write|sync|rename <n>]
// Loads the tables x and y (code N 6 key, name C 10) from <folder>, replays the crash log, prints
// "recordsize <n>" and "state x <code>=<name>,... y ...", then commits <transactions> two-table
// transactions, printing "begin <i> <operations>" before each and "done <i>" once it returned. The
// journal defers its checkpoints as the program does; one runs after about every third transaction
// and at the end.
// Operations are "<table> put <code> <name>" and "<table> del <code>", separated by ';'. With a
// fault, the n-th and every later call of that kind fails; "unfailed" ends a run that never got
// there.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/files/table_file.h"
#include "data/journal/journal.h"
#include "data/journal/journal_entry.h"
#include "foundation/files/file_system.h"

namespace {

// Stands in for the real file system and makes one kind of call fail from a chosen call onwards.
// Calls of other kinds pass straight to the base class. With "sync" and 3, the first two syncs
// reach the disk and the third and all later ones return -1.
class FaultyFileSystem : public FileSystem {
  public:
    FaultyFileSystem(std::string kind, int at) : kind_(std::move(kind)), at_(at) {}
    ssize_t Write(int fd, const void* bytes, size_t count) override {
        return Fails("write") ? -1 : FileSystem::Write(fd, bytes, count);
    }
    // SyncData and Sync share one count, so a "sync" fault is placed by their combined order.
    int SyncData(int fd) override { return Fails("sync") ? -1 : FileSystem::SyncData(fd); }
    int Sync(int fd) override { return Fails("sync") ? -1 : FileSystem::Sync(fd); }
    int Rename(const char* from, const char* to) override {
        return Fails("rename") ? -1 : FileSystem::Rename(from, to);
    }
    bool Reached() const { return calls_ >= at_; }

  private:
    bool Fails(const char* kind) {
        // The kind is compared first, so calls of another kind do not advance the count.
        if (kind_ != kind || ++calls_ < at_) return false;
        // The base call is skipped on a failure, so errno has to be set here for callers that read
        // it.
        errno = EIO;
        return true;
    }
    std::string kind_;
    int at_;
    int calls_ = 0;
};

// The order of the fields matters: CodeOf and Make take the code from the first 4 bytes of a
// record, and the name is reached as FieldAt(1).
std::shared_ptr<const TableDef> Def(const char* name) {
    FieldDef code, text;
    code.SetName("code");
    code.type = FieldType::Number;
    code.primary_key = true;
    code.size = 6;
    text.SetName("name");
    text.type = FieldType::Text;
    text.size = 10;
    std::vector<FieldDef> fields{code, text};
    for (FieldDef& field : fields) field.DeriveMemoryType();
    TableDef::LayOutDerived(fields);
    return std::make_shared<const TableDef>(name, std::move(fields));
}

struct Table {
    explicit Table(const char* name) : def(Def(name)), file(def) {
        // The receiver captures this, so a Table must stay at its address once built. An image is
        // a header followed by the whole record; an erased one is also read for its code, which
        // tells what to remove.
        file.SetReceiver([this](std::string_view image) {
            String record(image.substr(kRecordImageHeader));
            int code = CodeOf(record);
            if (static_cast<uint8_t>(image[2]) & kRecordErased)
                records.erase(code);
            else
                records[code] = record;
        });
    }
    static int CodeOf(const String& record) {
        int code;
        std::memcpy(&code, record.CStr(), 4);
        return code;
    }
    String Make(int code, const std::string& name) const {
        String record;
        record.Resize(def->RecordSize());
        // Zeroing first gives equal code and name the same bytes throughout, which Save relies on
        // when it compares whole records.
        std::memset(record.Buffer(), 0, def->RecordSize());
        std::memcpy(record.Buffer(), &code, 4);
        std::memcpy(record.Buffer() + def->FieldAt(1)->offset, name.data(),
                    std::min<size_t>(name.size(), 10));
        return record;
    }
    void Put(int code, const std::string& name) {
        String record = Make(code, name);
        records[code] = record;
        changed.push_back(record);
    }
    // Queues the record as it stood before the erasure. An unknown code changes and queues
    // nothing.
    void Erase(int code) {
        auto found = records.find(code);
        if (found == records.end()) return;
        erased.push_back(found->second);
        records.erase(found);
    }
    void Save() {
        // These pointers lead into the strings of changed and erased, so both lists are cleared
        // only after the journal call. When code 7 is erased and put again, its old record goes
        // out as erased and its new one as changed.
        std::vector<const void*> changed_records, erased_records;
        // A record changed and then erased is only erased.
        for (const String& record : changed)
            if (records.count(CodeOf(record)) && records[CodeOf(record)] == record)
                changed_records.push_back(record.CStr());
        for (const String& record : erased) erased_records.push_back(record.CStr());
        file.SaveThroughJournal(changed_records, erased_records);
        changed.clear();
        erased.clear();
    }
    // The map is ordered by code, so equal contents give equal text, such as "3=v1-0,7=v1-2". An
    // empty table gives an empty string.
    std::string State() const {
        std::string text;
        for (const auto& [code, record] : records) {
            if (!text.empty()) text += ',';
            text += std::to_string(code) + "=" + (record.CStr() + def->FieldAt(1)->offset);
        }
        return text;
    }

    // Declared before file, which is built from it.
    std::shared_ptr<const TableDef> def;
    TableFile file;
    std::map<int, String> records;
    std::vector<String> changed, erased;
};

void Load(Table& table) {
    TableFile::LoadResult loaded = table.file.LoadOrRecover();
    if (loaded.outcome == TableFile::LoadOutcome::Failed) {
        std::printf("load failed\n");
        std::exit(3);
    }
    for (const String& record : loaded.records) table.records[Table::CodeOf(record)] = record;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    // The folders below are relative, so this comes before them. Their mkdir results are ignored
    // because a repeated run finds them in place.
    if (chdir(argv[1]) != 0) return 2;
    mkdir("files", 0755);
    mkdir("files/data", 0755);
    mkdir("temp", 0755);
    const int transactions = std::atoi(argv[2]);
    const unsigned seed = static_cast<unsigned>(std::atoi(argv[3]));
    std::unique_ptr<FaultyFileSystem> faulty;
    if (argc >= 6) {
        faulty = std::make_unique<FaultyFileSystem>(argv[4], std::atoi(argv[5]));
        // Installed before the tables load, so calls made while loading and recovering count
        // towards the fault too.
        SetFileSystem(faulty.get());
    }
    // Line buffering sends each "begin" and "done" out at once even into a pipe, so they survive
    // if the process is killed.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    Table x("files.data.x"), y("files.data.y");
    Load(x);
    Load(y);
    RecoverLostTransactions();
    Journal::Instance().SetDeferredCheckpoints(true);
    std::printf("recordsize %d\n", x.def->RecordSize());
    std::printf("state x %s y %s\n", x.State().c_str(), y.State().c_str());

    // Each transaction draws five numbers whichever branches it takes, so one seed repeats the
    // same codes and choices whatever the tables hold.
    std::mt19937 random(seed);
    for (int i = 0; i < transactions; ++i) {
        std::string operations;
        auto add = [&operations](const std::string& operation) {
            if (!operations.empty()) operations += ';';
            operations += operation;
        };
        BeginTransaction();
        for (Table* table : {&x, &y}) {
            const char* name = table == &x ? "x" : "y";
            int code = static_cast<int>(random() % 24);
            // Names the transaction that wrote the record: seed 7 and transaction 3 give "v7-3",
            // in both tables.
            std::string value = "v" + std::to_string(seed) + "-" + std::to_string(i);
            bool present = table->records.count(code) != 0;
            switch (random() % 4) {
                case 0:  // insert or update
                case 1:
                    table->Put(code, value);
                    add(std::string(name) + " put " + std::to_string(code) + " " + value);
                    break;
                case 2:  // erase
                    // An absent code is put instead, so both tables take part in every
                    // transaction.
                    if (!present) {
                        table->Put(code, value);
                        add(std::string(name) + " put " + std::to_string(code) + " " + value);
                        break;
                    }
                    table->Erase(code);
                    add(std::string(name) + " del " + std::to_string(code));
                    break;
                default:  // erase and insert again
                    if (present) {
                        // Has to precede the Put, or it would remove the new record.
                        table->Erase(code);
                        add(std::string(name) + " del " + std::to_string(code));
                    }
                    table->Put(code, value + "b");
                    add(std::string(name) + " put " + std::to_string(code) + " " + value + "b");
                    break;
            }
        }
        // Printed before anything is saved, so a last "begin" without its "done" tells what the
        // interrupted transaction held.
        std::printf("begin %d %s\n", i, operations.c_str());
        x.Save();
        y.Save();
        EndTransaction();
        std::printf("done %d\n", i);
        if (random() % 3 == 0) CheckpointJournal();
    }
    CheckpointJournal();
    // Comes after the last checkpoint, whose calls count as well.
    if (faulty && !faulty->Reached()) std::printf("unfailed\n");
    return 0;
}
