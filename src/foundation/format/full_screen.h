#pragma once
// True when the program setting "FullScreen" is non-zero.
bool IsFullScreen();
