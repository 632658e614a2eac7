#include "devices/configuration/device_tree.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/core/error_types.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/string_list.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr int kUnknownTypePorts = 30;
// Keys whose values never leave the drivers file in an export.
constexpr std::string_view kSecretKeys[] = {"SMTP_PASSWORD", "SMS_PASSWORD", "OPERATOR_PASSWORD", "PASSWORD",
                                            "PIN"};

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

int CompareNoCase(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]) ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool IsSecretKey(std::string_view key) {
    return std::any_of(std::begin(kSecretKeys), std::end(kSecretKeys),
                       [&](std::string_view secret) { return CompareNoCase(secret, key) == 0; });
}

std::optional<String> TerminalName(int terminal) {
    const Table* table = Table::Lookup(TerminalRecord::kTableName);
    if (!table || table->RecordSize() != static_cast<int>(sizeof(TerminalRecord))) return std::nullopt;
    std::optional<TerminalRecord> record = table->GetByCode<TerminalRecord>(terminal);
    if (!record) return std::nullopt;
    return String(record->mpos_nome).TrimRight();
}

// The child record on port (1-based) of the device, or null.
const DeviceConfig* ChildOn(uint32_t parent, int port) {
    const DeviceConfig* connections = ConnectionsConfig();
    if (!connections) return nullptr;
    const String& value = connections->GetString(ConnectionKey(port, parent));
    if (value.Length() <= 2) return nullptr;
    return FindDeviceConfig(DeviceConfig(value.View().substr(2)).InstanceId());
}

String DeviceLine(int depth, const DeviceConfig& config) {
    const DeviceType* type = FindDeviceType(config.GetHex("DEV_ID"));
    String line = String::Repeat("\t", depth);
    line += kGlyphEscape;
    if (type) {
        line += type->icon;
        line += config.GetString("NAME");
    } else {
        line += '/';
        line += Translate("Invalid");
    }
    return line;
}

void ListDeviceTree(int depth, ListBox& list, const DeviceConfig& config) {
    uint32_t id = config.InstanceId();
    list.Add(DeviceLine(depth, config).CStr(), 0, static_cast<int>(id), 0);
    const DeviceType* type = FindDeviceType(config.GetHex("DEV_ID"));
    int ports = type ? type->ports : kUnknownTypePorts;
    for (int port = 1; port <= ports; ++port) {
        if (const DeviceConfig* child = ChildOn(id, port))
            ListDeviceTree(depth + 1, list, *child);
        else if (type)
            list.Add((String::Repeat("\t", depth + 1) + Translate("[empty]")).CStr(), id, port, 0);
    }
}

template <typename Visit>
void ForTopLevelDevices(int terminal, Visit visit) {
    const auto& configs = DeviceConfigs();
    for (size_t i = 1; i < configs.size(); ++i) {
        const DeviceConfig& config = *configs[i];
        if (config.GetInt("POSTO") == terminal && IsTopLevelDeviceType(config.GetHex("DEV_ID")))
            visit(config);
    }
}

void AppendTreeLines(StringList& lines, int depth, const DeviceConfig& config) {
    lines.Add(String::Repeat(" ", 2 * depth + 2) + config.GetString("NAME"));
    const DeviceType* type = FindDeviceType(config.GetHex("DEV_ID"));
    if (!type) return;
    for (int port = 1; port <= type->ports; ++port)
        if (const DeviceConfig* child = ChildOn(config.InstanceId(), port))
            AppendTreeLines(lines, depth + 1, *child);
}

void ReplaceIdInConnections(uint32_t from, uint32_t to) {
    DeviceConfig* connections = ConnectionsConfig();
    if (!connections) return;
    String old_id = String::Format("%08X", from), new_id = String::Format("%08X", to);
    auto replace = [&](String& text) {
        if (text.Length() > 2 && text.View().substr(2) == old_id.View()) text = text.Mid(0, 2) + new_id;
    };
    for (DeviceProperty& property : connections->Properties()) {
        replace(property.name);
        replace(property.value);
    }
}

}  // namespace

int CompareNatural(std::string_view a, std::string_view b) {
    size_t common = 0;
    while (common < a.size() && common < b.size() && Upper(a[common]) == Upper(b[common])) ++common;
    std::string_view rest_a = a.substr(common), rest_b = b.substr(common);
    if (AllDigits(rest_a) && AllDigits(rest_b)) {
        // Numbers of any length: compare without leading zeros, then by length, then digits.
        auto strip = [](std::string_view s) {
            while (!s.empty() && s.front() == '0') s.remove_prefix(1);
            return s;
        };
        rest_a = strip(rest_a);
        rest_b = strip(rest_b);
        if (rest_a.size() != rest_b.size()) return rest_a.size() < rest_b.size() ? -1 : 1;
        return rest_a.compare(rest_b) < 0 ? -1 : (rest_a == rest_b ? 0 : 1);
    }
    return CompareNoCase(a, b);
}

void ListTerminalDevices(ListBox& list, int terminal) {
    int selected = list.SelectedIndex();
    list.Clear();
    std::optional<String> name = TerminalName(terminal);
    if (!name) return;
    list.Add((String(&kGlyphEscape, 1) + "." + *name).CStr(), terminal, 0, 0);
    ForTopLevelDevices(terminal, [&](const DeviceConfig& config) { ListDeviceTree(1, list, config); });
    if (selected >= 0 && selected < list.Count()) list.SetSelectedIndex(selected);
}

uint32_t AddDeviceConfig(uint32_t type_id, int terminal, uint32_t parent, int port) {
    uint32_t id = NewDeviceInstanceId(type_id);
    if (id == 0) return 0;
    if (parent != 0) {
        if (DeviceConfig* connections = ConnectionsConfig())
            connections->SetString(ConnectionKey(port, parent), String::Format("01%08X", id).View());
    }
    auto config = std::make_unique<DeviceConfig>(String::Format("%08X", id).View());
    config->SetString("DEV_ID", String::Format("0x%08X", type_id).View());
    const DeviceType* type = FindDeviceType(type_id);
    config->SetString("NAME", type ? Translate(type->name) : Translate("Invalid"));
    config->SetInt("POSTO", terminal);
    if (type) type->WriteDefaults(*config);
    DeviceConfigs().push_back(std::move(config));
    return id;
}

void RemoveDeviceConfig(uint32_t instance_id) {
    auto& configs = DeviceConfigs();
    String name = String::Format("%08X", instance_id);
    auto it = std::find_if(configs.begin(), configs.end(), [&](const auto& c) { return c->Name() == name; });
    if (it != configs.end()) configs.erase(it);
    if (DeviceConfig* connections = ConnectionsConfig()) {
        auto& properties = connections->Properties();
        auto entry = std::find_if(properties.begin(), properties.end(), [&](const DeviceProperty& p) {
            return ParseConnectionEntry(p).child == instance_id;
        });
        if (entry != properties.end()) properties.erase(entry);
    }
}

bool DeviceHasNoChildren(uint32_t instance_id) {
    const DeviceConfig* connections = ConnectionsConfig();
    if (!connections) return true;
    return std::none_of(
        connections->Properties().begin(), connections->Properties().end(),
        [&](const DeviceProperty& p) { return ParseConnectionEntry(p).parent == instance_id; });
}

CodeChange ChangeDeviceCode(uint32_t instance_id, int code, String* holder) {
    DeviceConfig* config = FindDeviceConfig(instance_id);
    if (!config || code < 1 || code >= GetDeviceCodeLimit(instance_id)) return CodeChange::Ignored;
    uint32_t new_id = (instance_id & 0xFFFF0000u) | static_cast<uint32_t>(code);
    if (new_id == instance_id) return CodeChange::Ignored;
    if (const DeviceConfig* other = FindDeviceConfig(new_id)) {
        if (holder) *holder = other->GetString("NAME");
        return CodeChange::InUse;
    }
    config->SetName(String::Format("%08X", new_id).View());
    ReplaceIdInConnections(instance_id, new_id);
    return CodeChange::Changed;
}

std::optional<DeviceConflict> FindDeviceConflict() {
    const auto& configs = DeviceConfigs();
    for (size_t i = 0; i < configs.size(); ++i) {
        const DeviceConfig& first = *configs[i];
        if ((first.GetHex("DEV_ID") & 0xFFFF0000u) == kSocketPortSubclass) continue;
        for (size_t j = i + 1; j < configs.size(); ++j) {
            const DeviceConfig& second = *configs[j];
            if (second.GetInt("POSTO") != first.GetInt("POSTO")) continue;
            for (const char* key : {"IRQ", "PORT", "OUTPUTFILE"}) {
                const String& value = first.GetString(key);
                if (value.Length() > 0 && CompareNoCase(value, second.GetString(key)) == 0)
                    return DeviceConflict{first.GetString("NAME"), second.GetString("NAME")};
            }
        }
    }
    return std::nullopt;
}

bool CheckDeviceConflicts() {
    std::optional<DeviceConflict> conflict = FindDeviceConflict();
    if (!conflict) return false;
    ErrorBox(ErrorType::Hardware, TranslateFormat("There is a conflict between device %s e %s.",
                                                  conflict->first.CStr(), conflict->second.CStr())
                                      .CStr());
    return true;
}

void ExportDeviceTree(const Device& device, XmlNode& node) {
    node.AddText("device", String::Format("dev%08x", device.TypeId()).CStr());
    node.AddText("classname", "");
    XmlNode* params = node.AddElement("params");
    std::vector<const DeviceProperty*> properties;
    for (const DeviceProperty& property : device.Config().Properties()) {
        if (CompareNoCase(property.name, "DEV_ID") == 0 || CompareNoCase(property.name, "POSTO") == 0)
            continue;
        if (IsSecretKey(property.name)) continue;
        properties.push_back(&property);
    }
    std::stable_sort(properties.begin(), properties.end(),
                     [](const DeviceProperty* a, const DeviceProperty* b) {
                         return CompareNatural(a->name, b->name) < 0;
                     });
    for (const DeviceProperty* property : properties) {
        std::string upper(property->name.View());
        for (char& c : upper) c = Upper(c);
        params->AddText(String(upper.c_str()), ToUtf8(property->value).CStr());
    }
    XmlNode* ports = nullptr;
    for (int i = 0; i < device.PortCount(); ++i) {
        DeviceLinkEnd* end = device.Port(i);
        if (!end) continue;
        if (!ports) ports = node.AddElement("ports");
        XmlNode* port = ports->AddElement("port");
        port->AddInt("id", i);
        ExportDeviceTree(end->Peer(), *port);
    }
}

void ImportDeviceTree(int terminal, int port_index, uint32_t parent, const XmlNode& node) {
    String device = node.GetText("device", "");
    unsigned type_id = 0;
    if (device.Length() < 4 || !(device.StartsWith("dev") || device.StartsWith("DEV")) ||
        std::sscanf(device.CStr() + 3, "%x", &type_id) != 1)
        return;
    uint32_t id = AddDeviceConfig(type_id, terminal, parent, port_index + 1);
    if (id == 0) return;
    DeviceConfig& config = *FindDeviceConfig(id);
    if (const XmlNode* params = node.Find("params"))
        for (const auto& child : params->Children())
            config.SetString(child->Name(), Utf8ToProgram(child->Text("").View(), 127).View());
    if (const XmlNode* ports = node.Find("ports"))
        for (const auto& child : ports->Children()) {
            int index = child->GetInt("id", -1);
            if (index >= 0) ImportDeviceTree(terminal, index, id, *child);
        }
}

String DeviceDumpText(std::string_view name) {
    XmlNode cfg(String("cfg"));
    cfg.AddText("name", String(name.data(), static_cast<int>(name.size())).CStr());
    XmlNode* setup = cfg.AddElement("setup");
    for (Device* device : RunningDeviceDrivers())
        if (IsTopLevelDeviceType(device->TypeId())) ExportDeviceTree(*device, *setup->AddElement("add"));
    // Indented to paste under the whole-configurations node: two tabs more, a tab per two spaces.
    String text;
    for (const String& line : StringList::SplitLines(cfg.ToString(XmlForm::Xml).View())) {
        if (line.StartsWith("<?xml")) continue;  // pasted into another document
        int spaces = 0;
        while (spaces < line.Length() && line[spaces] == ' ') ++spaces;
        text += String::Repeat("\t", spaces / 2 + 2) + line.Mid(spaces, line.Length() - spaces) + "\n";
    }
    return text;
}

void ApplyDevicePreset(uint32_t instance_id, const XmlNode& preset) {
    DeviceConfig* config = FindDeviceConfig(instance_id);
    const XmlNode* params = preset.Find("params");
    if (!config || !params) return;
    for (const auto& child : params->Children()) config->SetString(child->Name(), child->Text("").View());
}

void ApplyConfigurationPreset(int terminal, const XmlNode& preset) {
    if (const XmlNode* setup = preset.Find("setup"))
        for (const auto& child : setup->Children()) ImportDeviceTree(terminal, -1, 0, *child);
}

void AddDevicesToList(uint32_t type_id, ListBox& list) {
    list.Clear();
    String id = String::Format("%08X", type_id);
    int prefix = (type_id & 0xFFFFFF) == 0 ? 2 : ((type_id & 0xFFFF) == 0 ? 4 : 0);
    for (const auto& config : DeviceConfigs()) {
        if (config->Name() == kConnectionsRecord) continue;
        bool match = prefix ? config->Name().View().substr(0, prefix) == id.View().substr(0, prefix)
                            : config->GetHex("DEV_ID") == type_id;
        if (match) list.Add(config->GetString("NAME").CStr(), 0, DeviceCodeOf(config->InstanceId()), 0);
    }
}

void AddPrintersToList(ListBox& list, bool selective, bool without_messaging) {
    if (!selective) return AddDevicesToList(kPrinterSubclass, list);
    list.Clear();
    for (const auto& config : DeviceConfigs()) {
        uint32_t type = config->GetHex("DEV_ID");
        bool messaging = type == 0x0101000A || type == 0x0101000B;
        if (type == 0x01010001 || type == 0x01010002 || type == 0x0101000D ||
            (messaging && !without_messaging))
            list.Add(config->GetString("NAME").CStr(), 0, DeviceCodeOf(config->InstanceId()), 0);
    }
    list.SortBy([](const ListBoxItem& a, const ListBoxItem& b) { return std::string_view(a.text) < b.text; });
}

void AppendDeviceListText(StringList& lines) {
    lines.Add(Translate("  Devices:"));
    ForTopLevelDevices(ThisTerminal.number,
                       [&](const DeviceConfig& config) { AppendTreeLines(lines, 1, config); });
}
