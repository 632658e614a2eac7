#pragma once
// Running plug-ins and other outside programs. A plug-in path in program form ("plugins\obrowser")
// names either the program itself or a plug-in folder holding a program of the folder's own name
// ("plugins/obrowser/obrowser"). Arguments are an argument vector handed to the program as they
// are; nothing goes through a shell. Plug-ins run in the program's working folder (the site).
//
// Each run comes in three forms: waiting for the end while the scheduler keeps serving the screen,
// the network and the servers (idle calls wait meanwhile); returning at once and calling a
// completion from an ordinary scheduler pass once the program has ended; or in the background,
// where the caller polls the PluginProcess.
#include <functional>
#include <memory>
#include <vector>

#include "foundation/text/string.h"
#include "integrations/plugins/plugin_process.h"

using PluginArguments = std::vector<String>;
// Called with everything the program printed ("" when it could not start).
using PluginCompletion = std::function<void(const String& output)>;

// Asks plugin for a background process.
struct InBackground {};
inline constexpr InBackground kInBackground{};

// The program that the plug-in path runs, as a local path; "" when the path names neither an
// executable file nor a folder holding one of its name.
String PluginProgram(const String& path);

// Waits for the plug-in's end and gives everything it printed; "" when it could not start.
String plugin(const String& path, const PluginArguments& arguments);
// Returns at once; the completion runs once the plug-in has ended (also when it could not start).
void plugin(const String& path, const PluginArguments& arguments, PluginCompletion completion);
// Returns at once with the running process (one that has ended already when it could not start).
std::unique_ptr<PluginProcess> plugin(const String& path, const PluginArguments& arguments, InBackground);

// Runs a program (searched on PATH unless the path has a '/') in folder ("" = ours) and waits for
// its end as plugin does; what it printed, "" when it could not start.
String RunProgram(const String& path, const PluginArguments& arguments, const String& folder);
// Runs the program with one argument, giving it input on its standard input, and waits for its end;
// what it printed, "" when it could not start.
String RunProgramWaiting(const String& program, const String& argument, const String& input);

// True while a waiting run is in progress; the window layer holds idle calls back meanwhile.
bool PlugInCallInProgress();
// Ends the completions of runs still going (shutdown): their programs are asked to end and their
// completions are not called.
void DropPendingPlugins();
