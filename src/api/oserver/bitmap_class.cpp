/*
 * Makes bitmaps available to remote clients by registering a factory and a table of callable
 * methods under one class id. The factory gives each new object its own BitmapBody, and each table
 * row ties a method name, its parameter letters, its result letter and its number to the same
 * handler, RunBitmapMethod. That handler works out from the call which method is meant and draws
 * on the body's bitmap. RegisterOServerBitmapClass must run before a client can use the class.
 */
#include "api/oserver/bitmap_class.h"

#include "api/oserver/classes/class_methods.h"
#include "api/oserver/classes/remote_objects.h"
#include "api/oserver/oserver_methods.h"
#include "api/oserver/oserver_objects.h"

namespace {

// The parameter letters decide where the handler finds a value, because it reads integers, texts,
// blobs and object references from separate lists. Blit is "IIRIIIII": the R goes to resources[0],
// so srcx is ints[2], not ints[3], and mode is ints[6]. Changing a letter string therefore shifts
// the indices used in RunBitmapMethod's helpers. Rows with an R also name the class expected
// there. No row uses the number 2053.
constexpr OServerMethod kBitmapMethods[] = {
    {kOServerBitmap, "Init", "II", 'V', 2049, "width, height", RunBitmapMethod},
    {kOServerBitmap, "SetSize", "II", 'V', 2050, "width, height", RunBitmapMethod},
    {kOServerBitmap, "Plot", "III", 'V', 2051, "x, y, color", RunBitmapMethod},
    {kOServerBitmap, "Pixel", "II", 'I', 2052, "x, y", RunBitmapMethod},
    {kOServerBitmap, "Clear", "I", 'V', 2054, "color", RunBitmapMethod},
    {kOServerBitmap, "FillRect", "IIIII", 'V', 2055, "xtop, ytop, xbot, ybot, color", RunBitmapMethod},
    {kOServerBitmap, "FillRectLight", "IIIII", 'V', 2056, "xtop, ytop, xbot, ybot, percentage",
     RunBitmapMethod},
    {kOServerBitmap, "FillRoundRect", "IIIIII", 'V', 2057, "xtop, ytop, xbot, ybot, radius, color",
     RunBitmapMethod},
    {kOServerBitmap, "LineH", "IIII", 'V', 2058, "xleft, xright, y, color", RunBitmapMethod},
    {kOServerBitmap, "LineV", "IIII", 'V', 2059, "x, ytop, ybot, color", RunBitmapMethod},
    {kOServerBitmap, "Rect", "IIIII", 'V', 2060, "xtop, ytop, xbot, ybot, color", RunBitmapMethod},
    {kOServerBitmap, "RectLight", "IIIII", 'V', 2061, "xtop, ytop, xbot, ybot, percentage", RunBitmapMethod},
    {kOServerBitmap, "FocusRect", "IIII", 'V', 2062, "xtop, ytop, xbot, ybot", RunBitmapMethod},
    {kOServerBitmap, "OutText", "IIIIIS", 'V', 2063, "x, y, font, align, color, str", RunBitmapMethod},
    {kOServerBitmap, "OutTextLight", "IIIIIS", 'V', 2064, "x, y, font, align, percentage, str",
     RunBitmapMethod},
    {kOServerBitmap, "OutTextShadow", "IIIIIS", 'V', 2065, "x, y, font, align, color, str", RunBitmapMethod},
    {kOServerBitmap, "PatternRect", "IIIISII", 'V', 2066, "xtop, ytop, xbot, ybot, pat, color1, color2",
     RunBitmapMethod},
    {kOServerBitmap, "Blit", "IIRIIIII", 'V', 2067, "destx, desty, src, srcx, srcy, width, height, mode",
     RunBitmapMethod, "OBitmap"},
    {kOServerBitmap, "StretchBlit", "IIIIRIIIII", 'V', 2068,
     "destx, desty, destwidth, destheight, src, srcx, srcy, srcwidth, srcheight, mode", RunBitmapMethod,
     "OBitmap"},
    {kOServerBitmap, "BlitScaleDown", "IIRIIII", 'V', 2069,
     "destx, desty, src, scalemultx, scaledivx, scalemulty, scaledivy", RunBitmapMethod, "OBitmap"},
    {kOServerBitmap, "Ellipse", "IIIII", 'V', 2070, "xc, yc, xr, yr, color", RunBitmapMethod},
    {kOServerBitmap, "FillEllipse", "IIIII", 'V', 2071, "xc, yc, xr, yr, color", RunBitmapMethod},
    {kOServerBitmap, "FillEllipseLight", "IIIII", 'V', 2072, "xc, yc, xr, yr, percentage", RunBitmapMethod},
    {kOServerBitmap, "FillTriangle", "IIIII", 'V', 2073, "x1, y1, x2, y2, color", RunBitmapMethod},
    {kOServerBitmap, "Bevel", "IIIIII", 'V', 2074, "xtop, ytop, xbot, ybot, type, color", RunBitmapMethod},
    {kOServerBitmap, "ScaleDown", "I", 'V', 2075, "scale", RunBitmapMethod},
    {kOServerBitmap, "ScaleDownMask", "I", 'V', 2076, "scale", RunBitmapMethod},
    {kOServerBitmap, "ScaleUp", "I", 'V', 2077, "scale", RunBitmapMethod},
    {kOServerBitmap, "Crop", "IIII", 'V', 2078, "xtop, ytop, xbot, ybot", RunBitmapMethod},
    {kOServerBitmap, "ClipPush", "IIII", 'V', 2079, "xtop, ytop, xbot, ybot", RunBitmapMethod},
    {kOServerBitmap, "ClipPop", "", 'V', 2080, "", RunBitmapMethod},
    {kOServerBitmap, "LoadFromData", "B", 'V', 2081, "framebuffer", RunBitmapMethod},
};

}  // namespace

void RegisterOServerBitmapClass() {
    // The lambda captures nothing and builds a fresh body at each call, so two remote bitmaps
    // share neither pixels nor clip stack.
    RegisterOServerFactory(kOServerBitmap, []() -> std::unique_ptr<OServerObjectBody> {
        return std::make_unique<BitmapBody>();
    });
    RegisterOServerMethods(kBitmapMethods);
}
