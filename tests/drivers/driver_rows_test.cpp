/*
 * Fills the device-type registry from the driver list, then checks it row by row: lookup by type
 * id must return the expected figures, and a device object must be creatable for the same id. The
 * registry is shared by the whole process, so the tests install the drivers first and hand the
 * registry an empty type list at the end. Expected values sit in tables local to each test, so a
 * changed driver row has to be changed here as well. The last test also tries children against
 * ports, taken or refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "drivers/driver_list.h"

namespace {

// Every driver's row reaches the registry, so a configured device of its type starts.
TEST(DriverRowsTest, ThePeripheralDriversAreInTheRegistry) {
    InstallDrivers({});
    struct Row {
        uint32_t type_id;
        const char* name;
        // Given as a letter or as its character code: 74 is 'J' and 123 is '{', and both fit a
        // signed char.
        char icon;
        int code_limit;
    } rows[] = {
        {0x01020001, "Generic Costumer Display", 'G', 99},
        {0x01020002, "Internal Display", 'G', 99},
        {0x01020005, "Velleman MML30G", 'G', 99},
        {0x01020008, "Chipcell LED8", 'G', 99},
        {0x02010001, "Magnetic Card Reader", 'H', 99},
        {0x02020001, "Bar Code Reader", 'I', 99},
        {0x02030001, "Led ID", '}', 99},
        {0x02030002, "MS POS iButton", 'H', 99},
        {0x02040001, "Strong RFID", 'H', 99},
        {0x02040002, "Mifare RFID", 'H', 99},
        {0x03010001, "Radio Terminal Receiver", 74, 999},
        {0x03010002, "Antenna V2", 74, 999},
        {0x03010003, "OR Transceiver", 74, 999},
        {0x04010001, "Generic Scale", 'K', 999},
        {0x0A010001, "Orvanto API", 'b', 99},
        {0x01020003, "NCR 7460 Internal Display", 'G', 99},
        {0x08010001, "Generic Caller ID", 123, 99},
        {0x08020001, "AVM Fritz!X PC", 123, 99},
        {0x08030001, "ZyXEL omni.net Caller ID", 123, 99},
        {0x09010002, "Parallel Keypad", 123, 99},
        {0x09010003, "Serial Keypad", 123, 99},
    };
    for (const Row& row : rows) {
        const DeviceType* type = FindDeviceType(row.type_id);
        // Must be an ASSERT: the lines after it read through the pointer, so a missing row has to
        // end the test here.
        ASSERT_NE(type, nullptr) << row.name;
        // row.name is a bare pointer; the std::string makes this a comparison of text and not of
        // addresses.
        EXPECT_EQ(std::string(type->name), row.name);
        EXPECT_EQ(type->icon, row.icon) << row.name;
        EXPECT_EQ(type->code_limit, row.code_limit) << row.name;
        // These rows all have one input and no ports, so both are fixed here and not columns of
        // the table.
        EXPECT_EQ(type->inputs, 1) << row.name;
        EXPECT_EQ(type->ports, 0) << row.name;
        EXPECT_NE(CreateDevice(row.type_id), nullptr) << row.name;
    }
    InstallDeviceTypes({});
}

// The printers, dispensers and door drivers reach the registry too, each with its ports.
TEST(DriverRowsTest, TheFiscalDispenserAndAccessDriversAreInTheRegistry) {
    InstallDrivers({});
    struct Row {
        uint32_t type_id;
        int ports;
        int inputs;
    } rows[] = {
        {0x01010003, 2, 1},  // Legal Printer
        {0x01010004, 0, 0},  // Request Screen
        {0x01010005, 0, 1},  // Coffee Machine
        {0x01010006, 0, 1},  // HTTP relay board
        {0x01010007, 1, 1},  // HW-Group
        {0x01010008, 1, 1},  // Dimep
        {0x01010009, 1, 1},  // Dimep/HW-Group
        {0x0101000D, 0, 0},  // PDF Printer
        {0x06010001, 1, 0},  // Parallel Port
    };
    for (const Row& row : rows) {
        const DeviceType* type = FindDeviceType(row.type_id);
        // The rows have no name, so the type id is printed in hexadecimal, as the table writes it.
        ASSERT_NE(type, nullptr) << std::hex << row.type_id;
        EXPECT_EQ(type->ports, row.ports) << std::hex << row.type_id;
        EXPECT_EQ(type->inputs, row.inputs) << std::hex << row.type_id;
        EXPECT_NE(CreateDevice(row.type_id), nullptr) << std::hex << row.type_id;
    }
    InstallDeviceTypes({});
}

// The terminal controllers are roots with a dialog, and each port takes only its own child.
TEST(DriverRowsTest, TheTerminalControllersAreRootsWithTheirChildren) {
    InstallDrivers({});
    // These three are both the expected children and the full set of candidates tried on every
    // port below.
    constexpr uint32_t kDisplay = 0x01020002, kDrawer = 0x07010001, kReader = 0x02010001;
    struct Row {
        uint32_t type_id;
        const char* name;
        // The index is the port number, so the length doubles as the expected port count.
        std::vector<uint32_t> children;  // by port
    } rows[] = {
        {0x05010002, "POS PAR Microsystems", {kDisplay, kDrawer, kReader}},
        {0x05010003, "NCR 7460", {kReader}},
        {0x05010004, "Bleep TS600", {kDisplay, kDrawer, kReader}},
    };
    for (const Row& row : rows) {
        const DeviceType* type = FindDeviceType(row.type_id);
        ASSERT_NE(type, nullptr) << row.name;
        EXPECT_EQ(std::string(type->name), row.name);
        EXPECT_EQ(type->icon, 78) << row.name;
        EXPECT_EQ(type->inputs, 0) << row.name;
        EXPECT_EQ(type->ports, static_cast<int>(row.children.size())) << row.name;
        EXPECT_NE(type->form, nullptr) << row.name;
        EXPECT_TRUE(IsTopLevelDeviceType(row.type_id)) << row.name;
        EXPECT_NE(CreateDevice(row.type_id), nullptr) << row.name;
        // Tries each candidate on each port, refusals included. With three ports that makes nine
        // checks, of which three expect true; with one port it makes three, and only the reader is
        // expected to fit.
        for (size_t port = 0; port < row.children.size(); ++port)
            for (uint32_t child : {kDisplay, kDrawer, kReader})
                EXPECT_EQ(DeviceMayAttach(row.type_id, static_cast<uint32_t>(port), child),
                          child == row.children[port])
                    << row.name << " port " << port << " child " << std::hex << child;
    }
    InstallDeviceTypes({});
}

}  // namespace
