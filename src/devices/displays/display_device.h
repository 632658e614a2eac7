#pragma once
// DisplayDevice: the base of the character customer displays. It keeps the last DisplayRecord,
// turns it into two lines of the display's width in the display's code page, holds output back
// while the program's screen is in the background, and shows an idle screen (the title and the
// clock, or the animation of kDisplayAnimationFile) once no sale record has come for 30 seconds.
// A concrete display only puts the finished lines on its hardware in ShowLines, and calls Idle
// from its Poll.
//
// Settings read here: CODEPAGE (the display's page, "ascii" when empty), SHOW_SYS_DATE (the idle
// clock shows the system day instead of the cashier's day) and TITLE (the idle title text).
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "devices/displays/display_record.h"
#include "devices/framework/device.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

// What Control answers for a display message.
enum DisplayAnswer : int {
    kDisplayHandled = 0,     // shown, stored, or not a display message
    kDisplayUnchanged = -1,  // the record changes nothing on the display
};

// The two lines of a record at width columns in code page: each line is the text, with the amount
// (cut to columns - 1) right-aligned after one space over its end. Both are exactly columns long.
struct DisplayLines {
    String line1;
    String line2;
    friend bool operator==(const DisplayLines&, const DisplayLines&) = default;
};
DisplayLines FormatDisplayLines(const DisplayRecord& record, int columns, std::string_view code_page);

class DisplayDevice : public Device {
  public:
    static constexpr int kMaxColumns = 31;
    // Ticks without a sale record before the idle screen starts (30 s).
    static constexpr int64_t kIdleAfterTicks = 2729;

    // Clears the lines and the stored record and marks the display active; the first display of
    // the program run also reads the idle animation.
    void Init() override;
    // Blanks the display.
    [[nodiscard]] bool Close(bool force) override;
    void SetInfo(const DeviceConfig& config) override;
    // Screen-state messages (inactive: flush the port; active: show the stored lines again after
    // 50 ms) and DisplayRecords. Without a port above, every message is ignored. A record shorter
    // than its layout is dropped.
    int Control(std::span<const uint8_t> message) override;

    // Shows the idle screen when it is due. True when it showed one, false when nothing was due.
    bool Idle();
    // The width (clamped to 1..31) and the number of lines (1 or 2); controllers give the display
    // on their port the size of their built-in one.
    void SetSize(int columns, int lines);

    int Columns() const { return columns_; }
    int Lines() const { return lines_; }
    bool IsActive() const { return active_; }
    const DisplayLines& Shown() const { return shown_; }
    const DisplayRecord& LastRecord() const { return last_record_; }

  protected:
    // Puts two lines of exactly Columns() characters on the hardware; the record (its kind above
    // all) tells which line matters on a one-line display.
    virtual void ShowLines(const DisplayRecord& record, std::string_view line1, std::string_view line2) = 0;
    // The connection to the port above, or null.
    DeviceLinkEnd* PortEnd() const { return Input(0); }

  private:
    int ShowRecord(const DisplayRecord& record);
    DisplayRecord ClockScreen(int64_t seconds, int phase) const;

    DisplayLines shown_;
    int animation_step_ = 0;
    DisplayRecord last_record_;
    bool active_ = true;
    int columns_ = 20;
    int lines_ = 2;
    int64_t last_record_tick_ = -65536;
    int64_t last_idle_tick_ = 0;
    int64_t last_idle_second_ = 0;
    String code_page_ = "ascii";
    bool show_system_date_ = false;
    String title_;
};

// The cashier's day for the idle clock; without a source the system day is shown.
void SetCashierDaySource(std::function<DayNumber()> source);
