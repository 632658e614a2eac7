#include "ui/dialogs/select_dialogs.h"

#include <vector>

#include "foundation/files/directory.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kOkCode = 1;
constexpr int kCancelCode = 2;
constexpr int kEnterKey = 28;
constexpr char kSeparator = '\\';

class FileChooser {
  public:
    FileChooser(const char* folder)
        : window_(8, 4, 44, 45, Translate("Select File")),
          list_(&window_, 1, 1, 42, 36, Translate("Files"), 0),
          ok_(&window_, 33, 38, 10, 6, "OK", kOkCode, kOkButtonColour, kEnterKey),
          cancel_(&window_, 22, 38, 10, 6, Translate("Cancel"), kCancelCode, kCancelButtonColour, 0) {
        paths_ = ListDirectory(String::Format("%s\\*", folder).CStr(), kListAll);
        for (size_t i = 0; i < paths_.size(); ++i) list_.AddItem(paths_[i].CStr(), static_cast<int>(i), 0);
        list_.Order();
        // The items hold at most 95 characters; the paths behind them are kept whole, in list order.
        std::vector<String> ordered;
        for (const ListBoxItem& item : list_.Items()) ordered.push_back(paths_[item.code]);
        paths_ = std::move(ordered);
        list_.AssignCodes(16, 15);
    }

    // The chosen path, or nothing after Cancel or in an empty folder.
    std::optional<String> Run() {
        int code;
        do code = Window::DoEvents(&window_, 0, 0, 0);
        while (code != kOkCode && code != kCancelCode);
        PendingToolbarCommand = kToolbarNone;
        window_.hide();
        int index = list_.SelectedIndex();
        if (code == kCancelCode || list_.Count() == 0 || index < 0 || index >= list_.Count())
            return std::nullopt;
        return paths_[index];
    }

  private:
    Window window_;
    ListBox list_;
    Button ok_;
    Button cancel_;
    std::vector<String> paths_;
};

bool IsSeparator(char c) { return c == kSeparator || c == '/'; }

// The part of a path from its last separator on ("\export"); the path itself without one.
String LastPart(const String& path) {
    int at = -1;
    for (int i = 0; i < path.Length(); ++i)
        if (IsSeparator(path.CStr()[i])) at = i;
    if (at < 0 || at == path.Length() - 1) return path;
    return String(path.View().substr(at));
}

class NewFolderDialog {
  public:
    NewFolderDialog()
        : window_(0, 0, 50, 8, Translate("New Folder")),
          ok_(&window_, 39, 1, 10, 6, Translate("OK"), kOkCode, kOkButtonColour, kEnterKey),
          cancel_(&window_, 28, 1, 10, 6, Translate("Cancel"), kCancelCode, kCancelButtonColour, 0),
          name_(&window_, 1, 1, 26, "", 0, true, 3, Translate("Name"), 0, 127, false, 0) {
        window_.Center(false);
    }
    // The name typed, "" after Cancel.
    String Run() {
        int code;
        do code = Window::DoEvents(&window_, 0, 0, 0);
        while (code != kOkCode && code != kCancelCode);
        window_.hide();
        return code == kOkCode ? name_.GetText() : String();
    }

  private:
    Window window_;
    Button ok_;
    Button cancel_;
    Edit name_;
};

class FolderChooser {
  public:
    enum Code { kBack = 3, kNewFolder = 4, kClear = 5, kOpen = 6, kUpdate = 7 };

    explicit FolderChooser(const char* start)
        : current_(start != nullptr ? start : ""),
          window_(0, 0, 63, 56, Translate("Select Folder")),
          ok_(&window_, 52, 49, 10, 6, Translate("OK"), kOkCode, kOkButtonColour, 0),
          cancel_(&window_, 41, 49, 10, 6, Translate("Cancel"), kCancelCode, kCancelButtonColour, 0),
          frame_(&window_, 48, 7, 14, 41, 1, 1),
          back_(&window_, 49, 8, 12, 7, Translate("Back"), kBack, 0x4FF, 0),
          new_folder_(&window_, 49, 32, 12, 7, Translate("New\\Folder"), kNewFolder, 0x1AFF, 0),
          clear_(&window_, 49, 40, 12, 7, Translate("Clear"), kClear, 0x1BFF, 0),
          open_(&window_, 49, 16, 12, 7, Translate("Open\\Folder"), kOpen, 0x6FF, kEnterKey),
          update_(&window_, 49, 24, 12, 7, Translate("Update"), kUpdate, 0x43FF, 0),
          list_(&window_, 1, 7, 45, 41, "", 0),
          path_(&window_, 1, 1, 61, "", 0, false, 9, Translate("Path"), 0, 127, false, 0) {
        Refresh();
    }

    // The folder shown after OK; "" after Cancel.
    String Run() {
        for (;;) {
            int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kOkCode || code == kCancelCode) {
                window_.hide();
                return code == kOkCode ? path_.GetText() : String();
            }
            if (code == -1 && PendingToolbarCommand == kToolbarEscape) {
                PendingToolbarCommand = kToolbarNone;
                code = kUpdate;
            }
            switch (code) {
                case kBack:
                    Back();
                    break;
                case kNewFolder:
                    MakeFolder();
                    break;
                case kClear:
                    RemoveFolder();
                    break;
                case kOpen:
                    Open();
                    break;
                case kUpdate:
                    break;
                default:
                    UpdateButtons();
                    continue;
            }
            Refresh();
        }
    }

  private:
    bool FolderShown() const { return current_.Length() > 0; }
    bool ItemSelected() const { return list_.SelectedItem() != nullptr; }

    bool AtRoot() const {
        return current_.Length() > 0 && IsSeparator(current_.CStr()[current_.Length() - 1]);
    }

    // The parent folder; from a root, the list of roots.
    void Back() {
        if (!FolderShown()) return;
        if (AtRoot()) {
            current_ = String();
            return;
        }
        int at = -1;
        for (int i = 0; i < current_.Length(); ++i)
            if (IsSeparator(current_.CStr()[i])) at = i;
        current_ = at > 0    ? String(current_.View().substr(0, at))
                   : at == 0 ? String(current_.View().substr(0, 1))
                             : String();
    }

    // The folder of an item of the list (an item of a folder begins with the separator).
    String ItemPath(const char* item) const {
        if (!FolderShown()) return String(item);
        if (AtRoot() && IsSeparator(item[0])) ++item;
        return String::Format("%s%s", current_.CStr(), item);
    }

    void MakeFolder() {
        String name = NewFolderDialog().Run();
        if (name.Length() == 0) return;
        String path = !FolderShown() ? name
                      : AtRoot()     ? String::Format("%s%s", current_.CStr(), name.CStr())
                                     : String::Format("%s%c%s", current_.CStr(), kSeparator, name.CStr());
        if (!MakeDirectory(path.CStr())) QueueWarning(Translate("Error trying to create folder"));
    }

    void RemoveFolder() {
        const ListBoxItem* item = list_.SelectedItem();
        if (item == nullptr) return;
        String path = ItemPath(item->text);
        if (!ConfirmBox(Translate("Are you sure you want to remove the selected folder?"), Translate("Ok"),
                        Translate("Cancel"), kOkButtonColour, kCancelButtonColour, nullptr))
            return;
        if (!RemoveDirectory(path.CStr())) QueueWarning(Translate("Error trying to remove folder"));
    }

    void Open() {
        const ListBoxItem* item = list_.SelectedItem();
        if (item == nullptr) return;
        current_ = ItemPath(item->text);
    }

    void Refresh() {
        list_.Clear();
        std::vector<String> folders;
        if (FolderShown())
            folders = ListDirectory(String::Format(AtRoot() ? "%s*" : "%s\\*", current_.CStr()).CStr(),
                                    kListDirectories);
        else
            AddRootItem(folders);
        for (const String& folder : folders)
            list_.AddItem((FolderShown() ? LastPart(folder) : folder).CStr(), 0, 0);
        list_.Order();
        path_.SetText(current_.CStr());
        UpdateButtons();
    }

    void UpdateButtons() {
        back_.SetEnableState(FolderShown());
        open_.SetEnableState(ItemSelected());
        clear_.SetEnableState(ItemSelected());
    }

    String current_;
    Window window_;
    Button ok_;
    Button cancel_;
    Bevel frame_;
    Button back_;
    Button new_folder_;
    Button clear_;
    Button open_;
    Button update_;
    ListBox list_;
    Edit path_;
};

String WithoutTabs(const char* text) {
    String result;
    for (const char* p = text; *p != 0; ++p)
        if (*p != '\t') result.AppendChar(*p);
    return result;
}

bool ItemMatches(const String& item, const String& search) {
    if (item.Length() >= search.Length() &&
        String(item.View().substr(0, search.Length())).CompareNoCase(search) == 0)
        return true;
    return item.ToLower().Find(search.ToLower().View()) >= 0;
}

}  // namespace

String SelectFileDialog(const char* folder, const char* fallback) {
    std::optional<String> chosen = FileChooser(folder).Run();
    return chosen ? *chosen : String(fallback);
}

String SelectFolderDialog(const char* start) { return FolderChooser(start).Run(); }

int FindInList(ListBox& list, const char* search) {
    String wanted = String(search).ConvertCodePage("orvanto", "utf8");
    const char* selected_text = list.GetTextSelected();
    String selected =
        String(selected_text != nullptr ? selected_text : "").ConvertCodePage("orvanto", "utf8");
    if (wanted.Length() == 0 || wanted.CompareNoCase(selected) == 0) return list.SelectedCode();
    for (const ListBoxItem& item : list.Items())
        if (ItemMatches(WithoutTabs(item.text).ConvertCodePage("orvanto", "utf8"), wanted)) return item.code;
    (void)ErrorBox(ErrorType::Database, Translate("Not found"));
    return list.SelectedCode();
}
