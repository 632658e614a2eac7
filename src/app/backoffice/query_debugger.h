#pragma once
// The Query Debugger: a query text typed, run against the document tables of a chosen business
// day, timed, saved and loaded, with its result shown, written as text or as a data packet. Opened
// with Ctrl+Alt+Shift+Q from any window.

// Runs the Query Debugger until its window is closed.
void QueryDebugger();

// Connects the debugger to its key and DEBUG(...) of the query language to its window.
void ConnectQueryDebugger();
