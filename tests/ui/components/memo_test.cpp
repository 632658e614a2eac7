#include "ui/components/memo.h"

#include "ui/components/editor_fixture.h"

namespace {

class MemoTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        window_.Init(2, 2, 50, 40, "Notes");
        window_.show(false);
    }
    Window window_;
};

TEST_F(MemoTest, ReadOnlyViewScrollsByKeyOnlyWhenTheTextIsLonger) {
    Memo memo(&window_, 1, 1, 40, 20, "", 7);
    memo.SetReadOnly(true);
    memo.SetText("short");
    EXPECT_EQ(memo.Press(memo.x1 + 5, memo.y2 - 2, 1), 7);
    EXPECT_EQ(memo.vertical_scroll, 0);

    std::string long_text;
    for (int i = 0; i < 60; ++i) long_text += "line\n";
    memo.SetText(long_text.c_str());
    (void)memo.Press(memo.x1 + 5, memo.y2 - 2, 1);  // lower half: one text line down
    EXPECT_EQ(memo.vertical_scroll, 12);
    (void)memo.Press(memo.x1 + 5, memo.y1 + 2, 1);  // upper half: back up
    EXPECT_EQ(memo.vertical_scroll, 0);
}

TEST_F(MemoTest, EnterStartsANewLineAndDownOnTheLastLineGoesToItsEnd) {
    Memo memo(&window_, 1, 1, 40, 20, "", 3);
    memo.SetText("ab");
    PushKey(kKeyEnd, 0);
    Type("\rcd");
    PushKey(kKeyHome, 0);
    PushKey(kKeyDown, 0);
    Type("!\x1b");
    EXPECT_EQ(memo.Press(0, 0, 1), 3);
    EXPECT_EQ(memo.GetText(), "ab\ncd!");
    EXPECT_EQ(memo.Lines().size(), 2u);
    EXPECT_EQ(memo.cursor, -1);
}

TEST_F(MemoTest, APressPutsTheCaretBeforeTheCharacterUnderThePointer) {
    Memo memo(&window_, 1, 1, 40, 20, "", 3);
    memo.SetText("abcdef");
    Memo::Caret start = memo.CaretPosition(0);
    // Inside the fourth character (6 pixels each).
    EXPECT_EQ(memo.PositionFromPoint(start.x + 3 * 6 + 2, start.y + 2), 3);
    EXPECT_EQ(memo.PositionFromPoint(start.x + 100, start.y + 2), 6);
    EXPECT_EQ(memo.PositionFromPoint(start.x, start.y - 5), 0);
    EXPECT_EQ(memo.CaretPosition(4).x, start.x + 24);
}

TEST_F(MemoTest, LongTypingGrowsTheTextInSteps) {
    Memo memo(&window_, 1, 1, 40, 20, "", 3);
    memo.Clear();
    // The key ring holds 256 keys, so the text is typed in eight sittings.
    for (int sitting = 0; sitting < 8; ++sitting) {
        Type(std::string(250, 'x') + "\x1b");
        (void)memo.Press(0, 0, 1);
    }
    EXPECT_EQ(memo.GetText().size(), 2000u);
    EXPECT_EQ((memo.capacity - Memo::kClearedCapacity) % 1024, 0);
    EXPECT_GE(memo.capacity, 2000 + 512);
}

TEST_F(MemoTest, InsertAndClear) {
    Memo memo(&window_, 1, 1, 40, 20, "", 3);
    memo.SetText("a\r\nb\rc");
    EXPECT_EQ(memo.GetText(), "a \nb\nc");
    EXPECT_EQ(memo.Lines().size(), 3u);
    memo.InsertText("x\ry");
    EXPECT_EQ(memo.GetText(), "x\nya \nb\nc");
    memo.Clear();
    EXPECT_EQ(memo.GetText(), "");
    EXPECT_EQ(memo.Lines().size(), 1u);
    CellRect rect;
    EXPECT_TRUE(memo.OpaqueRect(rect));
    EXPECT_EQ(rect.top, 4);
    Memo small(&window_, 1, 1, 10, 6, "", 3);
    EXPECT_FALSE(small.OpaqueRect(rect));
}

}  // namespace
