#pragma once
// The program's start-up sequence. RunProgram does not return normally: it ends through Shutdown,
// or exits with status 0 or 5 for the command-line words that say so.
int RunProgram(int argc, char** argv);
