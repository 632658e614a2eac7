// The fixed choice lists: mask letters, code pages, languages and card-reader formats.
#include "ui/lists/choice_lists.h"

#include "../components/component_fixture.h"
#include "data/params/series_mask.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"
#include "ui/components/list_box.h"
#include "ui/input/card_wedge.h"

namespace {

class ChoiceListsTest : public ComponentFixture {
  protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        window_.Init(2, 2, 60, 40, "lists");
        window_.show(false);
        list_.Init(&window_, 0, 0, 50, 30, "", 1);
    }
    void TearDown() override { GlobalDictionary() = Dictionary(); }

    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const ListBoxItem& item : list_.Items()) codes.push_back(item.code);
        return codes;
    }

    Window window_;
    ListBox list_;
};

TEST_F(ChoiceListsTest, MaskLettersAreAddedWithTheirCodes) {
    FillMaskLetterList(list_);
    EXPECT_EQ(Codes(), (std::vector<int>{16, 32, 48, 64}));
    EXPECT_STREQ(list_.GetTextFromIndex(0), MaskLetterName(MaskLetters()[0]));
}

TEST_F(ChoiceListsTest, CodePagesAreSortedThenNumbered) {
    FillCodePageList(list_);
    const std::vector<String> names = CodePageNames();
    ASSERT_EQ(list_.Count(), static_cast<int>(names.size()));
    for (int i = 0; i < list_.Count(); ++i) {
        EXPECT_EQ(list_.CodeFromIndex(i), 15 + 16 * i);
        if (i > 0) {
            EXPECT_LE(CollateCompare(list_.GetTextFromIndex(i - 1), list_.GetTextFromIndex(i)), 0);
        }
    }
    EXPECT_GE(list_.IndexFromCode(15 + 16 * (list_.Count() - 1)), 0);
    bool has_utf8 = false;
    for (const ListBoxItem& item : list_.Items())
        has_utf8 = has_utf8 || std::string_view(item.text) == "utf8";
    EXPECT_TRUE(has_utf8);
}

TEST_F(ChoiceListsTest, LanguagesAreNumberedInDictionaryOrderThenSorted) {
    std::optional<XmlNode> tree = XmlNode::Parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<dic><e><native>[native name]</native><trans><pt-PT>Portugues</pt-PT><en-GB>English</en-GB>"
        "<de-DE>Deutsch</de-DE></trans></e></dic>");
    ASSERT_TRUE(tree);
    GlobalDictionary().LoadXml(*tree);

    FillLanguageList(list_);
    ASSERT_EQ(list_.Count(), 3);
    EXPECT_STREQ(list_.GetTextFromIndex(0), "de-DE\tDeutsch");
    EXPECT_STREQ(list_.GetTextFromIndex(1), "en-GB\tEnglish");
    EXPECT_STREQ(list_.GetTextFromIndex(2), "pt-PT\tPortugues");
    EXPECT_EQ(Codes(), (std::vector<int>{47, 31, 15}));

    EXPECT_EQ(SelectLanguageRow(list_, "EN-gb"), 1);
    EXPECT_EQ(SelectedLanguageCode(list_), "en-GB");
    EXPECT_EQ(SelectLanguageRow(list_, "en"), std::nullopt);  // a prefix is no code
    EXPECT_EQ(list_.SelectedIndex(), 1);

    list_.Clear();
    EXPECT_EQ(SelectedLanguageCode(list_), "");
}

TEST_F(ChoiceListsTest, CardWedgesReplaceTheListWithTheirSlotCodes) {
    for (int slot : {7, 3}) {
        auto wedge = std::make_unique<CardWedge>();
        wedge->name = String::Format("reader %d", slot);
        SetCardWedge(slot, std::move(wedge));
    }
    list_.AddItem("old", 1, 0);
    ListCardWedges(list_, 1000);
    FreeCardWedges();
    ASSERT_EQ(list_.Count(), 2);
    EXPECT_STREQ(list_.GetTextFromIndex(0), "reader 3");
    EXPECT_EQ(Codes(), (std::vector<int>{1000 + 16 * 3, 1000 + 16 * 7}));
}

}  // namespace
