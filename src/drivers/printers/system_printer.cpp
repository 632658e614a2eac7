#include "drivers/printers/system_printer.h"

#include "data/params/parameters.h"
#include "devices/config/device_config.h"
#include "documents/delivery/print_delivery.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"

int GetSystemPrinter(int terminal) {
    if (terminal == 0) terminal = ThisTerminal.number;
    const int printer = GetTerminalParamInt("IMPSIS", 0, terminal);
    // The printer may belong to any terminal and need not be running: its stored record suffices.
    if (printer > 0 && printer <= 0xFFFF && FindDeviceConfig(PrinterDeviceId(printer))) return printer;
    QueueError(ErrorType::Access, Translate("Must configure a system printer for the terminal."));
    return 1;
}
