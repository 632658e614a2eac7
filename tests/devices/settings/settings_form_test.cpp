/*
 * Tests a form whose rows describe a device's settings: key, kind, size limit, default and the
 * condition under which the row is enabled. A SettingsSheet is the editable copy between the form
 * and a DeviceConfig: it takes the stored values, or the defaults where none are stored, checks
 * each edit against its row, and puts the values back on Store. The rows without a key are
 * captions and actions, which hold no value.
 */
#include "devices/settings/settings_form.h"

#include <gtest/gtest.h>

#include "devices/config/device_config.h"

namespace {

constexpr SettingChoice kParity[] = {{"No Parity", 0}, {"Odd Parity", 1}, {"Even Parity", 2}};
// It asks the sheet and not the config, so HOST follows an edit of MODE before it is stored.
bool OnSocket(const SettingsSheet& sheet) { return sheet.IntValue("MODE") == 1; }
constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, nullptr},
    {"TIMEOUT", "Timeout", SettingKind::Number, 2, "10"},
    {"PARITY", "Parity", SettingKind::Choice, 0, "0", kParity},
    {"MODE", "Socket", SettingKind::Check, 1, "0"},
    {"", "Over the host", SettingKind::Label, 0, nullptr},
    {"HOST", "Host", SettingKind::Text, 60, "127.0.0.1", {}, OnSocket},
};
constexpr SettingsForm kForm("Serial Port", kRows);

TEST(SettingsForm, GivesDefaultsAndEditsByItsRows) {
    DeviceConfig config("06020001");
    kForm.WriteDefaults(config);
    // A null default writes nothing, so NAME is absent instead of empty.
    EXPECT_FALSE(config.Has("NAME"));
    EXPECT_EQ(config.GetInt("TIMEOUT"), 10);
    EXPECT_EQ(config.GetString("HOST"), "127.0.0.1");

    config.SetString("NAME", "Till");
    config.Remove("HOST");
    SettingsSheet sheet(kForm, config);
    EXPECT_EQ(sheet.Value("NAME"), "Till");
    EXPECT_EQ(sheet.Value("HOST"), "127.0.0.1");  // a missing setting shows its default

    const std::string long_name(40, 'n');
    // Wrong input is refused: 123 has three digits where two are allowed, and 3 is not among the
    // parity values. A text that is too long is taken and cut, here from 40 characters to 30.
    struct Case {
        const char* key;
        const char* text;
        bool taken;
    } cases[] = {{"TIMEOUT", "123", false}, {"TIMEOUT", "1a", false}, {"TIMEOUT", "25", true},
                 {"PARITY", "3", false},    {"PARITY", "2", true},    {"MODE", "yes", false},
                 {"UNKNOWN", "1", false},   {"", "x", false},         {"NAME", long_name.c_str(), true}};
    for (const Case& c : cases) EXPECT_EQ(sheet.Set(c.key, c.text), c.taken) << c.key << "=" << c.text;
    EXPECT_EQ(sheet.Value("NAME").Length(), 30);

    // MODE is still 0, so the socket's HOST row is disabled.
    int host = sheet.RowIndex("HOST");
    EXPECT_FALSE(sheet.IsEnabled(host));
    sheet.Store(config);
    EXPECT_FALSE(config.Has("HOST"));  // disabled rows are not stored
    ASSERT_TRUE(sheet.Set("MODE", "1"));
    EXPECT_TRUE(sheet.IsEnabled(host));
    // No host was typed in; once enabled, the row stores the default it shows.
    sheet.Store(config);
    EXPECT_EQ(config.GetInt("TIMEOUT"), 25);
    EXPECT_EQ(config.GetInt("PARITY"), 2);
    EXPECT_EQ(config.GetString("HOST"), "127.0.0.1");
    EXPECT_FALSE(config.Has(""));  // a heading stores nothing
}

// A caption row sits between the rows but holds and stores nothing.
TEST(SettingsForm, CaptionRowsStoreNothing) {
    // The caption has a default, yet WriteDefaults writes no entry under its empty key.
    constexpr SettingRow rows[] = {
        {"NAME", "Name", SettingKind::Text, 30},
        {"", "Magnetic stripe reader", SettingKind::Label, 0, "x"},
        {"CARDTRACK1", "Track 1", SettingKind::Check, 1, "1"},
    };
    const SettingsForm form("Reader", rows);
    DeviceConfig config("05010003");
    form.WriteDefaults(config);
    SettingsSheet sheet(form, config);
    EXPECT_FALSE(sheet.SetAt(1, "1"));
    sheet.Store(config);
    EXPECT_FALSE(config.Has(""));
    EXPECT_EQ(config.GetInt("CARDTRACK1"), 1);
}

TEST(SettingsForm, AnActionRowStoresNothing) {
    static constexpr SettingRow kWithAction[] = {
        {"NAME", "Name", SettingKind::Text, 30, "Monitor"},
        {"", "Colors", SettingKind::Action, 0, nullptr, {}, OnSocket, [] {}},
    };
    constexpr SettingsForm form("Request Screen", kWithAction);
    DeviceConfig config("01010004");
    form.WriteDefaults(config);
    SettingsSheet sheet(form, config);
    EXPECT_FALSE(sheet.SetAt(1, "1"));
    // The sheet writes NAME back although the config has lost it since.
    config.Remove("NAME");
    sheet.Store(config);
    EXPECT_EQ(config.GetString("NAME"), "Monitor");
    EXPECT_FALSE(config.Has(""));
}

// A device's own value wins, even 0 or empty; a missing one falls back to the row's default.
TEST(SettingsForm, ReadsASettingOrTheDefaultItsRowHolds) {
    DeviceConfig config("06020001");
    EXPECT_EQ(kForm.IntValue(config, "TIMEOUT"), 10);
    EXPECT_EQ(kForm.Value(config, "HOST"), "127.0.0.1");
    EXPECT_EQ(kForm.Value(config, "NAME"), "");    // a row without a default
    EXPECT_EQ(kForm.IntValue(config, "BAUD"), 0);  // no such row
    // From here the keys exist, so 0 and the empty text count as the device's values and hide the
    // defaults.
    config.SetInt("TIMEOUT", 0);
    config.SetString("HOST", "");
    EXPECT_EQ(kForm.IntValue(config, "TIMEOUT"), 0);
    EXPECT_EQ(kForm.Value(config, "HOST"), "");
}

}  // namespace
