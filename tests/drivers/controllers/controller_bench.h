#pragma once
// A terminal controller on a scripted register bank: I/O ports and physical-memory registers are
// bytes the test sets or answers through a handler, every write is recorded, and the controller's
// ports lead to plain child devices whose queues the test reads and fills. The clock moves 1 us at
// each reading, so the driver's busy waits end.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devices/config/device_config.h"
#include "devices/framework/device.h"
#include "devices/links/device_connection.h"
#include "foundation/platform/port_io.h"
#include "support/fake_clock.h"
#include "support/fake_system_calls.h"

class SteppingClock : public FakeClock {
  public:
    int64_t MonotonicNanos() override {
        AdvanceNs(1000);
        return monotonic_ns;
    }
};

class RegisterBank : public FakeSystemCalls {
  public:
    // With refused, the kernel denies the I/O privilege and the memory device.
    explicit RegisterBank(bool refused = false) : FakeSystemCalls(refused ? EPERM : 0) { PortIoDisable(); }

    uint8_t InByte(uint16_t port) override {
        ++port_reads;
        ++reads[port];
        if (in) return in(port);
        return registers[port];
    }
    void OutByte(uint16_t port, uint8_t value) override {
        writes.emplace_back(port, value);
        registers[port] = value;
        if (out) out(port, value);
    }
    ssize_t ReadAt(int, void* buffer, size_t length, off_t offset) override {
        if (error) return -1;
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (size_t i = 0; i < length; ++i) bytes[i] = memory[offset + static_cast<off_t>(i)];
        return static_cast<ssize_t>(length);
    }
    ssize_t WriteAt(int, const void* buffer, size_t length, off_t offset) override {
        if (error) return -1;
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        for (size_t i = 0; i < length; ++i) memory[offset + static_cast<off_t>(i)] = bytes[i];
        memory_writes.emplace_back(offset, bytes[0]);
        return static_cast<ssize_t>(length);
    }

    // The values written to one port, in order.
    std::vector<uint8_t> WritesTo(uint16_t port) const {
        std::vector<uint8_t> values;
        for (const auto& [to, value] : writes)
            if (to == port) values.push_back(value);
        return values;
    }

    std::map<uint16_t, uint8_t> registers;
    std::map<off_t, uint8_t> memory;
    std::function<uint8_t(uint16_t)> in;
    std::function<void(uint16_t, uint8_t)> out;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    std::vector<std::pair<off_t, uint8_t>> memory_writes;
    long port_reads = 0;
    std::map<uint16_t, int> reads;  // per port
};

// The controller with a plain child on each port attached. The test keeps a SteppingClock.
class ControllerBench {
  public:
    ControllerBench(std::unique_ptr<Device> controller, uint32_t type_id, int ports, DeviceConfig config)
        : controller_(std::move(controller)) {
        controller_->Establish(0x05010001, nullptr, type_id, ports, 0);
        children_.resize(static_cast<size_t>(ports));
        controller_->SetInfo(config);
    }

    void Attach(int port) {
        auto child = std::make_unique<Child>(*controller_);
        child->device.Establish(0x02010001u + static_cast<uint32_t>(port), nullptr, 0, 0, 1);
        child->device.SetInput(0, &child->input);
        controller_->SetPort(port, &child->port);
        children_[static_cast<size_t>(port)] = std::move(child);
    }

    Device& Controller() { return *controller_; }
    // Bytes from the child on port toward the controller.
    void FromChild(int port, std::span<const uint8_t> bytes) {
        children_[static_cast<size_t>(port)]->input.Write(bytes);
    }
    // What the controller has sent to the child on port since the last call.
    std::string TakeSent(int port) {
        std::string sent;
        for (int byte; (byte = children_[static_cast<size_t>(port)]->input.ReadByte()) >= 0;)
            sent += static_cast<char>(byte);
        return sent;
    }

  private:
    struct Child {
        explicit Child(Device& controller) : connection(controller, device) {}
        Device device;
        DeviceConnection connection;
        DeviceLinkEnd port{connection, LinkSide::Parent};
        DeviceLinkEnd input{connection, LinkSide::Child};
    };
    std::unique_ptr<Device> controller_;
    std::vector<std::unique_ptr<Child>> children_;
};

// Bits packed least significant first, as a reader chip stores a track.
inline std::vector<uint8_t> PackBits(const std::vector<bool>& bits) {
    std::vector<uint8_t> bytes((bits.size() + 7) / 8);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) bytes[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
    return bytes;
}

// The bits of a track 2 text: leading zeros, start sentinel, digits, end sentinel and LRC, each
// character 4 data bits and odd parity, least significant bit first; then trailing zeros.
inline std::vector<bool> Track2Bits(const std::string& digits, int lead = 10, int tail = 10) {
    std::vector<uint8_t> characters{0x0B};
    for (char c : digits) characters.push_back(static_cast<uint8_t>(c - '0'));
    characters.push_back(0x0F);
    uint8_t lrc = 0;
    for (uint8_t c : characters) lrc ^= c;
    characters.push_back(lrc & 0x0F);
    std::vector<bool> bits(static_cast<size_t>(lead), false);
    for (uint8_t c : characters) {
        int ones = 0;
        for (int i = 0; i < 4; ++i) {
            bits.push_back((c >> i & 1) != 0);
            ones += c >> i & 1;
        }
        bits.push_back(ones % 2 == 0);
    }
    bits.insert(bits.end(), static_cast<size_t>(tail), false);
    return bits;
}

// The same bits in the order a backward swipe delivers them.
inline std::vector<bool> Backward(std::vector<bool> bits) { return {bits.rbegin(), bits.rend()}; }
