// Table files as found on disk (fixed-width lines, maybe gzip-compressed, maybe damaged), loaded by
// a client, which reads them as they are, and by the master, which repairs them.
#include <string_view>

#include "data/files/table_file.h"
#include "data/tables/table_def.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "fuzz_folder.h"
#include "sample_table.h"

namespace {}  // namespace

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
