#pragma once
// The table list: one Mesa for every table number of the site's locals, sorted by number, owned
// here for the life of the program. Every part of the program reaches a table through FindMesa.
#include "sales/tables/mesa.h"

class RangeSet;

// Builds the list from the locals, or extends it after the locals were edited: new tables are
// created and loaded from their files; tables that left the configuration stay until a restart
// (the user is asked whether to restart now).
void CreateTables();
// The table of that number, or null (numbers outside 1..99999 included).
Mesa* FindMesa(int table_number);
// The first open table whose document has that process, or null.
Mesa* FindMesaByProcess(int process);
int TableCount();
Mesa* TableAt(int index);
// Asks for a table number; the number when that table exists and the employee may work on it,
// else 0 (also when cancelled).
int AskTableNumber(int employee);
// Destroys every table.
void FreeTables();

struct CardTable {
    int table;   // -1 when no table is free (the error is queued)
    int client;  // the card's client, 999999 for none
};
// The table of a consumption or client card. Tables of card locals are filtered by a and b when
// given.
CardTable TableForCard(int card, const RangeSet* a, const RangeSet* b);

// When an automatic product names the table in its table_id: notes that automatic products are
// pending and signals the screen loop; true then.
bool ExistsAutomaticProduct(int table_number);
// Set by ExistsAutomaticProduct; the sales screen takes and clears it.
extern bool AutomaticProductsPending;

// Connects the open tables to the network and the journal: the MUDOU_MESA handler and the reloader
// of open-table files received or replayed.
void ConnectOpenTables();
// The open tables changed within the last seconds, as one journal packet (NETWORK_TRANSACTION) for
// a terminal that has just come back, so that it sees what happened while it was away. The master
// sends it after the reconnection; it always holds the end marker.
String BuildClientRefresh(int seconds);
