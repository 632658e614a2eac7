#include "devices/network/device_messages.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/config/device_config.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device.h"
#include "documents/delivery/print_delivery.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/log/log.h"
#include "foundation/settings/terminal_identity.h"
#include "net/messages/net_message.h"

namespace {

constexpr size_t kMessageHeader = 5;       // code, instance id
constexpr size_t kMessageSaveHeader = 17;  // code, id, length, printer, sequence
constexpr size_t kSetInfoHeader = 37;      // code, id, 32-byte name

std::span<const uint8_t> Bytes(const String& text) {
    return {reinterpret_cast<const uint8_t*>(text.Data()), static_cast<size_t>(text.Length())};
}

void SendRecord(int destination, const String& record) { NetworkSendMessage(destination, Bytes(record)); }

void Deliver(Device& device, std::span<const uint8_t> message) {
    if (message.empty()) return;  // no code: nothing to deliver
    DriverCallGuard guard;        // a restart asked for by the driver waits until it has returned,
    device.Control(message);      // and the drivers are polled at once for what it was given
}

// Where a serialised print job holds its spool sequence: after its code, printer and format version.
constexpr size_t kJobSequenceAt = 5;

void SpoolHere(std::span<const uint8_t> message, int printer, int spool_sequence) {
    String path = SpoolFileName(printer, spool_sequence);
    std::string_view data(reinterpret_cast<const char*>(message.data()), message.size());
    // The message is delivered in any case; the printer reports a spool file it cannot read.
    if (!WriteSpoolFile(path.CStr(), data))
        Log(LogCategory::Device, 1, "spool file %s not written", path.CStr());
}

// Spools the job and delivers it. When a job of the printer still waits under its sequence, it takes
// the next free one of its terminal's (none when all are taken), in the job as well, so that the
// waiting job keeps its file and the printer renames and removes only the new job's own.
void SpoolAndDeliver(Device& device, std::span<const uint8_t> message, int printer, int spool_sequence) {
    const int free_sequence = FreeSpoolSequence(printer, spool_sequence);
    if (free_sequence == spool_sequence || message.size() < kJobSequenceAt + 4) {
        SpoolHere(message, printer, spool_sequence);
        Deliver(device, message);
        return;
    }
    Log(LogCategory::Device, 1, "printer %d: spool sequence %d still holds a job; spooled as %d", printer,
        spool_sequence, free_sequence);
    std::vector<uint8_t> job(message.begin(), message.end());
    for (size_t k = 0; k < 4; ++k)
        job[kJobSequenceAt + k] = static_cast<uint8_t>(static_cast<uint32_t>(free_sequence) >> (8 * k));
    if (free_sequence != 0) SpoolHere(job, printer, free_sequence);
    Deliver(device, job);
}

}  // namespace

String BuildDeviceMessage(uint32_t instance_id, std::span<const uint8_t> message) {
    String record;
    ByteWriter out(record);
    out.U8(static_cast<uint8_t>(NetCode::DeviceMessage));
    out.U32(instance_id);
    out.Bytes(std::string_view(reinterpret_cast<const char*>(message.data()), message.size()));
    return record;
}

String BuildDeviceMessageSave(uint32_t instance_id, std::span<const uint8_t> message, int printer,
                              int spool_sequence) {
    String record;
    ByteWriter out(record);
    out.U8(static_cast<uint8_t>(NetCode::DeviceMessageSave));
    out.U32(instance_id);
    out.U32(static_cast<uint32_t>(message.size()));
    out.I32(printer);
    out.I32(spool_sequence);
    out.Bytes(std::string_view(reinterpret_cast<const char*>(message.data()), message.size()));
    return record;
}

String BuildDeviceSetInfo(const DeviceConfig& config) {
    String record;
    ByteWriter out(record);
    out.U8(static_cast<uint8_t>(NetCode::DeviceSetInfo));
    out.U32(config.InstanceId());
    char name[32] = {};
    std::memcpy(name, config.Name().Data(), std::min(config.Name().Length(), DeviceConfig::kMaxName));
    record.AppendBytes(name, 32);
    for (const DeviceProperty& property : config.Properties()) property.WriteWire(record);
    return record;
}

DeviceRoute RouteDeviceMessage(uint32_t instance_id, std::span<const uint8_t> message, int printer,
                               int spool_sequence, bool save) {
    const DeviceConfig* config = FindDeviceConfig(instance_id);
    if (!config) return DeviceRoute::NoDevice;
    int owner = config->GetInt("POSTO");
    if (owner <= 0) return DeviceRoute::NoDevice;
    if (owner == ThisTerminal.number) {
        Device* device = FindDeviceDriver(instance_id);
        if (!device) return DeviceRoute::NoDevice;
        // The owner spools what it is asked to save, also its own jobs, so that a crash or a
        // drivers restart cannot lose them.
        if (save && spool_sequence != 0)
            SpoolAndDeliver(*device, message, printer, spool_sequence);
        else
            Deliver(*device, message);
        return DeviceRoute::Delivered;
    }
    String record = save ? BuildDeviceMessageSave(instance_id, message, printer, spool_sequence)
                         : BuildDeviceMessage(instance_id, message);
    SendRecord(owner, record);
    return DeviceRoute::Sent;
}

DeviceRoute SendDeviceMessage(uint32_t instance_id, std::span<const uint8_t> message) {
    return RouteDeviceMessage(instance_id, message, 0, 0, false);
}

void HandleDeviceMessage(std::span<const uint8_t> record) {
    ByteReader in(record.data(), record.size());
    uint8_t code = in.U8();
    uint32_t instance_id = in.U32();
    if (in.Failed()) return;
    std::span<const uint8_t> message;
    if (code == static_cast<uint8_t>(NetCode::DeviceMessageSave)) {
        uint32_t length = in.U32();
        int printer = in.I32();
        int sequence = in.I32();
        if (in.Failed() || length > in.Remaining()) return;  // shorter than it says: dropped
        message = record.subspan(kMessageSaveHeader, length);
        Device* device = FindDeviceDriver(instance_id);
        if (!device) return;
        if (sequence != 0)
            SpoolAndDeliver(*device, message, printer, sequence);
        else
            Deliver(*device, message);
        return;
    }
    message = record.subspan(kMessageHeader);
    if (Device* device = FindDeviceDriver(instance_id)) Deliver(*device, message);
}

bool LoadConfigFromMessage(DeviceConfig& config, std::span<const uint8_t> record) {
    if (record.size() < kSetInfoHeader) return false;
    ByteReader in(record.data(), record.size());
    in.U8();
    uint32_t instance_id = in.U32();
    const char* raw = reinterpret_cast<const char*>(record.data() + 5);
    String name(raw, static_cast<int>(strnlen(raw, DeviceConfig::kMaxName)));
    // The name must be the id the record is addressed to: a record may not rename another.
    if (DeviceConfig(name.View()).InstanceId() != instance_id || name != String::Format("%08X", instance_id))
        return false;
    DeviceConfig loaded(name.View());
    for (size_t at = kSetInfoHeader; at + DeviceProperty::kWireSize <= record.size();
         at += DeviceProperty::kWireSize)
        loaded.Append(DeviceProperty::FromWire(record.subspan(at, DeviceProperty::kWireSize)));
    config = std::move(loaded);
    return true;
}

void HandleDeviceSetInfo(std::span<const uint8_t> record) {
    if (record.size() < kSetInfoHeader) return;
    uint32_t instance_id =
        record[1] | record[2] << 8 | record[3] << 16 | static_cast<uint32_t>(record[4]) << 24;
    DeviceConfig* config = FindDeviceConfig(instance_id);
    if (!config || !LoadConfigFromMessage(*config, record)) return;
    if (Device* device = FindDeviceDriver(instance_id)) {
        DriverCallGuard guard;
        device->SetInfo(*config);
    }
    if (ThisTerminal.IsMaster()) (void)SaveDeviceConfigs();  // a failed save is reported there
}

void BroadcastDeviceConfig(const DeviceConfig& config) {
    SendRecord(kToEveryTerminal, BuildDeviceSetInfo(config));
}

void BroadcastInitDeviceDrivers() {
    const uint8_t record[1] = {static_cast<uint8_t>(NetCode::InitDeviceDrivers)};
    NetworkSendMessage(kToEveryTerminal, record);
}

void RegisterDeviceMessageHandlers() {
    RegisterNetHandler(NetCode::InitDeviceDrivers, false, [] { StartDeviceDrivers(); });
    RegisterNetHandler(NetCode::DeviceMessage, false, [] { HandleDeviceMessage(CurrentNetPayload()); });
    RegisterNetHandler(NetCode::DeviceMessageSave, false, [] { HandleDeviceMessage(CurrentNetPayload()); });
    RegisterNetHandler(NetCode::DeviceSetInfo, false, [] { HandleDeviceSetInfo(CurrentNetPayload()); });
}
