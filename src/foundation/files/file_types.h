#pragma once
// Open modes, share flags and results of the file layer. The numbers travel between terminals in
// the remote file-sharing messages, so they are fixed.
#include <cstdint>

#include "foundation/text/string.h"

enum class FileMode : int {
    ReadWrite = 0,  // created when missing, not truncated
    Read = 1,
    Write = 2,   // created when missing, truncated
    Append = 3,  // created when missing; every write goes to the end
};
// A mode number from outside; anything but 0-3 counts as read-write.
FileMode FileModeFromInt(int mode);

// Bits of a stream's share flags.
enum ShareFlags : int {
    kShareNone = 0,
    kShareRetry = 1,       // while the system refuses access, wait and try again
    kShareAsk = 2,         // tell the user about failures; read and write errors are retried
    kShareCompressed = 4,  // the file is a gzip stream
    kShareLocalFirst = 8,  // on a file-sharing client, try this terminal before the master
};

enum class FileErrorKind : int {
    None = 0,
    AccessRefused = 1,  // the system refused access (a sharing conflict)
    Failed = 2,
};

struct FileOpenResult {
    int handle = -1;
    FileErrorKind error = FileErrorKind::Failed;
    int64_t size = 0;         // bytes; for a gzip stream being read, the uncompressed size
    bool compressed = false;  // opened as a gzip stream
    String error_text;        // empty, or the system's or the master's reason
    bool IsOpen() const { return handle >= 0; }
};

struct FileIoResult {
    int count = 0;
    FileErrorKind error = FileErrorKind::None;
};

// The text of a raw input/output error kind (0-21, anything else "Unknown error"), untranslated.
const char* RawErrorText(int kind);
