/*
 * Describes this terminal as lines of text and shows the descriptions of the network's terminals
 * in a list. ConnectHardwareDescription registers the describing function with the network code,
 * which calls it when a description is needed; the window gets its lines from
 * GetNetworkHardwareList.
 */
#include "app/backoffice/hardware_list.h"

#include <sys/sysinfo.h>

#include "devices/configuration/device_tree.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/string_list.h"
#include "foundation/translation/translate.h"
#include "net/hardware/network_tools.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kOkCode = 1;
constexpr int64_t kMegabyte = 1024 * 1024;

}  // namespace

std::vector<String> TerminalHardwareDescription() {
    std::vector<String> lines;
    lines.push_back(String::Format(Translate("Terminal %d"), ThisTerminal.number));
    struct sysinfo memory {};
    // If the call fails, the memory line is left out and the rest of the description still
    // follows.
    if (sysinfo(&memory) == 0) {
        // The sizes are counted in units of mem_unit bytes; a unit of 0 is taken as 1 byte. For
        // example, 2097152 units of 4096 bytes give 8192 MB; fractions of a megabyte are cut off.
        const int64_t unit = memory.mem_unit == 0 ? 1 : memory.mem_unit;
        lines.push_back(String::Format(Translate("  Memory: %lld MB, %lld MB free"),
                                       static_cast<long long>(memory.totalram * unit / kMegabyte),
                                       static_cast<long long>(memory.freeram * unit / kMegabyte)));
    }
    StringList devices;
    AppendDeviceListText(devices);
    for (int i = 0; i < devices.Count(); ++i) lines.push_back(devices[i]);
    return lines;
}

void ConnectHardwareDescription() { SetHardwareDescription(TerminalHardwareDescription); }

void HardwareListWindow() {
    Window window(5, 3, 58, 50, Translate("Hardware List"));
    ListBox list(&window, 1, 1, 56, 40, "", 0);
    Button ok(&window, 45, 42, 12, 7, "OK", kOkCode, 0xFF, 0);
    window.ShowOrInvalidate();
    // The window is already on screen while the list is being filled, so it has to be invalidated
    // afterwards for the new lines to be drawn.
    GetNetworkHardwareList(list);
    list.SelectFirst();
    window.Invalidate();
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (code == kOkCode) break;
        if (code < 0 && PendingToolbarCommand != kToolbarNone) break;
    }
    // Escape is used up here, otherwise the menu behind would see it and close too. Other commands
    // stay pending for the menu.
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
    window.hide();
}
