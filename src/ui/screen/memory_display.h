#pragma once
// A display whose screen is a bitmap in memory: the program runs with it where there is no screen
// at all, and its pixels show exactly what a real display would have been sent.
#include "ui/graphics/bitmap.h"
#include "ui/screen/display_backend.h"

class MemoryDisplay : public DisplayBackend {
  public:
    // A display of that size at that depth (bytes per pixel).
    MemoryDisplay(int width, int height, int depth);

    std::optional<int> Open(int screen_number) override;
    DisplaySize Size() const override { return {width_, height_}; }
    [[nodiscard]] bool SetMode(int width, int height, int bits_per_pixel, int screen_number) override;
    void Flush(const Bitmap& screen, int x1, int y1, int x2, int y2) override;
    bool IsActive() const override { return active_; }
    void Close() override;

    // What the display shows.
    const Bitmap& Shown() const { return shown_; }
    // Switches the display away (nothing is shown) and back.
    void SetActive(bool active) { active_ = active; }
    // Rectangles flushed since the display was opened, and pixels they covered.
    long FlushCount() const { return flush_count_; }
    long FlushedPixels() const { return flushed_pixels_; }
    bool IsOpen() const { return open_; }

  private:
    int width_;
    int height_;
    int depth_;
    bool open_ = false;
    bool active_ = true;
    Bitmap shown_;
    long flush_count_ = 0;
    long flushed_pixels_ = 0;
};
