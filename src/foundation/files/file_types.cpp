/*
 * Turns plain numbers into the file layer's open modes and error texts, with a fallback for values
 * out of range.
 */
#include "foundation/files/file_types.h"

FileMode FileModeFromInt(int mode) {
    // The check comes before the cast, so no unnamed mode gets through: 3 gives Append, 4 and -1
    // give ReadWrite.
    return mode >= 0 && mode <= 3 ? static_cast<FileMode>(mode) : FileMode::ReadWrite;
}

const char* RawErrorText(int kind) {
    static const char* const texts[] = {
        "Write protect error",
        "Unknown unit",
        "Drive unprepared",
        "Drive has recieved unknown command",
        "Data error (CRC)",
        "Drive has recieved command with inconsistant parameters",
        "Search error",
        "Unknown measurement",
        "Sector not found",
        "No more paper",
        "Writing error",
        "Reading error",
        "Generic failure",
        "Partition violation",
        "Surpassed signal",
        "Invalid change of disc",
        "FCB unavailable",
        "Overload of partition buffer",
        "Invalid code page",
        "Information does not exist",
        "Shortage of space on disc",
        "Unknown error",
    };
    constexpr int count = sizeof texts / sizeof texts[0];
    // The kind is the index into the table, so the order of the texts matters and the fallback
    // must stay last: 21, 22 and -1 all give "Unknown error".
    return kind >= 0 && kind < count ? texts[kind] : texts[count - 1];
}
