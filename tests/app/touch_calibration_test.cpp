#include "app/backoffice/touch_calibration.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const std::array<PointerSample, 3> kTargets{{{80, 60, 0}, {720, 60, 0}, {80, 540, 0}}};

// Each touch calibrated by the solved values lands within a pixel of its target.
void ExpectTouchesOnTargets(int mode, const std::array<PointerSample, 3>& touches) {
    const auto calibration = SolveTouchCalibration(mode, kTargets, touches);
    ASSERT_TRUE(calibration) << "mode " << mode;
    PointerSettings settings;
    settings.calibration_mode = mode;
    settings.scale_x = calibration->scale_x;
    settings.offset_x = calibration->offset_x;
    settings.scale_y = calibration->scale_y;
    settings.offset_y = calibration->offset_y;
    for (size_t i = 0; i < touches.size(); ++i) {
        const PointerSample on = Calibrate(touches[i], settings);
        EXPECT_LE(std::abs(on.x - kTargets[i].x), 1) << "mode " << mode << " target " << i;
        EXPECT_LE(std::abs(on.y - kTargets[i].y), 1) << "mode " << mode << " target " << i;
    }
}

TEST(TouchCalibration, TheSolvedValuesTakeEachTouchOntoItsTarget) {
    // A panel that reports 0..4095 on both axes, one that is mirrored and off-centre, and one whose
    // axes are exchanged.
    ExpectTouchesOnTargets(0, {{{410, 410, 1}, {3686, 410, 1}, {410, 3686, 1}}});
    ExpectTouchesOnTargets(1, {{{900, 130, 1}, {260, 130, 1}, {900, 610, 1}}});
    ExpectTouchesOnTargets(2, {{{60, 80, 1}, {60, 720, 1}, {540, 80, 1}}});
    // Untouched, the identity in each unit.
    const auto same = SolveTouchCalibration(0, kTargets, kTargets);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->scale_x, 16384);
    EXPECT_EQ(same->offset_x, 0);
}

TEST(TouchCalibration, TouchesThatDoNotSpreadOrAnUnknownModeGiveNothing) {
    EXPECT_FALSE(SolveTouchCalibration(0, kTargets, {{{400, 300, 1}, {400, 300, 1}, {400, 300, 1}}}));
    EXPECT_FALSE(SolveTouchCalibration(0, kTargets, {{{100, 100, 1}, {700, 100, 1}, {100, 100, 1}}}));
    EXPECT_FALSE(SolveTouchCalibration(3, kTargets, kTargets));
}

}  // namespace
