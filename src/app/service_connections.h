#pragma once
// The small services that lower modules leave to app and that no start-up step of their own connects:
// the card that identifies an employee, the day tables of queries, whether the screen is in
// front for the drivers, the clock-in question of the open tables, the day close's export of the document
// archive, the screen's clipboard for edit fields, the screen saver of the user-event wait, and the network
// row of the ignored production-planning data. Connected before the terminal network starts.
void ConnectServiceLinks();
