// The 2 ms poll of every driver in the registry, set up idle: a port with nothing to send, a device
// with nothing to do. Such a poll must allocate nothing and look no setting up by name; the figures
// are the allocations and the look-ups per poll of each type, counted over many polls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cashmachines/cash_machine_types.h"
#include "devices/config/device_config.h"
#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "drivers/driver_list.h"
#include "figure.h"
#include "foundation/settings/ini_file.h"
#include "foundation/time/clocks.h"
#include "payments/terminal/terminal_list.h"

namespace {

bool counting = false;
uint64_t allocations = 0;

void* Allocate(size_t size) {
    if (counting) ++allocations;
    void* block = std::malloc(size ? size : 1);
    if (!block) std::abort();
    return block;
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

namespace {

constexpr int kWarmUpPolls = 50;
constexpr int kCountedPolls = 500;
// Enough for the tick counter to move twice.
constexpr int kSettlePolls = 60;
constexpr int64_t kWarmUpMillis = 150;
constexpr int64_t kNanosPerSecond = 1'000'000'000;
// The counted polls start after the polls at the turn of a second have taken its steps, and take
// well under 0.3 s.
constexpr int64_t kEarliestStartNanos = 50'000'000;
constexpr int64_t kLatestStartNanos = 600'000'000;

// A device at the other end of a link that never sends and answers every control with 0.
class QuietPeer : public Device {};

// The driver of one registry row, with a quiet parent above its input and a quiet child on its
// first port, configured with its defaults (paths and addresses pointed at harmless places).
class IdleTree {
  public:
    IdleTree(const DeviceType& type, const std::string& folder, const std::string& pty) {
        driver_ = CreateDevice(type.type_id);
        if (!driver_) return;
        char name[16];
        std::snprintf(name, sizeof name, "%08X", (type.type_id & 0xFFFF0000u) | 1u);
        DeviceConfig config(name);
        char id[16];
        std::snprintf(id, sizeof id, "0x%08X", type.type_id);
        config.SetString("DEV_ID", id);
        config.SetString("NAME", type.name);
        type.WriteDefaults(config);
        config.SetString("OUTPUTFILE", folder + "/output.prn");
        config.SetString("DEV", folder + "/parallel.out");
        if (config.Has("PORT") && (type.type_id & 0xFFFF0000u) == 0x06020000u) config.SetString("PORT", pty);
        if ((type.type_id & 0xFFFF0000u) == 0x06060000u) config.SetString("PORT", "0");
        config.SetString("ADDRESS", "127.0.0.1");

        driver_->Establish(config.InstanceId(), &type, type.type_id, type.ports, type.inputs);
        if (type.inputs > 0) {
            parent_.Establish(0x06000001, nullptr, 0x06000001, 1, 0);
            above_ = std::make_unique<DeviceConnection>(parent_, *driver_);
            above_parent_end_ = std::make_unique<DeviceLinkEnd>(*above_, LinkSide::Parent);
            above_child_end_ = std::make_unique<DeviceLinkEnd>(*above_, LinkSide::Child);
            parent_.SetPort(0, above_parent_end_.get());
            driver_->SetInput(0, above_child_end_.get());
        }
        if (type.ports > 0) {
            child_.Establish(0x01000001, nullptr, 0x01000001, 0, 1);
            below_ = std::make_unique<DeviceConnection>(*driver_, child_);
            below_parent_end_ = std::make_unique<DeviceLinkEnd>(*below_, LinkSide::Parent);
            below_child_end_ = std::make_unique<DeviceLinkEnd>(*below_, LinkSide::Child);
            driver_->SetPort(0, below_parent_end_.get());
            child_.SetInput(0, below_child_end_.get());
        }
        driver_->SetInfo(config);
        driver_->Init();
    }
    ~IdleTree() {
        if (driver_) (void)driver_->Close(true);
    }

    Device* Driver() const { return driver_.get(); }

  private:
    QuietPeer parent_, child_;
    std::unique_ptr<Device> driver_;
    std::unique_ptr<DeviceConnection> above_, below_;
    std::unique_ptr<DeviceLinkEnd> above_parent_end_, above_child_end_, below_parent_end_, below_child_end_;
};

void IdleDriverPolls(benchmark::State& state) {
    char pattern[] = "/tmp/orvanto-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::fclose(std::fopen((folder + "/parallel.out").c_str(), "w"));
    int far_end = -1, line = -1;
    char pty[128] = "";
    (void)openpty(&far_end, &line, pty, nullptr, nullptr);
    // The card terminals and the cash machines that sit on a port; those that are network services
    // of their own (no input) would reach outside the machine and are left out.
    std::vector<const DeviceType*> more(PaymentTerminalTypes().begin(), PaymentTerminalTypes().end());
    for (const DeviceType* type : CashMachineTypes())
        if (type->inputs > 0) more.push_back(type);
    InstallDrivers(more);

    // The drivers process polls every 2 ms. The tick counter moves as it would at that period, from
    // the same start for every type and every run rather than with the clock, so that a step a
    // driver has due at a tick falls among the counted polls alike in every run.
    const int64_t start = GetTicks();
    const auto ticks_after = [start](int polls) {
        const int64_t ticks = start + int64_t{polls} * 2 * kTicksPerSecond / 1000;
        return ticks - ticks % 5;
    };
    double worst = 0;
    for (auto _ : state) {
        for (int i = 0; DeviceTypeAt(i).type_id != 0; ++i) {
            const DeviceType& type = DeviceTypeAt(i);
            CurrentTicks = ticks_after(0);
            IdleTree tree(type, folder, pty);
            Device* driver = tree.Driver();
            if (!driver) continue;
            for (int n = 0; n < kWarmUpPolls; ++n) {
                CurrentTicks = ticks_after(n);
                driver->Poll();
            }
            // Set-up steps timed by the clock (a display's instructions and their pauses) are done
            // before the counting starts, whatever the machine's pace; and the counted polls fall
            // inside one second of the wall clock, after the polls at the turn of the second and
            // the ticks after them (a display's clock screen is shown at the first tick of a new
            // second), so that a step taken once a second is never among the counted polls.
            const int64_t warmed = MonotonicMillis() + kWarmUpMillis;
            const auto in_second = [] { return RealtimeNanos() % kNanosPerSecond; };
            while (MonotonicMillis() < warmed || in_second() < kEarliestStartNanos ||
                   in_second() > kLatestStartNanos) {
                driver->Poll();
                usleep(2000);
            }
            int poll = kWarmUpPolls;
            for (int n = 0; n < kSettlePolls; ++n, ++poll) {
                CurrentTicks = ticks_after(poll);
                driver->Poll();
            }
            allocations = 0;
            const uint64_t lookups_before = DeviceConfig::LookupCount() + IniFile::LookupCount();
            counting = true;
            for (int n = 0; n < kCountedPolls; ++n, ++poll) {
                CurrentTicks = ticks_after(poll);
                driver->Poll();
                usleep(100);
            }
            counting = false;
            const uint64_t lookups = DeviceConfig::LookupCount() + IniFile::LookupCount() - lookups_before;
            std::string name = type.name;
            for (char& c : name)
                if (c == ' ' || c == '/' || c == '(' || c == ')') c = '_';
            const double allocated = double(allocations) / kCountedPolls,
                         looked_up = double(lookups) / kCountedPolls;
            worst = std::max({worst, allocated, looked_up});
            ReportFigure(state, "allocations per poll: " + name, allocated, 0);
            ReportFigure(state, "setting look-ups per poll: " + name, looked_up, 0);
        }
    }
    // The row's own figure: the most that any type's idle poll allocated or looked up.
    ReportRatio(state, "idle driver poll (the worst type)", worst, 0);
    InstallDeviceTypes({});
    close(far_end);
    close(line);
    std::remove((folder + "/parallel.out").c_str());
    std::remove((folder + "/output.prn").c_str());
    rmdir(folder.c_str());
}
BENCHMARK(IdleDriverPolls)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
