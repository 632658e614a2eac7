/*
 * Keeps the device settings in one process-wide list, g_configs, filled from the drivers file and
 * written back to it. Loading splits the file into sections and name=value lines, cutting texts to
 * their limits and deriving each number from its text; formatting reverses this and adds quotes
 * where reading would need them. The look-up functions scan the list in file order and take the
 * first match. Loading and freeing destroy the records, so pointers obtained before must not be
 * used afterwards.
 */
#include "devices/config/device_config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/core/byte_writer.h"
#include "foundation/core/error_types.h"
#include "foundation/files/file_replacement.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"

namespace {

std::vector<std::unique_ptr<DeviceConfig>> g_configs;
const String kEmpty;

// Only the letters a to z are folded, without the locale; other bytes must match exactly.
bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string_view Cut(std::string_view text, size_t limit) {
    return text.substr(0, std::min(text.size(), limit));
}

String CutString(std::string_view text, size_t limit) {
    text = Cut(text, limit);
    return String(text.data(), static_cast<int>(text.size()));
}

// A value is written in double quotes when the reader would otherwise cut or trim it: it holds a
// ';', begins or ends with a blank, or is itself wrapped in quotes.
bool NeedsQuotes(std::string_view value) {
    if (value.empty()) return false;
    if (value.find(';') != std::string_view::npos) return true;
    // The casts matter where char is signed: bytes from 0x80 up would be negative there and pass
    // for blanks.
    if (static_cast<unsigned char>(value.front()) <= ' ' || static_cast<unsigned char>(value.back()) <= ' ')
        return true;
    // ReadValue strips one pair of quotes, so a value that has its own needs a second pair: "a" is
    // written as ""a"" and read back as "a".
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

uint32_t HexText(std::string_view text) {
    // strtoul needs a terminating NUL, which a view does not promise. Reading stops at the first
    // character that is not hexadecimal, and a text without digits gives 0.
    String copy(text.data(), static_cast<int>(text.size()));
    return static_cast<uint32_t>(std::strtoul(copy.CStr(), nullptr, 16));
}

// Restricts new files to their owner while it lives: the drivers file holds passwords.
class OwnerOnlyFiles {
  public:
    // The mask belongs to the whole process, so this object should live only around the file
    // write.
    OwnerOnlyFiles() : previous_(umask(077)) {}
    ~OwnerOnlyFiles() { umask(previous_); }

  private:
    mode_t previous_;
};

}  // namespace

int32_t DevicePropertyNumber(std::string_view text) {
    String copy(text.data(), static_cast<int>(text.size()));
    // Base 0 lets the prefix choose: "0x1F" gives 31, "010" gives 8 and "10" gives 10. With a
    // 64-bit long, "0xFFFFFFFF" is narrowed to -1.
    return static_cast<int32_t>(std::strtol(copy.CStr(), nullptr, 0));
}

void DeviceProperty::WriteWire(String& out) const {
    // The zeroed block pads both texts, and their limits of 31 and 223 bytes leave a NUL at bytes
    // 31 and 255.
    char block[kWireSize] = {};
    std::memcpy(block, name.Data(), std::min(name.Length(), kMaxName));
    std::memcpy(block + 32, value.Data(), std::min(value.Length(), kMaxValue));
    out.AppendBytes(block, 256);
    ByteWriter(out).I32(number);
}

DeviceProperty DeviceProperty::FromWire(std::span<const uint8_t> block) {
    auto text = [&](size_t offset, size_t size) {
        const char* start = reinterpret_cast<const char*>(block.data() + offset);
        // The last byte of a field is never taken as text, so a field without a NUL still yields
        // at most 31 or 223 bytes.
        size_t length = strnlen(start, size - 1);
        return String(start, static_cast<int>(length));
    };
    DeviceProperty property;
    // A block that is too short gives an empty property with number 0.
    if (block.size() < kWireSize) return property;
    property.name = text(0, 32);
    property.value = text(32, 224);
    // The lowest byte comes first: 01 02 00 00 is 513. The top byte is made unsigned before the
    // shift because a value from 0x80 up would not fit an int.
    property.number = static_cast<int32_t>(block[256] | block[257] << 8 | block[258] << 16 |
                                           static_cast<uint32_t>(block[259]) << 24);
    return property;
}

DeviceConfig::DeviceConfig(std::string_view name) { SetName(name); }

void DeviceConfig::SetName(std::string_view name) { name_ = CutString(name, kMaxName); }

// The name need not be an id: "CONNECTIONS" gives 0xC, as reading stops at the O.
uint32_t DeviceConfig::InstanceId() const { return HexText(name_); }

namespace {
uint64_t lookups = 0;
}  // namespace

uint64_t DeviceConfig::LookupCount() { return lookups; }

const DeviceProperty* DeviceConfig::Find(std::string_view key) const {
    // Getters and setters come through here and are counted; Remove searches by itself and is not.
    ++lookups;
    for (const DeviceProperty& property : properties_)
        if (SameKey(property.name, key)) return &property;
    return nullptr;
}

// Returns 0 for a missing setting as well as for a text that is not a number; Has tells them
// apart.
int DeviceConfig::GetInt(std::string_view key) const {
    const DeviceProperty* property = Find(key);
    return property ? property->number : 0;
}

// The reference points into the property, so it must not be kept across changes to the settings.
const String& DeviceConfig::GetString(std::string_view key) const {
    const DeviceProperty* property = Find(key);
    return property ? property->value : kEmpty;
}

// Parses the text instead of using number, which would read "10" as ten where this gives 16.
uint32_t DeviceConfig::GetHex(std::string_view key) const {
    const DeviceProperty* property = Find(key);
    return property ? HexText(property->value) : 0;
}

bool DeviceConfig::Has(std::string_view key) const { return Find(key) != nullptr; }

void DeviceConfig::SetInt(std::string_view key, int32_t value) {
    auto* property = const_cast<DeviceProperty*>(Find(key));
    if (!property) {
        // Appending may move the properties, so pointers from an earlier Find are no longer valid.
        // The text and number are set together below to keep them in step.
        properties_.push_back({CutString(key, DeviceProperty::kMaxName), {}, 0});
        property = &properties_.back();
    }
    property->value = String::FromInt(value);
    property->number = value;
}

void DeviceConfig::SetString(std::string_view key, std::string_view text) {
    auto* property = const_cast<DeviceProperty*>(Find(key));
    if (!property) {
        properties_.push_back({CutString(key, DeviceProperty::kMaxName), {}, 0});
        property = &properties_.back();
    }
    property->value = CutString(text, DeviceProperty::kMaxValue);
    // The number is taken from the text after cutting, so it matches what reloading the saved
    // value would give.
    property->number = DevicePropertyNumber(property->value);
}

void DeviceConfig::Append(DeviceProperty property) { properties_.push_back(std::move(property)); }

// With duplicates, removing the first makes the next one visible to Find.
bool DeviceConfig::Remove(std::string_view key) {
    auto it = std::find_if(properties_.begin(), properties_.end(),
                           [&](const DeviceProperty& p) { return SameKey(p.name, key); });
    if (it == properties_.end()) return false;
    properties_.erase(it);
    return true;
}

std::vector<std::unique_ptr<DeviceConfig>>& DeviceConfigs() { return g_configs; }

void FreeDeviceConfigs() { g_configs.clear(); }

namespace {

// A value as read: a pair of double quotes around the whole value is the writer's and is dropped.
String ReadValue(std::string_view value) {
    // The length check keeps a lone quote from being taken as a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return CutString(value, DeviceProperty::kMaxValue);
}

// Reads the sections of the open stream into the list; false at a malformed line.
bool ReadSections(FileStream& stream, std::vector<std::unique_ptr<DeviceConfig>>& list) {
    std::string_view line = stream.NextConfigLine(true);
    while (line != FileStream::kEndOfFile) {
        if (line.empty() || line.front() != '[' || line.size() < 2 || line.back() != ']') return false;
        auto config = std::make_unique<DeviceConfig>(line.substr(1, line.size() - 2));
        // Ends only at a line that begins with '[', which the outer loop then examines as the end
        // of the file or the next section.
        for (line = stream.NextConfigLine(true); line.empty() || line.front() != '[';
             line = stream.NextConfigLine(true)) {
            // The first '=' divides the line, so a value may contain more: A=B=C gives the name A
            // and the value B=C.
            size_t equals = line.find('=');
            if (equals == std::string_view::npos) return false;
            DeviceProperty property;
            property.name = CutString(line.substr(0, equals), DeviceProperty::kMaxName);
            property.value = ReadValue(line.substr(equals + 1));
            property.number = DevicePropertyNumber(property.value);
            config->Append(std::move(property));
        }
        // A section is added only once all its lines are read, so a malformed line loses that
        // whole section but none before it.
        list.push_back(std::move(config));
    }
    return true;
}

}  // namespace

ConfigLoad LoadDeviceConfigs() {
    g_configs.clear();
    bool whole = true;
    {
        // The block closes the stream before a damaged file is copied. A file that cannot be
        // opened leaves whole true and counts as an empty configuration.
        FileStream stream;
        if (stream.Open(kDriversFile, FileMode::Read, kShareRetry)) whole = ReadSections(stream, g_configs);
    }
    if (g_configs.empty()) g_configs.push_back(std::make_unique<DeviceConfig>(kConnectionsRecord));
    if (whole) return ConfigLoad::Loaded;

    // Keep the file as it was, so that the next save cannot make the loss permanent unnoticed.
    bool kept = CopyFile(kDriversFile, kDriversFileDamaged);
    Log(LogCategory::Device, 1, "drivers file damaged after %d records%s", static_cast<int>(g_configs.size()),
        kept ? "" : " (no copy kept)");
    QueueError(
        ErrorType::Devices,
        TranslateFormat("The devices file is damaged; devices after the damage are missing. A copy was "
                        "kept in %s.",
                        kDriversFileDamaged)
            .CStr());
    return ConfigLoad::Malformed;
}

String FormatDeviceConfigs(std::span<const std::unique_ptr<DeviceConfig>> list) {
    String text;
    for (const auto& config : list) {
        text.AppendFormat("[%s]\r\n", config->Name().CStr());
        for (const DeviceProperty& property : config->Properties()) {
            // A line break would end the line; it is written as a blank.
            std::string value(property.value.View());
            // Line breaks are replaced before the quoting test, because one at the end becomes a
            // trailing blank that needs quotes.
            std::replace(value.begin(), value.end(), '\r', ' ');
            std::replace(value.begin(), value.end(), '\n', ' ');
            if (NeedsQuotes(value))
                text.AppendFormat("%s=\"%s\"\r\n", property.name.CStr(), value.c_str());
            else
                text.AppendFormat("%s=%s\r\n", property.name.CStr(), value.c_str());
        }
        text.Append("\r\n");
    }
    return text;
}

bool SaveDeviceConfigs() {
    String text = FormatDeviceConfigs(g_configs);
    bool saved;
    {
        // The block restores the mask before any failure is logged.
        OwnerOnlyFiles owner_only;
        saved = SaveWholeFile(kDriversFile, text.View());
    }
    if (!saved) {
        Log(LogCategory::Device, 1, "drivers file not saved");
        QueueError(ErrorType::Devices, Translate("The devices file could not be saved."));
    }
    return saved;
}

DeviceConfig* FindDeviceConfig(uint32_t instance_id) {
    // The record's name is the identifier in eight upper-case hexadecimal digits.
    char name[8];
    // Digits are filled from the right, so 0x1A2B becomes 00001A2B. The array has no NUL, hence
    // the view with an explicit size. The comparison is exact, so a name in lower case is not
    // found.
    for (int i = 7; i >= 0; --i, instance_id >>= 4) name[i] = "0123456789ABCDEF"[instance_id & 0xF];
    for (const auto& config : g_configs)
        if (config->Name().View() == std::string_view(name, sizeof name)) return config.get();
    return nullptr;
}

// The copy stays usable after the list is changed or reloaded.
std::optional<DeviceConfig> CopyDeviceConfig(uint32_t instance_id) {
    const DeviceConfig* config = FindDeviceConfig(instance_id);
    if (!config) return std::nullopt;
    return *config;
}

DeviceConfig* ConnectionsConfig() {
    if (g_configs.empty() || g_configs.front()->Name() != kConnectionsRecord) return nullptr;
    return g_configs.front().get();
}

uint32_t FindTerminalDevice(uint32_t type_id) {
    // With 0x02010000 the upper two bytes must match; with 0x02000000 the top byte is enough, so
    // the subclass may be anything.
    uint32_t mask = (type_id & 0x00FF0000u) ? 0xFFFF0000u : 0xFF000000u;
    for (const auto& config : g_configs) {
        // A record without this setting reads as 0 and so belongs to a terminal numbered 0.
        if (config->GetInt("POSTO") != ThisTerminal.number) continue;
        uint32_t id = config->InstanceId();
        if ((id & mask) == (type_id & mask)) return id;
    }
    return 0;
}

// Nothing is reserved: until a record with the new id is in the list, the next call returns the
// same one. If codes 1 and 3 of 0x02010000 are taken, the result is 0x02010002.
uint32_t NewDeviceInstanceId(uint32_t type_id) {
    std::vector<bool> taken(10000, false);
    uint32_t base = type_id & 0xFFFF0000u;
    for (const auto& config : g_configs) {
        uint32_t id = config->InstanceId();
        // The code is a plain binary number in the low 16 bits; larger ones are left out as they
        // lie outside the table.
        if ((id & 0xFFFF0000u) == base && (id & 0xFFFF) < 10000) taken[id & 0xFFFF] = true;
    }
    for (uint32_t n = 1; n <= 9999; ++n)
        if (!taken[n]) return base | n;
    return 0;
}

DeviceConnectionEntry ParseConnectionEntry(const DeviceProperty& property) {
    // Two decimal digits, then the id in hexadecimal: "0102010003" gives port 1 and device
    // 0x02010003. A text of two characters or fewer gives id 0.
    auto split = [](const String& text, int& number, uint32_t& id) {
        std::string_view view = text;
        String digits = CutString(view, 2);
        number = std::atoi(digits.CStr());
        id = view.size() > 2 ? HexText(view.substr(2)) : 0;
    };
    DeviceConnectionEntry entry;
    split(property.name, entry.port, entry.parent);
    split(property.value, entry.input, entry.child);
    return entry;
}

// Ports must stay within 0 to 99, since a third digit would be read back as part of the device id.
String ConnectionKey(int port, uint32_t device) { return String::Format("%02d%08X", port, device); }
