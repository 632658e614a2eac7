#pragma once
// Registered memory tables of catalogue records, filled by the test and gone with the fixture.
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "data/tables/record_declaration.h"
#include "data/tables/table.h"

class SiteTables {
  public:
    // The registered table of Record, created empty on first use.
    template <class Record>
    Table& Of() {
        if (Table* table = Table::Lookup(Record::kTableName)) return *table;
        tables_.push_back(std::make_unique<Table>(TableDef(Record::kTableName, FieldsOf<Record>())));
        tables_.back()->Register();
        return *tables_.back();
    }
    template <class Record>
    void Put(const Record& record) {
        (void)Of<Record>().Put(&record, false);
    }
    // Every record of the table of Record, in its order.
    template <class Record>
    std::vector<Record> All() {
        std::vector<Record> out;
        Table& table = Of<Record>();
        for (int i = 0; i < table.Count(); ++i) out.push_back(*table.GetAt<Record>(i));
        return out;
    }

  private:
    std::vector<std::unique_ptr<Table>> tables_;
};

template <size_t N>
void CopyText(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}
