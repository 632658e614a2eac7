#include "app/startup.h"

#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/command_line.h"
#include "app/shutdown.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/core/memory.h"
#include "foundation/core/version.h"
#include "foundation/files/file_settings.h"
#include "foundation/files/path.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/log.h"
#include "foundation/platform/port_io.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"

namespace {

// A critical error closes the log, so that its last lines reach the file.
void CloseOnCriticalError() { LogClose(); }

// The program works in its own directory, or in "/sbin" when it was started as "init".
void EnterProgramDirectory(const char* program_name) {
    if (std::strcmp(program_name, "init") == 0) {
        if (chdir("/sbin") != 0) {
            // The program then works where it was started.
        }
        return;
    }
    String directory = PathDirectory(program_name);
    if (!directory.IsEmpty() && chdir(directory.CStr()) != 0) {
        // The program then works where it was started.
    }
}

// The words that do one thing and end the program.
void RunCommandLineAction(const CommandLine& command_line) {
    switch (command_line.action) {
        case CommandLineAction::Run:
            return;
        case CommandLineAction::PrintVersion:
            std::printf("Orvanto Calder: %s\n", VersionString());
            std::exit(0);
        case CommandLineAction::Regression:
            CriticalError("Debug is required in order to run regression tests\n");
        case CommandLineAction::EncryptKey:
        case CommandLineAction::DecryptKey:
        case CommandLineAction::GenerateKey:
            std::exit(0);
    }
}

// The command line's switches and the settings that the whole run keeps; the file layer's too.
void ReadRunOptions(const CommandLine& command_line) {
    Options.calibrate = command_line.calibrate;
    Options.console_keyboard = command_line.console_keyboard;
    Options.translate_help = command_line.translate_help;
    Options.slow_cpu = ProgramSettings.GetInt("SLOWCPU") != 0;
    Options.low_memory = ProgramSettings.GetInt("LOWMEMORY") != 0;
    Options.vnc_server = ProgramSettings.GetInt("VNCServer");
    Options.vnc_depth = ProgramSettings.GetInt("VNCDepth");
    if (Options.vnc_depth == 0) Options.vnc_depth = 2;
    Options.vnc_exclusive = ProgramSettings.GetInt("VNCExclusive") != 0;
    Options.no_toolbar = ProgramSettings.GetInt("NoToolbar") != 0;
    Options.loyalty_short_name = ProgramSettings.GetInt("LoyaltyShortName") != 0;
    SetFilesReadOnly(ProgramSettings.GetInt("ReadOnly") != 0);
    SetLowMemoryBuffers(Options.low_memory);
}

// Settings, terminal identity, log and code pages: everything the later steps rely on.
void EarlySetUp(const CommandLine& command_line) {
    StartupPhase = 2;
    std::atexit(PortIoDisable);
    LoadProgramSettings();
    if (DetermineTerminalIdentity(command_line.identity, HostName().View()) == IdentityResult::PostoNotSet) {
        std::fputs("POSTO environment variable not set\n", stdout);
        Shutdown(nullptr, false);
    }
    if (!command_line.server_address.IsEmpty()) ThisTerminal.server_address = command_line.server_address;
    ApplyTerminalSettings(ThisTerminal.number);
    String server = ProgramSettings.GetText("SERVER");
    if (!server.IsEmpty()) ThisTerminal.server_address = server;
    ReadRunOptions(command_line);
    LogInit();
    InitCodePages();
    Log(LogCategory::Flow, 1, "Program start");
}

}  // namespace

namespace {

void LoadResources() {
    Log(LogCategory::Flow, 2, "loading resource files");
    LoadDictionary();
}

// The phases that the input and table code watch; the steps between them belong to later modules.
void FinishStartup() {
    StartupPhase = 1;
    StartupPhase = 0;
    Log(LogCategory::Flow, 1, "Startup complete");
}

// A timed batch run in place of the main screen loop: the value of "Benchmark" names it, and an
// editor word asks for run 1, which runs nothing. The runs themselves belong to the modules they
// measure; what is not here runs nothing and only reports the time.
void RunBenchmark() {
    auto start = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Log(LogCategory::Debug, 1, "Benchmark time %.3lfs", seconds);
    std::printf("Benchmark time %.3lfs\n", seconds);
    std::fflush(stdout);
}

// With no screen yet there is no main screen loop to hand over to: after the start-up the program
// ends in order, so a start is a complete check of settings, log and resources.
void RunMainPhase(const CommandLine& command_line) {
    int benchmark = ProgramSettings.GetInt("Benchmark");
    if (command_line.editor_word) benchmark = 1;
    if (benchmark != 0) RunBenchmark();
}

}  // namespace

void RunProgram(int argc, char** argv) {
    SetShutdownHandler(&Shutdown);
    SetCriticalErrorHandler(&CloseOnCriticalError);
    EnterProgramDirectory(argc > 0 ? argv[0] : "");
    CommandLine command_line = ParseCommandLine(argc, argv);
    RunCommandLineAction(command_line);

    EarlySetUp(command_line);
    LoadResources();
    FinishStartup();
    RunMainPhase(command_line);
    Shutdown(nullptr, false);
}
