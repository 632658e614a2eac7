#include "app/shutdown.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/data_startup.h"
#include "app/network_startup.h"
#include "app/screen_startup.h"
#include "devices/drivers_process/device_drivers.h"
#include "foundation/core/program_state.h"
#include "foundation/hooks/hooks.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/log.h"
#include "foundation/platform/power.h"

namespace {

// Without a screen the text console is standard output.
void PrintOnConsole(const char* message) {
    std::fputs(message, stdout);
    std::fflush(stdout);
}

void PowerOffMachine() {
    if (Options.vnc_exclusive) return;
    // A refusal (no right to power off) is logged by the platform layer and changes nothing here.
    (void)PowerOff();
}

// As process 1 the machine would stop with the program; hand it to an interactive shell instead.
void HandOverInit() {
    std::printf("running as init -> trying to find another process to take over...\n");
    std::fflush(stdout);
    char bash[] = "bash", interactive[] = "-i", orvanto[] = "orvanto";
    char* bash_arguments[] = {bash, interactive, nullptr};
    char* orvanto_arguments[] = {orvanto, nullptr};
    execv("/bin/bash", bash_arguments);
    execvp("bash", bash_arguments);
    execv("/home/orvanto/orvanto", orvanto_arguments);
    std::printf("could not find any... :-( \n");
    std::fflush(stdout);
}

}  // namespace

void Shutdown(const char* message, bool power_off) {
    ShutdownHook();

    ProgramEnding = true;
    ExitRequested = false;
    ShutdownAllowed = false;
    Log(LogCategory::Flow, 1, "starting shutdown");
    SaveDataAtShutdown();
    CloseDeviceDrivers();
    StopTerminalNetwork();
    StopScreen();

    if (message) PrintOnConsole(message);
    Log(LogCategory::Flow, 1, "Program end");
    if (power_off) {
        Log(LogCategory::Flow, 1, "Power off");
        LogClose();
        PowerOffMachine();
    }
    LogClose();
    if (getpid() == 1) HandOverInit();
    std::exit(1);
}
