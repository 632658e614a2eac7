#pragma once
// The end-user agreement texts in the configuration folder. Once an agreement is accepted its text
// is kept as "eula_accepted.txt"; the texts of older deliveries are then removed, except the
// translated ones that ship with the program ("eula_vadiroruvu*.txt").

// Deletes every "eula*.txt" of the folder but those two kinds; nothing until "eula_accepted.txt"
// exists, so that an agreement not yet shown is never lost. Returns how many files went.
int RemoveStaleAgreementFiles(const char* folder = "config");
