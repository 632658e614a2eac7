// Runs one relational operator on two small tables read from text files and prints the result, one
// record a line, fields separated by tabs (doubles with 6 decimals), so that a test can compare it
// with another database.
//
//   relational_ops LEFT RIGHT filter FIELD OPERATOR OPERAND
//   relational_ops LEFT RIGHT group OPERATIONS      (over left's k, q, v)
//   relational_ops LEFT RIGHT inner|left            (left.k joined with right.code)
//   relational_ops LEFT RIGHT sort FIELD up|down
//
// LEFT lines: id,k,t,v,q  RIGHT lines: code,name,w
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "data/tables/table.h"
#include "foundation/messages/message_queue.h"

namespace {

FieldDef Field(const char* name, char type, int size, int decimal, bool key) {
    FieldDef field;
    field.SetName(name);
    field.type = static_cast<FieldType>(type);
    field.size = static_cast<int16_t>(size);
    field.decimal = static_cast<int16_t>(decimal);
    field.primary_key = key;
    field.DeriveMemoryType();
    return field;
}

Table Load(const char* path, std::vector<FieldDef> fields) {
    TableDef::LayOutDerived(fields);
    Table table(TableDef("", std::move(fields)));
    std::ifstream in(path);
    std::string line;
    std::vector<uint8_t> record(table.RecordSize());
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::fill(record.begin(), record.end(), 0);
        size_t at = 0;
        for (int i = 0; i < table.FieldCount(); ++i) {
            const size_t comma = line.find(',', at);
            const std::string item =
                line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            table.SetFieldAs(record.data(), i, FieldValue(std::string_view(item)));
            at = comma == std::string::npos ? line.size() : comma + 1;
        }
        if (table.Insert(record.data()) != EditResult::Done) return Table();
    }
    return table;
}

void Print(const Table& table) {
    for (const RecordRef& record : table.Records()) {
        std::string line;
        for (int i = 0; i < table.FieldCount(); ++i) {
            if (i > 0) line += '\t';
            const FieldDef& field = *table.FieldAt(i);
            if (field.memory_type == MemoryType::Double) {
                char text[64];
                std::snprintf(text, sizeof text, "%.6f", table.GetDouble(record.Bytes(), i));
                line += text;
            } else {
                line += table.GetText(record.Bytes(), i).CStr();
            }
        }
        std::puts(line.c_str());
    }
    while (std::optional<BufferedMessage> message = TakeBufferedMessage())
        std::fprintf(stderr, "%s\n", message->text.CStr());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const Table left = Load(
        argv[1], {Field("id", 'N', 6, 0, true), Field("k", 'N', 4, 0, false), Field("t", 'C', 8, 0, false),
                  Field("v", 'N', 8, 2, false), Field("q", 'N', 6, 0, false)});
    const Table right = Load(argv[2], {Field("code", 'N', 4, 0, true), Field("name", 'C', 8, 0, false),
                                       Field("w", 'N', 8, 2, false)});
    const std::string command = argv[3];
    if (command == "filter" && argc == 7) {
        Print(left.Filter(argv[4], argv[5][0] >= '0' && argv[5][0] <= '5' ? argv[5][0] - '0' : argv[5][0],
                          argv[6]));
    } else if (command == "group" && argc == 5) {
        Print(left.Select("k,q,v").Group(argv[4]));
    } else if (command == "sort" && argc == 6) {
        Print(left.Sort(argv[4], std::string(argv[5]) == "up"));
    } else if (command == "inner") {
        Print(left.InnerJoin(right, "k", "code"));
    } else if (command == "left") {
        Print(left.LeftJoin(right, "k", "code"));
    } else {
        return 2;
    }
    return 0;
}
