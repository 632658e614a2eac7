#pragma once
// The "Device Configuration" window: for a chosen terminal its device trees, where the user adds a
// device at top level or on a free port, configures, renumbers or removes one, applies a preset of
// "config\device.cfg" or saves this terminal's running trees as "dump.xml". Changes are made in the
// stored configurations at once; OK saves the drivers file and restarts the drivers of every
// terminal, Cancel reloads the file. Only one terminal edits at a time (lock "EditDevices").
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/trees/xml_node.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/window/window.h"

class DeviceConfig;

class DeviceConfigurationWindow {
  public:
    enum Code : int {
        kOk = -2,
        kCancel = -3,
        kHelp = -4,
        kRemove = -5,
        kAdd = -6,
        kConfigure = -7,
        kCodeChanged = -8,
        kAuto = -9,
        kSave = -10,
    };

    // presets: the tree of the presets file (empty when it is missing).
    explicit DeviceConfigurationWindow(XmlNode presets);

    // The loop until OK or Cancel; true after OK.
    bool Run();

    // ---- The actions, as the buttons run them ----
    int SelectedTerminal() const;
    void SelectTerminal(int terminal);
    // Selects the Devices line with that item code; false when there is none.
    bool SelectLine(int item_code);
    // Refills the Devices list and sets which buttons are enabled.
    void Refresh();
    // Adds a device of the type on the selected "[empty]" line, else at top level; its id or 0.
    uint32_t AddDevice(uint32_t type_id);
    // The presets for the selected line: of the device's type, or whole configurations on the
    // terminal line. In file order.
    std::vector<const XmlNode*> PresetsForSelection() const;
    // Applies a preset (a "cfg" node) to the selected device, or imports it for the terminal.
    void ApplyPreset(const XmlNode& preset);
    void RemoveSelected();
    void ChangeSelectedCode(int code);
    // Stays (false) on a device conflict; else saves, restarts every terminal's drivers and is done.
    [[nodiscard]] bool Ok();
    void Cancel();

    ListBox& Devices() { return devices_; }
    const Button& AddButton() const { return add_; }
    const Button& RemoveButton() const { return remove_; }
    const Button& ConfigureButton() const { return configure_; }
    const Button& AutoButton() const { return auto_; }

  private:
    int SelectedCode() const;
    const XmlNode* PresetNode(uint32_t type_id) const;
    void Configure();
    void ChoosePreset();
    void SaveDump();

    XmlNode presets_;
    Window window_;
    ListBox terminals_;
    Edit code_;
    Button ok_;
    Button cancel_;
    Button help_;
    ListBox devices_;
    Button remove_;
    Button add_;
    Button configure_;
    Button auto_;
    Button save_;
};

// Opens the window (after taking the lock "EditDevices").
void EditDevices();
// The "Devices" window: the types a rule admits on port (0-based) of parent (kTopLevel, 0 for top
// level); the chosen type id, or 0 on Cancel.
uint32_t ChooseDeviceType(uint32_t parent, int port);
// The type's dialog, or the name dialog when the type has none.
void ConfigureDevice(uint32_t type_id, DeviceConfig& config);
void EditDeviceName(DeviceConfig& config, const char* type_name);
