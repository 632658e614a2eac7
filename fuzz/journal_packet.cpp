// Journal packets as another terminal sends them (message 52): checked, then applied to the files
// and to a table in memory, on a client terminal.
#include <string_view>

#include "data/files/table_file.h"
#include "data/journal/journal.h"
#include "data/tables/table_def.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "fuzz_folder.h"
#include "sample_table.h"

namespace {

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
