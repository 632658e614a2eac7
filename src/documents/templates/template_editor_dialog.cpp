#include "documents/templates/template_editor_dialog.h"

#include "documents/templates/invalid_layouts_dialog.h"
#include "documents/templates/template_files.h"
#include "documents/templates/template_store.h"
#include "foundation/files/directory.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/components/memo.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/dialogs/select_dialogs.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {
constexpr int kInvalidColour = 180;
constexpr int kEnterKey = 28;

enum Code {
    kOk = 1,
    kCancel,
    kNew,
    kDelete,
    kImport,
    kExport,
    kImportDefault,
    kImportAll,
    kExportAll,
    kDocuments,
};

bool CopiesEditable(int type) {
    switch (type) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 8:
        case 11:
        case 13:
        case 14:
            return true;
        default:
            return false;
    }
}

std::vector<String> SplitLines(const std::string& text) {
    std::vector<String> lines;
    for (const String& line : StringList::SplitLines(text)) lines.push_back(line);
    if (!text.empty() && text.back() == '\n') lines.push_back(String());
    return lines;
}

std::string JoinLines(const std::vector<String>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\n";
        text += lines[i].View();
    }
    return text;
}

// Asks for a template type and index; the key, or -1 after Cancel.
class NewTemplateDialog {
  public:
    NewTemplateDialog()
        : window_(0, 0, 50, 40, Translate("New Template")),
          types_(&window_, 1, 1, 30, 30, Translate("Document"), 3),
          indexes_(&window_, 32, 1, 17, 30, Translate("Index"), 4),
          ok_(&window_, 39, 33, 10, 6, Translate("OK"), kOk, kOkButtonColour, kEnterKey),
          cancel_(&window_, 28, 33, 10, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {
        for (int type : NewTemplateTypes()) types_.AddItem(Translate(TemplateTypeName(type)), type, 0);
        types_.SelectFirst();
        FillIndexes();
        window_.Center(false);
    }

    int Run() {
        for (;;) {
            int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == 3) FillIndexes();
            if (code == kOk || code == kCancel) {
                PendingToolbarCommand = kToolbarNone;
                window_.hide();
                if (code == kCancel || types_.SelectedCode() < 0 || indexes_.SelectedCode() < 1) return -1;
                return TemplateKey(types_.SelectedCode(), indexes_.SelectedCode() - 1);
            }
        }
    }

  private:
    void FillIndexes() {
        indexes_.Clear();
        for (int i = 1; i <= TemplateIndexCount(types_.SelectedCode()); ++i)
            indexes_.AddItem(String::FromInt(i).CStr(), i, 0);
        indexes_.SelectFirst();
    }

    Window window_;
    ListBox types_;
    ListBox indexes_;
    Button ok_;
    Button cancel_;
};

class TemplateEditor {
  public:
    TemplateEditor()
        : working_(LoadedTemplates()),
          language_(CurrentTemplateLanguage()),
          window_(0, 0, 62, 56, Translate("Edit Templates")),
          documents_(&window_, 1, 1, 24, 33, Translate("Documents"), kDocuments),
          header_(&window_, 26, 1, 35, 19, Translate("Header"), 0),
          footer_(&window_, 26, 21, 35, 19, Translate("Footer"), 0),
          ok_(&window_, 51, 49, 10, 6, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 40, 49, 10, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          new_(&window_, 1, 42, 11, 6, "+", kNew, 0x1AFF, 0),
          delete_(&window_, 13, 42, 11, 6, "-", kDelete, 0x1BFF, 0),
          import_(&window_, 1, 49, 11, 6, Translate("Import"), kImport, 0x6FF, 0),
          export_(&window_, 13, 49, 11, 6, Translate("Export"), kExport, 0x6FF, 0),
          import_default_(&window_, 26, 42, 17, 6, Translate("Import\\Default Template"), kImportDefault,
                          0x43FF, 0),
          import_all_(&window_, 44, 42, 17, 6, Translate("Import\\all"), kImportAll, 0x43FF, 0),
          export_all_(&window_, 26, 49, 13, 6, Translate("Export\\all"), kExportAll, 0x43FF, 0),
          copies_(&window_, 1, 35, 24, "1", int(EditType::WholeNumber), true, 0,
                  Translate("Number of copies"), 0, 3, false, 0) {
        MakeDirectory(kTemplateFolder);
        FillList();
        documents_.SelectFirst();
        ShowSelected();
        window_.Center(false);
    }

    void Run() {
        for (;;) {
            int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == -1 && PendingToolbarCommand == kToolbarEscape) code = kCancel;
            PendingToolbarCommand = kToolbarNone;
            StoreEdits();
            if (!LanguageStillCurrent()) {
                if (code == kCancel || code == kOk || code == -1) break;
                continue;
            }
            if (code == kCancel) break;
            if (code == kOk) {
                if (!InvalidLayoutsWarning(working_, true, false)) continue;
                LoadedTemplates() = working_;
                ApplyTemplates(language_);
                break;
            }
            Act(code);
        }
        if (!LanguageStillCurrent() && !told_language_changed_)
            WarningBox(Translate("The language has been changed. Templates cannot be saved."));
        window_.hide();
    }

  private:
    DocTemplate* Selected() {
        int key = documents_.SelectedCode();
        return key < 0 ? nullptr : working_.Find(key);
    }

    void FillList() {
        int selected = documents_.SelectedCode();
        documents_.Clear();
        for (const DocTemplate& doc : working_.Items())
            documents_.AddItem(TemplateName(doc.key).CStr(), doc.key,
                               CheckTemplateSignature(doc) ? 0 : kInvalidColour);
        if (selected >= 0 && documents_.SetSelected(selected) != 0) documents_.SelectFirst();
    }

    void ShowSelected() {
        const DocTemplate* doc = Selected();
        shown_key_ = doc ? doc->key : -1;
        header_.SetText(doc ? JoinLines(doc->header).c_str() : "");
        footer_.SetText(doc ? JoinLines(doc->footer).c_str() : "");
        shown_header_ = header_.GetText();
        shown_footer_ = footer_.GetText();
        bool editable = doc && CopiesEditable(doc->Type());
        copies_.SetInt(doc && editable ? doc->copies : 1);
        copies_.SetEnableState(editable);
        shown_copies_ = copies_.GetInt();
    }

    // Takes what was typed into the shown template; each change raises its revision.
    void StoreEdits() {
        DocTemplate* doc = shown_key_ < 0 ? nullptr : working_.Find(shown_key_);
        if (!doc) return;
        bool changed = false;
        if (header_.GetText() != shown_header_) {
            doc->header = SplitLines(shown_header_ = header_.GetText());
            ++doc->revision;
            changed = true;
        }
        if (footer_.GetText() != shown_footer_) {
            doc->footer = SplitLines(shown_footer_ = footer_.GetText());
            ++doc->revision;
            changed = true;
        }
        if (CopiesEditable(doc->Type()) && copies_.GetInt() != shown_copies_) {
            doc->copies = std::clamp(shown_copies_ = copies_.GetInt(), 0, 127);
            ++doc->revision;
        }
        if (changed) FillList();
    }

    bool LanguageStillCurrent() {
        if (CurrentTemplateLanguage().Equals(language_.View())) return true;
        if (!told_language_changed_) {
            told_language_changed_ = true;
            WarningBox(Translate("The language has been changed. Templates cannot be edited."));
            for (Component* component : std::initializer_list<Component*>{
                     &documents_, &header_, &footer_, &new_, &delete_, &import_, &export_, &import_default_,
                     &import_all_, &export_all_, &copies_, &ok_})
                component->Disable();
        }
        return false;
    }

    void Act(int code) {
        switch (code) {
            case kDocuments:
                ShowSelected();
                return;
            case kNew:
                NewTemplate();
                break;
            case kDelete:
                if (Selected() &&
                    Confirm(Translate("Are you sure you want to delete the template?"), nullptr))
                    (void)working_.Remove(Selected()->key);
                break;
            case kImport: {
                String path = SelectFileDialog(kTemplateFolder, "");
                if (!path.IsEmpty()) {
                    (void)ImportTemplate(working_, path, nullptr);
                    if (std::optional<DocTemplate> read = ReadTemplateFile(path)) select_after_ = read->key;
                }
                break;
            }
            case kExport:
                if (const DocTemplate* doc = Selected()) (void)ExportTemplate(*doc, false);
                return;
            case kImportDefault:
                if (DocTemplate* doc = Selected()) {
                    const DocTemplate* source = DefaultTemplates().FindOrFirstOfType(doc->key);
                    if (source) {
                        doc->header = source->header;
                        doc->footer = source->footer;
                        doc->copies = source->copies;
                        doc->signature = source->signature;
                        doc->revision = 2;
                    }
                }
                break;
            case kImportAll:
                for (const String& path : ListDirectory((String(kTemplateFolder) + "\\*").CStr(), kListFiles))
                    (void)ImportTemplate(working_, path, nullptr);
                break;
            case kExportAll:
                for (const DocTemplate& doc : working_.Items()) (void)ExportTemplate(doc, true);
                return;
            default:
                return;
        }
        FillList();
        if (select_after_ >= 0) (void)documents_.SetSelected(select_after_);
        select_after_ = -1;
        if (documents_.SelectedIndex() < 0) documents_.SelectFirst();
        ShowSelected();
    }

    void NewTemplate() {
        int key = NewTemplateDialog().Run();
        if (key < 0) return;
        if (!working_.Find(key)) {
            DocTemplate fresh;
            if (const DocTemplate* first = working_.Find(key & 0xFF00)) fresh = *first;
            fresh.key = key;
            working_.Add(std::move(fresh));
            working_.Sort();
        }
        select_after_ = key;
    }

    TemplateList working_;
    String language_;
    Window window_;
    ListBox documents_;
    Memo header_;
    Memo footer_;
    Button ok_;
    Button cancel_;
    Button new_;
    Button delete_;
    Button import_;
    Button export_;
    Button import_default_;
    Button import_all_;
    Button export_all_;
    Edit copies_;
    int shown_key_ = -1;
    std::string shown_header_;
    std::string shown_footer_;
    int shown_copies_ = 1;
    int select_after_ = -1;
    bool told_language_changed_ = false;
};
}  // namespace

int TemplateIndexCount(int type) {
    switch (type) {
        case 0:
        case 1:
        case 2:
        case 4:
        case 8:
        case 11:
        case 13:
        case 14:
            return 9;
        case 19:
            return 2;
        default:
            return type >= 0 && type < kTemplateTypeCount ? 1 : 0;
    }
}

std::vector<int> NewTemplateTypes() {
    std::vector<int> types;
    for (int type = 0; type < kTemplateTypeCount; ++type) {
        if (type == 3 || type == 5 || type == 7 || type == 8 || type == 9) continue;
        if (TemplateIndexCount(type) > 0) types.push_back(type);
    }
    return types;
}

void EditTemplatesDialog() { TemplateEditor().Run(); }
