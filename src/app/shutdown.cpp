#include "app/shutdown.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/data_startup.h"
#include "app/http_client_connections.h"
#include "app/network_startup.h"
#include "app/oserver_connections.h"
#include "app/screen_startup.h"
#include "app/tunnel_startup.h"
#include "closing/radio/second_generation_protocol.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/radio/radio_requests.h"
#include "foundation/core/program_state.h"
#include "foundation/hooks/hooks.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/gdpr_log.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "integrations/plugins/plugin_runner.h"
#include "net/http/http_server.h"
#include "ui/display/system_display.h"
#include "ui/input/key_ring.h"
#include "ui/input/speaker.h"
#include "ui/screen/screen.h"

namespace {

constexpr int64_t kKeyReleaseTicks = 272;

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

// Gives the user about 3 s to let go of the keys, so that a held key does not reach whatever runs next.
void WaitForKeysReleased() {
    const int64_t start = GetTicks();
    while (GetTicks() - start < kKeyReleaseTicks && FirstPressedKey() != -1)
        RunScheduler(250, true, Restriction::Restricted, "Shutdown");
}

}  // namespace

void Shutdown(const char* message, bool power_off) {
    WaitForKeysReleased();
    ShutdownHook();
    // No outside program or peer reaches the till once it has begun to close.
    StopOServerApi();
    StopRemoteServiceTunnel();
    StopHttpServer();
    StopHttpClient();
    DropPendingPlugins();

    ProgramEnding = true;
    ExitRequested = false;
    ShutdownAllowed = false;
    Log(LogCategory::Flow, 1, "starting shutdown");
    if (GraphicsStarted) {
        Log(LogCategory::Flow, 3, "closing buffered messages");
        StopBufferedMessages();
        if (ThisTerminal.IsMaster()) Log(LogCategory::Flow, 2, "saving knowledge base");
        SaveDataAtShutdown();
        Log(LogCategory::Flow, 2, "shuting down devices");
        StopRadioRequestProcess();
        StopRadioTerminalProtocol();
        CloseDeviceDrivers();
        Log(LogCategory::Flow, 2, "shuting down network");
        StopTerminalNetwork();
        Log(LogCategory::Flow, 2, "shuting down graphics");
    }
    // The files reach the disk and the log is emptied: the next start has nothing to replay.
    CheckpointJournal();
    StopScreen();
    SpeakerOff();

    if (message) ConsolePrint(message);
    Log(LogCategory::Flow, 1, "Program end");
    if (power_off) {
        Log(LogCategory::Flow, 1, "Power off");
        LogClose();
        if (GetParamInt("GDPRLG", 0) != 0) GdprLog::Instance().Close();
        PowerOffMachine();
    }
    LogClose();
    if (getpid() == 1) HandOverInit();
    std::exit(1);
}
