#include "devices/displays/display_device.h"

#include <algorithm>
#include <string>

#include "devices/displays/display_animation.h"
#include "devices/framework/device_ids.h"
#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/time/clocks.h"

namespace {

constexpr int kResumePauseMs = 50;

std::function<DayNumber()>& CashierDaySource() {
    static std::function<DayNumber()> source;
    return source;
}

// Width characters: the text from the start, the amount right-aligned with a space before it.
String FormatLine(std::string_view text, std::string_view amount, int width, std::string_view code_page) {
    std::string line(width, ' ');
    String shown = ConvertCodePage(text, kProgramCodePage, code_page);
    line.replace(0, std::min<size_t>(shown.Length(), width), shown.View().substr(0, width));
    String money = ConvertCodePage(amount, kProgramCodePage, code_page);
    int n = std::min(money.Length(), width - 1);
    if (n > 0) {
        line.replace(width - n, n, money.View().substr(0, n));
        line[width - n - 1] = ' ';
    }
    return String(std::string_view(line));
}

// A line of width spaces holding text at start (cut at the line's end).
std::string Placed(int width, std::string_view text, int start) {
    std::string line(width, ' ');
    if (start >= 0 && start < width)
        line.replace(start, std::min<size_t>(text.size(), width - start), text.substr(0, width - start));
    return line;
}

}  // namespace

DisplayLines FormatDisplayLines(const DisplayRecord& record, int columns, std::string_view code_page) {
    int width = std::clamp(columns, 1, DisplayDevice::kMaxColumns);
    return {FormatLine(DisplayRecord::FieldText(record.text1), DisplayRecord::FieldText(record.amount_text1),
                       width, code_page),
            FormatLine(DisplayRecord::FieldText(record.text2), DisplayRecord::FieldText(record.amount_text2),
                       width, code_page)};
}

void SetCashierDaySource(std::function<DayNumber()> source) { CashierDaySource() = std::move(source); }

void DisplayDevice::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const String& page = config.GetString("CODEPAGE");
    code_page_ = page.Length() > 0 ? page : String("ascii");
    show_system_date_ = config.GetInt("SHOW_SYS_DATE") != 0;
    title_ = config.GetString("TITLE");
}

void DisplayDevice::SetSize(int columns, int lines) {
    // The lines of a record are 32-byte fields: a wider display would read past them.
    columns_ = std::clamp(columns, 1, kMaxColumns);
    lines_ = lines > 1 ? 2 : 1;
}

void DisplayDevice::Init() {
    shown_ = {};
    animation_step_ = 0;
    last_record_ = {};
    last_record_tick_ = -65536;
    last_idle_tick_ = 0;
    last_idle_second_ = 0;
    active_ = true;
    if (DisplayAnimationState() == AnimationState::NotTried)
        (void)LoadDisplayAnimation(kDisplayAnimationFile);
}

bool DisplayDevice::Close(bool) {
    (void)ShowRecord(DisplayRecord{});
    return true;
}

int DisplayDevice::Control(std::span<const uint8_t> message) {
    DeviceLinkEnd* port = PortEnd();
    if (!port || message.empty()) return kDisplayHandled;
    switch (message[0]) {
        case static_cast<uint8_t>(DeviceCode::ScreenInactive): {
            active_ = false;
            const uint8_t flush = static_cast<uint8_t>(PortCode::Flush);
            (void)port->ControlPeer(std::span<const uint8_t>(&flush, 1));
            return kDisplayHandled;
        }
        case static_cast<uint8_t>(DeviceCode::ScreenActive): {
            active_ = true;
            port->Pause(kResumePauseMs);
            // Before the first record the display has nothing of its own: it shows blank lines.
            std::string blank(columns_, ' ');
            ShowLines(last_record_, shown_.line1.Length() ? shown_.line1.View() : std::string_view(blank),
                      shown_.line2.Length() ? shown_.line2.View() : std::string_view(blank));
            return kDisplayHandled;
        }
        case DisplayRecord::kMessageCode: {
            std::optional<DisplayRecord> record = DisplayRecord::Decode(message);
            return record ? ShowRecord(*record) : kDisplayHandled;
        }
        default:
            return kDisplayHandled;
    }
}

int DisplayDevice::ShowRecord(const DisplayRecord& record) {
    if (!PortEnd()) return kDisplayHandled;
    if (record == last_record_) return kDisplayUnchanged;
    last_record_ = record;
    if (record.IsActivity()) last_record_tick_ = CurrentTicks;
    DisplayLines lines = FormatDisplayLines(record, columns_, code_page_.View());
    if (lines == shown_) return kDisplayUnchanged;
    shown_ = std::move(lines);
    if (active_) ShowLines(record, shown_.line1.View(), shown_.line2.View());
    return kDisplayHandled;
}

bool DisplayDevice::Idle() {
    int64_t now = CurrentTicks;
    if (now <= last_record_tick_ + kIdleAfterTicks || now == last_idle_tick_) return false;
    last_idle_tick_ = now;

    DisplayRecord record;
    if (const XmlNode* animation = DisplayAnimation()) {
        if (std::optional<int> next = NextAnimationFrame(*animation, animation_step_, record))
            animation_step_ = *next;
    } else {
        int64_t seconds = NowLocalSeconds();
        if (seconds == last_idle_second_) return false;
        last_idle_second_ = seconds;
        record = ClockScreen(seconds, static_cast<int>((seconds / 5) % 2));
    }
    record.kind = static_cast<uint8_t>(record.kind + 2);
    (void)ShowRecord(record);
    return true;
}

DisplayRecord DisplayDevice::ClockScreen(int64_t seconds, int phase) const {
    DisplayRecord record;
    if (lines_ > 1 || phase == 1) {
        std::string_view title = title_.View();
        std::string line = static_cast<int>(title.size()) >= columns_
                               ? Placed(columns_, title.substr(0, columns_), 0)
                               : Placed(columns_, title, (columns_ - static_cast<int>(title.size())) / 2);
        DisplayRecord::SetField(record.text1, line);
    }
    if (lines_ > 1 || phase == 0) {
        DayAndTime now = CurrentDayAndTime();
        DayNumber day = show_system_date_ || !CashierDaySource() ? now.day : CashierDaySource()();
        String date = FormatDate(day);
        std::string line = Placed(columns_, date.View(), 0);
        int length = date.Length();
        if (length + 8 < columns_) {
            String time =
                String::Format("%02d:%02d:%02d", now.time.hours, now.time.minutes, now.time.seconds);
            line.replace(columns_ - 8, 8, time.View());
        } else if (length + 5 < columns_) {
            String time = String::Format("%02d%c%02d", now.time.hours, now.time.seconds % 2 ? ':' : ' ',
                                         now.time.minutes);
            line.replace(columns_ - 5, 5, time.View());
        }
        DisplayRecord::SetField(record.text2, line);
    }
    return record;
}
