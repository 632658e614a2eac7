#pragma once
// What the main screen loop's screens need from the devices: connected once at start-up.
void ConnectMainLoopScreens();
