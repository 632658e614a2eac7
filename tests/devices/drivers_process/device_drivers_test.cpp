/*
 * Runs the driver lifecycle on drivers that record what is done to them: starting from the drivers
 * file, wiring parents to children, polling, restarting and closing. StartDeviceDrivers builds the
 * devices of this terminal and registers PollDeviceDrivers as a scheduler process, which from then
 * on drives them. Restarts replace the driver objects, so the tests look them up again by id and
 * count in static members what must outlive an object. Fake clocks and counters check how much the
 * polling costs when there is nothing to do.
 */
#include "devices/drivers_process/device_drivers.h"

#include "data/catalogue/parameter_records.h"
#include "devices/allocation_counter.h"
#include "devices/device_site.h"
#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "support/fake_clock.h"
#include "support/site_tables.h"
#include "ui/input/user_event.h"

namespace {

using DeviceDrivers_ = DeviceSite;
using ::testing::ElementsAre;

// Use it for running ids whose type creates a RecordingDevice: the lookup gives null for an id
// that is not running, and the cast is not checked.
RecordingDevice& Driver(uint32_t id) { return *static_cast<RecordingDevice*>(FindDeviceDriver(id)); }

TEST_F(DeviceDrivers_, StartsThisTerminalsDevicesWiresThemAndOpensRootsFirst) {
    WriteDriversFile(kSiteFile);
    StartDeviceDrivers();
    ASSERT_EQ(RunningDeviceDrivers().size(), 4u);  // the printer of terminal 2 does not run here
    EXPECT_EQ(FindDeviceDriver(0x01010003), nullptr);
    // A device's children are opened before the next root: the drawer, two levels below the port,
    // comes ahead of the screen.
    EXPECT_THAT(DeviceJournal(), ElementsAre("init Port", "init Printer", "init Drawer", "init Screen"));
    ASSERT_NE(FindProcess(&PollDeviceDrivers, nullptr), nullptr);
    EXPECT_EQ(FindProcess(&PollDeviceDrivers, nullptr)->period_ms, 2);

    Device& port = Driver(0x06020001);
    Device& printer = Driver(0x01010001);
    // Ports count from 0 here and from 1 in the file, so key 0106020001 is Port(0) of the serial
    // port.
    ASSERT_NE(port.Port(0), nullptr);
    EXPECT_EQ(&port.Port(0)->Peer(), &printer);
    // The link is seen from both ends, the parent's port and the child's input, and both must name
    // the other device.
    EXPECT_EQ(&printer.Input(0)->Peer(), &port);
    EXPECT_EQ(&printer.Port(0)->Peer(), FindDeviceDriver(0x07010001));
    EXPECT_EQ(printer.Port(1), nullptr);
    EXPECT_EQ(printer.TypeId(), 0x01010001u);
    EXPECT_EQ(printer.GetName(), "Printer");
}

TEST_F(DeviceDrivers_, WithoutConnectionsFirstNothingOpensAndNothingPolls) {
    // The connections section stands last here. The driver is still created, but it gets no Init
    // and no polling.
    WriteDriversFile("[01010002]\r\nDEV_ID=0x01010002\r\nNAME=Screen\r\nPOSTO=1\r\n[CONNECTIONS]\r\n");
    StartDeviceDrivers();
    EXPECT_EQ(RunningDeviceDrivers().size(), 1u);
    EXPECT_TRUE(DeviceJournal().empty());
    EXPECT_EQ(FindProcess(&PollDeviceDrivers, nullptr), nullptr);

    // Now the section is first, but the one device belongs to terminal 2, so there is nothing to
    // run and no process is registered.
    WriteDriversFile("[CONNECTIONS]\r\n[01010003]\r\nDEV_ID=0x01010001\r\nPOSTO=2\r\n");
    StartDeviceDrivers();
    EXPECT_TRUE(RunningDeviceDrivers().empty());
    EXPECT_EQ(FindProcess(&PollDeviceDrivers, nullptr), nullptr);
}

TEST_F(DeviceDrivers_, BadConnectionsAreSkippedAndTheLaterOfTwoWins) {
    WriteDriversFile(std::string(kSiteFile) +
                     "[07010002]\r\nDEV_ID=0x07010001\r\nNAME=Second\r\nPOSTO=1\r\n"
                     "[CONNECTIONS]\r\n");
    // Loaded so that the entries can be edited in memory; saving afterwards hands them to
    // StartDeviceDrivers, which reads the file.
    ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded);
    DeviceConfig& connections = *ConnectionsConfig();
    // Appending leaves the file's own entry for this key in place, so port 1 has two claims:
    // drawer 07010001 first, then 07010002, which wins.
    connections.Append({"0101010001", "0107010002", 0});  // the same port again
    connections.Append({"0401010001", "0107010001", 0});  // port 4 of a printer with 3
    connections.Append({"0101010009", "0107010001", 0});  // no such parent
    ASSERT_TRUE(SaveDeviceConfigs());
    StartDeviceDrivers();
    Device& printer = Driver(0x01010001);
    EXPECT_EQ(&printer.Port(0)->Peer(), FindDeviceDriver(0x07010002));
    EXPECT_EQ(printer.Port(2), nullptr);
}

TEST_F(DeviceDrivers_, PollsEveryDriverAndTellsEachScreenChangeOnce) {
    WriteDriversFile(kSiteFile);
    bool active = true;
    // The probe refers to a local variable, so it is taken out again before the test ends.
    SetScreenActiveProbe([&] { return active; });
    StartDeviceDrivers();
    DeviceJournal().clear();
    PollDeviceDrivers(nullptr);
    PollDeviceDrivers(nullptr);
    active = false;
    PollDeviceDrivers(nullptr);
    PollDeviceDrivers(nullptr);
    SetScreenActiveProbe(nullptr);
    // Two polls while the screen is active and two after it changes, yet each state is told once:
    // 201 for active, 200 for inactive.
    EXPECT_EQ(Driver(0x01010002).polls, 4);
    EXPECT_EQ(std::count(DeviceJournal().begin(), DeviceJournal().end(), "control Screen 201"), 1);
    EXPECT_EQ(std::count(DeviceJournal().begin(), DeviceJournal().end(), "control Screen 200"), 1);
}

TEST_F(DeviceDrivers_, DriversStartedAgainAreToldTheScreenState) {
    WriteDriversFile(kSiteFile);
    SetScreenActiveProbe([] { return true; });
    StartDeviceDrivers();
    PollDeviceDrivers(nullptr);
    StartDeviceDrivers();
    // Cleared after the second start, so the one hit counted below can come from no earlier poll.
    DeviceJournal().clear();
    PollDeviceDrivers(nullptr);
    SetScreenActiveProbe(nullptr);
    EXPECT_EQ(std::count(DeviceJournal().begin(), DeviceJournal().end(), "control Screen 201"), 1);
}

// A restart asked for from inside a driver's call (a drivers-restart message handled while its
// dialog runs the scheduler) waits until that call has returned.
class RestartingDevice : public RecordingDevice {
  public:
    RestartingDevice() { ++created; }
    // Static, because the restart replaces the object and a member would start again from 0.
    static inline int created = 0;
    void Poll() override {
        ++polls;
        if (restart) {
            // Reset before the restart: the flag is shared by all objects of the class, so the
            // rebuilt driver would otherwise ask for another one.
            restart = false;
            StartDeviceDrivers();
            still_alive = polls;  // this object must still be here
        }
    }
    static inline bool restart = false;
    int still_alive = 0;
};

TEST_F(DeviceDrivers_, ARestartFromInsideADriverWaitsUntilItReturns) {
    static constexpr DeviceType kRestarting{
        0x01010002,
        "Screen Printer",
        [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<RestartingDevice>(); },
        nullptr,
        nullptr,
        0,
        0,
        'Q',
        99};
    static constexpr const DeviceType* kRows[] = {&kTestPort, &kTestPrinter, &kTestDrawer, &kRestarting};
    InstallDeviceTypes(kRows);
    WriteDriversFile(kSiteFile);
    RestartingDevice::created = 0;
    StartDeviceDrivers();
    RestartingDevice::restart = true;
    PollDeviceDrivers(nullptr);
    // One object from the first start and one from the delayed restart.
    EXPECT_EQ(RestartingDevice::created, 2);  // rebuilt once the poll was over
    ASSERT_NE(FindDeviceDriver(0x01010002), nullptr);
}

}  // namespace

namespace {

// Idle ports as the drivers process polls them every 2 ms.
class IdlePort : public PortDevice {
  public:
    IdlePort() : PortDevice(8) {}
    void Init() override { SetSendTimeout(10000); }
    void Poll() override { SendStep(); }
    static inline int writes = 0;

  protected:
    PortWrite WriteBytes(std::span<const uint8_t> bytes) override {
        ++writes;
        // Reports all bytes as taken, so a write would leave no remainder to send.
        return PortWrite::Wrote(static_cast<int>(bytes.size()));
    }
    void ReleaseDevice() override {}
};

// Counts the reads of either clock and passes them on, so that time itself behaves as in
// FakeClock.
class ClockReads : public FakeClock {
  public:
    int64_t MonotonicNanos() override {
        ++reads;
        return FakeClock::MonotonicNanos();
    }
    int64_t RealtimeNanos() override {
        ++reads;
        return FakeClock::RealtimeNanos();
    }
    int reads = 0;
};

TEST_F(DeviceDrivers_, TheIdlePollAllocatesNothingAndReadsNoClock) {
    static constexpr DeviceType kIdlePort{0x06020004,
                                          "Serial Port",
                                          [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<IdlePort>(); },
                                          nullptr,
                                          nullptr,
                                          1,
                                          0,
                                          'M',
                                          999};
    static constexpr const DeviceType* kRows[] = {&kIdlePort, &kTestPrinter, &kTestDrawer, &kTestScreen};
    InstallDeviceTypes(kRows);
    // Adds an unconnected port to the site's own one, which is an IdlePort as well under these
    // rows: four devices plus one make five.
    WriteDriversFile(std::string(kSiteFile) + "[06020002]\r\nDEV_ID=0x06020004\r\nNAME=Idle\r\nPOSTO=1\r\n");
    StartDeviceDrivers();
    ASSERT_EQ(RunningDeviceDrivers().size(), 5u);
    PollDeviceDrivers(nullptr);  // the first pass tells the screen state
    IdlePort::writes = 0;
    // Created after the start and the first poll, so the counts below cover the 1000 idle passes
    // and nothing of the setup.
    ClockReads clock;
    AllocationCounter allocations;
    for (int i = 0; i < 1000; ++i) PollDeviceDrivers(nullptr);
    EXPECT_EQ(allocations.Count(), 0u);
    EXPECT_EQ(clock.reads, 0);
    EXPECT_EQ(IdlePort::writes, 0);
}

}  // namespace

namespace {

// A device without work that has a step due later: the drivers sleep until that step, not 2 ms at a
// time, and not a whole second when it is due sooner.
class TimedDevice : public Device {
  public:
    void Poll() override {
        ++polls;
        // due_ starts at 0, so the first poll already makes a step; after that a poll before the
        // due time returns without doing anything.
        if (MonotonicMillis() < due_) return;
        ++steps;
        due_ = MonotonicMillis() + 300;
    }
    // Reports no work, which leaves MillisToNextStep to decide when the device is polled next.
    bool NeedsPolling() const override { return false; }
    // An overdue step gives 0 and not a negative wait.
    int64_t MillisToNextStep() const override { return std::max<int64_t>(due_ - MonotonicMillis(), 0); }
    static inline int polls = 0, steps = 0;

  private:
    int64_t due_ = 0;
};

TEST_F(DeviceDrivers_, WithoutWorkTheDriversSleepUntilTheNextTimedStep) {
    static constexpr DeviceType kTimed{
        0x06060001,
        "Socket Port",
        [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<TimedDevice>(); },
        nullptr,
        nullptr,
        1,
        0,
        'M',
        999};
    static constexpr const DeviceType* kRows[] = {&kTimed};
    InstallDeviceTypes(kRows);
    WriteDriversFile("[CONNECTIONS]\r\n[06060001]\r\nDEV_ID=0x06060001\r\nNAME=Timed\r\nPOSTO=1\r\n");
    FakeClock clock;
    StartDeviceDrivers();
    ASSERT_EQ(RunningDeviceDrivers().size(), 1u);
    TimedDevice::polls = TimedDevice::steps = 0;
    RunScheduler(3000, false, Restriction::Unrestricted, "test");
    EXPECT_GE(TimedDevice::steps, 9);  // every 300 ms, to within a poll
    // Ten steps fit into 3000 ms, which allows 22 polls. Polling every 2 ms would make about 1500.
    EXPECT_LE(TimedDevice::polls, 2 * TimedDevice::steps + 2);
}

// A device with work left keeps being polled while it drains, then closes without force.
TEST_F(DeviceDrivers_, CloseLetsBusyDevicesDrainFirst) {
    SiteTables tables;
    TerminalRecord terminal{};
    terminal.mpos_codg = 1;
    tables.Put(terminal);
    WriteDriversFile(kSiteFile);
    StartDeviceDrivers();
    // Close compares the counter with 0 before lowering it: 3, 2 and 1 refuse, 0 agrees. That
    // makes four "close Printer" entries below.
    Driver(0x01010001).pending_closes = 3;
    DeviceJournal().clear();
    FakeClock clock;
    CloseDeviceDrivers();
    EXPECT_TRUE(RunningDeviceDrivers().empty());
    EXPECT_EQ(std::count(DeviceJournal().begin(), DeviceJournal().end(), "close Printer"), 4);
    EXPECT_EQ(std::count(DeviceJournal().begin(), DeviceJournal().end(), "force Printer"), 0);
    // Children close before their parents.
    auto at = [&](const char* line) {
        // Gives the first such entry, or the end of the journal when there is none, so a drawer
        // that was not closed fails the comparison.
        return std::find(DeviceJournal().begin(), DeviceJournal().end(), line);
    };
    EXPECT_LT(at("close Drawer"), at("close Port"));
    EXPECT_EQ(FindProcess(&PollDeviceDrivers, nullptr), nullptr);
}

}  // namespace

namespace {

// Global because the idle call below captures nothing and needs somewhere to leave its result.
std::vector<std::string> g_idle_seen;

// An idle call outlives a restart: it finds the driver again by its id, or nothing.
TEST_F(DeviceDrivers_, IdleCallsFindTheirDriverAgain) {
    WriteDriversFile(kSiteFile);
    StartDeviceDrivers();
    g_idle_seen.clear();
    auto call = [](Device& device) { g_idle_seen.push_back(std::string(device.GetName().View())); };
    // Both calls are posted while their drivers run and are still waiting when the restart
    // replaces them.
    PostDriverIdleCall(0x01010001, call);
    PostDriverIdleCall(0x01010002, call);
    // Id 01010001 stays under a new name, while 01010002 is gone from the site.
    WriteDriversFile("[CONNECTIONS]\r\n[01010001]\r\nDEV_ID=0x01010001\r\nNAME=Again\r\nPOSTO=1\r\n");
    StartDeviceDrivers();
    FakeClock clock;
    (void)WaitUserEvent(0, 20);
    // "Again" shows that the call got the new object. The call for the screen found no driver and
    // left no entry.
    EXPECT_THAT(g_idle_seen, ElementsAre("Again"));
}

}  // namespace
