// Table files as found on disk (fixed-width lines, maybe gzip-compressed, maybe damaged), loaded by
// a client, which reads them as they are, and by the master, which repairs them.
#include <string_view>

#include "data/files/table_file.h"
#include "data/tables/table_def.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "fuzz_folder.h"

namespace {

std::shared_ptr<const TableDef> SampleDef() {
    auto field = [](const char* name, FieldType type, bool key, int size, int decimal) {
        FieldDef def;
        def.SetName(name);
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
    return std::make_shared<const TableDef>("files.data.sample", std::move(fields));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnterFuzzFolder();
    static std::shared_ptr<const TableDef> def = SampleDef();
    if (size < 1) return 0;
    ThisTerminal.number = data[0] & 1 ? 1 : 2;
    WriteFuzzFile("files/data/sample.000", {reinterpret_cast<const char*>(data) + 1, size - 1});
    TableFile file(def);
    TableFile::LoadResult loaded = file.LoadOrRecover();
    for (const String& record : loaded.records)
        if (record.Length() != def->RecordSize()) std::abort();
    ClearBufferedMessages();
    return 0;
}
