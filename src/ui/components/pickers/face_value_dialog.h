#pragma once
// The face-value counter of money fields: the amount split into the site's banknotes and coins
// (the typed parameters "FCVL"), whose counts the user can raise, lower and type.
#include <vector>

// The face values above 1e-6 of the typed-parameter table, largest first, rounded as money.
std::vector<double> ConfiguredFaceValues();

// An editable counter writes the counted total into amount on OK; a read-only one shows how the
// amount is made up and what is still due. With no face values nothing opens. The last dialog
// code (1 OK, 2 Cancel), or -1 when nothing opened.
int FaceValueDialog(double& amount, bool editable, const char* caption);
