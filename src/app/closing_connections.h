#pragma once
// The closing's seams: the reports that a clock-out, a cashier's close and the day close print, with
// the options their parameters choose, the system printer of the reports and the day close's choice
// of the next business day. Connected at start-up, before
// anything can clock out or close a cashier.
void ConnectClosingReports();
