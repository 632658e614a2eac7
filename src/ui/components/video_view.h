#pragma once
// VideoView: plays a video file of the program's own format in an area of a window (advertising
// loops, the screen saver). Each run of its "OVideo Decode" scheduler process decodes one frame and
// sets itself to run again when the next frame is due, so playing never blocks; pacing never falls
// more than 250 ms behind. Each frame is drawn centred on a black surround straight into the
// screen bitmap, and only the rectangle a frame changed is repainted.
//
// A file that cannot be read, a stream the decoder rejects and a play that decodes no frame at all
// end playing quietly; the view then shows "Video not available.".
#include <array>
#include <cstdint>
#include <memory>

#include "foundation/files/file_stream.h"
#include "foundation/text/string.h"
#include "ui/components/component.h"

class OVideoCodec;

class VideoView : public Component {
  public:
    enum class ReadState : uint8_t { Idle = 0, Reading = 1, EndOfFile = 2 };
    static constexpr int kReadBufferSize = 4096;
    static constexpr int kMinFrameMs = 40;
    static constexpr int kMaxLagMs = 250;
    static constexpr int kMinDelayMs = 5;

    VideoView();
    VideoView(Window* window, int left, int top, int width, int height);
    // Stops playing.
    ~VideoView() override;
    void Init(Window* window, int left, int top, int width, int height);

    // Stops what plays, then plays the file: for that many seconds when duration is positive
    // (starting the file again while time is left), that many times when it is negative; a null
    // file or a duration of 0 only stops.
    void Play(const char* file, int duration);
    void Stop();
    bool IsPlaying() const { return decoder_ != nullptr; }
    // Repaints go to the desktop instead of the window.
    void SetFullScreen() { full_screen_ = true; }

    // Waits until the press is released: 0, or -1 when detached.
    int Press(int x, int y, int key) override;
    void Draw() override;
    bool OpaqueRect(CellRect& rect) const override;

    // What is left to play: milliseconds when positive, minus the plays when negative, 0 for none.
    int remaining() const { return remaining_; }
    ReadState read_state() const { return state_; }

  private:
    struct Placement {
        int left, top, width, height;
    };
    // One frame decoded and the next run scheduled, or the play ended (and perhaps started again).
    void DecodeStep();
    // Creates the decoder and reads the stream header; false when the stream is rejected.
    bool StartPlay();
    Placement FramePlacement() const;
    void Repaint();
    void CopyFrame(const Placement& frame);
    static bool DecodeProcess(void* context);
    static bool ReadByte(void* user, uint8_t& byte);
    static void FrameChanged(void* user, int x1, int y1, int x2, int y2);

    std::array<uint8_t, kReadBufferSize> read_buffer_{};
    int read_index_ = 0;
    int read_count_ = 0;
    std::unique_ptr<OVideoCodec> decoder_;
    String file_name_;
    bool full_screen_ = false;
    std::unique_ptr<FileStream> file_;
    int remaining_ = 0;
    int64_t next_due_ = 0;
    ReadState state_ = ReadState::Idle;
    bool frame_in_play_ = false;
};
