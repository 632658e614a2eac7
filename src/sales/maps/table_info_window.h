#pragma once
// The information window of one table on the map: its lines, its document now and its day.
class Mesa;

// Runs until a mode is requested; request 7 only closes the window.
void ShowTableInformation(Mesa& table);
