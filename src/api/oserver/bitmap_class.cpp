#include "api/oserver/bitmap_class.h"

#include "api/oserver/oserver_methods.h"
#include "api/oserver/oserver_objects.h"

namespace {

class BitmapBody : public OServerObjectBody {
  public:
    const void* Target() const override { return &bitmap; }
    Bitmap bitmap;
};

Bitmap& BitmapOf(OServerObject* record) { return record->As<BitmapBody>()->bitmap; }

bool SizeAllowed(int width, int height) {
    return width >= 0 && height >= 0 && width <= OServerBitmapLimits::kMaxSide &&
           height <= OServerBitmapLimits::kMaxSide &&
           static_cast<int64_t>(width) * height <= OServerBitmapLimits::kMaxPixels;
}

OServerReply Init(OServerCall& call) {
    const int* p = call.params.ints;
    if (!SizeAllowed(p[0], p[1])) return OServerReply::Error("Invalid bitmap size");
    BitmapOf(call.object).SetSize(p[0], p[1], 0);
    return OServerReply::Done();
}

OServerReply Plot(OServerCall& call) {
    const int* p = call.params.ints;
    BitmapOf(call.object).Plot(p[0], p[1], p[2]);
    return OServerReply::Done();
}

OServerReply Pixel(OServerCall& call) {
    return OServerReply::Int(BitmapOf(call.object).Pixel(call.params.ints[0], call.params.ints[1]));
}

OServerReply Blit(OServerCall& call) {
    const int* p = call.params.ints;
    int mode = p[6];
    if (mode < static_cast<int>(BlitMode::Copy) || mode > static_cast<int>(BlitMode::KeyColour))
        return OServerReply::Error("Invalid blit mode");
    BitmapOf(call.object)
        .Blit(p[0], p[1], BitmapOf(call.params.resources[0]), p[2], p[3], p[4], p[5],
              static_cast<BlitMode>(mode));
    return OServerReply::Done();
}

constexpr OServerMethod kMethods[] = {
    {kOServerBitmap, "Init", "II", 'V', 2049, "width, height", Init},
    {kOServerBitmap, "Plot", "III", 'V', 2051, "x, y, color", Plot},
    {kOServerBitmap, "Pixel", "II", 'I', 2052, "x, y", Pixel},
    {kOServerBitmap, "Blit", "IIRIIIII", 'V', 2067, "destx, desty, src, srcx, srcy, width, height, mode",
     Blit, "OBitmap"},
};

}  // namespace

void RegisterOServerBitmapClass() {
    RegisterOServerFactory(kOServerBitmap, []() -> std::unique_ptr<OServerObjectBody> {
        return std::make_unique<BitmapBody>();
    });
    RegisterOServerMethods(kMethods);
}
