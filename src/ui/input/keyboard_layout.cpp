#include "ui/input/keyboard_layout.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/files/file_stream.h"
#include "foundation/settings/terminal_identity.h"
#include "ui/graphics/graphics_environment.h"
#include "ui/input/input_link.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"

bool OnScreenKeyboard = false;

namespace {
int active_layout = 1;
bool alternate_loaded = false;
int loaded_layout = -1;
int loaded_alternate = 0;

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A character field: a digit followed by a hexadecimal digit is a hexadecimal code, anything else
// one UTF-8 character.
uint32_t FieldCharacter(std::string_view field) {
    if (field.empty()) return 0;
    if (field.size() >= 2 && IsDigit(field[0]) && IsHexDigit(field[1]))
        return static_cast<uint32_t>(std::strtoul(String(field).CStr(), nullptr, 16));
    return Utf8Decode(field).code_point;
}

struct KeyNameEntry {
    int key;
    const char* text;
};
constexpr KeyNameEntry kKeyNames[] = {
    {14, "BackSp"}, {28, "Enter"},   {15, "Tab"},    {1, "Esc"},   {59, "F1"},    {60, "F2"},   {61, "F3"},
    {62, "F4"},     {63, "F5"},      {64, "F6"},     {65, "F7"},   {66, "F8"},    {67, "F9"},   {68, "F10"},
    {87, "F11"},    {88, "F12"},     {182, "Ins"},   {183, "Del"}, {171, "Home"}, {179, "End"}, {173, "PgUp"},
    {181, "PgDn"},  {70, "ScrLock"}, {155, "PrScr"}, {175, "<-"},  {177, "->"},
};
}  // namespace

void KeyboardLayout::LoadText(std::string_view text) {
    keys_[0] = {};
    int line_number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (++line_number <= 2) continue;
        if (line.empty() || !IsDigit(line[0])) break;
        // key, plain, shifted, alternate; the alternate field ends at a point or the line's end.
        // Commas and points as characters are written as hexadecimal codes.
        std::string_view fields[4];
        int count = 0;
        while (count < 3) {
            const size_t comma = line.find(',');
            if (comma == std::string_view::npos) break;
            fields[count++] = line.substr(0, comma);
            line.remove_prefix(comma + 1);
        }
        if (count < 3) continue;
        fields[count++] = line.substr(0, line.find('.'));
        const long key = std::strtol(String(fields[0]).CStr(), nullptr, 0);
        if (key < 0 || key >= kKeys) continue;
        keys_[key] = {FieldCharacter(fields[1]), FieldCharacter(fields[2]), FieldCharacter(fields[3])};
    }
}

bool LoadKeyboardLayout(KeyboardLayout& layout, int layout_value) {
    layout.ClearKey(0);
    FileStream file(KeyboardLayoutPath(layout_value).CStr(), FileMode::Read);
    if (!file.IsOpen()) return false;
    String text;
    char buffer[4096];
    for (int n; (n = file.Read(buffer, sizeof buffer)) > 0;) text.AppendBytes(buffer, n);
    layout.LoadText(text.View());
    return true;
}

bool KeyboardLayout::IsEmpty() const {
    for (const KeyLayoutEntry& e : keys_)
        if (e.plain || e.shifted || e.alternate) return false;
    return true;
}

String KeyboardLayoutPath(int layout_value) {
    String path;
    path.AppendFormat("config\\orvtsc00.5%02d", layout_value > 0 ? layout_value - 1 : 0);
    return path;
}

KeyboardLayout& PrimaryLayout() {
    static KeyboardLayout layout;
    return layout;
}

KeyboardLayout& AlternateLayout() {
    static KeyboardLayout layout;
    return layout;
}

const KeyboardLayout& ActiveLayout() { return active_layout == 2 ? AlternateLayout() : PrimaryLayout(); }

void SelectAltLayout(bool on) { active_layout = on && alternate_loaded ? 2 : 1; }
bool AltLayoutActive() { return active_layout == 2; }

int FindKeyForChar(uint32_t character) {
    const KeyboardLayout& layout = ActiveLayout();
    for (int k = 0; k < KeyboardLayout::kKeys; ++k) {
        const KeyLayoutEntry& e = layout[k];
        if (e.plain == character || e.shifted == character || e.alternate == character) return k;
    }
    return 0;
}

int KeyChar(int code) {
    const int key = code & 0xFF;
    if (key > 88) return 0;
    const KeyLayoutEntry& e = ActiveLayout()[key];
    uint32_t c = e.plain;
    if (code & kKeyShift)
        c = e.shifted;
    else if (code & kKeyAlt)
        c = e.plain ? e.alternate : 0;
    return c ? UnicodeToProgram(c) : 0;
}

String KeyName(int code) {
    String name;
    if (code & kKeyShift) name.Append("Shift+");
    if (code & kKeyCtrl) name.Append("Ctrl+");
    if (code & kKeyAlt) name.Append("Alt+");
    const int key = code & 0xFF;
    if (!(key & 0x80) && ActiveLayout()[key].plain) {
        const uint32_t upper = ToUpperUnicode(ActiveLayout()[key].plain);
        name.AppendChar(static_cast<char>(UnicodeToProgram(upper)));
        return name;
    }
    for (const auto& entry : kKeyNames)
        if (entry.key == key) return name.Append(entry.text);
    return String();
}

KeyboardChoice ChooseKeyboard(int mpos_ttec) {
    const int value = mpos_ttec == 0 ? 100 : mpos_ttec;
    if (value > 50) return {101 - value, true};
    return {value, false};
}

void ApplyTerminalInputSettings() {
    const Table* terminals = Table::Lookup(TerminalRecord::kTableName);
    if (!terminals) return;
    const auto record = terminals->GetByCode<TerminalRecord>(ThisTerminal.number);
    if (!record) return;
    const KeyboardChoice choice = ChooseKeyboard(record->mpos_ttec);
    const bool changed = choice.layout_value != loaded_layout || choice.on_screen != OnScreenKeyboard ||
                         record->mpos_talt != loaded_alternate;
    (void)LoadKeyboardLayout(PrimaryLayout(), choice.layout_value);
    loaded_layout = choice.layout_value;
    OnScreenKeyboard = choice.on_screen;
    // Focus frames are not drawn while the on-screen keyboard is in use, and focus changes do not
    // repaint then: the drawing side must know it too, or old frames stay on the screen.
    Graphics().onscreen_keyboard = OnScreenKeyboard;
    loaded_alternate = record->mpos_talt;
    alternate_loaded = record->mpos_talt != 0;
    if (alternate_loaded) (void)LoadKeyboardLayout(AlternateLayout(), record->mpos_talt);
    if (!alternate_loaded) active_layout = 1;
    if (changed && OnScreenKeyboard && Link().repaint_all) Link().repaint_all();

    PointerSettings pointer;
    pointer.enabled = record->mpos_rato != 0;
    pointer.touch_kind = record->mpos_tscr;
    pointer.calibration_mode = record->mpos_clbm;
    pointer.scale_x = record->mpos_scxa;
    pointer.offset_x = record->mpos_scxb;
    pointer.scale_y = record->mpos_scya;
    pointer.offset_y = record->mpos_scyb;
    ApplyPointerSettings(pointer);
}
