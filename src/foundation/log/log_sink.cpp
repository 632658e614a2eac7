#include "foundation/log/log_sink.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "foundation/files/directory.h"
#include "foundation/files/path.h"

namespace {

std::chrono::year_month_day DaysOf(const LogDate& date) {
    return std::chrono::year_month_day{std::chrono::year{date.year},
                                       std::chrono::month{static_cast<unsigned>(date.month)},
                                       std::chrono::day{static_cast<unsigned>(date.day)}};
}

// The date yyyymmdd at the start of a file name, or nullopt.
std::optional<LogDate> DateAtStart(std::string_view name) {
    if (name.size() < 8) return std::nullopt;
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        digits[i] = name[i] - '0';
    }
    return LogDate{digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3],
                   digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]};
}

}  // namespace

void DeleteOldLogFiles(const String& name, const LogDate& date, int days) {
    std::chrono::year_month_day log_day = DaysOf(date);
    if (!log_day.ok()) return;
    // A negative count would reach the files of today, the one just opened among them.
    const auto oldest_kept = std::chrono::sys_days{log_day} - std::chrono::days{std::max(days, 0)};
    String pattern = String::Format("*_%s", name.CStr());
    for (const String& path : ListDirectory(pattern.CStr(), kListFiles)) {
        std::optional<LogDate> file_date = DateAtStart(PathFileName(path.View()).View());
        if (!file_date) continue;
        std::chrono::year_month_day ymd = DaysOf(*file_date);
        if (ymd.ok() && std::chrono::sys_days{ymd} < oldest_kept) DeleteFile(path.CStr());
    }
}

std::unique_ptr<LogSink> LogSink::Configure(const IniFile& config, const char* prefix, const LogDate& date) {
    std::unique_ptr<LogSink> sink(new LogSink());
    bool any = false;
    for (int c = 0; c < kLogCategoryCount; ++c) {
        String key = String::Format("Class%s", LogCategoryName(c));
        int level = config.GetScopedInt(prefix, key.CStr());
        sink->levels_[c] = static_cast<uint8_t>(std::clamp(level, 0, 255));
        any = any || sink->levels_[c] != 0;
    }
    if (!any) return nullptr;

    String socket = config.GetScoped(prefix, "Socket");
    if (socket.Length() > 127) socket = String(socket.View().substr(0, 127));
    if (!socket.IsEmpty()) {
        if (!sink->OpenSocket(socket)) return nullptr;
    } else {
        String name = config.GetText("%s.FileName", prefix);
        if (!sink->OpenFile(config, prefix, date, name)) return nullptr;
    }
    if (config.GetScopedInt(prefix, "Compress") != 0) sink->compressor_ = std::make_unique<LogCompressor>();

    String days = config.GetText("%s.Days", prefix);
    DeleteOldLogFiles(
        config.GetText("%s.FileName", prefix), date,
        days.IsEmpty() ? kDefaultDays : static_cast<int>(std::strtol(days.CStr(), nullptr, 10)));
    return sink;
}

bool LogSink::OpenSocket(const String& address) {
    target_ = address;
    std::string_view view = address.View();
    size_t colon = view.find(':');
    String host(view.substr(0, colon));
    int port = kDefaultPort;
    if (colon != std::string_view::npos)
        port = static_cast<int>(std::strtol(address.CStr() + colon + 1, nullptr, 10));
    if (port <= 0 || port > 65535) return false;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.CStr(), nullptr, &hints, &found) != 0 || !found) return false;
    destination_ = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    destination_.sin_port = htons(static_cast<uint16_t>(port));

    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool LogSink::OpenFile(const IniFile& config, const char* prefix, const LogDate& date, const String& name) {
    if (name.StartsWith("-")) {
        target_ = "-";
        return true;
    }
    target_ = String::Format("%04d%02d%02d_%s", date.year, date.month, date.day, name.CStr());
    if (target_.Length() > 127) target_ = String(target_.View().substr(0, 127));
    commit_ = config.GetScopedInt(prefix, "Commit") != 0;
    no_flush_ = config.GetScopedInt(prefix, "NoFlush") != 0;
    FileMode mode = config.GetScopedInt(prefix, "Append") != 0 ? FileMode::Append : FileMode::Write;
    file_.emplace();
    if (!file_->Open(target_.CStr(), mode, kShareLocalFirst)) {
        file_.reset();
        return false;
    }
    file_->WriteLine("");
    file_->WriteLine("====== LOG START ======");
    file_->WriteLine("");
    if (!no_flush_) file_->Flush();
    return true;
}

LogSink::~LogSink() {
    if (file_) file_->Close();
    if (socket_ >= 0) close(socket_);
}

void LogSink::Write(const String& line) {
    String text = compressor_ ? compressor_->Compress(line.View()) : line;
    if (socket_ >= 0) {
        sendto(socket_, text.CStr(), static_cast<size_t>(text.Length()) + 1, MSG_DONTWAIT,
               reinterpret_cast<const sockaddr*>(&destination_), sizeof destination_);
    } else if (!file_) {
        std::printf("%s\n", text.CStr());
        std::fflush(stdout);
    } else {
        file_->WriteLine(text.View());
        if (commit_)
            file_->Commit();
        else if (!no_flush_)
            file_->Flush();
    }
}
