#pragma once
// Diagnostic lines. Log writes one line to every configured sink whose level for the category is at
// least the line's level; with no listener it returns after one table look-up.
#include <cstdint>

// The log categories; the number is stored in log.ini keys ("Class" + name) and in every line.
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

namespace log_detail {
// Highest level any sink wants per category; the fast test reads it before anything else.
extern uint8_t max_level[kLogCategoryCount];
void Write(LogCategory category, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
}  // namespace log_detail

// Formats and writes one line. The level is tested before the arguments are formatted.
#define Log(category, level, ...)                                           \
    do {                                                                    \
        if (::log_detail::max_level[static_cast<int>(category)] >= (level)) \
            ::log_detail::Write((category), (level), __VA_ARGS__);          \
    } while (0)
