#include "foundation/settings/program_settings.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

IniFile ProgramSettings;
uint32_t CountryFlags = 0;

const char* const kEnvironmentOverrides[37] = {
    "NET",
    "ORVNET",
    "SLOWCPU",
    "LOWMEMORY",
    "NUMLOCKOFF",
    "DEBUGPORT",
    "IBER",
    "SIMULATE",
    "DELIVERYGATEWAY",
    "DELIVERYLOG",
    "DELIVERYLOCK",
    "TOUCHDEVICE",
    "POINTER",
    "CONSOLE",
    "CONSOLES",
    "NOTOOLBAR",
    "MOUSEPORT",
    "OSERVERPORT",
    "SERVER",
    "VNCSERVER",
    "VNCEXCLUSIVE",
    "VNCDEPTH",
    "READONLY",
    "INETDNRPMODE",
    "PRODPLANSIMULATION",
    "PRODPLANVARSPREAD",
    "PRODPLANVARMUL",
    "SHAREDMEMORYDISPLAY",
    "FULLSCREEN",
    "SCREEN",
    "GEOMETRY",
    "XWINDOWSMOVEMOUSE",
    "LOYALTYSHORTNAME",
    "KITCHENMINDER",
    "KITCHENMINDERFOLDER",
    "USEPARENTCLIENTONSAFT",
    "POSTO",
};

void LoadProgramSettings() {
    ProgramSettings.Load("orvanto.ini", false);
    ApplyEnvironmentOverrides();
}

void ApplyEnvironmentOverrides() {
    for (const char* name : kEnvironmentOverrides) {
        if (const char* value = std::getenv(name)) ProgramSettings.Set(name, value);
    }
    if (ProgramSettings.GetInt("InetdNRPMode") != 0) {
        ProgramSettings.SetInt(1, "ReadOnly");
        ProgramSettings.SetInt(1, "DisableNet");
        ProgramSettings.SetInt(1, "DisableAPI");
        ProgramSettings.SetInt(1, "DisableHTTP");
        ProgramSettings.SetInt(-1, "MousePort");
        ProgramSettings.SetInt(0, "VNCServer");
        ProgramSettings.SetInt(1, "VNCExclusive");
    }
}

void ApplyTerminalSettings(int terminal) {
    char prefix[16];
    int prefix_length = std::snprintf(prefix, sizeof prefix, "%d", terminal);
    std::string_view wanted(prefix, static_cast<size_t>(prefix_length));

    // A set may insert or replace entries, so the walk starts over after every change. Entries are
    // unique per key, so each key settles after one change and the walk ends.
    size_t i = 0;
    while (i < ProgramSettings.Entries().size()) {
        String entry = ProgramSettings.Entries()[i];
        std::string_view view = entry.View();
        std::string_view key = IniFile::KeyOf(view);
        size_t dot = key.find('.');
        if (dot != std::string_view::npos && key.substr(0, dot) == wanted) {
            int before = ProgramSettings.ChangeCount();
            ProgramSettings.Set(key.substr(dot + 1), String(IniFile::ValueOf(view)).CStr());
            if (ProgramSettings.ChangeCount() != before) {
                i = 0;
                continue;
            }
        }
        ++i;
    }
    ApplyEnvironmentOverrides();
    ApplyCountrySetting();
}

void ApplyCountrySetting() {
    struct Country {
        const char* code;
        uint32_t mask;
    };
    static constexpr Country kCountries[] = {
        {"SE", 19},  {"TR", 4},    {"BR", 571}, {"PT", 37920}, {"ES", 12640},
        {"GR", 128}, {"GB", 2048}, {"AO", 32},  {"FR", 20480},
    };
    CountryFlags = 0;
    String country = ProgramSettings.GetText("Country");
    if (country.IsEmpty()) return;
    if (std::isdigit(country.Byte(0))) {
        CountryFlags = static_cast<uint32_t>(ProgramSettings.GetInt("Country"));
        return;
    }
    for (const Country& c : kCountries) {
        if (strcasecmp(country.CStr(), c.code) == 0) {
            CountryFlags = c.mask;
            return;
        }
    }
}
