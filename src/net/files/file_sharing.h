#pragma once
// File sharing between the terminals and the data layer's other messages. At start-up the program
// calls RegisterFileSharingHandlers, which adds the rows of ORVNET_PACKET (54) and BOOTLOAD_REQUEST
// (55), both handled at once, and of the deferred SC_NEW_KNOWLEDGE (40), SC_NEW_RANKING (41) and
// NETWORK_TRANSACTION (52); it also hands the journal and the remembered values their way to the
// other terminals. A client with the setting "ORVNET" calls StartFileSharingClient once its network
// runs. The master closes the files of a terminal whose link is gone for good.
#include "net/files/remote_file_client.h"
#include "net/files/remote_file_server.h"

void RegisterFileSharingHandlers();
// Removes the rows and the data layer's connections again (tests).
void UnregisterFileSharingHandlers();

// The handler of code 54: requests are served on the master, replies are taken from the master.
void OnOrvnetPacket();

// Makes every file operation of this terminal run on the master.
void StartFileSharingClient();
RemoteFileClient& FileSharingClient();
RemoteFileServer& FileSharingServer();

// Closes the files that the master opened for the terminal.
void CloseFilesOfTerminal(int terminal);
