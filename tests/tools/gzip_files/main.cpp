// Drives the file layer's gzip and save paths from the command line, so that outside programs can
// judge what it writes and reads.
//   gzip_files write <path> <piece>   stdin into a compressed stream, flushing after every piece
//   gzip_files read <path>            a compressed stream to stdout
//   gzip_files gzip | gunzip          String::Gzip / String::Gunzip of stdin to stdout
//   gzip_files save <path>            String::SaveToFile of stdin
// Exit status 0 on success, 1 on failure, 2 on bad usage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/files/file_stream.h"
#include "foundation/text/string.h"

namespace {

String ReadStdin() {
    String all;
    char chunk[65536];
    ssize_t got;
    while ((got = read(0, chunk, sizeof chunk)) > 0) all.AppendBytes(chunk, static_cast<int>(got));
    return all;
}

bool WriteStdout(std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

int Write(const char* path, int piece) {
    String input = ReadStdin();
    FileStream out(path, FileMode::Write, kShareCompressed);
    if (!out.IsOpen()) return 1;
    for (int at = 0; at < input.Length(); at += piece) {
        if (!out.Write(input.View().substr(at, piece)) || !out.Flush()) return 1;
    }
    return out.Close() ? 0 : 1;
}

int Read(const char* path) {
    FileStream in(path, FileMode::Read, kShareCompressed);
    if (!in.IsOpen()) return 1;
    char chunk[4096];
    int got;
    int64_t total = 0;
    while ((got = in.Read(chunk, sizeof chunk)) > 0) {
        WriteStdout(std::string_view(chunk, got));
        total += got;
    }
    return total == in.Size() && !in.HasFailed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string command = argv[1];
    if (command == "write" && argc == 4)
        return Write(argv[2], std::atoi(argv[3]) > 0 ? std::atoi(argv[3]) : 1);
    if (command == "read" && argc == 3) return Read(argv[2]);
    if (command == "gzip") return WriteStdout(ReadStdin().Gzip()) ? 0 : 1;
    if (command == "gunzip") {
        String out = ReadStdin().Gunzip();
        WriteStdout(out);
        return out.IsEmpty() ? 1 : 0;
    }
    if (command == "save" && argc == 3) return ReadStdin().SaveToFile(argv[2]) ? 0 : 1;
    return 2;
}
