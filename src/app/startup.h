#pragma once
// The program's start-up sequence. RunProgram does not return: it ends through Shutdown, or exits with
// status 0 or 5 for the command-line words that say so.
[[noreturn]] void RunProgram(int argc, char** argv);

// Steps of the start-up that a terminal without a screen runs too, in this order, once the terminal
// tables are open and the data layer's messages are connected.
// Starts the terminal network; a client with "ORVNET" then works on the master's files.
void JoinTerminalNetwork();
// The tables and the master's upkeep of them; the master holds "IMPORT" until its files are ready.
void LoadData();
// The open tables of the site and the connections that sales make to pricing, line views and the
// registration of closed sales.
void CreateSalesTables();
