#pragma once
// The touch calibration screen: a cross at three places of the screen in turn (top left, top right,
// bottom left); the touches on them, taken without the present calibration, give the scale and
// offset of each axis in the terminal's calibration mode. They are stored in the terminal's record
// and applied at once. Escape or a toolbar command leaves the calibration as it was.
#include <array>
#include <optional>

#include "ui/input/pointer.h"

struct TouchCalibration {
    int scale_x = 0;
    int offset_x = 0;
    int scale_y = 0;
    int offset_y = 0;
};

// The calibration that takes each raw touch onto its target (targets: top left, top right, bottom
// left, in screen pixels) in the mode's units; nullopt for an unknown mode or touches that do not
// spread along an axis.
std::optional<TouchCalibration> SolveTouchCalibration(int mode, const std::array<PointerSample, 3>& targets,
                                                      const std::array<PointerSample, 3>& touches);

void CalibrateTouchScreen();
// Lets the pointer see raw touches while the screen runs, and opens it from Ctrl+Alt+Shift+C.
void ConnectTouchCalibration();
