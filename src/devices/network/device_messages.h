#pragma once
// Device messages across the site. Any terminal can send a message to any device by instance id:
// to its driver at once when it runs here, else as a terminal-network record to the terminal that
// owns it. Also the records that keep every terminal's device configuration in step and restart
// their drivers.
#include <cstdint>
#include <span>

#include "foundation/text/string.h"

class DeviceConfig;

enum class [[nodiscard]] DeviceRoute{
    Delivered,  // the driver here took it
    Sent,       // handed to the terminal network for the owner
    NoDevice,   // no configuration, no owner, or the owner is this terminal and runs no driver
};

// Delivers message to the device. With save and a non-zero sequence the job also leaves a spool
// file of that printer number and sequence: at the owner, or here when this terminal owns it.
DeviceRoute RouteDeviceMessage(uint32_t instance_id, std::span<const uint8_t> message, int printer,
                               int spool_sequence, bool save);
DeviceRoute SendDeviceMessage(uint32_t instance_id, std::span<const uint8_t> message);

// The records (byte 0 the code, little-endian).
String BuildDeviceMessage(uint32_t instance_id, std::span<const uint8_t> message);
String BuildDeviceMessageSave(uint32_t instance_id, std::span<const uint8_t> message, int printer,
                              int spool_sequence);
String BuildDeviceSetInfo(const DeviceConfig& config);

// Handlers of DEVICE_MESSAGE / DEVICE_MESSAGE_SAVE and DEVICE_SET_INFO, on the record's bytes.
// Records shorter than their layout are dropped.
void HandleDeviceMessage(std::span<const uint8_t> record);
void HandleDeviceSetInfo(std::span<const uint8_t> record);
// Replaces the record's properties by those of a DEVICE_SET_INFO; false (nothing changed) when the
// record is short or names another device.
[[nodiscard]] bool LoadConfigFromMessage(DeviceConfig& config, std::span<const uint8_t> record);

// Sends the record's configuration to every terminal, this one included.
void BroadcastDeviceConfig(const DeviceConfig& config);
// Asks every terminal, this one included, to restart its drivers.
void BroadcastInitDeviceDrivers();

// Adds the rows of INIT_DEVICE_DRIVERS, DEVICE_MESSAGE, DEVICE_SET_INFO and DEVICE_MESSAGE_SAVE.
void RegisterDeviceMessageHandlers();
