#include "foundation/lifecycle/shutdown_request.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/log/log.h"

namespace {
ShutdownHandler handler = nullptr;
}  // namespace

void SetShutdownHandler(ShutdownHandler new_handler) { handler = new_handler; }

void RequestShutdown(const char* message, bool power_off) {
    if (handler) handler(message, power_off);
    if (message) std::fputs(message, stdout);
    LogClose();
    std::exit(1);
}
