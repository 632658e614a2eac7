/*
 * Turns a plug-in command into a cash machine's operator menu. Each command carries a family base
 * and a permission flag; the family is resolved to a device configured for this terminal, then to
 * its driver. The lookup runs anew on every command, so no device id is kept between calls.
 */
#include "cashmachines/payment/cash_menus.h"

#include "cashmachines/base/cash_machine.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "devices/config/device_config.h"
#include "devices/drivers_process/device_drivers.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "integrations/plugins/plugin_commands.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr uint32_t kGlory = 0x0C040000;
constexpr uint32_t kSafePay = 0x0C030000;
constexpr uint32_t kCashlogy = 0x0C060000;
constexpr int kGloryMenuOperation = 204;

}  // namespace

uint32_t FindTerminalDeviceOfFamily(uint32_t family_id) {
    for (uint32_t number = 1; number <= 99; ++number) {
        const DeviceConfig* config = FindDeviceConfig(family_id + number);
        // Gaps in the numbering are skipped. Base 0x0C040000 with number 2 gives id 0x0C040002.
        if (config && config->GetInt("POSTO") == ThisTerminal.number) return family_id + number;
    }
    return 0;
}

void OpenCashMachineMenu(uint32_t family_id, bool needs_permission) {
    const uint32_t id = FindTerminalDeviceOfFamily(family_id);
    if (id == 0) {
        (void)ErrorBox(ErrorType::Devices, Translate("Device not found"));
        return;
    }
    // The configuration was found just above, so it is not null here; only the low 16 bits of
    // DEV_ID count.
    if ((FindDeviceConfig(id)->GetHex("DEV_ID") & 0xFFFF) != 1) return;
    // The cast also yields null for a null driver, so one check covers both cases.
    auto* machine = dynamic_cast<CashMachine*>(FindDeviceDriver(id));
    if (!machine) return;
    if (needs_permission && !EmployeeMayDo(CurrentEmployee(), kGloryMenuOperation)) {
        QueueWarning(Translate("User has not permission to access Glory Plugin"));
        return;
    }
    // Stays in force until OperatorMenu returns.
    DriverCallGuard guard;
    machine->OperatorMenu();
}

void ConnectCashMachineMenus() {
    AddInternalPlugIn(String("Glory"), [] { OpenCashMachineMenu(kGlory, true); });
    AddInternalPlugIn(String("SafePay"), [] { OpenCashMachineMenu(kSafePay, false); });
    AddInternalPlugIn(String("Cashlogy"), [] { OpenCashMachineMenu(kCashlogy, false); });
}
