// Journal packets as another terminal sends them (message 52): checked, then applied to the files
// and to a table in memory, on a client terminal.
#include <string_view>

#include "data/files/table_file.h"
#include "data/journal/journal.h"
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

struct Site {
    TableFile file{SampleDef()};
    size_t received = 0;
    Site() {
        EnterFuzzFolder();
        ThisTerminal.number = 2;
        file.SetReceiver([this](std::string_view image) {
            if (image.size() != static_cast<size_t>(4 + file.Def().RecordSize())) std::abort();
            ++received;
        });
        Journal::Instance().SetOpenTableReloader([](int, std::string_view) {});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Site site;
    OnNetworkTransaction({reinterpret_cast<const char*>(data), size});
    ClearBufferedMessages();
    return 0;
}
