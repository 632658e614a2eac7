/*
 * Supplies the registry row, the settings dialog and the run-time behaviour of a customer display
 * that shares one screen with its siblings. The dialog works on a copy of the configuration in
 * which the two times are text, with FormatTimeOfDay and ParseTimeOfDay converting to and from
 * seconds. Init hands the settings to the screen and counts the display as open, Control passes
 * message bodies on to a pane, and Close takes the count back.
 */
#include "drivers/displays/graphical_display.h"

#include <charconv>
#include <memory>

#include "devices/config/device_config.h"
#include "devices/displays/customer_screen_messages.h"
#include "devices/settings/settings_form.h"
#include "drivers/displays/customer_screen.h"
#include "foundation/translation/translate.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr int kDaySeconds = 86400;

bool InvertChecked(const SettingsSheet& sheet) { return sheet.IntValue("HC_ENABLED") != 0; }

constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"HC_START", "Since", SettingKind::Text, 8, nullptr, {}, InvertChecked},
    {"HC_END", "Until", SettingKind::Text, 8, nullptr, {}, InvertChecked},
    {"HC_ENABLED", "Invert colors", SettingKind::Check, 1},
    {"AUTOMATIC", "Open at startup", SettingKind::Check, 1},
};
constexpr SettingsForm kForm("Graphical Display", kRows);

// Tests for the key and not for zero, so a stored 0 stays 0 and only a missing end becomes 86400.
int EndSeconds(const DeviceConfig& config) {
    return config.Has("HC_END") ? config.GetInt("HC_END") : kDaySeconds;
}

// The dialog edits the times as hours:minutes:seconds and stores them as seconds of the day; a
// time that does not read keeps the dialog open.
void ConfigureGraphicalDisplay(DeviceConfig& config) {
    // The form edits this copy, so cancelling or typing an unreadable time leaves config
    // untouched.
    DeviceConfig shown = config;
    shown.SetString("HC_START", FormatTimeOfDay(config.GetInt("HC_START")).View());
    shown.SetString("HC_END", FormatTimeOfDay(EndSeconds(config)).View());
    for (;;) {
        if (!kForm.Run(shown)) return;
        const std::optional<int> start = ParseTimeOfDay(shown.GetString("HC_START").View());
        const std::optional<int> end = ParseTimeOfDay(shown.GetString("HC_END").View());
        // Both times must parse even when inversion is off; shown keeps the typed text for the
        // next round.
        if (!start || !end) {
            WarningBox(Translate("Invalid time"));
            continue;
        }
        config.SetString("NAME", shown.GetString("NAME").View());
        config.SetInt("HC_START", *start);
        config.SetInt("HC_END", *end);
        config.SetInt("HC_ENABLED", shown.GetInt("HC_ENABLED") != 0 ? 1 : 0);
        config.SetInt("AUTOMATIC", shown.GetInt("AUTOMATIC") != 0 ? 1 : 0);
        return;
    }
}

// Takes one or two digits below limit; the end check refuses "5x" and the sign check "-1".
std::optional<int> ReadNumber(std::string_view text, int limit) {
    int value = 0;
    if (text.empty() || text.size() > 2) return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value >= limit)
        return std::nullopt;
    return value;
}

}  // namespace

const DeviceType kGraphicalDisplayType{
    GraphicalDisplay::kTypeId,
    "Graphical Display",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<GraphicalDisplay>(); },
    ConfigureGraphicalDisplay,
    nullptr,
    0,
    0,
    'G',
    99};

// The clamp still lets 86400 through as "24:00:00", which ParseTimeOfDay accepts, so the default
// end survives a round trip.
String FormatTimeOfDay(int seconds) {
    if (seconds < 0) seconds = 0;
    if (seconds > kDaySeconds) seconds = kDaySeconds;
    return String::Format("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::optional<int> ParseTimeOfDay(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // The end of the day itself is a valid end of a period.
    if (text == "24:00:00" || text == "24:00") return kDaySeconds;
    int parts[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        const size_t colon = text.find(':');
        // Stops a fourth part, as in "1:2:3:4", before it is written past the array.
        if (count == 3) return std::nullopt;
        const std::optional<int> value = ReadNumber(text.substr(0, colon), count == 0 ? 24 : 60);
        if (!value) return std::nullopt;
        parts[count++] = *value;
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    // A lone hour is refused, while "8:30" leaves the seconds at 0 and gives 30600.
    if (count < 2) return std::nullopt;
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

void GraphicalDisplay::Init() {
    const DeviceConfig& config = Config();
    SetInvertColours(config.GetInt("HC_ENABLED") != 0, config.GetInt("HC_START"), EndSeconds(config));
    // A repeated Init applies new settings but counts the display once.
    if (!open_) ++CustomerScreen().open_displays;
    open_ = true;
    if (config.GetInt("AUTOMATIC") != 0) {
        ReceiveCustomerScreenLines({});
        ReceiveCustomerScreenContent({});
    }
}

bool GraphicalDisplay::Close(bool) {
    // Closing twice, or without Init, leaves the shared count alone.
    if (open_) --CustomerScreen().open_displays;
    open_ = false;
    return true;
}

int GraphicalDisplay::Control(std::span<const uint8_t> message) {
    if (message.empty()) return 0;
    if (message[0] == customer_screen::kLinesMessage)
        ReceiveCustomerScreenLines(message.subspan(1));
    else if (message[0] == customer_screen::kContentMessage)
        ReceiveCustomerScreenContent(message.subspan(1));
    return 0;
}
