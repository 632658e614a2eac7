#pragma once
// The numbers that name device kinds, devices and their states. A type id is 0xCCSSMMMM (class,
// subclass, model); an instance id keeps the class and subclass of its type in the high 16 bits and
// the device code (1 to 9999) in the low 16 bits. Both travel in the drivers file and in messages.
#include <cstdint>

constexpr uint32_t DeviceClassOf(uint32_t id) { return id & 0xFF000000u; }
constexpr uint32_t DeviceSubclassOf(uint32_t id) { return id & 0xFFFF0000u; }
constexpr int DeviceCodeOf(uint32_t instance_id) { return static_cast<int>(instance_id & 0xFFFFu); }

// Classes (the top byte of a type id).
enum DeviceClass : uint32_t {
    kOutputDevices = 0x01000000,
    kReaderDevices = 0x02000000,
    kRadioDevices = 0x03000000,
    kScaleDevices = 0x04000000,
    kControllerDevices = 0x05000000,
    kPortDevices = 0x06000000,
    kDrawerDevices = 0x07000000,
    kKeypadDevices = 0x09000000,
    kApiDevices = 0x0A000000,
    kPaymentTerminals = 0x0B000000,
    kCashMachines = 0x0C000000,
};
inline constexpr uint32_t kPrinterSubclass = 0x01010000;
inline constexpr uint32_t kDisplaySubclass = 0x01020000;
inline constexpr uint32_t kAntennaSubclass = 0x03010000;
inline constexpr uint32_t kSocketPortSubclass = 0x06060000;

// Customer display n is the device with this instance id (printers: PrinterDeviceId).
constexpr uint32_t DisplayDeviceId(int display) { return kDisplaySubclass | static_cast<uint32_t>(display); }

// The status word of a device: the high 16 bits a state, the low 16 bits its detail.
enum DeviceStatus : uint32_t {
    kDeviceReady = 0,
    kDeviceBusy = 0x10000,            // a job is with the port; the port sets ready when done
    kDeviceError = 0x20000,           // + a PortError reported by the port below
    kDeviceErrorAnnounced = 0x30000,  // a printer has told the user
    kDeviceUnavailable = 0x40000,     // could not start; the link setters never overwrite it
};
constexpr uint32_t DeviceStateOf(uint32_t status) { return status >> 16; }
// State 2 or 3: the port reported an error, announced or not.
constexpr bool DeviceInError(uint32_t status) { return ((status >> 17) & 0x7F) == 1; }

// The detail of an error status, also sent in the printer error announcement.
enum class PortError : uint16_t {
    PaperOut = 0,
    Timeout = 1,
    NotReady = 2,
    InvalidFile = 3,
    LowPaper = 4,
    OffLine = 5,
};
constexpr uint32_t DeviceErrorStatus(PortError error) { return kDeviceError | static_cast<uint32_t>(error); }

// Message codes every driver may receive; the rest belong to each driver.
enum class DeviceCode : uint8_t {
    ScreenInactive = 0xC8,  // the program's screen went to the background
    ScreenActive = 0xC9,
};
