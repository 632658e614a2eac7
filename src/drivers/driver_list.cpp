/*
 * Gathers the registry rows of the drivers into one table and hands them to the device registry in
 * a single call. The table holds only addresses, while each row is defined beside its driver and
 * brought into view by a header or by an extern declaration here. A new driver therefore needs
 * both a visible declaration and an entry in the table, since InstallDrivers passes on nothing but
 * the table and the rows its caller adds.
 */
#include "drivers/driver_list.h"

#include <iterator>
#include <vector>

#include "devices/framework/device_registry.h"
#include "drivers/access/access_control.h"
#include "drivers/api/api_device.h"
#include "drivers/callerid/caller_id.h"
#include "drivers/controllers/bleep_ts600_controller.h"
#include "drivers/controllers/bleep_ts650.h"
#include "drivers/controllers/bleep_ts750.h"
#include "drivers/controllers/ibm_surepos.h"
#include "drivers/controllers/jarltech_controller.h"
#include "drivers/controllers/ncr7460_controller.h"
#include "drivers/controllers/pos_par_controller.h"
#include "drivers/controllers/sam4s_mux.h"
#include "drivers/dispensers/beverage_dispenser.h"
#include "drivers/displays/character_displays.h"
#include "drivers/displays/graphical_display.h"
#include "drivers/drawers/generic_drawer.h"
#include "drivers/fiscal/legal_printer.h"
#include "drivers/keypads/parallel_keypad.h"
#include "drivers/keypads/serial_keypad.h"
#include "drivers/monitors/request_screen.h"
#include "drivers/ports/bluetooth_port.h"
#include "drivers/ports/file_port.h"
#include "drivers/ports/inactive_ports.h"
#include "drivers/ports/nul_port.h"
#include "drivers/ports/parallel_port.h"
#include "drivers/ports/serial_port.h"
#include "drivers/ports/server_socket_port.h"
#include "drivers/ports/socket_port.h"
#include "drivers/radio/antenna_v2.h"
#include "drivers/radio/or_transceiver.h"
#include "drivers/radio/radio_terminal_receiver.h"
#include "drivers/readers/ibutton_reader.h"
#include "drivers/readers/led_id_reader.h"
#include "drivers/readers/mifare_rfid_reader.h"
#include "drivers/readers/stream_readers.h"
#include "drivers/readers/strong_rfid_reader.h"
#include "drivers/scales/generic_scale.h"

// Each driver's file defines its row; this list names every one of them, and nothing else.
extern const DeviceType kGenericPrinterType;
// A const object at namespace scope has internal linkage unless it is declared extern, so the file
// that defines such a row must also say extern or see a declaration that does; otherwise the
// reference from the table does not link.
extern const DeviceType kScreenPrinterType;
extern const DeviceType kPdfPrinterType;
extern const DeviceType kEmailPrinterType;
extern const DeviceType kSmsPrinterType;

namespace {

// In the order the configuration window lists them.
const DeviceType* const kDriverRows[] = {
    &kParallelPortType,
    &kSerialPortType,
    &kBluetoothPortType,
    &kAndroidBluetoothPortType,
    &kMobilePrinterServicePortType,
    &kFilePortType,
    &kNulPortType,
    &kSocketPortType,
    &kServerSocketPortType,
    &kGenericPrinterType,
    &kScreenPrinterType,
    &kRequestScreenType,
    &kEmailPrinterType,
    &kSmsPrinterType,
    &kPdfPrinterType,
    &kLegalPrinterType,
    &kBeverageDispenserType,
    &kHttpRelayType,
    &kHwGroupAccessType,
    &kDimepAccessType,
    &kDimepHwGroupAccessType,
    &kGenericDisplayType,
    &kInternalDisplayType,
    &kNcrInternalDisplayType,
    &kVellemanDisplayType,
    &kChipcellDisplayType,
    &kGraphicalDisplayType,
    &kMagneticCardReaderType,
    &kBarCodeReaderType,
    &kLedIdReaderType,
    &kIButtonReaderType,
    &kStrongRfidReaderType,
    &kMifareRfidReaderType,
    &kRadioTerminalReceiverType,
    &kAntennaV2Type,
    &kOrTransceiverType,
    &kGenericScaleType,
    &kJarltechControllerType,
    &kPosParControllerType,
    &kNcr7460ControllerType,
    &kBleepTs600ControllerType,
    &kBleepTs750Type,
    &kSam4sMuxType,
    &kBleepTs650Type,
    &kIbmSurePosType,
    &kGenericDrawerType,
    &kApiDeviceType,
    &kParallelKeypadType,
    &kSerialKeypadType,
    &kZyxelCallerIdType,
    &kFritzCallerIdType,
    &kGenericCallerIdType,
};

}  // namespace

// The default argument is an empty span, so a program without further modules installs the table
// alone.
void InstallDrivers(std::span<const DeviceType* const> more) {
    // Copied into a vector because the table is constant and the registry takes all rows in one
    // list.
    std::vector<const DeviceType*> rows(std::begin(kDriverRows), std::end(kDriverRows));
    // Appended at the end, so the table keeps its order and the caller's rows follow in theirs.
    // Duplicates are not looked for here.
    rows.insert(rows.end(), more.begin(), more.end());
    InstallDeviceTypes(rows);
}
