#pragma once
// A bench for terminal controllers: the driver under test with scripted peers on its input (the
// serial line it sits on) and on any of its ports (display, reader, drawers, printers), under a fake
// clock. Bytes are compared as lower-case hex; a pause the driver queued toward its line shows as
// " p<ms> " where it held the bytes back.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/config/device_config.h"
#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "support/device_rig.h"
#include "support/fake_clock.h"

class LinePeer final : public Device {
  public:
    int Control(std::span<const uint8_t> message) override {
        controls.emplace_back(message.begin(), message.end());
        return 0;
    }
    std::vector<std::vector<uint8_t>> controls;
};

class LineControllerBench {
  public:
    struct Link {
        std::unique_ptr<LinePeer> peer = std::make_unique<LinePeer>();
        std::unique_ptr<DeviceConnection> connection;
        std::unique_ptr<DeviceLinkEnd> parent_end, child_end;
    };

    ~LineControllerBench() {
        if (driver) (void)driver->Close(true);
    }

    // The driver with a line above it (when with_line) and peers on the given ports; then SetInfo
    // and Init.
    template <typename Driver>
    Driver& Mount(std::unique_ptr<Driver> made, const DeviceType& type, DeviceConfig config, bool with_line,
                  std::initializer_list<int> ports) {
        Driver& d = *made;
        driver = std::move(made);
        driver->Establish(1, &type, type.type_id, type.ports, type.inputs);
        if (with_line) {
            line.peer->Establish(2, nullptr, 0x06020004, 1, 0);
            Wire(line, *line.peer, *driver, 0, 0);
        }
        for (int index : ports) {
            Link& link = children[index];
            link.peer->Establish(10 + index, nullptr, 0x07010001, 0, 1);
            Wire(link, *driver, *link.peer, index, 0);
        }
        driver->SetInfo(config);
        driver->Init();
        return d;
    }

    void Poll(int passes = 1) {
        for (int i = 0; i < passes; ++i) {
            clock.AdvanceMs(2);
            driver->Poll();
        }
    }
    void Advance(int64_t ms) { Poll(static_cast<int>(ms / 2)); }

    // What the driver sent up its line since the last call.
    std::string TakeLine() { return Drain(*line.parent_end); }
    void ToDriver(std::string_view hex) { line.parent_end->Write(Bytes(hex)); }
    // What the driver sent to the child on a port, and bytes from that child.
    std::string TakeChild(int index) { return Drain(*children.at(index).child_end); }
    void FromChild(int index, std::string_view hex) { children.at(index).child_end->Write(Bytes(hex)); }
    DeviceLinkEnd& ChildEnd(int index) { return *children.at(index).child_end; }
    LinePeer& Child(int index) { return *children.at(index).peer; }

    static std::vector<uint8_t> Bytes(std::string_view hex) {
        const std::string bytes = RigBytes(hex);
        return {bytes.begin(), bytes.end()};
    }

    FakeClock clock;
    std::unique_ptr<Device> driver;
    Link line;
    std::map<int, Link> children;

  private:
    static void Wire(Link& link, Device& parent, Device& child, int port, int input) {
        link.connection = std::make_unique<DeviceConnection>(parent, child);
        link.parent_end = std::make_unique<DeviceLinkEnd>(*link.connection, LinkSide::Parent);
        link.child_end = std::make_unique<DeviceLinkEnd>(*link.connection, LinkSide::Child);
        parent.SetPort(port, link.parent_end.get());
        child.SetInput(input, link.child_end.get());
    }

    std::string Drain(DeviceLinkEnd& end) {
        std::string hex;
        while (!end.QueueEmpty()) {
            const int byte = end.ReadByte();
            if (byte >= 0) {
                hex += RigHex(std::string(1, static_cast<char>(byte)));
                continue;
            }
            // A pause has run once more than its time has passed: the wait counted is one less.
            int waited = 0;
            while (end.Pending() == 0 && !end.QueueEmpty() && waited < 100000) {
                if (end.Pending() > 0) break;
                clock.AdvanceMs(1);
                ++waited;
            }
            if (waited > 0) hex += " p" + std::to_string(waited - 1) + " ";
        }
        return hex;
    }
};
