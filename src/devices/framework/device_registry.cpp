#include "devices/framework/device_registry.h"

#include <vector>

#include "devices/framework/device.h"
#include "devices/settings/settings_form.h"

namespace {

constexpr uint32_t kExact = 0xFFFFFFFF;
constexpr uint32_t kSubclass = 0xFFFF0000;
constexpr uint32_t kClass = 0xFF000000;

// Type ids named by the rules.
enum : uint32_t {
    GenericPrinter = 0x01010001,
    ScreenPrinter = 0x01010002,
    LegalPrinter = 0x01010003,
    RequestScreen = 0x01010004,
    CoffeeMachine = 0x01010005,
    EmailPrinter = 0x0101000A,
    SmsPrinter = 0x0101000B,
    PdfPrinter = 0x0101000D,
    GenericDisplay = 0x01020001,
    InternalDisplay = 0x01020002,
    NcrInternalDisplay = 0x01020003,
    VirtualDisplay = 0x01020004,
    Velleman = 0x01020005,
    GraphicalDisplay = 0x01020006,
    ChipcellLed8 = 0x01020008,
    MagneticCardReader = 0x02010001,
    BarCodeReader = 0x02020001,
    GenericScale = 0x04010001,
    Jarltech = 0x05010001,
    PosPar = 0x05010002,
    Ncr7460 = 0x05010003,
    BleepTs600 = 0x05010004,
    BleepTs650 = 0x05010005,
    IbmSurePos = 0x05010006,
    BleepTs750 = 0x05010007,
    Sam4sMux = 0x05010008,
    ParallelPort = 0x06010001,
    SerialPort = 0x06020004,
    BluetoothPort = 0x06020005,
    AndroidBluetoothPort = 0x06020006,
    MobilePrinterService = 0x06020007,
    GenericFile = 0x06030001,
    NulPort = 0x06050001,
    SocketPort = 0x06060001,
    ServerSocketPort = 0x06060002,
    GenericDrawer = 0x07010001,
    ParallelKeypad = 0x09010002,
    SerialKeypad = 0x09010003,
    ApiDevice = 0x0A010001,
    Netpay = 0x0B010001,
    ParaRede = 0x0B020001,
    Ingenico = 0x0B030001,
    IngenicoV2 = 0x0B030002,
    IngenicoISelf = 0x0B030003,
    Gfi = 0x0B040001,
    Ocius = 0x0B050001,
    Ccv = 0x0B060001,
    IngenicoHsbc = 0x0B070001,
    IngelinkSvdi = 0x0B080001,
    IngenicoUnicre = 0x0B090001,
    Petrotec = 0x0B100001,
    PetrotecS900 = 0x0B100002,
    CashDro = 0x0C010001,
    CashDro35 = 0x0C010002,
    CashGuard = 0x0C020001,
    CashGuardWeb = 0x0C020002,
    SafePay = 0x0C030001,
    Glory = 0x0C040001,
    Vne = 0x0C050001,
    Cashlogy = 0x0C060001,
};

// The caller identification drivers sit on any line port.
constexpr uint32_t kCallerIds = 0x08000000;

constexpr DeviceAttachRule One(uint32_t parent, uint32_t port, uint32_t type) {
    return {parent, port, kExact, type};
}
constexpr DeviceAttachRule Sub(uint32_t parent, uint32_t port, uint32_t id) {
    return {parent, port, kSubclass, id};
}
constexpr DeviceAttachRule Cls(uint32_t parent, uint32_t port, uint32_t id) {
    return {parent, port, kClass, id};
}

constexpr DeviceAttachRule kRules[] = {
    One(GenericPrinter, 0, GenericDrawer),
    One(GenericPrinter, 1, GenericDrawer),
    One(GenericPrinter, 2, GenericDisplay),
    One(LegalPrinter, 0, GenericDrawer),
    One(LegalPrinter, 1, GenericDrawer),
    Cls(0x01010007, 0, 0x02000000),
    Cls(0x01010008, 0, 0x02000000),
    Cls(0x01010009, 0, 0x02000000),
    One(ParallelPort, 0, GenericPrinter),
    One(ParallelPort, 0, ParallelKeypad),
    One(ParallelPort, 0, NcrInternalDisplay),
    One(GenericFile, 0, GenericPrinter),
    One(NulPort, 0, GenericPrinter),
    One(NulPort, 0, BarCodeReader),
    One(BluetoothPort, 0, GenericPrinter),
    One(BluetoothPort, 0, IngenicoHsbc),
    One(BluetoothPort, 0, Netpay),
    One(BluetoothPort, 0, ParaRede),
    One(BluetoothPort, 0, Ingenico),
    One(BluetoothPort, 0, IngenicoV2),
    One(BluetoothPort, 0, IngenicoISelf),
    One(BluetoothPort, 0, Gfi),
    One(AndroidBluetoothPort, 0, GenericPrinter),
    One(AndroidBluetoothPort, 0, IngenicoHsbc),
    One(MobilePrinterService, 0, GenericPrinter),
    Sub(SerialPort, 0, 0x03010000),
    Cls(SerialPort, 0, 0x02000000),
    One(SerialPort, 0, Jarltech),
    One(SerialPort, 0, BleepTs650),
    One(SerialPort, 0, IbmSurePos),
    One(SerialPort, 0, GenericScale),
    One(SerialPort, 0, GenericPrinter),
    One(SerialPort, 0, LegalPrinter),
    One(SerialPort, 0, GenericDisplay),
    One(SerialPort, 0, Velleman),
    One(SerialPort, 0, ChipcellLed8),
    One(SerialPort, 0, SerialKeypad),
    One(SerialPort, 0, CoffeeMachine),
    One(SerialPort, 0, Netpay),
    One(SerialPort, 0, ParaRede),
    One(SerialPort, 0, Ingenico),
    One(SerialPort, 0, IngenicoV2),
    One(SerialPort, 0, IngenicoISelf),
    One(SerialPort, 0, Gfi),
    One(SerialPort, 0, Ocius),
    One(SerialPort, 0, Ccv),
    One(SerialPort, 0, IngenicoHsbc),
    One(SerialPort, 0, IngenicoUnicre),
    One(SerialPort, 0, CashGuard),
    One(SerialPort, 0, SafePay),
    Cls(SerialPort, 0, kCallerIds),
    One(Jarltech, 0, GenericPrinter),
    One(Jarltech, 1, GenericPrinter),
    One(Jarltech, 2, GenericPrinter),
    One(Jarltech, 3, GenericPrinter),
    One(Jarltech, 4, MagneticCardReader),
    One(Jarltech, 5, InternalDisplay),
    One(Jarltech, 7, GenericDrawer),
    One(SocketPort, 0, GenericPrinter),
    One(SocketPort, 0, GenericDisplay),
    Cls(SocketPort, 0, 0x02000000),
    Sub(SocketPort, 0, 0x03010000),
    One(SocketPort, 0, GenericScale),
    One(SocketPort, 0, Netpay),
    One(SocketPort, 0, ParaRede),
    One(SocketPort, 0, Ingenico),
    One(SocketPort, 0, IngenicoV2),
    One(SocketPort, 0, IngenicoISelf),
    One(SocketPort, 0, Gfi),
    One(SocketPort, 0, IngelinkSvdi),
    One(SocketPort, 0, Petrotec),
    One(SocketPort, 0, PetrotecS900),
    One(SocketPort, 0, SafePay),
    One(SocketPort, 0, Glory),
    One(SocketPort, 0, Cashlogy),
    One(SocketPort, 0, ApiDevice),
    One(SocketPort, 0, LegalPrinter),
    One(SocketPort, 0, CoffeeMachine),
    Cls(SocketPort, 0, kCallerIds),
    One(ServerSocketPort, 0, GenericPrinter),
    One(ServerSocketPort, 0, GenericDisplay),
    Cls(ServerSocketPort, 0, 0x02000000),
    Sub(ServerSocketPort, 0, 0x03010000),
    One(ServerSocketPort, 0, GenericScale),
    One(ServerSocketPort, 0, ApiDevice),
    One(ServerSocketPort, 0, LegalPrinter),
    One(ServerSocketPort, 0, CoffeeMachine),
    One(ServerSocketPort, 0, 0x01010006),
    One(SocketPort, 0, 0x01010006),
    One(SocketPort, 0, 0x01010007),
    One(SocketPort, 0, 0x01010008),
    One(SocketPort, 0, 0x01010009),
    Cls(ServerSocketPort, 0, kCallerIds),
    One(PosPar, 0, InternalDisplay),
    One(PosPar, 1, GenericDrawer),
    One(PosPar, 2, MagneticCardReader),
    One(Ncr7460, 0, MagneticCardReader),
    One(BleepTs600, 0, InternalDisplay),
    One(BleepTs600, 1, GenericDrawer),
    One(BleepTs600, 2, MagneticCardReader),
    One(BleepTs650, 0, InternalDisplay),
    One(BleepTs650, 1, MagneticCardReader),
    One(BleepTs650, 2, GenericDrawer),
    One(BleepTs650, 3, GenericDrawer),
    One(IbmSurePos, 0, GenericDrawer),
    One(IbmSurePos, 1, GenericDrawer),
    One(BleepTs750, 0, GenericDrawer),
    One(Sam4sMux, 0, GenericDrawer),
    One(Sam4sMux, 1, InternalDisplay),
    One(Sam4sMux, 2, GenericPrinter),
    One(Sam4sMux, 3, MagneticCardReader),
    One(Sam4sMux, 4, GenericDrawer),
    One(Sam4sMux, 5, GenericDrawer),
    Cls(kTopLevel, 0, 0x06000000),
    One(kTopLevel, 0, ScreenPrinter),
    One(kTopLevel, 0, RequestScreen),
    One(kTopLevel, 0, VirtualDisplay),
    One(kTopLevel, 0, GraphicalDisplay),
    One(kTopLevel, 0, PosPar),
    One(kTopLevel, 0, Ncr7460),
    One(kTopLevel, 0, BleepTs600),
    One(kTopLevel, 0, BleepTs750),
    One(kTopLevel, 0, Sam4sMux),
    One(kTopLevel, 0, 0x0501000A),
    One(kTopLevel, 0, CashDro),
    One(kTopLevel, 0, CashDro35),
    One(kTopLevel, 0, Vne),
    One(kTopLevel, 0, CashGuardWeb),
    One(kTopLevel, 0, EmailPrinter),
    One(kTopLevel, 0, SmsPrinter),
    One(kTopLevel, 0, PdfPrinter),
    One(kTopLevel, 0, 0x0B150001),
};
static_assert(std::size(kRules) == 132);

const DeviceType kEndRow{};
std::vector<const DeviceType*> g_rows;

}  // namespace

bool DeviceType::Configure(DeviceConfig& config) const {
    if (configure) {
        configure(config);
        return true;
    }
    if (!form) return false;
    (void)form->Run(config);
    return true;
}

void DeviceType::WriteDefaults(DeviceConfig& config) const {
    if (set_defaults)
        set_defaults(config);
    else if (form)
        form->WriteDefaults(config);
}

std::span<const DeviceAttachRule> DeviceAttachRules() { return kRules; }

void InstallDeviceTypes(std::span<const DeviceType* const> rows) { g_rows.assign(rows.begin(), rows.end()); }

const DeviceType& DeviceTypeAt(int index) {
    if (index < 0 || index >= static_cast<int>(g_rows.size())) return kEndRow;
    return *g_rows[index];
}

int DeviceTypeCount() { return static_cast<int>(g_rows.size()); }

const DeviceType* FindDeviceType(uint32_t type_id) {
    if (type_id == 0) return nullptr;
    for (const DeviceType* row : g_rows)
        if (row->type_id == type_id) return row;
    return nullptr;
}

std::unique_ptr<Device> CreateDevice(uint32_t type_id) {
    const DeviceType* row = FindDeviceType(type_id);
    if (!row || !row->create) return nullptr;
    return row->create(type_id);
}

int GetDeviceCodeLimit(uint32_t id) {
    for (const DeviceType* row : g_rows)
        if (DeviceSubclassOf(row->type_id) == DeviceSubclassOf(id)) return row->code_limit;
    return 0;
}

bool DeviceMayAttach(uint32_t parent, uint32_t port, uint32_t child) {
    for (const DeviceAttachRule& rule : kRules)
        if (rule.parent == parent && rule.port == port && (child & rule.mask) == rule.value) return true;
    return false;
}

bool IsTopLevelDeviceType(uint32_t type_id) { return DeviceMayAttach(kTopLevel, 0, type_id); }

bool IsRequestScreenType(uint32_t type_id) {
    return (type_id >= 0x01010004 && type_id <= 0x01010007) || type_id == 0x01010009;
}
