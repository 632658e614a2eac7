#pragma once
// The terminal wizard of a first start: the terminal's name and its touch calibration. It comes at
// every start until it is finished without asking to see it again; that writes "RunWizard=0" for
// this terminal into the settings file, and the setting "RunWizard" 0 keeps it away.
#include <string_view>

#include "foundation/settings/ini_file.h"
#include "foundation/text/string.h"

// Whether the settings leave the wizard on: "RunWizard" absent or not 0.
bool TerminalWizardWanted(const IniFile& settings);

// The settings text with "<terminal>.RunWizard=0" added before its first section, so that the key
// stays outside the sections; the rest of the text, comments included, is unchanged.
String WithTerminalWizardOff(std::string_view settings, int terminal);

// Shows the wizard unless the settings switched it off.
void RunFirstRunWizard();
