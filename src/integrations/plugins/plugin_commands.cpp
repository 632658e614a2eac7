#include "integrations/plugins/plugin_commands.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "foundation/log/log.h"
#include "foundation/settings/ini_file.h"
#include "foundation/translation/translate.h"
#include "ui/dialogs/message_boxes.h"

namespace {

const char* const kPlugInsFolder = "plugins";
const char* const kSettingsFile = "plugin.ini";
constexpr int kDefaultColour = 255;
// A plug-in's settings file is a few lines; a bigger one is no settings file.
constexpr long kMaxSettingsBytes = 65536;

std::map<String, std::function<void()>>& InternalCommands() {
    static std::map<String, std::function<void()>> commands;
    return commands;
}

// The plug-in's own file, read from this terminal's disk (plug-ins are installed per terminal).
IniFile LoadSettings(const String& folder) {
    IniFile settings;
    const String name = folder + "/" + kSettingsFile;
    FILE* file = std::fopen(name.CStr(), "rb");
    if (!file) return settings;
    String text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.Length() < kMaxSettingsBytes)
        text.AppendBytes(chunk, static_cast<int>(got));
    std::fclose(file);
    settings.LoadText(text.View());
    return settings;
}

std::vector<String> PlugInFolderNames() {
    std::vector<String> names;
    DIR* dir = opendir(kPlugInsFolder);
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
        const String name(entry->d_name);
        if (name.StartsWith(".")) continue;
        struct stat status {};
        const String local = String(kPlugInsFolder) + "/" + name;
        if (stat(local.CStr(), &status) == 0 && S_ISDIR(status.st_mode)) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<InstalledPlugIn> InstalledPlugIns() {
    std::vector<InstalledPlugIn> plugins;
    for (const String& name : PlugInFolderNames()) {
        const String folder = String(kPlugInsFolder) + "/" + name;
        const IniFile settings = LoadSettings(folder);
        InstalledPlugIn plugin;
        plugin.path = String(kPlugInsFolder) + "\\" + name;
        plugin.caption = settings.Get("Caption").value_or(name);
        const std::optional<String> colour = settings.Get("Colour");
        plugin.colour = colour ? IniValueToInt(colour->View()) : kDefaultColour;
        plugin.command = settings.GetText("Command");
        plugin.panel_command = settings.Get("PanelCommand").value_or(plugin.command);
        if (!InternalCommandName(plugin.command) && PluginProgram(plugin.path).IsEmpty()) continue;
        plugins.push_back(std::move(plugin));
    }
    return plugins;
}

void AddInternalPlugIn(const String& name, std::function<void()> run) {
    InternalCommands()[name] = std::move(run);
}

void RemoveInternalPlugIn(const String& name) { InternalCommands().erase(name); }

std::optional<String> InternalCommandName(const String& command) {
    String text = command;
    text.Trim();
    constexpr std::string_view kPrefix = "internal(";
    if (!text.StartsWith(kPrefix) || !text.EndsWith(")")) return std::nullopt;
    return text.Mid(static_cast<int>(kPrefix.size()), text.Length() - static_cast<int>(kPrefix.size()) - 1);
}

PluginArguments SplitArgumentLine(const String& line) {
    PluginArguments words;
    String word;
    bool in_word = false;
    bool quoted = false;
    for (int i = 0; i < line.Length(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.Length() && line[i + 1] == '"') {
            word += '"';
            in_word = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_word) words.push_back(word);
            word.Clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

void RunPlugIn(const InstalledPlugIn& plugin, const String& command) {
    if (const std::optional<String> name = InternalCommandName(command)) {
        const auto found = InternalCommands().find(*name);
        if (found == InternalCommands().end()) {
            Log(LogCategory::Debug, 1, "plug-in %s: no internal command %s", plugin.path.CStr(),
                name->CStr());
            WarningBox(Translate("Plug-in not available"));
            return;
        }
        Log(LogCategory::Flow, 2, "plug-in %s: internal command %s", plugin.path.CStr(), name->CStr());
        // The row may be replaced while its screen runs; the call keeps its own copy.
        const std::function<void()> run = found->second;
        run();
        return;
    }
    const String output = ::plugin(plugin.path, SplitArgumentLine(command));
    Log(LogCategory::Flow, 2, "plug-in %s ended (%d bytes printed)", plugin.path.CStr(), output.Length());
}

void AppendPlugInActions(std::vector<QuickAction>& actions) {
    for (InstalledPlugIn& plugin : InstalledPlugIns()) {
        QuickAction action{plugin.caption, plugin.colour, true, nullptr};
        action.run = [plugin = std::move(plugin)] { RunPlugIn(plugin, plugin.panel_command); };
        actions.push_back(std::move(action));
    }
}

void AddPlugInQuickActions() {
    AddQuickActionRow([](int, std::vector<QuickAction>& actions) { AppendPlugInActions(actions); });
}
