#pragma once
// The plug-ins installed on this terminal and the commands that run them. Every folder of
// "plugins\" is a plug-in; its file "plugin.ini" may name the caption of its button ("Caption",
// default the folder's name), the button's colour word ("Colour"), the command that the plug-ins
// mode runs ("Command", default the program with no arguments) and the one that the quick action
// panel runs ("PanelCommand", default the same). A command is either "internal(Name)", a screen of
// the program itself that a module adds to the table below, or the arguments given to the plug-in's
// program (separated by blanks; double quotes keep blanks inside one argument). A folder whose
// command is no internal one and that holds no program of its name is not offered.
#include <functional>
#include <optional>
#include <vector>

#include "closing/screens/quick_action_panel.h"
#include "foundation/text/string.h"
#include "integrations/plugins/plugin_runner.h"

struct InstalledPlugIn {
    String path;  // program form, "plugins\name"
    String caption;
    int colour = 255;
    String command;
    String panel_command;
};

// The plug-ins of "plugins\" in the order of their folder names.
std::vector<InstalledPlugIn> InstalledPlugIns();

// Adds (or replaces) the internal command "internal(name)".
void AddInternalPlugIn(const String& name, std::function<void()> run);
void RemoveInternalPlugIn(const String& name);
// The name inside "internal(...)", or nullopt when the command is not an internal one.
std::optional<String> InternalCommandName(const String& command);

// The words of an argument line: blanks separate them, double quotes keep blanks in one and a
// backslash before a quote makes it part of the word. Nothing else is special.
PluginArguments SplitArgumentLine(const String& line);

// Runs a plug-in's command: an internal one opens its screen (an unknown one is logged and shown as
// "Plug-in not available"); any other runs the plug-in's program with the command's arguments and
// waits for its end while the screen keeps running.
void RunPlugIn(const InstalledPlugIn& plugin, const String& command);

// The quick action panel's buttons of the installed plug-ins, with their captions and colours, each
// running its plug-in's panel command; AddPlugInQuickActions makes them a row of the panel.
void AppendPlugInActions(std::vector<QuickAction>& actions);
void AddPlugInQuickActions();
