#include "ui/display/orientation.h"

int OutputTurn(bool turned, bool upside_down) {
    if (turned) return upside_down ? 90 : 270;
    return upside_down ? 180 : 0;
}

// The mapping matches Bitmap::RotatedBlit of the whole screen to (0, 0).
PixelRect TurnedRect(PixelRect r, int width, int height, int angle) {
    switch (angle) {
        case 90:
            return {r.y1, width - 1 - r.x2, r.y2, width - 1 - r.x1};
        case 180:
            return {width - 1 - r.x2, height - 1 - r.y2, width - 1 - r.x1, height - 1 - r.y1};
        case 270:
            return {height - 1 - r.y2, r.x1, height - 1 - r.y1, r.x2};
        default:
            return r;
    }
}

PixelRect TurnInto(Bitmap& output, const Bitmap& screen, PixelRect r, int angle) {
    PixelRect target = TurnedRect(r, screen.Width(), screen.Height(), angle);
    output.RotatedBlit(target.x1, target.y1, screen, r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1, angle);
    return target;
}
