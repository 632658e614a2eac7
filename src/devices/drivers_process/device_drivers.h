#pragma once
// The running devices of this terminal. StartDeviceDrivers builds them from the drivers file (at
// start-up and whenever INIT_DEVICE_DRIVERS arrives), wires the "CONNECTIONS" between them, opens
// the root trees and registers the "Drivers Communication Process", which polls every driver every
// 2 ms while one of them needs it (Device::NeedsPolling); otherwise it sleeps until the earliest
// timed step of a driver (Device::MillisToNextStep), at most a second. A message, a guarded call
// that reaches a driver, or input that a port hands to its child wakes it. CloseDeviceDrivers lets them
// drain, then closes and destroys them.
//
// A restart may be asked for while a driver's own call (a dialog, a poll, a control) is on the
// stack: the drivers are then destroyed once the outermost of those calls has returned, so no
// driver is freed under its own feet. Code that keeps a driver beyond one call keeps its instance
// id and looks it up again with FindDeviceDriver.
#include <cstdint>
#include <functional>
#include <span>

class Device;
class ListBox;

void StartDeviceDrivers();
void CloseDeviceDrivers();
// Lets the running devices finish their pending work: about a second quietly, then the "Device
// Shutdown" window until they are done or "Abort" is pressed.
void TryCloseDeviceDrivers();
// The running driver with that instance id, or null.
Device* FindDeviceDriver(uint32_t instance_id);
// The running drivers, in the order of their records.
std::span<Device* const> RunningDeviceDrivers();
// The scheduler callback of the "Drivers Communication Process"; true while a device needs polling.
bool PollDeviceDrivers(void* context);
// Puts the drivers process back on its 2 ms period at once, for work just given to a driver.
void WakeDeviceDrivers();
// Refills the list with the devices of this terminal still open and closes those that can close;
// true while some are still open.
bool TryCloseTerminalDevices(ListBox& list);

// Runs call with the driver at the next idle moment of the user-event wait, looked up again by
// instance id then: a driver destroyed meanwhile (a restart) is skipped.
using DriverIdleCall = void (*)(Device& device);
void PostDriverIdleCall(uint32_t instance_id, DriverIdleCall call);

// Marks a driver call in progress (dialogs, polls and controls made from outside the drivers
// process); a restart asked for meanwhile waits until the last guard is gone.
class DriverCallGuard {
  public:
    DriverCallGuard();
    ~DriverCallGuard();
    DriverCallGuard(const DriverCallGuard&) = delete;
    DriverCallGuard& operator=(const DriverCallGuard&) = delete;
};

// Connected by the screen module: whether the program's screen is in front (the drivers are told
// when it changes). It runs every 2 ms, so it answers from memory, never with a system call.
// Without it the screen counts as active.
void SetScreenActiveProbe(std::function<bool()> probe);
