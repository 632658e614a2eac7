#pragma once
// What the device configuration window does to the stored configurations, apart from the window:
// the device trees of a terminal as list lines, adding, removing and renumbering devices, presets,
// export and import of device trees, and the conflict check. Also the lists of devices and
// printers that other screens offer, and the text listing of this terminal's devices.
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/text/string.h"

class Device;
class DeviceConfig;
class ListBox;
class StringList;
class XmlNode;

inline constexpr const char* kPresetsFile = "config\\device.cfg";
inline constexpr const char* kDumpFile = "dump.xml";
// The glyph escape byte: the next character names a glyph of the icon set.
inline constexpr char kGlyphEscape = '\x1F';

// The order of exported property names: after the common prefix (without regard to case), two
// rests of digits (an empty rest is 0) compare as numbers, else the whole names without case.
int CompareNatural(std::string_view a, std::string_view b);

// The terminal line (code 0, price the terminal) and the tree of every top-level device of the
// terminal: device lines (tabs by depth, glyph, NAME; code the instance id) and one "[empty]" line
// per free port (code the port number, price the parent's instance id). Nothing without a record
// of the terminal in the terminals table.
void ListTerminalDevices(ListBox& list, int terminal);

// Creates a device record ("%08X", DEV_ID, NAME the translated type name, POSTO, the type's
// defaults) and, with a parent, the connection of its port (1-based). The new instance id, or 0
// when the subclass has no free code.
uint32_t AddDeviceConfig(uint32_t type_id, int terminal, uint32_t parent, int port);
// Removes the record and the first connection that names it as child.
void RemoveDeviceConfig(uint32_t instance_id);
bool DeviceHasNoChildren(uint32_t instance_id);

enum class [[nodiscard]] CodeChange{Changed, Ignored, InUse};
// Gives the device another code within its subclass, moving its connections with it. Ignored at or
// above the type's limit; InUse (with the holder's NAME) when another device has it.
CodeChange ChangeDeviceCode(uint32_t instance_id, int code, String* holder = nullptr);

struct DeviceConflict {
    String first;
    String second;
};
// Two devices of one terminal on the same IRQ, PORT or OUTPUTFILE (socket ports listed first
// excepted).
std::optional<DeviceConflict> FindDeviceConflict();
// Shows the conflict; true when there was one.
bool CheckDeviceConflicts();

// A device tree node: "device", "classname", "params" (no DEV_ID, POSTO or password keys, in
// natural order, UTF-8) and "ports".
void ExportDeviceTree(const Device& device, XmlNode& node);
// Creates the devices of a tree node for the terminal, under parent's port (0-based) when parent
// is not 0. A node without a type is skipped.
void ImportDeviceTree(int terminal, int port_index, uint32_t parent, const XmlNode& node);
// "dump.xml": the running top-level devices of this terminal as a preset named name.
String DeviceDumpText(std::string_view name);
// Sets every "params" child of a preset on the device's record, values as they stand.
void ApplyDevicePreset(uint32_t instance_id, const XmlNode& preset);
// Imports every tree of a whole configuration's "setup" for the terminal.
void ApplyConfigurationPreset(int terminal, const XmlNode& preset);

// Devices of every terminal matching a type id, a subclass (model 0) or a class (low 24 bits 0):
// NAME with the device code as item code.
void AddDevicesToList(uint32_t type_id, ListBox& list);
// Every printer; selective: only Generic, Screen, PDF and (unless without_messaging) e-mail and
// SMS printers, sorted by name.
void AddPrintersToList(ListBox& list, bool selective, bool without_messaging);
// "  Devices:" and one indented line per device of this terminal.
void AppendDeviceListText(StringList& lines);
