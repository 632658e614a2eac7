#pragma once
// A terminal that starts without its program files asks for them (BOOTLOAD_REQUEST, code 55); the
// terminal that receives the request sends its own copies back. The set, in order: the directory
// "config", then "orvanto.exe", "config\orvtsc00.exe", "config\orvtso00.000" and
// "config\orvtsc00.100" to "config\orvtsc00.107". A directory goes as BOOTLOAD_COMMAND 1 with its
// name; a file as command 2 with its name followed by its data in BOOTLOAD_DATA messages of
// kBootloadDataSize bytes (the last one shorter); a file that cannot be opened is left out; command
// 3 "The End" closes the transfer.
#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr int kBootloadDataSize = 1057;

enum class BootloadCommand : uint8_t { Directory = 1, File = 2, End = 3 };

struct BootloadEntry {
    bool directory;
    std::string_view name;
};
const std::vector<BootloadEntry>& BootloadFileSet();

// The handler of BOOTLOAD_REQUEST: sends the file set to the terminal that asked.
void OnBootloadRequest();
// The same to any terminal.
void SendBootloadFiles(int terminal);
