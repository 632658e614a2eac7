#pragma once
// The stored settings of every device of every terminal of the site: one DeviceConfig per section
// of the drivers file, in file order, the first being "CONNECTIONS" (which parent port carries
// which child). Drivers read their own copy; the configuration window edits this list and saves it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

inline constexpr const char* kDriversFile = "files\\data\\orvtdrvs.orv";
// A drivers file that did not load whole is copied here before anything can overwrite it.
inline constexpr const char* kDriversFileDamaged = "files\\data\\orvtdrvs.bad";
inline constexpr const char* kConnectionsRecord = "CONNECTIONS";

// One setting: the text and the integer read from it ("0x" hexadecimal, leading 0 octal, else
// decimal; 0 when not a number). Sent between terminals as 260 bytes: name 32, value 224, integer 4.
struct DeviceProperty {
    static constexpr int kMaxName = 31;
    static constexpr int kMaxValue = 223;
    static constexpr int kWireSize = 260;

    String name;
    String value;
    int32_t number = 0;

    // Appends the 260-byte form.
    void WriteWire(String& out) const;
    // From one 260-byte block; texts end at their first NUL or at the field's end.
    static DeviceProperty FromWire(std::span<const uint8_t> block);

    friend bool operator==(const DeviceProperty&, const DeviceProperty&) = default;
};

// The integer value of a setting text, as the drivers file gives it.
int32_t DevicePropertyNumber(std::string_view text);

class DeviceConfig {
  public:
    static constexpr int kMaxName = 31;

    DeviceConfig() = default;
    explicit DeviceConfig(std::string_view name);

    // The section name: "%08X" of the instance id, or "CONNECTIONS".
    const String& Name() const { return name_; }
    void SetName(std::string_view name);
    // The name read as hexadecimal.
    uint32_t InstanceId() const;

    // Look-ups by name made so far in every configuration of the process (hot-path benchmarks read it).
    static uint64_t LookupCount();

    // Names compare without regard to case; with a name twice, the first counts.
    int GetInt(std::string_view key) const;
    const String& GetString(std::string_view key) const;  // "" when missing
    uint32_t GetHex(std::string_view key) const;          // "0x" accepted; 0 when missing
    bool Has(std::string_view key) const;
    const DeviceProperty* Find(std::string_view key) const;
    // Sets the first property of that name, or appends one. Texts are cut to 223 bytes.
    void SetInt(std::string_view key, int32_t value);
    void SetString(std::string_view key, std::string_view text);
    // Appends without looking for the name (reading a file or a message keeps duplicates).
    void Append(DeviceProperty property);
    // Removes the first property of that name; false when there was none.
    bool Remove(std::string_view key);

    const std::vector<DeviceProperty>& Properties() const { return properties_; }
    std::vector<DeviceProperty>& Properties() { return properties_; }

    friend bool operator==(const DeviceConfig&, const DeviceConfig&) = default;

  private:
    String name_;
    std::vector<DeviceProperty> properties_;
};

// The records of the drivers file, owned here. Pointers stay valid until the record is removed or
// the list is reloaded.
std::vector<std::unique_ptr<DeviceConfig>>& DeviceConfigs();

enum class [[nodiscard]] ConfigLoad{
    Loaded,     // the whole file (or no file: an empty configuration)
    Malformed,  // stopped at a malformed line; the records before it are kept, the file was copied
                // to kDriversFileDamaged and the user was told
};
// Replaces the list by the drivers file. An empty list gets a "CONNECTIONS" record.
ConfigLoad LoadDeviceConfigs();
// Writes the list to a temporary file and renames it over the drivers file (owner-only), so a
// failed save leaves the old file whole. False (and the user told) when it could not be written.
[[nodiscard]] bool SaveDeviceConfigs();
// The text of the drivers file for the list, and the list read from such a text (for tests and
// for the loader); parse stops at the first malformed line.
String FormatDeviceConfigs(std::span<const std::unique_ptr<DeviceConfig>> list);
void FreeDeviceConfigs();

// The first record named "%08X" of the id, or null.
DeviceConfig* FindDeviceConfig(uint32_t instance_id);
std::optional<DeviceConfig> CopyDeviceConfig(uint32_t instance_id);
// The connections record: the first record when it is named "CONNECTIONS", else null.
DeviceConfig* ConnectionsConfig();
// The first device of this terminal in the type id's subclass (its class when the subclass byte
// is 0); 0 when none.
uint32_t FindTerminalDevice(uint32_t type_id);
// The smallest free instance id of the type's subclass; 0 when all 9999 codes are taken.
uint32_t NewDeviceInstanceId(uint32_t type_id);

// A "CONNECTIONS" entry: port (1-based) of parent carries input (1-based) of child.
struct DeviceConnectionEntry {
    int port = 0;
    uint32_t parent = 0;
    int input = 0;
    uint32_t child = 0;
};
DeviceConnectionEntry ParseConnectionEntry(const DeviceProperty& property);
String ConnectionKey(int port, uint32_t device);  // "%02d%08X"
