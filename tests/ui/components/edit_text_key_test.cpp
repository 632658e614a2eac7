#include "ui/components/edit_text_key.h"

#include <gtest/gtest.h>

#include "ui/components/edit_values.h"
#include "ui/components/text_clipboard.h"
#include "ui/input/key_ring.h"

namespace {

constexpr int kCtrlX = int(kKeyCtrl) | 45;
constexpr int kCtrlC = int(kKeyCtrl) | 46;
constexpr int kCtrlV = int(kKeyCtrl) | 47;

TextEditState At(const char* text, int cursor) {
    TextEditState state;
    state.text = text;
    state.cursor = cursor;
    return state;
}

void Type(TextEditState& state, const char* text, const TextKeyRules& rules) {
    for (const char* p = text; *p; ++p) EditTextKey(state, *p, 0, rules);
}

struct KeyCase {
    const char* text;
    int cursor;
    int key;
    const char* expected_text;
    int expected_cursor;
};

TEST(EditTextKey, MovesAndDeletesByCharacterWordAndLine) {
    const KeyCase cases[] = {
        {"one two", 7, int(kKeyCtrl) | kKeyBackspace, "one ", 4},
        {"one two", 7, int(kKeyCtrl) | kKeyLeft, "one two", 4},
        {"one two", 0, int(kKeyCtrl) | kKeyRight, "one two", 4},
        {"abc", 0, kKeyLeft, "abc", 0},
        {"abc", 3, kKeyRight, "abc", 3},
        {"abc", 1, kKeyBackspace, "bc", 0},
        {"abc", 1, kKeyDelete, "ac", 1},
        {"abc", 3, kKeyDelete, "abc", 3},
        {"ab\ncdef\ng", 5, kKeyHome, "ab\ncdef\ng", 3},
        {"ab\ncdef\ng", 4, kKeyEnd, "ab\ncdef\ng", 7},
        {"ab\ncdef\ng", 6, kKeyUp, "ab\ncdef\ng", 2},    // column cut to the shorter line
        {"ab\ncdef\ng", 1, kKeyUp, "ab\ncdef\ng", 0},    // first line: to its start
        {"ab\ncdef\ng", 9, kKeyDown, "ab\ncdef\ng", 9},  // last line: to the end
        {"ab\ncdef\ng", 1, kKeyDown, "ab\ncdef\ng", 4},
        {"a\nb\nc\nd", 6, kKeyPageUp, "a\nb\nc\nd", 2},
        {"a\nb\nc\nd", 2, kKeyPageUp, "a\nb\nc\nd", 0},
        {"a\nb\nc\nd", 2, kKeyPageDown, "a\nb\nc\nd", 6},
        {"a\nb\nc\nd", 4, kKeyPageDown, "a\nb\nc\nd", 7},
        {"one two", 5, int(kKeyCtrl) | kKeyHome, "one two", 0},
        {"one two", 1, int(kKeyCtrl) | kKeyEnd, "one two", 7},
    };
    TextKeyRules rules;
    for (const KeyCase& c : cases) {
        TextEditState state = At(c.text, c.cursor);
        EditTextKey(state, 0, c.key, rules);
        EXPECT_EQ(state.text, c.expected_text) << c.text << " key " << c.key;
        EXPECT_EQ(state.cursor, c.expected_cursor) << c.text << " key " << c.key;
    }
}

TEST(EditTextKey, ShiftSelectsAndTheNextKeyReplacesTheSelection) {
    TextKeyRules rules;
    TextEditState state = At("hello world", 0);
    for (int i = 0; i < 5; ++i) EditTextKey(state, 0, int(kKeyShift) | kKeyRight, rules);
    EXPECT_EQ(state.selection_start, 0);
    EXPECT_EQ(state.selection_length, 5);
    EditTextKey(state, 'J', 36, rules);
    EXPECT_EQ(state.text, "J world");
    EXPECT_EQ(state.cursor, 1);
    EXPECT_FALSE(state.HasSelection());

    // A leftward selection has a negative length; Backspace removes it and nothing more.
    state = At("hello world", 11);
    EditTextKey(state, 0, int(kKeyShift) | int(kKeyCtrl) | kKeyLeft, rules);
    EXPECT_EQ(state.selection_length, -5);
    EditTextKey(state, 0, kKeyBackspace, rules);
    EXPECT_EQ(state.text, "hello ");

    // A plain move drops the selection and keeps the text.
    state = At("abc", 0);
    EditTextKey(state, 0, int(kKeyShift) | kKeyEnd, rules);
    EditTextKey(state, 0, kKeyLeft, rules);
    EXPECT_EQ(state.text, "abc");
    EXPECT_FALSE(state.HasSelection());
}

TEST(EditTextKey, ClipboardCopiesCutsAndPastesWithinTheRoomLeft) {
    TextKeyRules rules;
    rules.max_length = 8;
    TextEditState state = At("abcdef", 0);
    EditTextKey(state, 0, int(kKeyShift) | kKeyRight, rules);
    EditTextKey(state, 0, int(kKeyShift) | kKeyRight, rules);
    EditTextKey(state, 0, kCtrlC, rules);
    EXPECT_EQ(GetClipboardText(), "ab");
    EXPECT_EQ(state.selection_length, 2);
    EditTextKey(state, 0, kCtrlX, rules);
    EXPECT_EQ(state.text, "cdef");
    EXPECT_FALSE(state.HasSelection());
    state.cursor = 4;
    SetClipboardText("123456");
    EditTextKey(state, 0, kCtrlV, rules);
    EXPECT_EQ(state.text, "cdef1234");
    EXPECT_EQ(state.cursor, 8);
}

TEST(EditTextKey, PasswordFieldNeverWritesTheClipboard) {
    TextKeyRules rules;
    rules.password = true;
    SetClipboardText("kept");
    TextEditState state = At("secret", 0);
    EditTextKey(state, 0, int(kKeyShift) | kKeyEnd, rules);
    EditTextKey(state, 0, kCtrlC, rules);
    EditTextKey(state, 0, int(kKeyCtrl) | kKeyDelete, rules);
    EXPECT_EQ(GetClipboardText(), "kept");
    EXPECT_EQ(state.text, "");
}

TEST(EditTextKey, TypingRespectsTheFilterAndTheLength) {
    TextKeyRules rules;
    rules.max_length = 4;
    rules.accepts = [](unsigned char c) { return EditAcceptsChar(int(EditType::WholeNumber), c); };
    TextEditState state = At("", 0);
    Type(state, "1a2b345", rules);
    EXPECT_EQ(state.text, "1234");
}

TEST(EditTextKey, MemoInsertsLineFeedsAndControlCharacters) {
    TextKeyRules rules;
    rules.memo = true;
    TextEditState state = At("ab", 1);
    EditTextKey(state, '\r', kKeyEnter, rules);
    EXPECT_EQ(state.text, "a\nb");
    EXPECT_EQ(state.cursor, 2);
    EditTextKey(state, 0, int(kKeyCtrl) | 2, rules);  // Ctrl+1: colour 0
    EditTextKey(state, 0, int(kKeyAlt) | 9, rules);   // Alt+8: size 7
    EXPECT_EQ(state.text, std::string("a\n\x16\x15") + "b");

    // Outside a memo Enter is no character to insert.
    rules.memo = false;
    state = At("ab", 1);
    rules.accepts = [](unsigned char c) { return EditAcceptsChar(int(EditType::Text), c); };
    EditTextKey(state, 0, int(kKeyCtrl) | 2, rules);
    EXPECT_EQ(state.text, "ab");
}

TEST(EditValues, FiltersAndNumbers) {
    EXPECT_FALSE(EditAcceptsChar(0, '\t'));
    EXPECT_TRUE(EditAcceptsChar(0, 'x'));
    EXPECT_FALSE(EditAcceptsChar(1, 'a'));
    EXPECT_FALSE(EditAcceptsChar(1, '.'));
    EXPECT_TRUE(EditAcceptsChar(3, '/'));
    EXPECT_FALSE(EditAcceptsChar(3, '-'));
    EXPECT_TRUE(EditAcceptsChar(4, '%') == false && EditAcceptsChar(4, '*'));
    EXPECT_TRUE(EditAcceptsChar(9, '\t'));
    EXPECT_EQ(ClampMaxChars(4, 500), 127);
    EXPECT_EQ(ClampMaxChars(0, 900), 511);

    EXPECT_EQ(ParseEditInt(" -42x"), -42);
    EXPECT_EQ(ParseEditInt("99999999999999999999"), 2147483647);
    EXPECT_EQ(ParseEditInt("-99999999999999999999"), -2147483647 - 1);
    EXPECT_EQ(ParseEditInt(""), 0);

    EXPECT_EQ(ParseEditDate("31/12/24"), DateToDay(2024, 12, 31));
    EXPECT_EQ(ParseEditDate("1/2/75"), DateToDay(1975, 2, 1));
    EXPECT_EQ(ParseEditDate("1/2/2003"), DateToDay(2003, 2, 1));
    EXPECT_EQ(ParseEditDate("1/2"), std::nullopt);
}

}  // namespace
