/*
 * Plays a video by letting the scheduler call DecodeStep once per frame. The decoder pulls its
 * bytes through ReadByte, which opens the file on first use, and reports changed areas to
 * FrameChanged, which marks them for repainting; Draw later copies the decoder's pixels to the
 * screen. Stop releases decoder and file but leaves remaining_ alone, because DecodeStep uses it
 * afterwards to decide whether to start the file again.
 */
#include "ui/components/video_view.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/codecs/ovideo_codec.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/component_text.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/palette.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/window.h"

namespace {

constexpr int kFlagsAtCreation = kEnabled | kVisible;
constexpr int kNotAvailableColour = 215;
constexpr int kNotAvailableSlot = 1;
// The desktop's work area in screen cells, marked for a full repaint in full-screen mode.
constexpr int kDesktopColumns = 65, kDesktopRows = 60;
constexpr int kTurnedDesktopColumns = 60, kTurnedDesktopRows = 66;

// A one-byte screen holds palette indices, while the decoder's one-byte pixels are luma: each
// goes through the palette's grey ramp.
const std::array<uint8_t, 256>& LumaToGrey() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> greys{};
        for (int y = 0; y < 256; ++y) greys[y] = static_cast<uint8_t>(RgbToPaletteIndex(y, y, y));
        return greys;
    }();
    return table;
}

}  // namespace

VideoView::VideoView() { kind = ComponentKind::VideoView; }

VideoView::VideoView(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells) {
    Init(owner, left_cell, top_cell, width_cells, height_cells);
}

VideoView::~VideoView() { Stop(); }

// The owner may be null: the view then belongs to no window, and drawing, repainting and presses
// do nothing.
void VideoView::Init(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells) {
    ResetPlacement(owner, ComponentKind::VideoView, left_cell, top_cell, width_cells);
    height = height_cells;
    code = kNoCode;
    hotkey = 0;
    full_screen_ = false;
    flags = kFlagsAtCreation;
    UpdatePixelRect();
    if (owner != nullptr) owner->AddComponent(this);
}

void VideoView::Play(const char* file, int duration) {
    Stop();
    if (file == nullptr || duration == 0) return;
    // Multiplied in 64 bits and capped: 3,000,000 seconds would be 3,000,000,000 ms, more than an
    // int holds. Negative play counts are kept as they are.
    remaining_ =
        duration > 0 ? static_cast<int>(std::min<int64_t>(int64_t{duration} * 1000, INT_MAX)) : duration;
    next_due_ = 0;
    file_name_ = String(file);
    // Called directly, so the first frame is decoded before Play returns.
    DecodeStep();
}

void VideoView::Stop() {
    // Must go first: a run still scheduled would find no decoder and start the file again.
    UnregisterProcess(DecodeProcess, this);
    decoder_.reset();
    if (file_) (void)file_->Close();
    file_.reset();
    Repaint();
    state_ = ReadState::Idle;
    // Bytes left in the buffer belong to the old play; the next one has to begin with a fresh
    // read.
    read_index_ = read_count_ = 0;
}

// Callbacks are set before ReadHeader, which already needs ReadByte for its input. The frame clock
// restarts at the current time with each play.
bool VideoView::StartPlay() {
    decoder_ = std::make_unique<OVideoCodec>(ScreenBitmap.Depth());
    decoder_->SetChangeCallback(&FrameChanged, this);
    decoder_->SetInput(&ReadByte, this);
    frame_in_play_ = false;
    if (!decoder_->ReadHeader()) return false;
    next_due_ = MonotonicMillis();
    Repaint();
    return true;
}

// Leaves the loop with either one frame decoded and the next run scheduled, or nothing left to
// play. Another turn of the loop means that the file starts again from its beginning.
void VideoView::DecodeStep() {
    for (;;) {
        if (!decoder_ && !StartPlay()) {
            remaining_ = 0;
            Stop();
            return;
        }
        bool decoded = false;
        // Once the time is used up, the run after the last frame comes here with 0 and decodes
        // nothing, so that frame has still been shown for its own duration.
        if (remaining_ != 0 && state_ == ReadState::Reading) {
            DecodeResult result = decoder_->DecodeRecords();
            if (result.status == DecodeStatus::Error) {
                // An error drops the remaining time or plays as well, so a broken stream is not
                // started again.
                remaining_ = 0;
            } else if (result.status == DecodeStatus::Frame) {
                decoded = true;
                frame_in_play_ = true;
                int duration = std::max(result.duration_ms, kMinFrameMs);
                int64_t now = MonotonicMillis();
                // Due times add up from the previous due time, so small delays do not accumulate.
                // After a long stall the lag is cut: due 1000, duration 40 and now 2000 give 1750,
                // and the next frames follow at the minimum delay until playing has caught up.
                next_due_ = std::max(next_due_ + duration, now - kMaxLagMs);
                if (remaining_ > 0) remaining_ = std::max(remaining_ - duration, 0);
            }
        }
        // Removed before it is registered again, so the view has at most one run waiting.
        UnregisterProcess(DecodeProcess, this);
        if (decoded) {
            RegisterProcess("OVideo Decode", DecodeProcess, this, kProcessOrdinary);
            SetProcessDelay(DecodeProcess, this,
                            std::max<int64_t>(next_due_ - MonotonicMillis(), kMinDelayMs));
            return;
        }
        // A play that showed nothing would start again at once, for ever: it ends playing instead.
        if (!frame_in_play_) remaining_ = 0;
        Stop();
        // Counts one play as done: -2 becomes -1 and the file starts again, -1 becomes 0 and
        // playing ends. A positive rest is time, already reduced frame by frame.
        if (remaining_ < 0) ++remaining_;
        if (remaining_ == 0) return;
    }
}

bool VideoView::DecodeProcess(void* context) {
    static_cast<VideoView*>(context)->DecodeStep();
    return true;
}

// Serves bytes from the buffer and refills it when empty. A failed open or read sets EndOfFile,
// after which further calls return false without touching the file.
bool VideoView::ReadByte(void* user, uint8_t& byte) {
    auto& view = *static_cast<VideoView*>(user);
    if (view.read_index_ < view.read_count_) {
        byte = view.read_buffer_[view.read_index_++];
        return true;
    }
    if (!view.file_) {
        view.file_ = std::make_unique<FileStream>();
        if (!view.file_->Open(view.file_name_.CStr(), FileMode::Read, kShareRetry | kShareCompressed)) {
            view.state_ = ReadState::EndOfFile;
            return false;
        }
        view.state_ = ReadState::Reading;
    }
    if (view.state_ != ReadState::Reading) return false;
    int count = view.file_->Read(view.read_buffer_.data(), kReadBufferSize);
    if (count <= 0) {
        view.state_ = ReadState::EndOfFile;
        return false;
    }
    view.read_count_ = count;
    // Byte 0 is handed out right here, so the next call continues with byte 1.
    view.read_index_ = 1;
    byte = view.read_buffer_[0];
    return true;
}

// x2 and y2 are inclusive, hence the + 1: a view from 0 to 99 and a frame 60 wide give left = (99
// - 60 + 1) / 2 = 20. A frame 140 wide starts at -20 and is cropped on both sides.
VideoView::Placement VideoView::FramePlacement() const {
    int frame_width = decoder_ ? decoder_->Width() : 0;
    int frame_height = decoder_ ? decoder_->Height() : 0;
    return {x1 + (x2 - x1 - frame_width + 1) / 2, y1 + (y2 - y1 - frame_height + 1) / 2, frame_width,
            frame_height};
}

// Moves the rectangle from frame to screen coordinates and cuts it to the view, since a frame
// larger than the view also changes where nothing of it is shown.
void VideoView::FrameChanged(void* user, int fx1, int fy1, int fx2, int fy2) {
    auto& view = *static_cast<VideoView*>(user);
    if (view.window == nullptr) return;
    Placement frame = view.FramePlacement();
    int left = std::max(fx1 + frame.left, view.x1), top = std::max(fy1 + frame.top, view.y1);
    int right = std::min(fx2 + frame.left, view.x2), bottom = std::min(fy2 + frame.top, view.y2);
    if (left > right || top > bottom) return;
    InvalidateWindowPixels(view.full_screen_ ? nullptr : view.window, left, top, right, bottom);
}

void VideoView::Repaint() {
    if (window == nullptr) return;
    if (!full_screen_) {
        Invalidate();
        return;
    }
    if (ScreenTurned)
        ::InvalidateCells(nullptr, 0, 0, kTurnedDesktopColumns, kTurnedDesktopRows);
    else
        ::InvalidateCells(nullptr, 0, 0, kDesktopColumns, kDesktopRows);
}

int VideoView::Press(int, int, int) {
    if (window == nullptr) return kNoCode;
    WaitInputRelease();
    return 0;
}

// Claims the whole area as covered, which is why Draw also paints the surround.
bool VideoView::OpaqueRect(CellRect& rect) const {
    rect = {left, top, width, height};
    return true;
}

void VideoView::Draw() {
    if (window == nullptr) return;
    if (!decoder_) {
        ScreenBitmap.FillRect(x1, y1, x2, y2, kBlack);
        DrawShadowText(ScreenBitmap, x1 + 4, y1 + 4, kNotAvailableSlot, kAlignLeftTop, kNotAvailableColour,
                       Translate("Video not available."));
        return;
    }
    // Set on each draw, so the decoder follows the screen's current depth; CopyFrame copies
    // nothing if the two differ.
    decoder_->SetPixelFormat(ScreenBitmap.Depth());
    Placement frame = FramePlacement();
    CopyFrame(frame);
    // The black surround: above, below, left and right of the frame, each only when it exists.
    int frame_right = frame.left + frame.width - 1, frame_bottom = frame.top + frame.height - 1;
    // The side strips span only the frame's rows. In a view of 200 by 100 at the origin, a frame
    // of 100 by 60 leaves rows 0 to 19 and 80 to 99, and beside rows 20 to 79 the columns 0 to 49
    // and 150 to 199.
    int band_top = std::max(frame.top, y1), band_bottom = std::min(frame_bottom, y2);
    if (frame.top > y1) ScreenBitmap.FillRect(x1, y1, x2, std::min(frame.top - 1, y2), kBlack);
    if (frame_bottom < y2) ScreenBitmap.FillRect(x1, std::max(frame_bottom + 1, y1), x2, y2, kBlack);
    if (band_top <= band_bottom) {
        if (frame.left > x1)
            ScreenBitmap.FillRect(x1, band_top, std::min(frame.left - 1, x2), band_bottom, kBlack);
        if (frame_right < x2)
            ScreenBitmap.FillRect(std::max(frame_right + 1, x1), band_top, x2, band_bottom, kBlack);
    }
}

// Copies the part of the frame inside both the view and the clip, row by row.
void VideoView::CopyFrame(const Placement& frame) {
    PixelRect clip = ScreenBitmap.Clip();
    int left = std::max({frame.left, x1, clip.x1, 0});
    int top = std::max({frame.top, y1, clip.y1, 0});
    int right = std::min({frame.left + frame.width - 1, x2, clip.x2, ScreenBitmap.Width() - 1});
    int bottom = std::min({frame.top + frame.height - 1, y2, clip.y2});
    if (left > right || top > bottom) return;
    int depth = ScreenBitmap.Depth();
    if (depth != decoder_->BytesPerPixel()) return;
    size_t row_bytes = static_cast<size_t>(right - left + 1) * depth;
    const uint8_t* pixels = decoder_->Pixels();
    for (int y = top; y <= bottom; ++y) {
        // The bottom limit above does not include the bitmap's height, so rows outside the bitmap
        // are skipped here.
        if (!ScreenBitmap.Contains(left, y)) continue;
        // Skips the cropped part of the frame: with frame.left at -20 and left at 0, each row
        // starts at its pixel 20.
        const uint8_t* source = pixels + static_cast<size_t>(y - frame.top) * decoder_->Stride() +
                                static_cast<size_t>(left - frame.left) * depth;
        uint8_t* target = ScreenBitmap.Row(y) + static_cast<size_t>(left) * depth;
        if (depth == 1) {
            const std::array<uint8_t, 256>& greys = LumaToGrey();
            for (size_t i = 0; i < row_bytes; ++i) target[i] = greys[source[i]];
        } else {
            std::memcpy(target, source, row_bytes);
        }
    }
}
