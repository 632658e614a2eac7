#include "devices/configuration/device_configuration_window.h"

#include <algorithm>

#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/configuration/device_tree.h"
#include "devices/framework/device_registry.h"
#include "devices/network/device_messages.h"
#include "foundation/core/error_types.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/dictionary.h"
#include "foundation/translation/translate.h"
#include "net/locks/network_locks.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/lists/table_lists.h"
#include "ui/window/toolbar_state.h"

namespace {

constexpr int kTerminalItem = -16;  // terminal list codes: -16 x the terminal number
constexpr int kSaveHotkey = 832;
constexpr int kHelpPage = 5073;
constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;

bool IsDeviceLine(int code) { return static_cast<uint32_t>(code) > 0xFFFFFF; }

// A list of texts with OK and Cancel; the chosen index, or -1.
int ChooseFromList(const char* title, int left, int top, int width, int height,
                   const std::vector<String>& texts, bool sort) {
    Window window(left, top, width, height, title);
    ListBox list(&window, 1, 1, width - 13, height - 2, "", 0);
    Button ok(&window, width - 11, height - 14, 10, 6, Translate("OK"), kDialogOk, kOkButtonColour, 0);
    Button cancel(&window, width - 11, height - 7, 10, 6, Translate("Cancel"), kDialogCancel,
                  kCancelButtonColour, 0);
    for (size_t i = 0; i < texts.size(); ++i) list.Add(texts[i].CStr(), 0, static_cast<int>(i) * 16 + 15, 0);
    if (sort)
        list.SortBy(
            [](const ListBoxItem& a, const ListBoxItem& b) { return std::string_view(a.text) < b.text; });
    int code;
    do code = Window::DoEvents(&window, 0, 0, 0);
    while (code != kDialogOk && code != kDialogCancel);
    PendingToolbarCommand = kToolbarNone;
    window.hide();
    if (code != kDialogOk || list.SelectedIndex() < 0) return -1;
    return list.SelectedCode() / 16;
}

}  // namespace

DeviceConfigurationWindow::DeviceConfigurationWindow(XmlNode presets)
    : presets_(std::move(presets)),
      window_(4, 1, 56, 53, Translate("Device Configuration")),
      terminals_(&window_, 1, 1, 12, 23, Translate("Terminals"), 0),
      code_(&window_, 1, 25, 12, "", static_cast<int>(EditType::WholeNumber), true, kCodeChanged,
            Translate("Code"), 0, 4, false, 0),
      ok_(&window_, 2, 32, 10, 6, Translate("OK"), kOk, kOkButtonColour, 0),
      cancel_(&window_, 2, 39, 10, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
      help_(&window_, 2, 46, 10, 6, Translate("Help"), kHelp, -1, 0),
      devices_(&window_, 14, 1, 31, 44, Translate("Devices"), 0),
      remove_(&window_, 46, 14, 9, 10, Translate("Remove"), kRemove, -1, 0),
      add_(&window_, 46, 25, 9, 10, Translate("Add\aDevices"), kAdd, -1, 0),
      configure_(&window_, 46, 36, 9, 11, Translate("Configure"), kConfigure, -1, 0),
      auto_(&window_, 46, 48, 9, 5, "Auto", kAuto, -1, 0),
      save_(&window_, 0, 0, 0, 0, "", kSave, -1, kSaveHotkey) {
    // The devices hang below their ports: each depth is a tab stop, where the device's icon leads.
    devices_.MakeTreeList();
    if (const Table* terminals = Table::Lookup("orvttpos"))
        para_lista(*terminals, terminals_, "mpos_nome", "mpos_codg", kTerminalItem, 0);
    SelectTerminal(ThisTerminal.number);
}

int DeviceConfigurationWindow::SelectedTerminal() const { return terminals_.SelectedCode() / kTerminalItem; }

void DeviceConfigurationWindow::SelectTerminal(int terminal) {
    terminals_.SetSelected(terminal * kTerminalItem);
    Refresh();
}

int DeviceConfigurationWindow::SelectedCode() const { return devices_.SelectedCode(); }

bool DeviceConfigurationWindow::SelectLine(int item_code) {
    if (devices_.IndexFromCode(item_code) < 0) return false;
    devices_.SetSelected(item_code);
    Refresh();
    return true;
}

const XmlNode* DeviceConfigurationWindow::PresetNode(uint32_t type_id) const {
    return presets_.Find(String::Format("dev%08X", type_id).View());
}

void DeviceConfigurationWindow::Refresh() {
    int terminal = SelectedTerminal();
    int selected = devices_.SelectedIndex();
    ListTerminalDevices(devices_, terminal);
    if (selected >= 0 && selected < devices_.Count()) devices_.SetSelectedIndex(selected);
    const ListBoxItem* item = devices_.SelectedItem();
    int q = item ? item->code : 0;
    bool terminal_line = item && devices_.SelectedIndex() == 0;
    if (terminal_line) {
        code_.SetInt(terminal);
        code_.Disable();
    } else {
        code_.SetInt(q & 0xFFFF);
        code_.Enable();
    }
    if (IsDeviceLine(q)) {
        const DeviceConfig* config = FindDeviceConfig(static_cast<uint32_t>(q));
        add_.Disable();
        configure_.Enable();
        remove_.SetEnableState(DeviceHasNoChildren(static_cast<uint32_t>(q)));
        auto_.SetEnableState(config && PresetNode(config->GetHex("DEV_ID")));
    } else {
        remove_.Disable();
        configure_.Disable();
        add_.Enable();
        auto_.SetEnableState(terminal_line && PresetNode(0));
    }
}

uint32_t DeviceConfigurationWindow::AddDevice(uint32_t type_id) {
    const ListBoxItem* item = devices_.SelectedItem();
    uint32_t id;
    if (item && devices_.SelectedIndex() > 0 && !IsDeviceLine(item->code))
        id = AddDeviceConfig(type_id, SelectedTerminal(), static_cast<uint32_t>(item->price), item->code);
    else
        id = AddDeviceConfig(type_id, SelectedTerminal(), 0, 0);
    Refresh();
    return id;
}

std::vector<const XmlNode*> DeviceConfigurationWindow::PresetsForSelection() const {
    std::vector<const XmlNode*> presets;
    int q = SelectedCode();
    const XmlNode* node = nullptr;
    if (IsDeviceLine(q)) {
        if (const DeviceConfig* config = FindDeviceConfig(static_cast<uint32_t>(q)))
            node = PresetNode(config->GetHex("DEV_ID"));
    } else if (devices_.SelectedIndex() == 0) {
        node = PresetNode(0);
    }
    if (node)
        for (const auto& child : node->Children())
            if (child->Name() == "cfg") presets.push_back(child.get());
    return presets;
}

void DeviceConfigurationWindow::ApplyPreset(const XmlNode& preset) {
    int q = SelectedCode();
    if (IsDeviceLine(q))
        ApplyDevicePreset(static_cast<uint32_t>(q), preset);
    else if (devices_.SelectedIndex() == 0)
        ApplyConfigurationPreset(SelectedTerminal(), preset);
    Refresh();
}

void DeviceConfigurationWindow::RemoveSelected() {
    int q = SelectedCode();
    if (IsDeviceLine(q) && DeviceHasNoChildren(static_cast<uint32_t>(q)))
        RemoveDeviceConfig(static_cast<uint32_t>(q));
    Refresh();
}

void DeviceConfigurationWindow::ChangeSelectedCode(int code) {
    int q = SelectedCode();
    if (!IsDeviceLine(q)) return;
    String holder;
    switch (ChangeDeviceCode(static_cast<uint32_t>(q), code, &holder)) {
        case CodeChange::Changed:
            if (ListBoxItem* item = devices_.SelectedItem())
                item->code =
                    static_cast<int>((static_cast<uint32_t>(q) & 0xFFFF0000u) | static_cast<uint32_t>(code));
            break;
        case CodeChange::InUse:
            ErrorBox(ErrorType::Database,
                     TranslateFormat("Code already used by device: %s", holder.CStr()).CStr());
            break;
        case CodeChange::Ignored:
            break;
    }
    Refresh();
}

bool DeviceConfigurationWindow::Ok() {
    if (CheckDeviceConflicts()) return false;
    window_.hide();
    // A failed save is reported there and the drivers keep the file they have.
    if (SaveDeviceConfigs()) BroadcastInitDeviceDrivers();
    return true;
}

void DeviceConfigurationWindow::Cancel() {
    window_.hide();
    (void)LoadDeviceConfigs();  // drops every change; damage is reported there
}

void DeviceConfigurationWindow::Configure() {
    int q = SelectedCode();
    if (!IsDeviceLine(q)) return;
    if (DeviceConfig* config = FindDeviceConfig(static_cast<uint32_t>(q)))
        ConfigureDevice(config->GetHex("DEV_ID"), *config);
}

void DeviceConfigurationWindow::ChoosePreset() {
    std::vector<const XmlNode*> presets = PresetsForSelection();
    if (presets.empty()) return;
    Dictionary dictionary;
    bool translated = false;
    if (const XmlNode* entries = presets_.Find("dictionary")) {
        dictionary.LoadXml(*entries);
        translated = dictionary.SelectLanguage(GetParamText("MAINLG").View());
    }
    std::vector<String> names;
    for (const XmlNode* preset : presets) {
        String name = preset->GetText("name", "");
        names.push_back(translated ? String(dictionary.Translate(name.CStr()))
                                   : String(Translate(name.CStr())));
    }
    int chosen = ChooseFromList(Translate("Select Configuration"), 14, 10, 45, 30, names, true);
    if (chosen >= 0 && chosen < static_cast<int>(presets.size())) ApplyPreset(*presets[chosen]);
}

void DeviceConfigurationWindow::SaveDump() {
    String name = InputTextBox(Translate("Configuration Name"), "", "");
    if (name.Length() == 0) return;
    (void)DeviceDumpText(name.View()).SaveToFile(kDumpFile);
}

bool DeviceConfigurationWindow::Run() {
    for (;;) {
        int code = Window::DoEvents(&window_, 0, 0, 0);
        switch (code) {
            case kOk:
                if (Ok()) return true;
                break;
            case kCancel:
                Cancel();
                return false;
            case kConfigure:
                Configure();
                break;
            case kSave:
                SaveDump();
                break;
            case kAuto:
                ChoosePreset();
                break;
            case kAdd: {
                const ListBoxItem* item = devices_.SelectedItem();
                uint32_t type = 0;
                if (item && devices_.SelectedIndex() > 0 && !IsDeviceLine(item->code)) {
                    const DeviceConfig* parent = FindDeviceConfig(static_cast<uint32_t>(item->price));
                    if (parent) type = ChooseDeviceType(parent->GetHex("DEV_ID"), item->code - 1);
                } else {
                    type = ChooseDeviceType(kTopLevel, 0);
                }
                if (type) AddDevice(type);
                break;
            }
            case kRemove:
                RemoveSelected();
                break;
            case kHelp:
                ShowHelpPage(kHelpPage);
                break;
            case kCodeChanged:
                ChangeSelectedCode(code_.GetInt());
                break;
            default:
                if (code == -1 && PendingToolbarCommand == kToolbarEscape) {
                    PendingToolbarCommand = kToolbarNone;
                    Cancel();
                    return false;
                }
                break;
        }
        Refresh();
    }
}

void EditDevices() {
    std::optional<XmlNode> presets = XmlNode::LoadFile(kPresetsFile);
    if (TryLockAndReturn("EditDevices", 1) != TryLockResult::Granted) {
        ErrorBox(ErrorType::Access, Translate("This file in use by other terminal."));
        return;
    }
    {
        DeviceConfigurationWindow window(presets ? std::move(*presets) : XmlNode());
        (void)window.Run();
    }
    ReleaseLock("EditDevices");
}

uint32_t ChooseDeviceType(uint32_t parent, int port) {
    std::vector<uint32_t> types;
    std::vector<String> texts;
    for (int i = 0; DeviceTypeAt(i).type_id != 0; ++i) {
        const DeviceType& row = DeviceTypeAt(i);
        if (!DeviceMayAttach(parent, static_cast<uint32_t>(port), row.type_id)) continue;
        if (std::find(types.begin(), types.end(), row.type_id) != types.end()) continue;
        types.push_back(row.type_id);
        String text(&kGlyphEscape, 1);
        text += row.icon;
        text += Translate(row.name);
        texts.push_back(text);
    }
    int chosen = ChooseFromList(Translate("Devices"), 15, 6, 35, 40, texts, false);
    return chosen >= 0 && chosen < static_cast<int>(types.size()) ? types[chosen] : 0;
}

void ConfigureDevice(uint32_t type_id, DeviceConfig& config) {
    const DeviceType* type = FindDeviceType(type_id);
    if (!type || !type->Configure(config)) EditDeviceName(config, type ? type->name : "Invalid");
}

void EditDeviceName(DeviceConfig& config, const char* type_name) {
    Window window(15, 10, 35, 15, Translate(type_name));
    Edit name(&window, 1, 3, 33, config.GetString("NAME").CStr(), 0, true, 3, Translate("Name"), 0, 30, false,
              0);
    Button ok(&window, 23, 8, 11, 6, Translate("OK"), kDialogOk, kOkButtonColour, 0);
    Button cancel(&window, 11, 8, 11, 6, Translate("Cancel"), kDialogCancel, kCancelButtonColour, 0);
    int code;
    do code = Window::DoEvents(&window, 0, 0, 0);
    while (code != kDialogOk && code != kDialogCancel);
    PendingToolbarCommand = kToolbarNone;
    window.hide();
    if (code == kDialogOk) config.SetString("NAME", name.GetText().View());
}
