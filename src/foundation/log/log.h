#pragma once
// Diagnostic lines. Log writes one line to every configured sink whose level for the category is at
// least the line's level; with no listener it returns after one table look-up, before its arguments
// are evaluated or anything is formatted. Logging never reports errors and never recurses.
#include <cstdint>

// The log categories; the name forms the log.ini key "Class" + name and appears in every line.
enum class LogCategory : uint8_t {
    General = 1,
    File = 2,
    Flow = 3,
    Data = 4,
    Radio = 5,
    Net = 6,
    Deliv = 7,
    OrvNet = 8,
    OServer = 9,
    Debug = 10,
    Gui = 11,
    Vnc = 12,
    Http = 13,
    Device = 14,
    Control = 15,
    CtrlEmployee = 16,
    TunnelClient = 18,
    DataIntegration = 19,
};
inline constexpr int kLogCategoryCount = 21;

// The name of category number c ("" for 0, 1 and numbers without a name).
const char* LogCategoryName(int c);

namespace log_detail {
// Highest level any sink wants per category; the fast test reads it before anything else.
extern uint8_t max_level[kLogCategoryCount];
void Write(LogCategory category, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
}  // namespace log_detail

// Formats and writes one line. The level is tested before the arguments are evaluated.
#define Log(category, level, ...)                                           \
    do {                                                                    \
        if (::log_detail::max_level[static_cast<int>(category)] >= (level)) \
            ::log_detail::Write((category), (level), __VA_ARGS__);          \
    } while (0)

// Logs bytes as rows of 16: offset, hex bytes and the printable characters.
void LogHexDump(LogCategory category, int level, const void* bytes, int length);

// Builds the sinks from every "log\*.ini" file and then "log.ini" of the working directory. Call
// once at start-up, after the settings and the terminal number are known.
void LogInit();
// Closes every sink; nothing is logged afterwards. Calling it twice is harmless.
void LogClose();

// Whether the employee who is working may see logs; while it says no, nothing is logged. The
// access checks connect it; until then everything may be logged.
using LogPermissionCheck = bool (*)();
void SetLogPermissionCheck(LogPermissionCheck check);

// Before the graphics start, "FLOW" lines are also shown on standard output, each overwriting the
// last. The screen start-up turns this off.
void SetLogFlowEcho(bool echo);
