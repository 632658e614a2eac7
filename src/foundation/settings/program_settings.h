#pragma once
// The program settings: "orvanto.ini" of the working directory, overridden by per-terminal entries
// and, above those, by environment variables. Every subsystem reads its settings here.
#include <cstdint>

#include "foundation/settings/ini_file.h"

// The program settings store; empty until LoadProgramSettings.
extern IniFile ProgramSettings;

// Mask of the country the site works in, from the setting "Country" (ApplyTerminalSettings).
extern uint32_t CountryFlags;

// The environment variables that override the setting of the same name, in the order applied.
extern const char* const kEnvironmentOverrides[37];

// Loads "orvanto.ini" (a missing file leaves the store empty) and applies the environment.
void LoadProgramSettings();
// Sets every setting named in kEnvironmentOverrides whose variable exists to the variable's text;
// then "InetdNRPMode" switches the terminal to read-only with networking, API, HTTP, mouse and VNC
// off.
void ApplyEnvironmentOverrides();
// Applies the entries "<terminal>.key" to key, then the environment again, then sets CountryFlags.
// Precedence: environment, then per-terminal entry, then the plain entry.
void ApplyTerminalSettings(int terminal);
// CountryFlags from "Country": a number (first character a digit) is the mask itself; a country code
// (SE, TR, BR, PT, ES, GR, GB, AO, FR; any case) gives its mask; anything else 0.
void ApplyCountrySetting();
