#pragma once
// The help editor: creates, changes and deletes help pages and their links. It works on a copy of
// the pages; OK hands the copy back and writes it to the language's help file.
#include <cstdint>

#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/components/memo.h"
#include "ui/help/help_store.h"
#include "ui/window/window.h"

// Runs the editor with "Available Pages" on code. With OK the edited pages replace store and are
// saved in the binary form; a file that cannot be written is reported as a file error.
void EditHelp(HelpStore& store, int32_t code);

class HelpEditor {
  public:
    enum Code : int {
        kOk = 1,
        kCancel = 2,
        kAddLink = 3,
        kRemoveLink = 4,
        kDelete = 6,
        kLoad = 7,
        kCodeField = 8
    };

    HelpEditor(const HelpStore& store, int32_t code);
    // True when the user ended with OK.
    bool Run();
    // What one result of the window does: the code check, storing the fields in the copy, the action.
    void Handle(int result);
    // Refills "Available Pages", keeping its selection, and enables delete for a page code.
    void Refresh();

    const HelpStore& Pages() const { return pages_; }
    Edit& CodeField() { return code_; }
    Edit& TitleField() { return title_; }
    Memo& TextField() { return text_; }
    ListBox& SeeAlso() { return see_also_; }
    ListBox& Available() { return available_; }
    const Button& DeleteButton() const { return delete_; }

  private:
    void CheckCode();
    void StoreFields();
    void AddLink();
    void RemoveLink();
    void DeletePage();
    void LoadSelected();
    void LoadFields(const HelpPage& page);
    int32_t FieldCode() const { return code_.GetInt(); }

    Window window_;
    Edit code_;
    Edit title_;
    Memo text_;
    ListBox see_also_;
    Button add_link_;
    Button remove_link_;
    ListBox available_;
    Button delete_;
    Button load_;
    Button ok_;
    Button cancel_;
    HelpStore pages_;
    int32_t previous_code_ = 0;
};
