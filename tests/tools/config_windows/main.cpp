// config_windows <site folder> <window>: opens one configuration window of the back office on a site
// folder, with the screen started as the program starts it (the machine's display, fonts, glyphs,
// skin, desktop and toolbar from the site's "config"), and the site's tables, settings, drivers file
// and templates loaded as terminal 1 (the master) loads them.
// Windows: "devices" (Device Configuration), "templates" (Edit Templates), "layouts" (Document
// Configuration), "warning" (the invalid-layouts warning for the loaded templates), "cashiers" (the
// cashier setup), "euro" (Euro Configuration), "saft" (SAFT file export), "promotions"
// (Promotions), "exclusives" (Exclusive Products), "receiver" (a new Radio Terminal Receiver's
// settings, printed as "KEY=VALUE" lines when it closes). Before the two menu windows the site's pending
// data packets are imported, as the master's start imports them, so that a site fresh from
// scripts/make-site shows its menus.
// It prints "ready" when the window is about to open, "closed RESULT" when it is gone, then "end".
// Commands on standard input, read whenever a window waits: "dump" prints "component TITLE|CODE
// KIND X1 Y1 X2 Y2" for every shown component of every shown window, then "dumped"; "quit" ends.
// config_windows <site folder> dump-devices: prints each record of the drivers file as
// "record NAME" and "KEY=VALUE" lines, and "load Loaded|Malformed" first.
// config_windows <site folder> dump-table <table>: prints every record's fields joined by '|'.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/data_startup.h"
#include "app/network_startup.h"
#include "app/screen_startup.h"
#include "cashmachines/cash_machine_types.h"
#include "closing/saft/saft_export_dialog.h"
#include "closing/screens/cashiers_setup_dialog.h"
#include "closing/screens/euro_configuration_dialog.h"
#include "data/exchange/data_import.h"
#include "data/exchange/packet_table.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/configuration/device_configuration_window.h"
#include "devices/network/device_messages.h"
#include "documents/layouts/doc_layout_dialog.h"
#include "documents/templates/invalid_layouts_dialog.h"
#include "documents/templates/template_editor_dialog.h"
#include "documents/templates/template_store.h"
#include "drivers/driver_list.h"
#include "drivers/radio/radio_terminal_receiver.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "payments/terminal/terminal_list.h"
#include "sales/menus/promotions_editor.h"
#include "ui/input/keyboard_layout.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

std::string input_line;

void Print(const char* format, auto... arguments) {
    std::printf(format, arguments...);
    std::fflush(stdout);
}

void DumpWindows() {
    for (Window* window : WindowList) {
        for (Component* component : window->components) {
            if (!component->IsVisible()) continue;
            Print("component %s|%d %d %d %d %d %d\n", window->title, component->code,
                  static_cast<int>(component->Kind()), component->x1, component->y1, component->x2,
                  component->y2);
        }
    }
    Print("dumped\n");
}

void Command(const std::string& line) {
    if (line == "dump") {
        DumpWindows();
    } else if (line == "quit") {
        // Ends at once, from inside whichever window is open.
        Print("end\n");
        StopScreen();
        std::_Exit(0);
    }
}

// Standard input is a process of the scheduler, so commands are read inside every modal wait.
bool ReadCommands(void*) {
    char buffer[512];
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) {
        SetProcessHandle(&ReadCommands, nullptr, -1);
        Command("quit");
        return true;
    }
    input_line.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = input_line.find('\n')) != std::string::npos;) {
        std::string line = input_line.substr(0, end);
        input_line.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Command(line);
    }
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: config_windows <folder> devices|templates|layouts|warning|cashiers|euro|saft|"
                 "promotions|exclusives|receiver|dump-devices|dump-table TABLE\n");
    return 2;
}

// The site's data as terminal 1 reads it at start-up.
void OpenSite() {
    LoadProgramSettings();
    ThisTerminal.number = 1;
    ApplyTerminalSettings(1);
    LogInit();
    InitCodePages();
    OpenTerminalTables();
    LoadTables();
    // Until the replay of an interrupted transaction has run, the journal holds every commit back.
    RecoverTransactions();
    // Every driver of the program's registry, the card terminals and cash machines included.
    std::vector<const DeviceType*> rows(PaymentTerminalTypes().begin(), PaymentTerminalTypes().end());
    rows.insert(rows.end(), CashMachineTypes().begin(), CashMachineTypes().end());
    InstallDrivers(rows);
}

// The terminal network (off on a test site, so the master answers its own locks) and the device
// messages that the window's OK sends.
void JoinNetwork() {
    CheckOwnTerminalRecord();
    StartTerminalNetwork();
    RegisterDeviceMessageHandlers();
}

int DumpDevices() {
    ConfigLoad load = LoadDeviceConfigs();
    Print("load %s\n", load == ConfigLoad::Loaded ? "Loaded" : "Malformed");
    for (const auto& config : DeviceConfigs()) {
        Print("record %s\n", config->Name().CStr());
        for (const DeviceProperty& property : config->Properties())
            Print("%s=%s\n", property.name.CStr(), property.value.CStr());
    }
    return load == ConfigLoad::Loaded ? 0 : 1;
}

int DumpTable(const char* name) {
    Table* table = Table::Lookup(name);
    if (!table) return Usage();
    for (const RecordRef& record : table->Records()) {
        for (int i = 0; i < table->FieldCount(); ++i)
            Print("%s|", PacketValueText(*table, record.Bytes(), i).CStr());
        Print("\n");
    }
    return 0;
}

// Runs the window; its result word for "closed".
std::optional<const char*> RunWindow(const char* window) {
    if (std::strcmp(window, "devices") == 0) {
        (void)LoadDeviceConfigs();
        EditDevices();
        return "done";
    }
    if (std::strcmp(window, "templates") == 0) {
        EditTemplatesDialog();
        return "done";
    }
    if (std::strcmp(window, "layouts") == 0) {
        EditDocumentConfiguration();
        return "done";
    }
    if (std::strcmp(window, "euro") == 0) {
        EuroConfigurationDialog();
        return "done";
    }
    if (std::strcmp(window, "saft") == 0) {
        SaftExportDialog();
        return "done";
    }
    if (std::strcmp(window, "warning") == 0) {
        return InvalidLayoutsWarning(LoadedTemplates(), true, false) ? "ok" : "cancel";
    }
    if (std::strcmp(window, "cashiers") == 0) {
        (void)LoadDeviceConfigs();
        CashiersSetupDialog();
        return "done";
    }
    if (std::strcmp(window, "promotions") == 0) {
        EditPromotions();
        return "done";
    }
    if (std::strcmp(window, "exclusives") == 0) {
        EditExclusiveProducts();
        return "done";
    }
    if (std::strcmp(window, "receiver") == 0) {
        DeviceConfig config("03010001");
        kRadioTerminalReceiverType.WriteDefaults(config);
        (void)kRadioTerminalReceiverType.Configure(config);
        for (const DeviceProperty& property : config.Properties())
            Print("%s=%s\n", property.name.CStr(), property.value.CStr());
        return "done";
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || chdir(argv[1]) != 0) return Usage();
    const char* command = argv[2];
    OpenSite();
    if (std::strcmp(command, "dump-devices") == 0) return DumpDevices();
    if (std::strcmp(command, "dump-table") == 0) return argc == 4 ? DumpTable(argv[3]) : Usage();
    if (std::strcmp(command, "devices") != 0 && std::strcmp(command, "templates") != 0 &&
        std::strcmp(command, "layouts") != 0 && std::strcmp(command, "warning") != 0 &&
        std::strcmp(command, "cashiers") != 0 && std::strcmp(command, "euro") != 0 &&
        std::strcmp(command, "saft") != 0 && std::strcmp(command, "promotions") != 0 &&
        std::strcmp(command, "exclusives") != 0 && std::strcmp(command, "receiver") != 0)
        return Usage();

    JoinNetwork();
    if (std::strcmp(command, "promotions") == 0 || std::strcmp(command, "exclusives") == 0)
        ImportPendingFiles(true);
    LoadDictionary();
    SelectInterfaceLanguage();
    LoadTemplates();
    LoadDefaultTemplates();
    StartInput();
    StartGraphics(true);
    (void)LoadKeyboardLayout(PrimaryLayout(), 1);
    // The toolbar as a working employee sees it.
    for (int n = 0; n < kToolbarButtons; ++n) SetToolbarButtonState(n, false, true, true);
    RegisterProcess("window commands", &ReadCommands, nullptr, kRunsWhenRestricted);
    SetProcessHandle(&ReadCommands, nullptr, 0);
    Print("ready\n");
    std::optional<const char*> result = RunWindow(command);
    Print("closed %s\n", *result);
    Print("end\n");
    UnregisterProcess(&ReadCommands, nullptr);
    StopScreen();
    return 0;
}
