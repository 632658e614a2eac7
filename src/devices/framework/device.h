#pragma once
// Device: the base of every driver, one object per configured device of this terminal. The drivers
// process (drivers_process/device_drivers.h) owns the objects: it creates them from the registry,
// hands them their configuration, wires their ports and inputs and then opens, polls and closes
// them. Nothing here blocks: every exchange with hardware happens inside Poll and Control.
#include <cstdint>
#include <span>
#include <vector>

#include "devices/config/device_config.h"
#include "devices/framework/device_ids.h"
#include "foundation/text/string.h"

class DeviceLinkEnd;
struct DeviceType;

class Device {
  public:
    Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    virtual ~Device() = default;

    // Starts the device (opens its port, sends its start-up sequence).
    virtual void Init() {}
    // Stops the device. Without force a device that still has output to finish answers false and is
    // asked again; with force it must close at once. True when closed.
    [[nodiscard]] virtual bool Close(bool force);
    // One slice of work: read the input, advance the state machines, write to the port. Called
    // every 2 ms while any device needs it; must return at once and, when there is nothing to do,
    // touch nothing but memory.
    virtual void Poll() {}
    // Whether Poll has work now: output queued, a step that time drives, or input that comes only
    // through polls. While no device has, the drivers are polled once a second, and at once after a
    // message or a call from outside reaches one. By default every device has.
    virtual bool NeedsPolling() const { return true; }
    // For a device without work now whose Poll has a step that time drives later (a status
    // enquiry, a reconnect, a periodic query): the milliseconds until that step is due, 0 when it is
    // due now, kNoTimedStep when there is none. While no device needs polling, the drivers process
    // sleeps until the earliest of these (at most a second).
    static constexpr int64_t kNoTimedStep = -1;
    virtual int64_t MillisToNextStep() const { return kNoTimedStep; }
    // True for a port whose Poll writes all that its child queued and reports completion in that
    // same poll (a file): its child may poll it for each of many jobs instead of leaving one job to
    // each pass of the drivers process.
    virtual bool CompletesOutputInOnePoll() const { return false; }
    // Replaces the configuration copy. Drivers that keep settings in members override it, call the
    // base first and read them again, so that Poll never looks a setting up by name.
    virtual void SetInfo(const DeviceConfig& config) { config_ = config; }
    // Delivers a message whose first byte is a code of the receiving driver. The bytes are the
    // sender's: a driver copies what it keeps, and a message shorter than its layout is dropped.
    virtual int Control(std::span<const uint8_t> message);
    // True when the traffic of this device holds card data, keys or passwords, so that byte dumps
    // of its links are never logged. By default readers, controllers, antennas and payment
    // terminals; drivers of other classes that carry secrets override it.
    virtual bool CarriesSecrets() const;

    // The NAME setting ("" when it has none).
    const String& GetName() const { return config_.GetString("NAME"); }
    const DeviceConfig& Config() const { return config_; }

    uint32_t TypeId() const { return type_id_; }
    uint32_t InstanceId() const { return instance_id_; }
    const DeviceType* Type() const { return type_; }
    uint32_t status = kDeviceReady;

    // The ends of the connections this device sits on (inputs) and offers (ports); null where
    // nothing is connected. Index 0 is input or port number 1.
    DeviceLinkEnd* Input(int index) const;
    DeviceLinkEnd* Port(int index) const;
    int PortCount() const { return static_cast<int>(ports_.size()); }
    int InputCount() const { return static_cast<int>(inputs_.size()); }

    // Calls Init, then opens the device on every occupied port, port 1 first.
    void OpenTree();
    // Clears every port whose link leads to peer (a child destroyed while this device lives on).
    void DetachPeer(const Device& peer);

    // For the drivers process and test rigs only: identity and empty link arrays (set before
    // SetInfo and Init), then the ends of the wired connections.
    void Establish(uint32_t instance_id, const DeviceType* type, uint32_t type_id, int ports, int inputs);
    void SetPort(int index, DeviceLinkEnd* end) { ports_[index] = end; }
    void SetInput(int index, DeviceLinkEnd* end) { inputs_[index] = end; }

  private:
    std::vector<DeviceLinkEnd*> inputs_;
    std::vector<DeviceLinkEnd*> ports_;
    DeviceConfig config_;
    const DeviceType* type_ = nullptr;
    uint32_t type_id_ = 0;
    uint32_t instance_id_ = 0;
};
