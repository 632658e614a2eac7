#include "ui/help/help_editor.h"

#include <algorithm>

#include "foundation/core/error_types.h"
#include "foundation/translation/translate.h"
#include "ui/components/edit_values.h"
#include "ui/help/help_prompts.h"
#include "ui/input/key_ring.h"
#include "ui/window/toolbar_state.h"

namespace {

// The memo separates lines by line feeds; help texts end each line in a carriage return.
std::string HelpTextFromMemo(const std::string& text) {
    std::string out = text;
    std::replace(out.begin(), out.end(), '\n', '\r');
    return out;
}

}  // namespace

HelpEditor::HelpEditor(const HelpStore& store, int32_t code)
    : window_(0, 0, 63, 56, Translate("Help Editor")),
      code_(&window_, 1, 1, 12, "", static_cast<int>(EditType::WholeNumber), true, kCodeField,
            Translate("Code"), 0, 6, false, 0),
      title_(&window_, 14, 1, 48, "", static_cast<int>(EditType::Text), true, 0, Translate("Title"), 0,
             HelpPage::kMaxTitle, false, 0),
      text_(&window_, 14, 5, 48, 30, "", 0),
      see_also_(&window_, 40, 36, 22, 12, Translate("See Also"), 0),
      add_link_(&window_, 33, 36, 6, 6, "", kAddLink, ButtonGlyphWord(4), 0),
      remove_link_(&window_, 33, 42, 6, 6, "", kRemoveLink, ButtonGlyphWord(3), 0),
      available_(&window_, 1, 36, 31, 19, Translate("Available Pages"), 0),
      delete_(&window_, 3, 13, 8, 6, "", kDelete, ButtonGlyphWord(26), kKeyDelete),
      load_(&window_, 1, 28, 12, 7, Translate("Edit"), kLoad, ButtonGlyphWord(97), kKeyF1),
      ok_(&window_, 52, 49, 10, 6, Translate("OK"), kOk, ButtonGlyphWord(0), kKeyEnter),
      cancel_(&window_, 41, 49, 10, 6, Translate("Cancel"), kCancel, ButtonGlyphWord(1), kKeyEsc),
      pages_(store) {
    text_.SetReadOnly(false);
    pages_.HelpListPages(available_);
    (void)available_.SetSelected(code);
}

bool HelpEditor::Run() {
    int result;
    do {
        Refresh();
        result = Window::DoEvents(&window_, 0, 0, 0);
        Handle(result);
    } while (result != kOk && result != kCancel);
    window_.hide();
    return result == kOk;
}

void HelpEditor::Refresh() {
    int selected = available_.SelectedCode();
    pages_.HelpListPages(available_);
    if (available_.SetSelected(selected) != 0) available_.SelectFirst();
    delete_.SetEnableState(FieldCode() != 0);
}

void HelpEditor::Handle(int result) {
    if (result == kCodeField) CheckCode();
    StoreFields();
    switch (result) {
        case kAddLink:
            AddLink();
            break;
        case kRemoveLink:
            RemoveLink();
            break;
        case kDelete:
            DeletePage();
            break;
        case kLoad:
            LoadSelected();
            break;
        case kCodeField:
            pages_.HelpListPages(available_);
            (void)available_.SetSelected(FieldCode());
            break;
        default:
            break;
    }
    // The fields as the action left them (a new link, a loaded page) are the page from now on.
    StoreFields();
    previous_code_ = FieldCode();
}

void HelpEditor::CheckCode() {
    int32_t code = FieldCode();
    if (code == 0 || code == previous_code_ || !pages_.HelpPageExists(code)) return;
    ShowHelpWarning(Translate("Code already in use"));
    if (previous_code_ != 0)
        code_.SetInt(previous_code_);
    else
        code_.SetText("");
}

void HelpEditor::StoreFields() {
    int32_t code = FieldCode();
    if (code == 0) return;
    HelpPage page;
    page.code = code;
    page.title = title_.GetText().View();
    page.text = HelpTextFromMemo(text_.GetText());
    for (const ListBoxItem& item : see_also_.Items()) (void)page.AddLink(item.code);
    pages_.HelpPagePut(page);
    pages_.HelpListLinks(see_also_, pages_.HelpPageGet(code));
}

void HelpEditor::AddLink() {
    if (see_also_.Count() >= HelpPage::kMaxLinks || available_.Count() == 0) return;
    int32_t link = available_.SelectedCode();
    if (see_also_.IndexFromCode(link) >= 0) return;
    see_also_.AddItem("", link, 0);
}

void HelpEditor::RemoveLink() {
    if (see_also_.Count() > 0) see_also_.RemoveIndex(see_also_.SelectedIndex());
}

void HelpEditor::DeletePage() {
    int32_t code = FieldCode();
    if (code == 0 || !ConfirmHelp(Translate("Are you sure?"))) return;
    pages_.HelpPageDelete(code);
    code_.SetText("");
    title_.SetText("");
    text_.Clear();
    see_also_.Clear();
}

void HelpEditor::LoadSelected() {
    if (available_.Count() == 0) return;
    LoadFields(pages_.HelpPageGet(available_.SelectedCode()));
}

void HelpEditor::LoadFields(const HelpPage& page) {
    code_.SetInt(page.code);
    title_.SetText(page.title.c_str());
    text_.SetText(page.text.c_str());
    pages_.HelpListLinks(see_also_, page);
}

void EditHelp(HelpStore& store, int32_t code) {
    HelpEditor editor(store, code);
    bool accepted = editor.Run();
    PendingToolbarCommand = kToolbarNone;
    if (!accepted) return;
    store = editor.Pages();
    String path = HelpFilePath();
    if (!store.SaveHelpFile(path.CStr()))
        ShowHelpError(ErrorType::File, TranslateFormat("Cannot write help file %s.", path.CStr()).CStr());
}
