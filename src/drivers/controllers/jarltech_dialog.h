#pragma once
// The settings of the Jarltech Series 8100: four auxiliary outputs, the customer display, the
// terminal's screen and two drawers, and the dialog that shows them in groups.
#include "foundation/text/string.h"

class DeviceConfig;
class SettingsForm;

// The setting of auxiliary output n (1..4): "AUX<n><what>".
String JarltechAuxKey(int n, const char* what);
// Every setting with its choices and default, in the order of the dialog.
const SettingsForm& JarltechSettingsForm();
// Shows the dialog; OK stores every setting.
void RunJarltechDialog(DeviceConfig& config);
