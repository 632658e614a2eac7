#pragma once
// How the output shows the program screen: a portrait screen ("TILT90") is turned by 270 degrees,
// or by 90 when the terminal is mounted upside down ("UPDNMD"); a landscape screen mounted upside
// down is turned by 180.
#include "ui/graphics/bitmap.h"

// 0, 90, 180 or 270.
int OutputTurn(bool turned, bool upside_down);
// The rectangle of a screen width x height that shows screen rectangle r after turning.
PixelRect TurnedRect(PixelRect r, int width, int height, int angle);
// Turns rectangle r of screen into output (sized for the turn) and returns where it landed.
PixelRect TurnInto(Bitmap& output, const Bitmap& screen, PixelRect r, int angle);
