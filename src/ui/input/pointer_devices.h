#pragma once
// The pointer devices: the configured serial touch screen or PS/2 mouse, Linux input-event devices
// and the UDP pointer port, each a scheduler process on its descriptor that decodes what it reads
// and reports it to the pointer state.
#include <cstdint>
#include <span>

#include "ui/input/pointer_packets.h"

// Opens the UDP port and the device of "POINTER" and registers their processes; nothing for a
// program that runs only for a remote viewer.
void InitPointer();
// Opens "TOUCHDEVICE" (else /dev/psaux, /dev/misc/psaux); false when nothing could be opened.
bool OpenPointerDevice();
// Opens every input-event device matching "TOUCHDEVICE" (at most 32).
void OpenInputEventDevices();
// The "Updated input devices" process: opens hot-plugged devices, those not yet in the list.
void RefreshInputEventDevices();
void CloseInputEventDevices();
// Closes every pointer device and the UDP port.
void ClosePointerDevices();
// Stop and restart watching the pointer descriptors (the console is switched away and back).
void SuspendPointerInput();
void ResumePointerInput();

// Feeds bytes of the serial or PS/2 device as its process does (also for tests on a pty).
void FeedPointerBytes(PointerPacketDecoder& decoder, std::span<const uint8_t> bytes);
// Applies one Linux input event (type, code, value) of a device.
void ApplyInputEvent(InputEventState& state, int type, int code, int value);
// Applies one UDP datagram.
void ApplyPointerDatagramBytes(std::span<const uint8_t> bytes);
// The UDP port bound (loopback), -1 when none.
int PointerUdpPort();
