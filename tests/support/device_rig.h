#pragma once
// A test rig for drivers: the driver under test sits on one end of a connection and a scripted peer
// on the other, under a fake clock. A protocol test is then a table of exchanges: the bytes the
// driver must send, the bytes the peer answers, and how far the clock moves on.
//
//   DeviceRig rig;
//   auto& drawer = rig.MountChild(std::make_unique<GenericDrawer>(), config);
//   EXPECT_TRUE(rig.Play({{"1b7000", ""}, {"", "", 1000}}));
//
// MountChild puts the driver on a port of the peer (a printer, display or reader over its port);
// MountParent makes the driver the port and the peer its child (port drivers).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/config/device_config.h"
#include "devices/framework/device.h"
#include "devices/links/device_connection.h"
#include "support/fake_clock.h"

// One step of a script; bytes are hexadecimal text ("1b40"), spaces allowed.
struct Exchange {
    std::string_view expect;  // what the driver must have sent after polling ("" = nothing)
    std::string_view answer;  // what the peer then sends toward the driver
    int64_t advance_ms = 0;   // then the clock moves on, polling every 2 ms
};

class DeviceRig {
  public:
    DeviceRig();
    ~DeviceRig();

    // The config gets DEV_ID and NAME when it lacks them; the type row is looked up by type id
    // (null when the registry has none). The driver is established, given the config and
    // initialised.
    template <typename Driver>
    Driver& MountChild(std::unique_ptr<Driver> driver, DeviceConfig config, uint32_t type_id = 0) {
        Driver& d = *driver;
        Mount(std::move(driver), std::move(config), type_id, /*driver_is_child=*/true);
        return d;
    }
    template <typename Driver>
    Driver& MountParent(std::unique_ptr<Driver> driver, DeviceConfig config, uint32_t type_id = 0) {
        Driver& d = *driver;
        Mount(std::move(driver), std::move(config), type_id, /*driver_is_child=*/false);
        return d;
    }

    Device& Driver() { return *driver_; }
    // The scripted peer: its status word and the control messages it received.
    Device& Peer();
    const std::vector<std::vector<uint8_t>>& PeerControls() const;
    // What the peer answers to each control message (a port's modem lines, say); 0 without it.
    void AnswerControls(std::function<int(std::span<const uint8_t>)> answer);

    // Polls the driver passes times (advancing the clock 2 ms before each).
    void Poll(int passes = 1);
    // Moves the clock on, polling every 2 ms.
    void Advance(int64_t milliseconds);
    // What the driver has sent toward the peer since the last call (pauses are waited out).
    std::string TakeSent();
    // Bytes from the peer toward the driver.
    void Answer(std::string_view bytes);
    void AnswerHex(std::string_view hex);

    // Plays the script: for each step, polls until the expected bytes have come (at most a second
    // of clock), compares them, answers and advances. Fails at the first step that differs.
    ::testing::AssertionResult Play(std::span<const Exchange> script);
    ::testing::AssertionResult Play(std::initializer_list<Exchange> script) {
        return Play(std::span<const Exchange>(script.begin(), script.size()));
    }

    FakeClock clock;

  private:
    void Mount(std::unique_ptr<Device> driver, DeviceConfig config, uint32_t type_id, bool driver_is_child);
    void Drain();

    class ScriptedPeer;
    std::unique_ptr<ScriptedPeer> peer_;
    std::unique_ptr<Device> driver_;
    std::unique_ptr<DeviceConnection> connection_;
    std::unique_ptr<DeviceLinkEnd> parent_end_;
    std::unique_ptr<DeviceLinkEnd> child_end_;
    bool driver_is_child_ = true;
    std::string received_;
    // What the peer answered and how the clock moved, kept as a seed of the device fuzz targets when
    // ORVANTO_RIG_SEEDS names a folder (see fuzz/device_input.h).
    uint32_t type_id_ = 0;
    std::string seed_;
};

// Hexadecimal text (spaces ignored) to bytes, and bytes to lower-case hex.
std::string RigBytes(std::string_view hex);
std::string RigHex(std::string_view bytes);
