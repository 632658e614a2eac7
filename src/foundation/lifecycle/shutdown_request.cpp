#include "foundation/lifecycle/shutdown_request.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"

namespace {
ShutdownHandler handler = nullptr;
int holds = 0;
bool pending_power_off = false;

bool ShutdownWhenFree(void*) {
    if (holds > 0) return false;
    RequestShutdown(nullptr, pending_power_off);
}
}  // namespace

ShutdownHold::ShutdownHold() { ++holds; }
ShutdownHold::~ShutdownHold() { --holds; }

void RequestShutdownWhenFree(bool power_off) {
    if (holds == 0) RequestShutdown(nullptr, power_off);
    pending_power_off = power_off;
    Log(LogCategory::Flow, 2, "shutdown waits for the work under way");
    RegisterProcess("Shutdown when free", &ShutdownWhenFree, nullptr, kProcessOrdinary);
    SetProcessPeriod(&ShutdownWhenFree, nullptr, 100);
}

void SetShutdownHandler(ShutdownHandler new_handler) { handler = new_handler; }

void RequestShutdown(const char* message, bool power_off) {
    if (handler) handler(message, power_off);
    if (message) std::fputs(message, stdout);
    LogClose();
    std::exit(1);
}
