#pragma once
// Connects the radio hand-helds: their table and staff commands, the keyboard message between
// terminals and the second-generation protocol.
void ConnectRadioHandhelds();
