#pragma once
// The settings dialog of a driver, as a table: each row names a setting (key), its label, what is
// edited (text, number, choice, check box) or done (a button), its limit (characters, digits), its default
// and when it is enabled. The same table writes the defaults of a new device. A SettingsSheet holds the
// values being edited, so the rules run without a window; SettingsForm::Run shows it.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class DeviceConfig;
class SettingsSheet;

enum class SettingKind : uint8_t {
    Text,    // up to limit characters
    Secret,  // a text shown as asterisks (passwords, PINs)
    Number,  // up to limit digits
    Choice,  // one of choices; stores its value
    Check,   // stores 1 or 0
    Label,   // a caption over the rows after it; holds and stores nothing (its key is "")
    Action,  // a button that runs the row's action; stores nothing
};

struct SettingChoice {
    const char* label;  // native, translated when shown
    int value;
};

struct SettingRow {
    const char* key;    // property name, upper case
    const char* label;  // native, translated when shown
    SettingKind kind = SettingKind::Text;
    int limit = 30;
    const char* default_value = nullptr;  // null: no default
    std::span<const SettingChoice> choices = {};
    // Null: always enabled.
    bool (*enabled_when)(const SettingsSheet& sheet) = nullptr;
    // Action rows: what the button does (a dialog of its own, which keeps its own changes).
    void (*action)() = nullptr;
};

class SettingsForm {
  public:
    constexpr SettingsForm(const char* title, std::span<const SettingRow> rows)
        : title_(title), rows_(rows) {}

    const char* Title() const { return title_; }
    std::span<const SettingRow> Rows() const { return rows_; }
    // Sets every row that has a default.
    void WriteDefaults(DeviceConfig& config) const;
    // A setting as the device holds it, or the row's default when the device has none; "" (0) when
    // neither has a value. The one way to read a setting whose default the form holds.
    String Value(const DeviceConfig& config, std::string_view key) const;
    int IntValue(const DeviceConfig& config, std::string_view key) const;
    // Shows the dialog ("OK" 1, "Cancel" 2); on OK stores the enabled rows. True on OK.
    bool Run(DeviceConfig& config) const;

  private:
    const char* title_;
    std::span<const SettingRow> rows_;
};

// The values of a form while it is edited, one text per row.
class SettingsSheet {
  public:
    SettingsSheet(const SettingsForm& form, const DeviceConfig& config);

    const SettingsForm& Form() const { return form_; }
    // The row's text ("" for an unknown key).
    const String& Value(std::string_view key) const;
    int IntValue(std::string_view key) const;
    // Sets a row's text, cut to its limit; Number rows keep only digits, Choice rows only a value
    // of their choices, Check rows 0 or 1. False when the key is unknown or the text is refused.
    bool Set(std::string_view key, std::string_view text);
    bool IsEnabled(int row) const;
    // Writes the enabled rows into the configuration.
    void Store(DeviceConfig& config) const;

    int RowIndex(std::string_view key) const;
    const String& ValueAt(int row) const { return values_[row]; }
    bool SetAt(int row, std::string_view text);

  private:
    const SettingsForm& form_;
    std::vector<String> values_;
};
