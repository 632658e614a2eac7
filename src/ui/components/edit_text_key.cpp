/*
 * Applies one key at a time to a text, its caret and its selection, all of which the caller keeps
 * in a TextEditState. EditTextKey decides first what the key does to the selection: extend it, use
 * it for the clipboard, replace it or drop it. ApplyKey then carries out the move, deletion,
 * clipboard action or insertion. Vertical moves turn the caret's offset into a line and column,
 * change these and turn them back into an offset.
 */
#include "ui/components/edit_text_key.h"

#include <algorithm>

#include "ui/components/text_clipboard.h"
#include "ui/input/key_ring.h"

namespace {

// Modifier bits as plain numbers, so that they combine with key numbers.
constexpr int kShift = kKeyShift;
constexpr int kAlt = kKeyAlt;
constexpr int kCtrl = kKeyCtrl;
constexpr int kKeyNumberMask = 0xFF;
constexpr int kEndOfLineColumn = 100000;
constexpr int kFirstDigitKey = 2;  // the key of '1'
constexpr int kLastDigitKey = 9;   // the key of '8'
constexpr unsigned char kFirstSizeControl = 14;
constexpr unsigned char kFirstColourControl = 22;

bool IsMoveKey(int number) {
    switch (number) {
        case kKeyLeft:
        case kKeyRight:
        case kKeyHome:
        case kKeyEnd:
        case kKeyUp:
        case kKeyDown:
            return true;
        default:
            return false;
    }
}

bool IsCutKey(int key) { return key == (kCtrl | 45) || key == (kCtrl | kKeyDelete); }
bool IsCopyKey(int key) { return key == (kCtrl | 46) || key == (kCtrl | kKeyInsert); }
bool IsPasteKey(int key) { return key == (kCtrl | 47) || key == (kShift | kKeyInsert); }

bool IsBlank(char c) { return c == ' '; }

// Steps left over blanks first and then over the word: in "ab cd" offset 5 goes to 3, and 3 goes
// to 0. Only the space is a blank, so a line feed counts as part of a word.
int PreviousWordStart(const std::string& text, int cursor) {
    int i = cursor;
    while (i > 0 && IsBlank(text[i - 1])) --i;
    while (i > 0 && !IsBlank(text[i - 1])) --i;
    return i;
}

// Leaves the current word and then the blanks behind it: in "ab cd" offset 0 goes to 3. Without a
// further word the result is the end of the text.
int NextWordStart(const std::string& text, int cursor) {
    int n = static_cast<int>(text.size());
    int i = cursor;
    while (i < n && !IsBlank(text[i])) ++i;
    while (i < n && IsBlank(text[i])) ++i;
    return i;
}

// An empty text has one line, and a trailing line feed opens an empty last line.
int LineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// A selection made leftwards from 5 to 2 has start 5 and length -3, so its lower end is 5 - 3 = 2.
int SelectionBegin(const TextEditState& state) {
    return std::min(state.selection_start, state.selection_start + state.selection_length);
}

// Leaves the caret where the removed text began but does not touch the selection fields;
// EditTextKey clears them afterwards.
void DeleteSelection(TextEditState& state) {
    int begin = std::clamp(SelectionBegin(state), 0, static_cast<int>(state.text.size()));
    int length = std::min(std::abs(state.selection_length), static_cast<int>(state.text.size()) - begin);
    state.text.erase(begin, length);
    state.cursor = begin;
}

std::string SelectedText(const TextEditState& state) {
    int begin = std::clamp(SelectionBegin(state), 0, static_cast<int>(state.text.size()));
    return state.text.substr(begin, std::abs(state.selection_length));
}

void Insert(TextEditState& state, const std::string& bytes, const TextKeyRules& rules) {
    int room = rules.max_length - static_cast<int>(state.text.size());
    // A negative room has to stop here: as a substr count it would become a huge unsigned number
    // and take the whole string. With a limit of 511 and 509 bytes present, a paste of 5 bytes
    // inserts its first 2.
    if (room <= 0) return;
    std::string part = bytes.substr(0, room);
    state.text.insert(state.cursor, part);
    state.cursor += static_cast<int>(part.size());
}

// Columns may run past the end of the target line, since OffsetOfLinePosition cuts them;
// kEndOfLineColumn relies on this to mean the line's end. Up on the first line goes to its start,
// Down on the last line to its end.
void MoveByLines(TextEditState& state, int number, const TextKeyRules& rules) {
    TextLinePosition at = LinePositionOf(state.text, state.cursor);
    int last = LineCount(state.text) - 1;
    switch (number) {
        case kKeyHome:
            at.column = 0;
            break;
        case kKeyEnd:
            at.column = kEndOfLineColumn;
            break;
        case kKeyUp:
            if (at.line == 0)
                at.column = 0;
            else
                --at.line;
            break;
        case kKeyDown:
            if (at.line == last)
                at.column = kEndOfLineColumn;
            else
                ++at.line;
            break;
        case kKeyPageUp:
            at.line -= rules.page_lines;
            if (at.line < 0) at = {0, 0};
            break;
        case kKeyPageDown:
            at.line += rules.page_lines;
            if (at.line > last) at = {last, kEndOfLineColumn};
            break;
        default:
            return;
    }
    state.cursor = OffsetOfLinePosition(state.text, at);
}

// The character a memo inserts for key, or 0 when the key is not one of its own.
unsigned char MemoControlCharacter(int key) {
    int number = key & kKeyNumberMask;
    if (number < kFirstDigitKey || number > kLastDigitKey) return 0;
    int modifiers = key & ~kKeyNumberMask;
    // Key 2 gives 22 and key 9 gives 29. The modifiers must match exactly, so Ctrl together with
    // Shift inserts nothing.
    if (modifiers == kCtrl) return static_cast<unsigned char>(kFirstColourControl + number - kFirstDigitKey);
    if (modifiers == kAlt) return static_cast<unsigned char>(kFirstSizeControl + number - kFirstDigitKey);
    return 0;
}

// Everything after the selection handling: moves, deletes, clipboard and typing.
void ApplyKey(TextEditState& state, int character, int key, const TextKeyRules& rules) {
    int size = static_cast<int>(state.text.size());
    int number = key & kKeyNumberMask;
    // The cases compare the key with its modifier bits, so Shift with an arrow matches none of
    // them; EditTextKey strips Shift from selecting moves before it calls.
    switch (key) {
        case kKeyLeft:
            state.cursor = std::max(0, state.cursor - 1);
            return;
        case kKeyRight:
            state.cursor = std::min(size, state.cursor + 1);
            return;
        case kCtrl | kKeyLeft:
            state.cursor = PreviousWordStart(state.text, state.cursor);
            return;
        case kCtrl | kKeyRight:
            state.cursor = NextWordStart(state.text, state.cursor);
            return;
        case kCtrl | kKeyHome:
            state.cursor = 0;
            return;
        case kCtrl | kKeyEnd:
            state.cursor = size;
            return;
        case kKeyHome:
        case kKeyEnd:
        case kKeyUp:
        case kKeyDown:
        case kKeyPageUp:
        case kKeyPageDown:
            MoveByLines(state, number, rules);
            return;
        case kKeyBackspace:
            if (state.cursor > 0) state.text.erase(--state.cursor, 1);
            return;
        case kKeyDelete:
            if (state.cursor < size) state.text.erase(state.cursor, 1);
            return;
        case kCtrl | kKeyBackspace: {
            int start = PreviousWordStart(state.text, state.cursor);
            state.text.erase(start, state.cursor - start);
            state.cursor = start;
            return;
        }
        default:
            break;
    }
    if (IsCopyKey(key) || IsCutKey(key)) {
        if (state.HasSelection()) {
            // Cutting in a password field still deletes the selection, but the clipboard keeps its
            // former content.
            if (!rules.password) SetClipboardText(String(SelectedText(state)));
            if (IsCutKey(key)) DeleteSelection(state);
        }
        return;
    }
    if (IsPasteKey(key)) {
        Insert(state, std::string(GetClipboardText().View()), rules);
        return;
    }
    if (rules.memo) {
        if (unsigned char control = MemoControlCharacter(key)) {
            Insert(state, std::string(1, static_cast<char>(control)), rules);
            return;
        }
        // Line feeds are what LineCount and the position functions look for, so Enter has to be
        // stored as one.
        if (character == '\r') character = '\n';
    }
    if (character == 0) return;
    auto byte = static_cast<unsigned char>(character);
    if (rules.accepts && !rules.accepts(byte)) return;
    Insert(state, std::string(1, static_cast<char>(byte)), rules);
}

}  // namespace

TextLinePosition LinePositionOf(const std::string& text, int offset) {
    TextLinePosition at;
    int end = std::clamp(offset, 0, static_cast<int>(text.size()));
    for (int i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 0;
        } else {
            ++at.column;
        }
    }
    return at;
}

int OffsetOfLinePosition(const std::string& text, TextLinePosition position) {
    int size = static_cast<int>(text.size());
    int start = 0;
    for (int line = 0; line < position.line; ++line) {
        size_t feed = text.find('\n', start);
        if (feed == std::string::npos) break;
        start = static_cast<int>(feed) + 1;
    }
    size_t feed = text.find('\n', start);
    int line_end = feed == std::string::npos ? size : static_cast<int>(feed);
    return start + std::clamp(position.column, 0, line_end - start);
}

void EditTextKey(TextEditState& state, int character, int key, const TextKeyRules& rules) {
    // The string's insert and erase throw for a position beyond the text, so a caret left over
    // from a longer text is pulled in first.
    state.cursor = std::clamp(state.cursor, 0, static_cast<int>(state.text.size()));
    int number = key & kKeyNumberMask;
    bool cut = IsCutKey(key);
    // Copying counts as selecting so that the selection outlives the key; the other keys below
    // clear it.
    bool selecting = ((key & kShift) != 0 && IsMoveKey(number)) || cut || IsCopyKey(key);
    if (selecting) {
        if (state.selection_start < 0) {
            state.selection_start = state.cursor;
            state.selection_length = 0;
        }
        int anchor = state.selection_start;
        // The anchor stays put while the caret moves: from anchor 3, Shift+Left puts the caret at
        // 2 and the length becomes -1.
        ApplyKey(state, character, cut || IsCopyKey(key) ? key : key & ~kShift, rules);
        if (cut) {
            state.ClearSelection();
        } else {
            state.selection_start = anchor;
            state.selection_length = state.cursor - anchor;
        }
        return;
    }
    if (state.selection_start >= 0) {
        bool had_selection = state.HasSelection();
        if (!IsMoveKey(number)) {
            // Typing or pasting replaces the selection. Deleting it first frees room under
            // max_length and puts the caret where the new bytes go.
            if (had_selection) DeleteSelection(state);
            state.ClearSelection();
            // Delete and Backspace are done once the selection is gone; going on to ApplyKey would
            // remove one more byte.
            if (had_selection && (number == kKeyDelete || number == kKeyBackspace)) return;
        } else {
            state.ClearSelection();
        }
    }
    ApplyKey(state, character, key, rules);
}
