#pragma once
// The closing's seams: the reports that a cashier's close prints, with the options its parameters
// choose. Connected at start-up, before anything can close a cashier.
void ConnectClosingReports();
