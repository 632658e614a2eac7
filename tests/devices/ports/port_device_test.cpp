#include "devices/ports/port_device.h"

#include <sys/resource.h>

#include <deque>

#include "devices/allocation_counter.h"
#include "devices/links/device_connection.h"
#include "support/device_rig.h"

namespace {

// A port whose device is a script of write outcomes; by default it takes everything.
class ScriptedPort : public PortDevice {
  public:
    ScriptedPort() : PortDevice(8) {}
    void Init() override {
        SetSendTimeout(10000);
        SetPacing(11, rate);
    }
    void Poll() override { SendStep(); }
    std::deque<PortWrite> outcomes;
    std::string written;
    int writes = 0;
    int rate = 9600;
    bool may_send = true;
    bool released = false;

  protected:
    PortWrite WriteBytes(std::span<const uint8_t> bytes) override {
        ++writes;
        PortWrite w = PortWrite::Wrote(static_cast<int>(bytes.size()));
        if (!outcomes.empty()) {
            w = outcomes.front();
            outcomes.pop_front();
        }
        if (w.outcome == PortWrite::Outcome::Written)
            written.append(reinterpret_cast<const char*>(bytes.data()), w.count);
        return w;
    }
    void ReleaseDevice() override { released = true; }
    bool MaySend() override { return may_send; }
};

DeviceConfig PortConfig() {
    DeviceConfig config("06020001");
    config.SetString("DEV_ID", "0x06020004");
    return config;
}

TEST(PortDevice, SendsInPacedPiecesAndReportsReadyWhenAllIsOut) {
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<ScriptedPort>(), PortConfig());
    rig.Peer().status = kDeviceBusy;
    rig.Answer("0123456789");
    rig.Poll();
    EXPECT_EQ(port.written, "01234567");
    EXPECT_EQ(rig.Peer().status, kDeviceBusy);
    rig.Advance(8);  // 8 x 11000 / 9600 = 9 ms
    EXPECT_EQ(port.written, "01234567");
    rig.Advance(4);
    EXPECT_EQ(port.written, "0123456789");
    EXPECT_EQ(rig.Peer().status, kDeviceReady);
}

// An unplugged adapter fails every write: the child hears of it at the time-out instead of staying
// busy for ever; a blocked line (flow control) runs the same time-out.
TEST(PortDevice, FailingOrBlockedWritesReachTheTimeout) {
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked);
        DeviceRig rig;
        auto& port = rig.MountParent(std::make_unique<ScriptedPort>(), PortConfig());
        if (blocked)
            port.may_send = false;
        else
            for (int i = 0; i < 10000; ++i) port.outcomes.push_back(PortWrite::Error());
        rig.Peer().status = kDeviceBusy;
        rig.Answer("job");
        rig.Advance(9990);
        EXPECT_EQ(rig.Peer().status, kDeviceBusy);
        rig.Advance(20);
        EXPECT_EQ(rig.Peer().status, DeviceErrorStatus(PortError::Timeout));
    }
}

// After an error the printer flushes and prints the job again: nothing of the first copy may go.
TEST(PortDevice, FlushDropsTheQueueAndTheSendBufferAndClearsTheError) {
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<ScriptedPort>(), PortConfig());
    port.may_send = false;
    rig.Answer("first copy of the job");
    rig.Advance(10100);
    ASSERT_TRUE(DeviceInError(rig.Peer().status));
    port.Poll();
    const uint8_t flush[] = {101};
    EXPECT_EQ(port.Control(flush), 0);
    EXPECT_EQ(port.Unsent(), 0);
    port.may_send = true;
    rig.Poll();
    EXPECT_EQ(rig.Peer().status, kDeviceReady);
    EXPECT_EQ(port.written, "");
}

TEST(PortDevice, DrainsBeforeClosingUnlessForced) {
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<ScriptedPort>(), PortConfig());
    port.may_send = false;
    rig.Answer("tail");
    EXPECT_FALSE(port.Close(false));
    EXPECT_FALSE(port.released);
    port.may_send = true;
    rig.Poll();
    EXPECT_TRUE(port.Close(false));
    EXPECT_TRUE(port.released);
}

TEST(PortDevice, AnUnavailablePortIgnoresEverything) {
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<ScriptedPort>(), PortConfig());
    port.status = kDeviceUnavailable;
    rig.Answer("x");
    const uint8_t flush[] = {101};
    EXPECT_EQ(port.Control(flush), 0);
    rig.Poll(3);
    EXPECT_EQ(port.writes, 0);
    EXPECT_TRUE(port.Close(false));
    EXPECT_FALSE(port.released);
}

class CountingClock : public FakeClock {
  public:
    int64_t MonotonicNanos() override {
        ++reads;
        return FakeClock::MonotonicNanos();
    }
    int reads = 0;
};

// The 2 ms poll of an idle port touches memory only: no clock, no write, no allocation.
TEST(PortDevice, AnIdlePollAllocatesNothingAndCallsNothing) {
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<ScriptedPort>(), PortConfig());
    rig.Answer("x");
    rig.Advance(20);
    ASSERT_EQ(port.written, "x");
    CountingClock clock;
    AllocationCounter allocations;
    for (int i = 0; i < 1000; ++i) port.Poll();
    EXPECT_EQ(allocations.Count(), 0u);
    EXPECT_EQ(clock.reads, 0);
    EXPECT_EQ(port.writes, 1);
}

}  // namespace
