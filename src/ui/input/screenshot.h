#pragma once
// Screenshots from the keyboard shortcut: the screen, or the top window, saved as
// "bmp\saveNNNN.bmp" under the first free number from 1. At most one per 90 ticks. A saved file is
// announced with the warning "Image File: %s"; one that could not be written is reported as a file
// error with its name.
#include <optional>

#include "foundation/text/string.h"

inline constexpr int kScreenshotIntervalTicks = 90;

// The first name "bmp\saveNNNN.bmp" (from 1) that the listing of "bmp\save*.bmp" lacks.
String NextScreenshotName();
// Saves a screenshot; the file name when it was written, nullopt when skipped or failed.
std::optional<String> Screenshot(bool whole_screen);
// Forgets the time of the last screenshot.
void ResetScreenshotTime();
// Connects Screenshot to the keyboard shortcut.
void ConnectScreenshots();
