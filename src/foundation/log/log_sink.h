#pragma once
// One output of the logger: a dated file, standard output or UDP datagrams to a log collector,
// optionally in the differential form. Configured from one ini file; a sink whose file or socket
// cannot be set up does not exist.
#include <netinet/in.h>

#include <array>
#include <memory>
#include <optional>

#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/log/log_compressor.h"
#include "foundation/settings/ini_file.h"
#include "foundation/text/string.h"

// The business day that names the log files.
struct LogDate {
    int year = 0;  // four digits
    int month = 0;
    int day = 0;
};

class LogSink {
  public:
    static constexpr int kDefaultPort = 3456;
    static constexpr int kDefaultDays = 3;

    // The sink that config defines for this terminal (prefix: its number), or null when it defines
    // none or its output cannot be opened. Keys of a section named by the prefix win over plain keys;
    // "FileName" and "Days" are read only there. Old log files of the same name are deleted.
    static std::unique_ptr<LogSink> Configure(const IniFile& config, const char* prefix, const LogDate& date);
    ~LogSink();
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    // Highest level written for category c (0 = none).
    int Level(int c) const { return levels_[c]; }
    const String& Target() const { return target_; }
    // Writes one line (compressed when configured).
    void Write(const String& line);

  private:
    LogSink() = default;
    bool OpenSocket(const String& address);
    bool OpenFile(const IniFile& config, const char* prefix, const LogDate& date, const String& name);

    std::array<uint8_t, kLogCategoryCount> levels_{};
    String target_;
    std::optional<FileStream> file_;
    int socket_ = -1;
    sockaddr_in destination_{};
    bool commit_ = false;
    bool no_flush_ = false;
    std::unique_ptr<LogCompressor> compressor_;
};

// Deletes the files "*_<name>" of the working directory whose names start with a date (yyyymmdd)
// before date minus days.
void DeleteOldLogFiles(const String& name, const LogDate& date, int days);
