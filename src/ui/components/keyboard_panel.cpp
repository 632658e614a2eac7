#include "ui/components/keyboard_panel.h"

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/codepage/code_pages.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/component_skin.h"
#include "ui/components/component_text.h"
#include "ui/graphics/bitmap.h"
#include "ui/input/keyboard_layout.h"
#include "ui/input/pointer.h"
#include "ui/input/scancode_ring.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/compositor.h"
#include "ui/window/window.h"

namespace {

constexpr uint8_t kExtendedPrefix = 224;
constexpr uint8_t kReleaseBit = 0x80;

struct KeyRun {
    int width;
    std::vector<int> scancodes;
};

// Lays rows of key runs out left to right.
std::vector<PanelKey> BuildRows(const std::vector<std::vector<KeyRun>>& rows, int row_height) {
    std::vector<PanelKey> keys;
    for (size_t r = 0; r < rows.size(); ++r) {
        int column = 0;
        for (const KeyRun& run : rows[r]) {
            for (int scancode : run.scancodes) {
                keys.push_back({column, static_cast<int>(r) * row_height, run.width, row_height, scancode});
                column += run.width;
            }
        }
    }
    return keys;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> codes;
    for (int s = first; s <= last; ++s) codes.push_back(s);
    return codes;
}

// A pad of 6 x 6 keys, row by row; a scancode 0 leaves a gap.
std::vector<PanelKey> BuildPad(const std::vector<std::vector<int>>& rows) {
    std::vector<PanelKey> keys;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] != 0)
                keys.push_back({static_cast<int>(c) * 6, static_cast<int>(r) * 6, 6, 6, rows[r][c]});
    return keys;
}

const std::vector<PanelKey>& WholeNumbers() {
    static const std::vector<PanelKey> keys = [] {
        std::vector<PanelKey> k =
            BuildPad({{79, 80, 81, 1}, {75, 76, 77, 14}, {71, 72, 73, 0}, {175, 82, 177}});
        k.push_back({18, 12, 6, 12, 28});
        return k;
    }();
    return keys;
}

const std::vector<PanelKey>& Numbers() {
    static const std::vector<PanelKey> keys = [] {
        std::vector<PanelKey> k = BuildPad({{71, 72, 73, 78, 1}, {75, 76, 77, 74, 14}, {79, 80, 81, 55}});
        k.push_back({24, 12, 6, 12, 28});
        k.push_back({0, 18, 12, 6, 82});
        k.push_back({12, 18, 6, 6, 83});
        k.push_back({18, 18, 6, 6, 153});
        return k;
    }();
    return keys;
}

const std::vector<PanelKey>& FullKeyboard() {
    static const std::vector<PanelKey> keys = BuildRows(
        {
            {{6, {1}}, {5, Range(2, 13)}, {7, {14}}},
            {{7, {41}}, {5, Range(16, 27)}, {6, {43}}},
            {{9, {58}}, {5, Range(30, 40)}, {9, {28}}},
            {{7, {42}}, {5, {86}}, {5, Range(44, 53)}, {11, {42}}},
            {{5, {255}}, {7, {29}}, {7, {56}}, {23, {57}}, {7, {156}}, {6, {175, 177, 171, 179}}},
        },
        5);
    return keys;
}

const std::vector<PanelKey>& TurnedKeyboard() {
    static const std::vector<PanelKey> keys = BuildRows(
        {
            {{8, {1}}, {4, Range(2, 12)}, {8, {14}}},
            {{6, {41}}, {4, Range(16, 27)}, {6, {43}}},
            {{8, {58}}, {4, Range(30, 40)}, {8, {28}}},
            {{6, {42}}, {4, {86}}, {4, Range(44, 53)}, {10, {42}}},
            {{8, {29}}, {8, {56}}, {28, {57}}, {8, {156}}, {8, {29}}},
        },
        4);
    return keys;
}

bool IsModifier(int scancode) {
    return scancode == 29 || scancode == 42 || scancode == 56 || scancode == 156;
}

void InjectKey(int scancode, bool release) {
    if (scancode > 100) InjectScancode(kExtendedPrefix);
    const uint8_t base = static_cast<uint8_t>(scancode % 100);
    InjectScancode(release ? static_cast<uint8_t>(base | kReleaseBit) : base);
}

const char* KeyLabel(int scancode) {
    switch (scancode) {
        case 15:
            return Translate("Tab\akeyboard");
        case 58:
            return "CapsLock";
        case 42:
            return Translate("Shift\akeyboard");
        case 29:
            return Translate("Control\akeyboard");
        case 56:
            return Translate("Alt\akeyboard");
        case 57:
            return " ";
        case 14:
            return Translate("Back\akeyboard");
        case 28:
            return Translate("Enter\akeyboard");
        case 156:
            return "AltGr";
        case 153:
            return "\\";
        case 1:
            return Translate("Esc\akeyboard");
        case 255:
            return Translate("Swap\akeyboard");
        case 175:
            return "<-";
        case 177:
            return "->";
        case 171:
            return Translate("Home\akeyboard");
        case 179:
            return Translate("End\akeyboard");
        default:
            return nullptr;
    }
}

// The combining accents are shown as their spacing forms.
uint32_t ShownCharacter(uint32_t code_point) {
    switch (code_point) {
        case 768:
            return '`';
        case 769:
            return '\'';
        case 770:
            return '^';
        case 771:
            return '~';
        case 774:
            return '^';
        case 776:
            return '"';
        default:
            return code_point;
    }
}

String CharacterText(uint32_t code_point) {
    const char shown = static_cast<char>(UnicodeToProgram(ShownCharacter(code_point)));
    return String::FromBytes(&shown, 1);
}

}  // namespace

std::span<const PanelKey> PanelKeys(int layout, bool turned) {
    switch (layout) {
        case kPanelWholeNumbers:
            return WholeNumbers();
        case kPanelNumbers:
            return Numbers();
        default:
            return turned ? TurnedKeyboard() : FullKeyboard();
    }
}

KeyboardPanel::KeyboardPanel(Window* owner, int left_cell, int top_cell, int layout) {
    kind = ComponentKind::KeyboardPanel;
    keys = PanelKeys(layout, ScreenTurned);
    key_bits.reset();
    width = height = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        width = std::max(width, keys[i].column + keys[i].width);
        height = std::max(height, keys[i].row + keys[i].height);
        if (keys[i].scancode == kPanelSwitchKey && AltLayoutActive()) key_bits.set(i);
    }
    window = owner;
    left = left_cell;
    top = top_cell;
    code = kNoCode;
    hotkey = 0;
    flags = kEnabled | kVisible;
    UpdatePixelRect();
    if (owner != nullptr) owner->AddComponent(this);
}

KeyboardPanel::~KeyboardPanel() { ReleaseLatched(); }

void KeyboardPanel::SetKeyBit(bool on, int index) {
    if (index < 0 || index >= static_cast<int>(keys.size()) || key_bits[index] == on) return;
    key_bits[index] = on;
    const PanelKey& key = keys[index];
    if (window != nullptr && IsVisible()) InvalidateCells(key.column, key.row, key.width, key.height);
}

void KeyboardPanel::ReleaseLatched() {
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].scancode == kPanelSwitchKey || !key_bits[i]) continue;
        InjectKey(keys[i].scancode, true);
        SetKeyBit(false, static_cast<int>(i));
    }
}

int KeyboardPanel::KeyAt(int x, int y) const {
    if (CellWidth <= 0 || CellHeight <= 0 || x < x1 || y < y1) return -1;
    const int column = (x - x1) / CellWidth;
    const int row = (y - y1) / CellHeight;
    for (size_t i = 0; i < keys.size(); ++i) {
        const PanelKey& key = keys[i];
        if (column >= key.column && column < key.column + key.width && row >= key.row &&
            row < key.row + key.height)
            return static_cast<int>(i);
    }
    return -1;
}

int KeyboardPanel::Press(int x, int y, int) {
    if (window == nullptr) return kNoCode;
    int touched = -1;
    bool touched_before = false;
    int px = x, py = y;
    for (;;) {
        const int index = KeyAt(px, py);
        if (index >= 0 && index != touched) {
            if (touched >= 0) SetKeyBit(touched_before, touched);
            touched = index;
            touched_before = key_bits[index];
            SetKeyBit(true, index);
            (void)RefreshScreenIfDue();
        }
        if (InputReleased()) break;
        const PointerSample pointer = GetPointerState();
        px = pointer.x;
        py = pointer.y;
    }
    if (touched < 0) return kNoCode;
    const int scancode = keys[touched].scancode;
    if (IsModifier(scancode)) {
        if (touched_before) {
            InjectKey(scancode, true);
            SetKeyBit(false, touched);
        } else {
            InjectKey(scancode, false);
        }
    } else if (scancode == kPanelSwitchKey) {
        SelectAltLayout(!touched_before);
        key_bits[touched] = AltLayoutActive();
        Invalidate();
    } else {
        InjectKey(scancode, false);
        ReleaseLatched();
    }
    return kNoCode;
}

void KeyboardPanel::DrawLabel(const PanelKey& key, int cx, int cy) {
    Bitmap& screen = ScreenBitmap;
    if (key.scancode < 100) {
        const KeyLayoutEntry& entry = ActiveLayout()[key.scancode];
        if (entry.plain != 0) {
            const String plain = CharacterText(entry.plain);
            if (entry.shifted == ToUpperUnicode(entry.plain)) {
                DrawShadowText(screen, cx, cy, 2, kAlignCentred, 255, CharacterText(entry.shifted).Data());
            } else if (entry.shifted == 0 || entry.shifted == ' ' || InTinyMode()) {
                DrawShadowText(screen, cx, cy, 2, kAlignCentred, 255, plain.Data());
            } else {
                DrawShadowText(screen, cx, cy + 7, 2, kAlignCentred, 255, plain.Data());
                DrawShadowText(screen, cx, cy - 7, 1, kAlignCentred, 255,
                               CharacterText(entry.shifted).Data());
            }
            return;
        }
    }
    const char* name = KeyLabel(key.scancode);
    if (name != nullptr) DrawShadowText(screen, cx, cy, 2, kAlignCentred, 255, name);
}

void KeyboardPanel::Draw() {
    if (window == nullptr) return;
    Bitmap& screen = ScreenBitmap;
    const int fill = SkinKeyboardColor();
    if (fill != -1) screen.FillRect(x1, y1, x2, y2, fill);
    const int origin_column = left + window->left + 1;
    const int origin_row = top + window->top + 3;
    ComponentSkin* skin = ActiveComponentSkin();
    for (size_t i = 0; i < keys.size(); ++i) {
        const PanelKey& key = keys[i];
        const bool pressed = key_bits[i];
        const int column = origin_column + key.column;
        const int row = origin_row + key.row;
        const FrameState state = pressed ? FrameState::Pressed : FrameState::Released;
        if (skin == nullptr || !skin->PaintFrame(column, row, key.width, key.height, state))
            Button::DrawFrame(pressed ? 1 : 0, CellX(column), CellY(row), CellX(column + key.width) - 1,
                              CellY(row + key.height) - 1);
        const int b = pressed ? 1 : 0;
        DrawLabel(key, x1 + key.column * CellWidth + key.width * CellWidth / 2 + b,
                  y1 + key.row * CellHeight + key.height * CellHeight / 2 + b);
    }
}
