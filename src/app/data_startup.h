#pragma once
// The record database's steps of the start-up and of the shutdown, in the order the start-up runs
// them. Steps that only the master terminal runs say so; the others run on every terminal.
#include <optional>

// Renames legacy files, then opens the terminals table "orvttpos" and the parameter table
// "config.orvtsc01", which every later step reads (the master first creates the data folders of a
// new site), and connects the data layer's own settings (the journal's "TRNSCT" switch and the
// log's check of the employee's right to see logs).
void OpenTerminalTables();
// A file-sharing client empties both tables and reads them again, now from the master's files.
void ReopenTerminalTables();
// The master adds its own record ("Server") when the terminals table lacks it; any other terminal
// without its record stops with "Invalid POSTO value.".
void CheckOwnTerminalRecord();
// The mpos_tipo of the terminal's record in the terminals table; nullopt when it has none.
std::optional<int> TerminalRecordKind(int terminal);
// The interface language of the parameter "MAINLG" (English by default).
void SelectInterfaceLanguage();
// "Loading files": every catalogue table, the stored queries, then the tables-loaded hook.
void LoadTables();
// Master: replays a crash log left by an interrupted commit.
void RecoverTransactions();
// The remembered values and the usage ranking.
void LoadKnowledgeBase();
// Master: the store zone, a restore that was asked for, the day's document counters, the packets
// waiting in the import folder, the purge of products deleted more than "DELETEOLD" (a setting) days
// ago, and the upkeep of data written by older versions. Exclusions and automatic products are kept.
void MasterDataUpkeep();
// The function keys of this terminal.
void CheckKeyboardConfig();
// Master: writes the remembered values that changed.
void SaveDataAtShutdown();
