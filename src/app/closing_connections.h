#pragma once
// The closing's seams: the reports that a clock-out and a cashier's close print, with the options
// their parameters choose, and the system printer of the reports. Connected at start-up, before
// anything can clock out or close a cashier.
void ConnectClosingReports();
