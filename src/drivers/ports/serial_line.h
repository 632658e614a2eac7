#pragma once
// SerialLine: one terminal line (a serial port, a USB adapter, an RFCOMM line or a pseudo-terminal)
// opened non-blocking, with the settings it had before saved for the close. Opening, line settings
// and modem lines go through the platform's system calls, so tests replace them. A line without
// modem lines (a pseudo-terminal) reads as if every input line were on.
#include <termios.h>

#include <cstdint>
#include <optional>
#include <span>

#include "devices/ports/port_device.h"
#include "foundation/core/error_types.h"
#include "foundation/text/string.h"

// The error type of a serial device that is missing.
inline constexpr ErrorType kNoSerialDevice = static_cast<ErrorType>(69);

// Modem input lines as control code 5 answers them.
enum ModemInput : int { kModemCts = 1, kModemDsr = 2, kModemRi = 4, kModemCd = 8 };

// The device path of a PORT setting: a non-zero number n gives the pattern with n - 1, any other
// text is the path itself (at most 127 characters).
String SerialDevicePath(const String& port, const char* numbered_pattern);
// The rate a BAUDRATE setting gives: one of the eight rates, else the fallback.
int EffectiveBaudRate(int setting, int fallback);

class SerialLine {
  public:
    SerialLine() = default;
    ~SerialLine() { Close(false); }
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens the path for reading and writing, non-blocking and not as controlling terminal, and
    // saves its settings. False when it could not be opened.
    bool Open(const String& path);
    bool IsOpen() const { return descriptor_ >= 0; }
    int Descriptor() const { return descriptor_; }
    const String& Path() const { return path_; }

    // Raw settings at the rate with reads that return at once; the caller adds its own flags.
    termios RawSettings(int baud_rate) const;
    // Applies at once. A line that ignores some flags (a pseudo-terminal has no parity) still opens.
    void Apply(const termios& settings);

    // The input lines (CTS, DSR, RI, CD); all on when the line has none.
    int InputLines();
    // Sets or clears DTR or RTS (TIOCM_DTR, TIOCM_RTS).
    void SetOutputLine(int line, bool on);
    void SetBreak(bool on);

    PortWrite Write(std::span<const uint8_t> bytes);
    // Bytes read (0 when nothing waits); nullopt when the line failed (for example hung up).
    std::optional<int> Read(std::span<uint8_t> into);

    // Closes the line; with restore, the saved settings come back first (after the output has
    // gone when wait_for_output).
    void Close(bool restore, bool wait_for_output = false);

  private:
    int descriptor_ = -1;
    termios saved_{};
    bool saved_valid_ = false;
    bool has_modem_lines_ = true;
    String path_;
};
