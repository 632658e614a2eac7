#pragma once
// What the main screen loop's screens need from other modules: connected once at start-up.
void ConnectMainLoopScreens();
