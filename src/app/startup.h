#pragma once
// The program's start-up sequence. RunProgram does not return: it ends through Shutdown, or exits with
// status 0 or 5 for the command-line words that say so.
[[noreturn]] void RunProgram(int argc, char** argv);
