// The methods of remote bitmaps.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "api/oserver/bitmap_class.h"
#include "api/oserver/classes/class_methods.h"
#include "api/oserver/classes/remote_objects.h"
#include "foundation/codecs/encodings.h"

namespace {

using M = RemoteMethod;

// Coordinates, sizes, radii, scales and percentages lie within this; so no sum or square of them
// overflows in the drawing code, and nothing loops for long.
constexpr int kMaxCoordinate = 16384;

// Both limits are allowed: 16384 passes and 16385 fails. Two accepted values add up to at most
// 32768, and the square of one is at most 268435456, which still fits in an int. Callers list only
// the values that need the bound.
bool Within(std::initializer_list<int> values) {
    for (int v : values) {
        if (v < -kMaxCoordinate || v > kMaxCoordinate) return false;
    }
    return true;
}

// The sides are tested before the product, so the multiplication runs only on values up to 8192.
// Both limits count: 8192 x 2048 is exactly 16777216 pixels and passes, while 8192 x 2049 has
// legal sides but too many pixels. Zero sides pass. The long long parameters let callers hand over
// products that would not fit in an int.
bool SizeFits(long long width, long long height) {
    return width >= 0 && height >= 0 && width <= OServerBitmapLimits::kMaxSide &&
           height <= OServerBitmapLimits::kMaxSide && width * height <= OServerBitmapLimits::kMaxPixels;
}

// The light amount of a percentage: x 127 / 100 below 1, else x 255 / 100.
int LightAmount(int percentage) { return percentage < 1 ? percentage * 127 / 100 : percentage * 255 / 100; }

OServerReply Refused(const char* why) { return OServerReply::Error(why); }

// The current clip is saved before the new one is set, so the matching ClipPop can bring it back.
// A full stack is refused before anything changes. When ClipRect reports that nothing is left of
// the area, a clip whose end lies before its start is set instead; the push still counts, so
// pushes and pops stay paired.
OServerReply ClipPush(Bitmap& bitmap, BitmapBody& state, int x1, int y1, int x2, int y2) {
    if (state.clips.size() >= BitmapBody::kMaxClips) return Refused("Clip stack full");
    state.clips.push_back(bitmap.Clip());
    if (bitmap.ClipRect(x1, y1, x2, y2))
        bitmap.SetClip({x1, y1, x2, y2});
    else
        bitmap.SetClip({1, 1, 0, 0});
    return OServerReply::Done();
}

// The saved clip must be applied before it is removed, since back() refers to the element that
// pop_back destroys.
OServerReply ClipPop(Bitmap& bitmap, BitmapBody& state) {
    if (state.clips.empty()) return Refused("Clip stack empty");
    bitmap.SetClip(state.clips.back());
    state.clips.pop_back();
    return OServerReply::Done();
}

// Pixels from a client: exactly width x height x 3 bytes, blue, green, red; anything else leaves
// the bitmap as it was.
void LoadFromData(Bitmap& bitmap, const String& data) {
    // The first factor is widened to size_t so that the whole product is computed in that type. A
    // 2 x 2 bitmap expects 12 bytes. A bitmap with a zero side expects none and is left alone.
    const size_t expected = static_cast<size_t>(bitmap.Width()) * bitmap.Height() * 3;
    if (expected == 0 || static_cast<size_t>(data.Length()) != expected) return;
    const int depth = bitmap.Depth();
    // The bitmap is switched to 3 bytes a pixel so that the client's bytes can be copied in as one
    // block, then converted back to the depth it had. The depth has to be read before this call,
    // which replaces it.
    bitmap.SetSize(bitmap.Width(), bitmap.Height(), 3);
    std::memcpy(bitmap.Pixels(), data.Data(), expected);
    bitmap.ConvertDepth(depth);
}

// The bitmap's size and pixels, scaling, cropping and the clip stack.
std::optional<OServerReply> SizeBitmap(OServerCall& call, BitmapBody& state) {
    Bitmap& b = state.bitmap;
    const auto& i = call.params.ints;
    switch (MethodOf(call)) {
        case M::BitmapInit:
        case M::BitmapSetSize:
            // The size is tested before SetSize, so a refused call keeps the old picture and its
            // saved clips.
            if (!SizeFits(i[0], i[1])) return Refused("Invalid bitmap size");
            b.SetSize(i[0], i[1], 0);
            // Saved clips were taken at the old size, so they are dropped whenever the size may
            // change. A ClipPop after that answers that the stack is empty. Scaling and cropping
            // below do the same.
            state.clips.clear();
            if (MethodOf(call) == M::BitmapInit) remote::HoldRefresh();
            break;
        case M::BitmapPlot:
            b.Plot(i[0], i[1], i[2]);
            break;
        case M::BitmapPixel:
            return OServerReply::Int(b.Pixel(i[0], i[1]));
        case M::BitmapClear:
            b.Clear(i[0]);
            break;
        case M::BitmapScaleDown:
            if (!Within({i[0]})) return Refused(kOutOfRange);
            b.ScaleDown(i[0]);
            state.clips.clear();
            break;
        case M::BitmapScaleDownMask:
            if (!Within({i[0]})) return Refused(kOutOfRange);
            b.ScaleDownMask(i[0]);
            state.clips.clear();
            break;
        case M::BitmapScaleUp:
            // Only factors of 1 or more can enlarge the picture, so only they are measured. The
            // products are formed in 64 bits because the factor comes straight from the client.
            // For a 1000 x 1000 bitmap a factor of 4 gives 16000000 pixels and passes; 5 gives
            // 25000000 and is refused.
            if (i[0] >= 1 && !SizeFits(static_cast<long long>(b.Width()) * i[0],
                                       static_cast<long long>(b.Height()) * i[0]))
                return Refused(kOutOfRange);
            b.ScaleUp(i[0]);
            state.clips.clear();
            break;
        case M::BitmapCrop:
            b.Crop(i[0], i[1], i[2], i[3]);
            state.clips.clear();
            break;
        case M::BitmapClipPush:
            return ClipPush(b, state, i[0], i[1], i[2], i[3]);
        case M::BitmapClipPop:
            return ClipPop(b, state);
        case M::BitmapLoadFromData:
            // LoadFromData returns nothing, so data of the wrong length is also answered with
            // Done.
            LoadFromData(b, call.params.blobs[0]);
            break;
        default:
            // No value means that the method is not in this group, which is different from a
            // refusal; RunBitmapMethod then tries the next group.
            return std::nullopt;
    }
    return OServerReply::Done();
}

// Text and the pictures copied in from another bitmap.
std::optional<OServerReply> CopyIntoBitmap(OServerCall& call, BitmapBody& state) {
    Bitmap& b = state.bitmap;
    const auto& i = call.params.ints;
    const String& text = call.params.texts[0];
    switch (MethodOf(call)) {
        case M::BitmapOutText:
        case M::BitmapOutTextLight:
        case M::BitmapOutTextShadow:
            if (!Within({i[0], i[1], i[4]})) return Refused(kOutOfRange);
            // The three calls order their arguments differently: OutText gets the color (i[4])
            // before the alignment (i[3]), while the other two get the alignment first.
            // OutTextLight turns its percentage into a light amount.
            if (MethodOf(call) == M::BitmapOutText)
                b.OutText(i[0], i[1], i[2], i[4], i[3], text.View());
            else if (MethodOf(call) == M::BitmapOutTextLight)
                b.OutTextShade(i[0], i[1], i[2], i[3], text.View(), LightAmount(i[4]));
            else
                b.OutTextShadow(i[0], i[1], i[2], i[3], i[4], text.View());
            break;
        case M::BitmapBlit: {
            Bitmap* source = remote::BitmapParam(call, 0);
            if (source == nullptr) return Refused(kInvalidResource);
            // The mode is tested before the cast, so that only values from 0 to KeyColour become a
            // BlitMode.
            if (i[6] < 0 || i[6] > static_cast<int>(BlitMode::KeyColour)) return Refused("Invalid blit mode");
            if (!Within({i[0], i[1], i[2], i[3], i[4], i[5]})) return Refused(kOutOfRange);
            b.Blit(i[0], i[1], *source, i[2], i[3], i[4], i[5], static_cast<BlitMode>(i[6]));
            break;
        }
        case M::BitmapStretchBlit: {
            Bitmap* source = remote::BitmapParam(call, 0);
            if (source == nullptr) return Refused(kInvalidResource);
            if (!Within({i[0], i[1], i[2], i[3], i[4], i[5], i[6], i[7]})) return Refused(kOutOfRange);
            // The ninth integer is only a switch here: any nonzero value counts as true, so it
            // needs no range check.
            b.StretchBlit(i[0], i[1], i[2], i[3], *source, i[4], i[5], i[6], i[7], i[8] != 0);
            break;
        }
        case M::BitmapBlitScaleDown: {
            Bitmap* source = remote::BitmapParam(call, 0);
            if (source == nullptr) return Refused(kInvalidResource);
            // The scale factors are bounded together with the position. The size test that follows
            // divides only when both divisors are above zero. A source 100 pixels wide with
            // multiplier 3 and divisor 2 would be drawn 150 wide.
            if (!Within({i[0], i[1], i[2], i[3], i[4], i[5]})) return Refused(kOutOfRange);
            // A ratio of 1 or more is a stretch: the drawn size must stay that of a bitmap.
            if (i[3] > 0 && i[5] > 0 &&
                !SizeFits(static_cast<long long>(source->Width()) * i[2] / i[3],
                          static_cast<long long>(source->Height()) * i[4] / i[5]))
                return Refused(kOutOfRange);
            b.BlitScaleDown(i[0], i[1], *source, i[2], i[3], i[4], i[5]);
            break;
        }
        default:
            return std::nullopt;
    }
    return OServerReply::Done();
}

// Lines, rectangles, ellipses and the other shapes.
std::optional<OServerReply> DrawOnBitmap(OServerCall& call, BitmapBody& state) {
    Bitmap& b = state.bitmap;
    const auto& i = call.params.ints;
    const String& text = call.params.texts[0];
    switch (MethodOf(call)) {
        case M::BitmapFillRect:
            b.FillRect(i[0], i[1], i[2], i[3], i[4]);
            break;
        case M::BitmapFillRectLight:
            // The percentage is bounded before LightAmount multiplies it. For example 50 gives
            // 12750 / 100 = 127 and 100 gives 255, while -50 gives -6350 / 100 = -63, as integer
            // division drops the fraction.
            if (!Within({i[4]})) return Refused(kOutOfRange);
            b.FillRectShade(i[0], i[1], i[2], i[3], LightAmount(i[4]));
            break;
        case M::BitmapFillRoundRect:
            if (!Within({i[0], i[1], i[2], i[3], i[4]})) return Refused(kOutOfRange);
            b.FillRoundRect(i[0], i[1], i[2], i[3], i[4], i[5]);
            break;
        case M::BitmapLineH:
            b.LineH(i[0], i[1], i[2], i[3]);
            break;
        case M::BitmapLineV:
            b.LineV(i[0], i[1], i[2], i[3]);
            break;
        case M::BitmapRect:
            if (!Within({i[0], i[1], i[2], i[3]})) return Refused(kOutOfRange);
            b.Rect(i[0], i[1], i[2], i[3], i[4]);
            break;
        case M::BitmapRectLight:
            if (!Within({i[0], i[1], i[2], i[3], i[4]})) return Refused(kOutOfRange);
            b.RectShade(i[0], i[1], i[2], i[3], LightAmount(i[4]));
            break;
        case M::BitmapFocusRect:
            if (!Within({i[0], i[1], i[2], i[3]})) return Refused(kOutOfRange);
            b.FocusRect(i[0], i[1], i[2], i[3]);
            break;
        case M::BitmapPatternRect: {
            // The text must decode to exactly 8 bytes, so 16 hexadecimal digits; the later length
            // test refuses shorter text. The decoded bytes live only until the end of this block.
            std::optional<String> pattern = HexDecode(text.View(), 8);
            if (!pattern || pattern->Length() != 8) return Refused(kOutOfRange);
            b.PatternRect(i[0], i[1], i[2], i[3], reinterpret_cast<const uint8_t*>(pattern->Data()), i[4],
                          i[5]);
            break;
        }
        case M::BitmapEllipse:
        case M::BitmapFillEllipse:
        case M::BitmapFillEllipseLight:
            // The geometry is checked once for all three ellipse calls. The fifth value is a color
            // for two of them and goes through unbounded; only as a percentage is it bounded,
            // further down.
            if (!Within({i[0], i[1], i[2], i[3]})) return Refused(kOutOfRange);
            if (MethodOf(call) == M::BitmapEllipse)
                b.Ellipse(i[0], i[1], i[2], i[3], i[4]);
            else if (MethodOf(call) == M::BitmapFillEllipse)
                b.FillEllipse(i[0], i[1], i[2], i[3], i[4]);
            else if (Within({i[4]}))
                b.FillEllipseShade(i[0], i[1], i[2], i[3], LightAmount(i[4]));
            else
                return Refused(kOutOfRange);
            break;
        case M::BitmapFillTriangle:
            if (!Within({i[0], i[1], i[2], i[3]})) return Refused(kOutOfRange);
            b.FillTriangle(i[0], i[1], i[2], i[3], i[4]);
            break;
        case M::BitmapBevel:
            // The last parameter is the frame's depth in pixels.
            if (!Within({i[0], i[1], i[2], i[3]}) || i[5] < 0 || i[5] > 64) return Refused(kOutOfRange);
            // The corner is passed a second time as the last two arguments.
            b.Bevel(i[0], i[1], i[2], i[3], i[4], i[5], false, i[0], i[1]);
            break;
        default:
            return std::nullopt;
    }
    return OServerReply::Done();
}

}  // namespace

// The three groups are asked in turn and the first that returns a reply ends the search. No method
// appears in two groups, so their order does not affect the result. A new method needs a case in
// one of them, or it ends at kNotSupported.
OServerReply RunBitmapMethod(OServerCall& call) {
    BitmapBody* state = call.object->As<BitmapBody>();
    if (state == nullptr) return Refused(kInvalidResource);
    for (const auto step : {SizeBitmap, CopyIntoBitmap, DrawOnBitmap})
        if (std::optional<OServerReply> reply = step(call, *state)) return std::move(*reply);
    return Refused(kNotSupported);
}
