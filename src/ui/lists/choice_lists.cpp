#include "ui/lists/choice_lists.h"

#include <strings.h>

#include "data/params/series_mask.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/translation/translate.h"
#include "ui/components/list_box.h"
#include "ui/input/card_wedge.h"

namespace {

constexpr int kRowStep = 16;
constexpr int kFirstRowCode = 15;

// A language row's text before its tab.
std::string_view RowCode(const char* text) {
    const std::string_view row(text);
    return row.substr(0, row.find('\t'));
}

bool SameCode(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

void FillMaskLetterList(ListBox& list) {
    for (const MaskLetter& row : MaskLetters()) list.AddItem(MaskLetterName(row), row.list_code, 0);
}

void FillCodePageList(ListBox& list) {
    for (const String& name : CodePageNames()) list.AddItem(name.Data(), 0, 0);
    list.Order();
    list.AssignCodes(kRowStep, kFirstRowCode);
}

void FillLanguageList(ListBox& list) {
    for (const String& code : GlobalDictionary().LanguageCodes()) {
        const String row = String::Format("%s\t%s", code.Data(), TranslateTo("[native name]", code.View()));
        list.AddItem(row.Data(), 0, 0);
    }
    list.AssignCodes(kRowStep, kFirstRowCode);
    list.Order();
}

std::optional<int> SelectLanguageRow(ListBox& list, std::string_view code) {
    for (int i = 0; i < list.Count(); ++i) {
        if (SameCode(RowCode(list.GetTextFromIndex(i)), code)) {
            list.SetSelectedIndex(i);
            return i;
        }
    }
    return std::nullopt;
}

String SelectedLanguageCode(const ListBox& list) {
    const ListBoxItem* item = list.SelectedItem();
    return item != nullptr ? String(RowCode(item->text)) : String();
}

void ListCardWedges(ListBox& list, int first_code) {
    list.Clear();
    for (const CardWedgeName& wedge : ListCardWedges(first_code))
        list.AddItem(wedge.name.Data(), wedge.code, 0);
}
