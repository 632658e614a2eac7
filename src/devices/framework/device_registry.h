#pragma once
// The device registry: one DeviceType row per kind of driver the program has, and the attachment
// rules saying which kinds may sit at top level or on which port of which parent. Each driver's
// file defines its own row; the drivers module installs the list of rows at start-up, so the
// registry names only drivers that exist. The rules are one static table here.
#include <cstdint>
#include <memory>
#include <span>

class Device;
class DeviceConfig;
class SettingsForm;

struct DeviceType {
    uint32_t type_id = 0;
    const char* name = "";  // native display name, translated when shown; default NAME
    // A new driver object of this type, or null.
    std::unique_ptr<Device> (*create)(uint32_t type_id) = nullptr;
    // Shows the type's configuration dialog; null when the type has none.
    void (*configure)(DeviceConfig& config) = nullptr;
    // Writes the type's default settings; null when it has none.
    void (*set_defaults)(DeviceConfig& config) = nullptr;
    int ports = 0;        // ports offered to children
    int inputs = 0;       // 0 = a root device, 1 = sits on a parent's port
    char icon = 0;        // glyph of the type in the icon set
    int code_limit = 99;  // device codes of this type are below this    // A table-driven dialog: used when
                          // configure (or set_defaults) is null.
    const SettingsForm* form = nullptr;

    // Shows the dialog (configure, else the form); false when the type has neither.
    bool Configure(DeviceConfig& config) const;
    // Writes the defaults (set_defaults, else the form's).
    void WriteDefaults(DeviceConfig& config) const;
};

// One attachment rule: a child of type t may sit on port (0-based) of parent when
// (t & mask) == value. parent kTopLevel (port 0) rules admit devices without a parent.
struct DeviceAttachRule {
    uint32_t parent;
    uint32_t port;
    uint32_t mask;
    uint32_t value;
};
inline constexpr uint32_t kTopLevel = 1;
std::span<const DeviceAttachRule> DeviceAttachRules();

// Replaces the registry by these rows (not copied: they are the drivers' static rows). Tests
// install their own.
void InstallDeviceTypes(std::span<const DeviceType* const> rows);

// Rows in registry order; past the end, the all-zero end row (type id 0).
const DeviceType& DeviceTypeAt(int index);
int DeviceTypeCount();
const DeviceType* FindDeviceType(uint32_t type_id);
// A new, uninitialised driver, or null for an unknown type.
std::unique_ptr<Device> CreateDevice(uint32_t type_id);
// The code limit of the first row of the id's class and subclass; 0 when none has them.
int GetDeviceCodeLimit(uint32_t id);
bool IsTopLevelDeviceType(uint32_t type_id);
// Printer numbers whose device is an order monitor take order messages instead of print jobs.
bool IsRequestScreenType(uint32_t type_id);
// Whether a rule admits child on port (0-based) of parent (kTopLevel, 0 for top level).
bool DeviceMayAttach(uint32_t parent, uint32_t port, uint32_t child);
