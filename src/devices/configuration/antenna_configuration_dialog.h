#pragma once
// "Antenna Configuration": the radio terminals' settings of the back office. OK stores them (a
// terminal set that does not parse is refused and the dialog stays); Cancel, Escape or a toolbar
// command leave them as they were.
void AntennaConfigurationDialog();
