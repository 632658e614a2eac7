#include "foundation/log/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "foundation/files/directory.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log_clock.h"
#include "foundation/log/log_sink.h"
#include "foundation/settings/terminal_identity.h"

namespace log_detail {
uint8_t max_level[kLogCategoryCount] = {};
}  // namespace log_detail

namespace {

constexpr int kTextBuffer = 896;

struct Logger {
    std::vector<std::unique_ptr<LogSink>> sinks;
    bool busy = false;
    bool flow_echo = true;
    LogPermissionCheck may_log = nullptr;
};

Logger& TheLogger() {
    static Logger logger;
    return logger;
}

void RecomputeLevels() {
    std::fill(std::begin(log_detail::max_level), std::end(log_detail::max_level), 0);
    for (const auto& sink : TheLogger().sinks) {
        for (int c = 0; c < kLogCategoryCount; ++c)
            log_detail::max_level[c] = std::max<uint8_t>(log_detail::max_level[c], sink->Level(c));
    }
}

}  // namespace

const char* LogCategoryName(int c) {
    static const char* const kNames[kLogCategoryCount] = {
        "",
        "",
        "FILE",
        "FLOW",
        "DATA",
        "RADIO",
        "NET",
        "DELIV",
        "ORVNET",
        "OSERVER",
        "DEBUG",
        "GUI",
        "VNC",
        "HTTP",
        "DEVICE",
        "CONTROL",
        "CTRLEMPLOYEE",
        "",
        "TUNNELCLIENT",
        "DATAINTEGRATION",
        "",
    };
    return c >= 0 && c < kLogCategoryCount ? kNames[c] : "";
}

void log_detail::Write(LogCategory category, int level, const char* format, ...) {
    Logger& logger = TheLogger();
    if (logger.may_log && !logger.may_log()) return;
    const int c = static_cast<int>(category);
    if (logger.sinks.empty() || max_level[c] < level || logger.busy) return;
    logger.busy = true;

    char text[kTextBuffer];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Every entry is one line: a line end the caller's text carries is dropped, not doubled.
    for (size_t end = std::min(static_cast<size_t>(std::max(written, 0)), sizeof text - 1);
         end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r');)
        text[--end] = '\0';

    if (category == LogCategory::Flow && logger.flow_echo) {
        std::printf("%s                        \r", text);
        std::fflush(stdout);
    }
    int indent = level + (category == LogCategory::File ? 3 : 0);
    LogClockReading now = ReadLogClock();
    String line = String::Format("%02d:%02d:%02d (%7lld ms) %d %s %d %*s %s", now.hours, now.minutes,
                                 now.seconds, static_cast<long long>(now.millis), ThisTerminal.number,
                                 LogCategoryName(c), level, indent, "", text);
    for (const auto& sink : logger.sinks) {
        if (sink->Level(c) >= level) sink->Write(line);
    }
    logger.busy = false;
}

void LogHexDump(LogCategory category, int level, const void* bytes, int length) {
    if (log_detail::max_level[static_cast<int>(category)] < level) return;
    const auto* data = static_cast<const unsigned char*>(bytes);
    for (int offset = 0; offset < length; offset += 16) {
        char hex[16 * 3 + 1], chars[17];
        for (int i = 0; i < 16; ++i) {
            if (offset + i < length) {
                unsigned char b = data[offset + i];
                std::snprintf(hex + i * 3, 4, "%02X ", b);
                chars[i] = b >= 32 && b <= 127 ? static_cast<char>(b) : '.';
            } else {
                std::snprintf(hex + i * 3, 4, "   ");
                chars[i] = ' ';
            }
        }
        chars[16] = '\0';
        Log(category, level, "  %04X: %s %s", offset, hex, chars);
    }
}

namespace {

// The business day from the first field of the business-day table ("mm/dd/yyyy"), else today.
LogDate ReadLogDate() {
    FileStream table;
    if (table.Open("files\\data\\orvtdata.000", FileMode::Read)) {
        char head[33] = {};
        int count = table.Read(head, 32);
        table.Close();
        auto digit = [&](int i) { return i < count && head[i] >= '0' && head[i] <= '9'; };
        if (digit(0) && digit(1) && digit(3) && digit(4) && digit(8) && digit(9)) {
            auto two = [&](int i) { return (head[i] - '0') * 10 + (head[i + 1] - '0'); };
            return {2000 + two(8), two(0), two(3)};
        }
    }
    LogClockReading now = ReadLogClock();
    return {now.year, now.month, now.day};
}

}  // namespace

void LogInit() {
    Logger& logger = TheLogger();
    logger.sinks.clear();
    std::vector<String> files = ListDirectory("log\\*.ini", kListFiles);
    files.emplace_back("log.ini");

    const LogDate date = ReadLogDate();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%d", ThisTerminal.number);
    for (const String& file : files) {
        IniFile config;
        if (!config.Load(file.CStr(), true)) continue;
        if (auto sink = LogSink::Configure(config, prefix, date)) logger.sinks.push_back(std::move(sink));
    }
    RecomputeLevels();
}

void LogClose() {
    TheLogger().sinks.clear();
    RecomputeLevels();
}

void SetLogPermissionCheck(LogPermissionCheck check) { TheLogger().may_log = check; }

void SetLogFlowEcho(bool echo) { TheLogger().flow_echo = echo; }
