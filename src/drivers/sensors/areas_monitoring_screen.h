#pragma once
// The "Areas monitoring" screen: the state of every control area and its sensors for one reading
// type, refreshed as readings arrive; the history of an area as a list and a chart; the current
// values of one sensor; and the configuration of areas, limits, sensors and alarm recipients, whose
// edits are committed together in one transaction or dropped together.

// Modal; returns when the window is closed.
void AreasMonitoringScreen();
// Makes the plug-in command "internal(Sensors)" open the screen.
void AddSensorsPlugIn();
