#include "net/files/bootload.h"

#include <memory>

#include "foundation/core/byte_writer.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "net/files/orvnet_send.h"

namespace {

void SendCommand(int terminal, BootloadCommand command, std::string_view text) {
    String message;
    ByteWriter out(message);
    out.U8(static_cast<uint8_t>(NetCode::BootloadCommand));
    out.U8(static_cast<uint8_t>(command));
    message.Append(text);
    message.AppendChar('\0');
    orvnet::Send(terminal, message);
}

void SendFile(int terminal, std::string_view name) {
    String path(name);
    FileStream file;
    if (!file.Open(path.CStr(), FileMode::Read, kShareRetry)) return;
    SendCommand(terminal, BootloadCommand::File, name);
    auto chunk = std::make_unique<uint8_t[]>(kBootloadDataSize + 1);
    chunk[0] = static_cast<uint8_t>(NetCode::BootloadData);
    int64_t messages = (file.Size() + kBootloadDataSize - 1) / kBootloadDataSize;
    for (int64_t i = 0; i < messages; ++i) {
        int got = file.Read(chunk.get() + 1, kBootloadDataSize);
        if (got <= 0) break;
        NetworkSendMessage(terminal, std::span<const uint8_t>(chunk.get(), static_cast<size_t>(got) + 1));
    }
    Log(LogCategory::OrvNet, 2, "sent %s to terminal %d", path.CStr(), terminal);
}

}  // namespace

const std::vector<BootloadEntry>& BootloadFileSet() {
    static const std::vector<BootloadEntry> set = {
        {true, "config"},
        {false, "orvanto.exe"},
        {false, "config\\orvtsc00.exe"},
        {false, "config\\orvtso00.000"},
        {false, "config\\orvtsc00.100"},
        {false, "config\\orvtsc00.101"},
        {false, "config\\orvtsc00.102"},
        {false, "config\\orvtsc00.103"},
        {false, "config\\orvtsc00.104"},
        {false, "config\\orvtsc00.105"},
        {false, "config\\orvtsc00.106"},
        {false, "config\\orvtsc00.107"},
    };
    return set;
}

void SendBootloadFiles(int terminal) {
    for (const BootloadEntry& entry : BootloadFileSet()) {
        if (entry.directory)
            SendCommand(terminal, BootloadCommand::Directory, entry.name);
        else
            SendFile(terminal, entry.name);
    }
    SendCommand(terminal, BootloadCommand::End, "The End");
}

void OnBootloadRequest() { SendBootloadFiles(CurrentNetSource()); }
