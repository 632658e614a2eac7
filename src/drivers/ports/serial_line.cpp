#include "drivers/ports/serial_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/platform/system_calls.h"

String SerialDevicePath(const String& port, const char* numbered_pattern) {
    long number = port.ToInt();
    if (number != 0) return String::Format(numbered_pattern, static_cast<int>(number - 1));
    std::string_view path = port.View().substr(0, 127);
    return String(path);
}

int EffectiveBaudRate(int setting, int fallback) {
    switch (setting) {
        case 1200:
        case 2400:
        case 4800:
        case 9600:
        case 19200:
        case 38400:
        case 57600:
        case 115200:
            return setting;
        default:
            return fallback;
    }
}

namespace {

speed_t BaudCode(int rate) {
    switch (rate) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B9600;
    }
}

}  // namespace

bool SerialLine::Open(const String& path) {
    Close(false);
    path_ = path;
    descriptor_ = Sys().Open(path.CStr(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor_ < 0) return false;
    saved_valid_ = Sys().Ioctl(descriptor_, TCGETS, &saved_) == 0;
    has_modem_lines_ = true;
    return true;
}

termios SerialLine::RawSettings(int baud_rate) const {
    termios settings{};
    if (saved_valid_) settings = saved_;
    cfmakeraw(&settings);
    settings.c_iflag = 0;
    settings.c_oflag = 0;
    settings.c_lflag = 0;
    settings.c_cflag = CREAD | CLOCAL;
    cfsetispeed(&settings, BaudCode(baud_rate));
    cfsetospeed(&settings, BaudCode(baud_rate));
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    return settings;
}

void SerialLine::Apply(const termios& settings) {
    if (!IsOpen()) return;
    termios copy = settings;
    // A pseudo-terminal keeps its own character size and parity; what it refuses is no reason to
    // give up the line.
    (void)Sys().Ioctl(descriptor_, TCSETS, &copy);
}

int SerialLine::InputLines() {
    constexpr int kAllOn = kModemCts | kModemDsr | kModemCd;
    if (!IsOpen() || !has_modem_lines_) return kAllOn;
    int bits = 0;
    if (Sys().Ioctl(descriptor_, TIOCMGET, &bits) != 0) {
        // No modem lines here (a pseudo-terminal): asking again would fail the same way.
        has_modem_lines_ = false;
        return kAllOn;
    }
    return ((bits & TIOCM_CTS) ? kModemCts : 0) | ((bits & TIOCM_DSR) ? kModemDsr : 0) |
           ((bits & TIOCM_RI) ? kModemRi : 0) | ((bits & TIOCM_CD) ? kModemCd : 0);
}

void SerialLine::SetOutputLine(int line, bool on) {
    if (!IsOpen() || !has_modem_lines_) return;
    int bits = 0;
    if (Sys().Ioctl(descriptor_, TIOCMGET, &bits) != 0) {
        has_modem_lines_ = false;
        return;
    }
    bits = on ? (bits | line) : (bits & ~line);
    (void)Sys().Ioctl(descriptor_, TIOCMSET, &bits);
}

void SerialLine::SetBreak(bool on) {
    if (IsOpen()) (void)Sys().Ioctl(descriptor_, on ? TIOCSBRK : TIOCCBRK, nullptr);
}

PortWrite SerialLine::Write(std::span<const uint8_t> bytes) {
    if (!IsOpen()) return PortWrite::Error();
    ssize_t n = ::write(descriptor_, bytes.data(), bytes.size());
    if (n >= 0) return PortWrite::Wrote(static_cast<int>(n));
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return PortWrite::Blocked();
    return PortWrite::Error();
}

std::optional<int> SerialLine::Read(std::span<uint8_t> into) {
    if (!IsOpen()) return std::nullopt;
    ssize_t n = ::read(descriptor_, into.data(), into.size());
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    // A terminal line in non-blocking raw mode reads 0 bytes when nothing waits; errors (a lost
    // link, a hung-up line) are reported.
    if (n == 0) return 0;
    return std::nullopt;
}

void SerialLine::Close(bool restore, bool wait_for_output) {
    if (!IsOpen()) return;
    if (restore && saved_valid_) (void)Sys().Ioctl(descriptor_, wait_for_output ? TCSETSW : TCSETS, &saved_);
    (void)Sys().Close(descriptor_);
    descriptor_ = -1;
    saved_valid_ = false;
}
