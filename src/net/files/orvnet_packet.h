#pragma once
// The remote file messages (code 54): a file-sharing client's requests to the master and the
// master's replies. Byte 0 is the code, byte 1 the operation; integers are 32-bit little-endian and
// follow two pad bytes; texts end with a NUL.
//
//   op  request / reply          after bytes 0-1                               length
//    1  open                     pad 2, id, mode, share flags, path             16 + path + 1
//    2  read                     pad 2, id, handle, length                      16
//    3  write                    pad 2, handle, length, data                    12 + length
//    4  flush, 7 close, 8 commit pad 2, handle                                  8
//    5  truncate                 pad 2, handle, length                          12
//    6  seek                     pad 2, handle, offset, whence                  16
//   10  unlink, 13 mkdir, 14 rmdir  path                                        2 + path + 1
//   11  directory list           pad 2, id, pattern, kind byte (optional)       8 + pattern + 1 (+ 1)
//   12  rename                   old path in 126 bytes, new path in 128         256
//  101  open reply               pad 2, id, handle, error kind, size            20
//  102  read reply               pad 2, id, byte count, error kind, data        16 + count
//  103  list reply               pad 2, id, name count, names each with a NUL   12 + names
//
// Only open, read and list are answered. A handle is the master's number for a file that it opened
// for the requesting terminal; the size in an open reply is negative for a gzip stream.
#include <cstdint>

enum class OrvnetOp : uint8_t {
    Open = 1,
    Read = 2,
    Write = 3,
    Flush = 4,
    Truncate = 5,
    Seek = 6,
    Close = 7,
    Commit = 8,
    Unlink = 10,
    List = 11,
    Rename = 12,
    MakeDirectory = 13,
    RemoveDirectory = 14,
    OpenReply = 101,
    ReadReply = 102,
    ListReply = 103,
};

namespace orvnet {

inline constexpr int kOpenHeader = 16;
inline constexpr int kReadRequestSize = 16;
inline constexpr int kWriteHeader = 12;
inline constexpr int kHandleRequestSize = 8;
inline constexpr int kTruncateSize = 12;
inline constexpr int kSeekSize = 16;
inline constexpr int kPathHeader = 2;
inline constexpr int kListHeader = 8;
inline constexpr int kRenameSize = 256;
inline constexpr int kRenameOldField = 126;
inline constexpr int kRenameNewField = 128;
inline constexpr int kOpenReplySize = 20;
inline constexpr int kReadReplyHeader = 16;
inline constexpr int kListReplyHeader = 12;

// Unlink, mkdir and rmdir requests fit in 256 bytes; a list pattern has at most 127 characters.
inline constexpr int kMaxShortPath = 253;
inline constexpr int kMaxPattern = 127;
// The most bytes one read or write message carries; longer transfers go in several.
inline constexpr int kMaxTransfer = 1048576;
// The most a list reply holds, so that it fits in one message.
inline constexpr int kMaxListReply = 16 * 1048576;

}  // namespace orvnet
