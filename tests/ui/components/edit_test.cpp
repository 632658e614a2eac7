#include "ui/components/edit.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/site/business_day.h"
#include "foundation/format/money.h"
#include "ui/components/editor_fixture.h"
#include "ui/components/text_clipboard.h"
#include "ui/input/scancode_ring.h"

namespace {

class EditTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        window_.Init(5, 5, 40, 20, "Form");
    }
    Window window_;
};

TEST_F(EditTest, MoneyFieldIsAPocketCalculator) {
    window_.show(false);
    struct Case {
        const char* keys;
        double value;
    };
    const Case cases[] = {
        {"12.567\r", 12.56},
        {"12.56+3\r", 15.56},
        {"200*10%\r", 20},
        {"12.56+10%\r", 13.82},  // the field keeps what it shows
    };
    for (const Case& c : cases) {
        Edit field(&window_, 1, 1, 20, "0", int(EditType::Money), true, 9, "Amount", 0, 20, false, 0);
        Type(c.keys);
        EXPECT_EQ(field.Press(field.x1 + 5, field.y1 + 5, 0), 9) << c.keys;
        EXPECT_NEAR(field.GetDouble(), c.value, 1e-9) << c.keys;
        EXPECT_EQ(field.text, std::string(FormatMoney(c.value).View())) << c.keys;
    }
}

TEST_F(EditTest, EscapeRestoresAndEnterReportsTheCode) {
    window_.show(false);
    Edit money(&window_, 1, 1, 20, "7.5", int(EditType::Money), true, 4, "", 0, 20, false, 0);
    Type("99\x1b");
    EXPECT_EQ(money.Press(money.x1 + 5, money.y1 + 5, 0), -1);
    EXPECT_DOUBLE_EQ(money.value, 7.5);
    EXPECT_EQ(money.text, "7.5");

    Edit name(&window_, 1, 8, 20, "old text", int(EditType::Text), true, 5, "", 0, 40, false, 0);
    Type("N\r");  // the first character replaces the whole text
    EXPECT_EQ(name.Press(name.x1 + 5, name.y1 + 5, 0), 5);
    EXPECT_EQ(name.text, "N");
    EXPECT_FALSE(name.IsBeingEdited());

    Edit fixed(&window_, 1, 14, 20, "same", int(EditType::Text), false, 6, "", 0, 40, false, 0);
    EXPECT_EQ(fixed.Press(fixed.x1 + 5, fixed.y1 + 5, 0), -1);
    EXPECT_TRUE(KeyAvailable() == false);
}

TEST_F(EditTest, WholeNumberFieldTakesOnlyDigitsUpToItsLength) {
    window_.show(false);
    Edit count(&window_, 1, 1, 10, "", int(EditType::WholeNumber), true, 1, "", 0, 3, false, 0);
    Type("1a2.34\r");
    EXPECT_EQ(count.Press(count.x1 + 5, count.y1 + 5, 0), 1);
    EXPECT_EQ(count.text, "123");
    EXPECT_EQ(count.GetInt(), 123);
}

TEST_F(EditTest, PasswordFieldHidesItsText) {
    window_.show(false);
    SetClipboardText("before");
    Edit secret(&window_, 1, 1, 20, "", int(EditType::Text), true, 3, "Password", 0, 20, true, 0);
    Type("abc");
    PushKey(int(kKeyShift) | kKeyHome, 0);
    PushKey(int(kKeyCtrl) | 46, 0);  // Ctrl+C
    PushKey(kKeyEnd, 0);
    Type("\r");
    EXPECT_EQ(secret.Press(secret.x1 + 5, secret.y1 + 5, 0), 3);
    EXPECT_EQ(secret.text, "abc");
    EXPECT_EQ(secret.LoggedText(), "***");
    EXPECT_EQ(GetClipboardText(), "before");
    EXPECT_FALSE(PasswordEditing);
    Forget();
    (void)RefreshScreen();
    EXPECT_TRUE(Drew("***"));
    EXPECT_FALSE(Drew("abc"));
}

// With the on-screen keyboard the keys come through a keyboard window beside the field, which
// closes with the editing.
TEST_F(EditTest, OnScreenKeyboardWindowOpensBelowTheFieldAndCloses) {
    OnScreenKeyboard = true;
    window_.show(false);
    Edit name(&window_, 1, 1, 20, "", int(EditType::Text), true, 5, "Name", 0, 40, false, 0);
    Type("ab\r");
    EXPECT_EQ(name.Press(name.x1 + 5, name.y1 + 5, 0), 5);
    EXPECT_EQ(name.text, "ab");
    for (int i = 0; i < WindowList.Count(); ++i) EXPECT_STRNE(WindowList.Get(i)->title, "Keyboard");
    OnScreenKeyboard = false;
}

TEST_F(EditTest, NumbersAndDatesReadFromTheField) {
    Edit money(nullptr, 0, 0, 10, "-3", int(EditType::Money), true, 0, "", 0, 20, false, 0);
    EXPECT_EQ(money.GetInt(), -3);
    money.SetDouble(2.5);
    EXPECT_EQ(money.GetInt(), 3);
    EXPECT_EQ(money.GetText(), "2.500000");
    Edit digits(nullptr, 0, 0, 10, "99999999999", int(EditType::WholeNumber), true, 0, "", 0, 20, false, 0);
    EXPECT_EQ(digits.GetInt(), 2147483647);
    Edit text(nullptr, 0, 0, 10, "12", int(EditType::Text), true, 0, "", 0, 20, false, 0);
    EXPECT_EQ(text.GetDouble(), -1);

    Edit date(nullptr, 0, 0, 10, "31/12/24", int(EditType::Date), true, 0, "", 0, 20, false, 0);
    EXPECT_EQ(date.GetDate(), DateToDay(2024, 12, 31));
    date.SetInt(DateToDay(1975, 2, 1));
    EXPECT_EQ(date.text, "01/02/1975");
    date.SetText("");
    EXPECT_EQ(date.GetDate(), CurrentBusinessDay());
}

TEST_F(EditTest, HeightFollowsTheCaptionPlace) {
    Edit above(nullptr, 0, 0, 10, "", 0, true, 0, "Name", 0, 20, false, 0);
    EXPECT_EQ(above.height, 6);
    above.SetSideText(8);
    EXPECT_EQ(above.height, 4);
    above.SetBig();
    EXPECT_EQ(above.height, 6);
    Edit plain(nullptr, 0, 0, 10, "", 0, true, 0, "", 0, 20, false, 0);
    EXPECT_EQ(plain.height, 4);
    plain.SetBig();
    EXPECT_EQ(plain.height, 6);
    EXPECT_EQ(EditBoxFont(8, true, 0), 5);
    EXPECT_EQ(EditBoxFont(6, true, 0), 2);
    EXPECT_EQ(EditBoxFont(6, true, 4), 5);
    EXPECT_EQ(EditBoxFont(4, false, 0), 2);
}

// A value wider than its box steps down to a smaller font until it fits and, when none does,
// shows marks: no digit is ever cut off on the left.
TEST_F(EditTest, LongValuesShrinkOrShowMarksInsteadOfLosingDigits) {
    // Each font slot 2 pixels a character wider than the one below: slot 0 is 4 pixels a character.
    std::vector<std::pair<int, std::string>> texts;
    SetComponentFonts(
        {[](int slot, const char* text) { return (4 + 2 * slot) * static_cast<int>(std::strlen(text)); },
         [](int slot, const char*) { return 8 + 2 * slot; },
         [&texts](Bitmap&, int, int, int slot, int, int, const char* text) {
             texts.emplace_back(slot, text);
         },
         nullptr, nullptr});
    window_.show(false);
    // The box of a field 14 cells wide holds 15 characters of slot 2 (the field's own font) and 20
    // of slot 1; one of 10 cells 14 of slot 0; one of 6 cells not the largest amount in any slot.
    struct Case {
        int width;
        double value;
        int slot;  // -1: marks
    };
    const Case cases[] = {{14, 12.5, 2},
                          {14, 99999999.0, 2},
                          {14, 9999999999.0, 1},
                          {10, 9999999999.0, 0},
                          {6, 9999999999.0, -1}};
    for (const Case& c : cases) {
        Edit field(&window_, 1, 1, c.width, "0", int(EditType::Money), false, 0, "", 0, 40, false, 0);
        field.SetDouble(c.value);
        texts.clear();
        Paint();
        ASSERT_FALSE(texts.empty()) << c.value;
        const auto& [slot, text] = texts.back();
        if (c.slot < 0) {
            EXPECT_EQ(slot, 0) << c.width;
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find_first_not_of('#'), std::string::npos) << text;
        } else {
            EXPECT_EQ(slot, c.slot) << c.width << " " << text;
            EXPECT_EQ(text, std::string(FormatMoney(c.value).View())) << c.width;
        }
    }
    EXPECT_EQ(EditFontForWidth(5, "12345", 30), 1);
    EXPECT_EQ(EditFontForWidth(5, "12345", 19), -1);
}

}  // namespace
