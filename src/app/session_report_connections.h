#pragma once
// The session report's seams: the system printer of the all-sessions report, and the session
// report that a clock-out prints. Connected before the first clock-out.
void ConnectSessionReports();
