/*
 * Turns plain values into table records and back, and gives each test a known process state. The
 * definition supplies the field offsets, and both converters address fields by their position in
 * it, so a reordered field list must be followed in both. The current folder, the terminal number
 * and the journal belong to the whole process, so the fixture sets them before a test and restores
 * or clears them after it.
 */
#pragma once
// A small file table for the tests of table files and the journal: code (N 6, key), name (C 10),
// price (M 7.2), day (D), paid (L) and count (E 2), with records built and read field by field,
// run in a fresh folder holding files\data and temp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/files/table_file.h"
#include "data/journal/journal.h"
#include "data/journal/journal_entry.h"
#include "data/tables/table_def.h"
#include "foundation/files/file_settings.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "support/temp_folder.h"

// The name also places the file: files.data.sample is kept in files/data/sample.000, so a second
// table needs another name.
inline std::shared_ptr<const TableDef> SampleDef(const char* name = "files.data.sample") {
    auto field = [](const char* field_name, FieldType type, bool key, int size, int decimal) {
        FieldDef def;
        def.SetName(field_name);
        def.type = type;
        def.primary_key = key;
        def.size = static_cast<int16_t>(size);
        def.decimal = static_cast<int16_t>(decimal);
        def.DeriveMemoryType();
        return def;
    };
    std::vector<FieldDef> fields{
        field("code", FieldType::Number, true, 6, 0),   field("name", FieldType::Text, false, 10, 0),
        field("price", FieldType::Money, false, 7, 2),  field("day", FieldType::Date, false, 10, 0),
        field("paid", FieldType::Logical, false, 1, 0), field("count", FieldType::Extended, false, 2, 0)};
    TableDef::LayOutDerived(fields);
    return std::make_shared<const TableDef>(name, std::move(fields));
}

struct Sample {
    int code = 0;
    std::string name;
    double price = 0;
    int day = 0;
    bool paid = false;
    int count = 0;
};

inline String RecordOf(const TableDef& def, const Sample& sample) {
    String record;
    record.Resize(def.RecordSize());
    // Zeroes the bytes that no field fills, so equal samples give equal records and a short name
    // ends in a zero.
    std::memset(record.Buffer(), 0, def.RecordSize());
    auto put = [&](int field, const void* value, size_t size) {
        std::memcpy(record.Buffer() + def.FieldAt(field)->offset, value, size);
    };
    // Widened first, since four bytes are copied and a bool may have only one.
    int32_t paid = sample.paid;
    put(0, &sample.code, 4);
    // A name of twelve letters loses its last two.
    put(1, sample.name.data(), std::min<size_t>(sample.name.size(), 10));
    put(2, &sample.price, 8);
    put(3, &sample.day, 4);
    put(4, &paid, 4);
    put(5, &sample.count, 4);
    return record;
}

inline Sample SampleOf(const TableDef& def, std::string_view record) {
    Sample sample;
    auto get = [&](int field, void* value, size_t size) {
        std::memcpy(value, record.data() + def.FieldAt(field)->offset, size);
    };
    int32_t paid;
    get(0, &sample.code, 4);
    // Reads up to the first zero byte, so the text must be terminated inside the record.
    sample.name = record.data() + def.FieldAt(1)->offset;
    get(2, &sample.price, 8);
    get(3, &sample.day, 4);
    get(4, &paid, 4);
    get(5, &sample.count, 4);
    sample.paid = paid != 0;
    return sample;
}

// A table in memory as the journal sees it: records by code, filled by the receiver.
struct MemoryTable {
    explicit MemoryTable(std::shared_ptr<const TableDef> def) : file(def) {
        file.SetReceiver([this](std::string_view image) {
            int code;
            // Relies on code being the record's first field, straight after the image header.
            std::memcpy(&code, image.data() + kRecordImageHeader, 4);
            // Erasing an unknown code changes nothing; storing a known one replaces its record.
            if (static_cast<uint8_t>(image[2]) & kRecordErased)
                records.erase(code);
            else
                records[code] = String(image.substr(kRecordImageHeader));
        });
        file.SetChangeCounter([this] { ++changes; });
    }
    TableFile file;
    std::map<int, String> records;
    // Counts notices, not records: a received packet with two records of this table adds 1.
    int changes = 0;
};

// Runs each test in a fresh folder as the master terminal, with the journal reset and replayed.
class TableFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        mkdir("files/data", 0755);
        mkdir("temp", 0755);
        ThisTerminal.number = 1;
        Journal::Instance().Reset();
        // After a reset, commits wait for the replay; without this call a test's first commit
        // would write no file.
        RecoverLostTransactions();
    }
    void TearDown() override {
        // The journal is shared by all tests, and callbacks set on it may refer to a test's
        // locals, so none may stay behind.
        Journal::Instance().Reset();
        Journal::Instance().SetTransport(nullptr);
        Journal::Instance().SetLogSwitchedOff(nullptr);
        Journal::Instance().SetOpenTableReloader(nullptr);
        SetFilesReadOnly(false);
        ThisTerminal.number = 1;
        ClearBufferedMessages();
        // Leaves the folder before folder_ is destroyed, which happens after TearDown.
        ASSERT_EQ(chdir(previous_), 0);
    }
    static std::string Read(const char* path) { return TempFolder::Read(path); }
    static void Write(const char* path, const std::string& bytes) { TempFolder::Write(path, bytes); }
    static bool Exists(const char* path) { return TempFolder::Exists(path); }

    TempFolder folder_;
    char previous_[4096];
};
