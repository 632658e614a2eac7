#include "devices/drivers_process/device_drivers.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/user_event.h"
#include "ui/window/window.h"

namespace {

constexpr int64_t kPollPeriodMs = 2;
// While no device needs polling and none has a timed step sooner: often enough to tell the devices
// of a change of the screen.
constexpr int64_t kQuietPeriodMs = 1000;
constexpr int kAbortCode = -2;

struct Running {
    std::vector<std::unique_ptr<Device>> owned;
    std::vector<Device*> list;  // the drivers list, in record order
    std::vector<std::unique_ptr<DeviceConnection>> connections;
    std::vector<std::unique_ptr<DeviceLinkEnd>> ends;
};
Running g_running;
int g_last_screen_state = -1;
std::function<bool()> g_screen_probe;

// Driver calls on the stack (polls, guarded dialogs and controls, a close in progress); the
// drivers are rebuilt only once none is.
int g_call_depth = 0;
bool g_restart_pending = false;

void RunPendingRestart() {
    if (g_call_depth == 0 && g_restart_pending) {
        g_restart_pending = false;
        StartDeviceDrivers();
    }
}

struct CallDepth {
    CallDepth() { ++g_call_depth; }
    ~CallDepth() { --g_call_depth; }
};

void DestroyDriver(Device* device) {
    for (Device* other : g_running.list) other->DetachPeer(*device);
    g_running.list.erase(std::remove(g_running.list.begin(), g_running.list.end(), device),
                         g_running.list.end());
    auto it = std::find_if(g_running.owned.begin(), g_running.owned.end(),
                           [&](const std::unique_ptr<Device>& d) { return d.get() == device; });
    if (it != g_running.owned.end()) g_running.owned.erase(it);
}

void CreateTerminalDrivers() {
    for (const auto& config : DeviceConfigs()) {
        if (config->GetInt("POSTO") != ThisTerminal.number) continue;
        uint32_t type_id = config->GetHex("DEV_ID");
        std::unique_ptr<Device> device = CreateDevice(type_id);
        if (!device) continue;
        const DeviceType* type = FindDeviceType(type_id);
        device->Establish(config->InstanceId(), type, type_id, type->ports, type->inputs);
        device->SetInfo(*config);
        Log(LogCategory::Device, 2, "starting %s", device->GetName().CStr());
        g_running.list.push_back(device.get());
        g_running.owned.push_back(std::move(device));
    }
}

void WireConnections(const DeviceConfig& connections) {
    for (const DeviceProperty& property : connections.Properties()) {
        DeviceConnectionEntry entry = ParseConnectionEntry(property);
        Device* parent = FindDeviceDriver(entry.parent);
        Device* child = FindDeviceDriver(entry.child);
        if (!parent || !child) continue;
        if (entry.port < 1 || entry.port > parent->PortCount()) continue;
        if (entry.input < 1 || entry.input > child->InputCount()) continue;
        auto connection = std::make_unique<DeviceConnection>(*parent, *child);
        auto parent_end = std::make_unique<DeviceLinkEnd>(*connection, LinkSide::Parent);
        auto child_end = std::make_unique<DeviceLinkEnd>(*connection, LinkSide::Child);
        parent->SetPort(entry.port - 1, parent_end.get());
        child->SetInput(entry.input - 1, child_end.get());
        Log(LogCategory::Device, 2, "connecting %s to %s", parent->GetName().CStr(), child->GetName().CStr());
        g_running.connections.push_back(std::move(connection));
        g_running.ends.push_back(std::move(parent_end));
        g_running.ends.push_back(std::move(child_end));
    }
}

bool TerminalHasRecord() {
    Table* terminals = Table::Lookup("orvttpos");
    return terminals && terminals->Get<TerminalRecord>({ThisTerminal.number}).has_value();
}

String TerminalName() {
    Table* terminals = Table::Lookup("orvttpos");
    if (!terminals) return String();
    std::optional<TerminalRecord> record = terminals->Get<TerminalRecord>({ThisTerminal.number});
    return record ? String(record->mpos_nome) : String();
}

// Closes the device once its children are gone; true while it (or a child) is still open.
bool TryCloseDeviceTree(int depth, ListBox& list, const DeviceConfig& config,
                        const DeviceConfig* connections) {
    uint32_t id = config.InstanceId();
    Device* device = FindDeviceDriver(id);
    if (!device) return false;
    String line = String::Repeat("\t", depth);
    line += '\x1F';
    line += device->Type() ? device->Type()->icon : '/';
    line += device->GetName();
    list.Add(line.CStr(), 0, static_cast<int>(id), 0);
    bool open = false;
    if (connections) {
        for (int port = 1; port <= device->PortCount(); ++port) {
            const String& child = connections->GetString(ConnectionKey(port, id));
            if (child.Length() <= 2) continue;
            if (const DeviceConfig* child_config =
                    FindDeviceConfig(DeviceConfig(child.View().substr(2)).InstanceId()))
                open = TryCloseDeviceTree(depth + 1, list, *child_config, connections) || open;
        }
    }
    if (open) return true;
    if (!device->Close(false)) return true;
    DestroyDriver(device);
    return false;
}

// The milliseconds until the earliest timed step of a device, or Device::kNoTimedStep.
int64_t NextTimedStep() {
    int64_t next = Device::kNoTimedStep;
    for (Device* device : g_running.list) {
        int64_t due = device->MillisToNextStep();
        if (due != Device::kNoTimedStep && (next == Device::kNoTimedStep || due < next))
            next = std::max<int64_t>(due, 0);
    }
    return next;
}

struct PendingIdleCall {
    uint32_t instance_id;
    DriverIdleCall call;
};
std::vector<PendingIdleCall> g_idle_calls;

void RunDriverIdleCalls(void*) {
    std::vector<PendingIdleCall> calls;
    calls.swap(g_idle_calls);
    for (const PendingIdleCall& pending : calls) {
        Device* device = FindDeviceDriver(pending.instance_id);
        if (!device) continue;
        DriverCallGuard guard;
        pending.call(*device);
    }
}

}  // namespace

void PostDriverIdleCall(uint32_t instance_id, DriverIdleCall call) {
    g_idle_calls.push_back({instance_id, call});
    (void)PostIdleCall(&RunDriverIdleCalls, nullptr);  // false: already waiting, and takes these too
}

DriverCallGuard::DriverCallGuard() { ++g_call_depth; }

DriverCallGuard::~DriverCallGuard() {
    --g_call_depth;
    // What the call gave a driver is worked on by its polls.
    WakeDeviceDrivers();
    RunPendingRestart();
}

void WakeDeviceDrivers() {
    if (!g_running.list.empty()) SetProcessPeriod(&PollDeviceDrivers, nullptr, kPollPeriodMs);
}

void SetScreenActiveProbe(std::function<bool()> probe) { g_screen_probe = std::move(probe); }

Device* FindDeviceDriver(uint32_t instance_id) {
    for (Device* device : g_running.list)
        if (device->InstanceId() == instance_id) return device;
    return nullptr;
}

std::span<Device* const> RunningDeviceDrivers() { return g_running.list; }

void StartDeviceDrivers() {
    if (g_call_depth > 0) {
        // A driver's own call is on the stack: rebuild once it has returned.
        g_restart_pending = true;
        return;
    }
    Log(LogCategory::Device, 1, "Initializing device drivers");
    CloseDeviceDrivers();
    g_restart_pending = false;  // this start is the one asked for
    (void)LoadDeviceConfigs();  // a damaged file is reported there; the records read still start
    CreateTerminalDrivers();
    // Drivers that serve only while the screen is in front learn its state at their first poll.
    g_last_screen_state = -1;

    const DeviceConfig* connections = ConnectionsConfig();
    if (!connections) return;
    WireConnections(*connections);
    for (size_t i = 0; i < g_running.list.size(); ++i)
        if (g_running.list[i]->InputCount() == 0) g_running.list[i]->OpenTree();

    if (g_running.list.empty()) {
        UnregisterProcess(&PollDeviceDrivers, nullptr);
        return;
    }
    RegisterProcess("Drivers Communication Process", &PollDeviceDrivers, nullptr, kProcessOrdinary);
    SetProcessPeriod(&PollDeviceDrivers, nullptr, kPollPeriodMs);
}

bool PollDeviceDrivers(void*) {
    uint8_t code = 0;
    int state = g_screen_probe ? (g_screen_probe() ? 1 : 0) : 1;
    if (state != g_last_screen_state) {
        g_last_screen_state = state;
        code = static_cast<uint8_t>(state ? DeviceCode::ScreenActive : DeviceCode::ScreenInactive);
    }
    bool busy = false;
    {
        CallDepth depth;
        // By index: a driver's poll may run the scheduler, and a drain may remove drivers meanwhile.
        for (size_t i = 0; i < g_running.list.size(); ++i) {
            Device* device = g_running.list[i];
            device->Poll();
            if (code && i < g_running.list.size() && g_running.list[i] == device)
                device->Control(std::span<const uint8_t>(&code, 1));
        }
        // A device's poll may give another one work, so they are asked once all have run.
        for (Device* device : g_running.list) busy = busy || device->NeedsPolling();
    }
    if (FindProcess(&PollDeviceDrivers, nullptr)) {
        int64_t next_step = busy ? Device::kNoTimedStep : NextTimedStep();
        if (busy)
            SetProcessPeriod(&PollDeviceDrivers, nullptr, kPollPeriodMs);
        else if (next_step != Device::kNoTimedStep && next_step < kQuietPeriodMs)
            SetProcessDelay(&PollDeviceDrivers, nullptr, std::max(next_step, kPollPeriodMs));
        else
            SetProcessPeriod(&PollDeviceDrivers, nullptr, kQuietPeriodMs);
    }
    RunPendingRestart();
    return busy;
}

bool TryCloseTerminalDevices(ListBox& list) {
    int selected = list.SelectedIndex();
    list.Clear();
    if (!TerminalHasRecord()) return false;
    list.Add((String("\x1F.") + TerminalName()).CStr(), ThisTerminal.number, 0, 0);
    const DeviceConfig* connections = ConnectionsConfig();
    bool open = false;
    const auto& configs = DeviceConfigs();
    for (size_t i = 1; i < configs.size(); ++i) {
        const DeviceConfig& config = *configs[i];
        if (config.GetInt("POSTO") != ThisTerminal.number) continue;
        if (!IsTopLevelDeviceType(config.GetHex("DEV_ID"))) continue;
        open = TryCloseDeviceTree(1, list, config, connections) || open;
    }
    if (selected >= 0 && selected < list.Count()) list.SetSelectedIndex(selected);
    return open;
}

void TryCloseDeviceDrivers() {
    Window window(15, 10, 35, 37, Translate("Device Shutdown"));
    ListBox list(&window, 1, 1, 33, 28, "", 0);
    Button abort(&window, 24, 30, 10, 6, Translate("Abort"), kAbortCode, kCancelButtonColour, 0);
    int64_t start = GetTicks();
    // Quietly for about a second: the scheduler runs unrestricted so that the drivers keep
    // polling and drain their queues.
    while (TryCloseTerminalDevices(list)) {
        if (GetTicks() - start > kTicksPerSecond) {
            bool aborted = false;
            while (!aborted && TryCloseTerminalDevices(list))
                aborted = Window::DoEvents(&window, 0, 0, 250) == kAbortCode;
            window.hide();
            return;
        }
        RunScheduler(5 * 1000 / kTicksPerSecond, false, Restriction::Unrestricted, "TryCloseDeviceDrivers");
    }
}

void CloseDeviceDrivers() {
    Log(LogCategory::Device, 1, "Closing device drivers");
    if (g_running.list.empty()) return;
    {
        CallDepth closing;  // a restart asked for while draining waits for the close to end
        TryCloseDeviceDrivers();
        for (Device* device : g_running.list) (void)device->Close(true);
        g_running.list.clear();
        g_running.owned.clear();
        g_running.connections.clear();
        g_running.ends.clear();
        UnregisterProcess(&PollDeviceDrivers, nullptr);
    }
}
