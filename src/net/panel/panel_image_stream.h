#pragma once
// The screen as one remote-panel viewer receives it: four header bytes (columns, rows, cell width,
// cell height), then the output of one range coder that runs for the whole connection. Each area
// is a rectangle of cells coded square by square against a cache of cell images, the cell's own
// history and two move-to-front lists; a sync after it pushes out every byte the viewer needs to
// draw it. The viewer keeps the same state, so every choice here is one it can repeat.
//
// The stream holds no socket: bytes collect in Output() until the owner sends them. It reads the
// screen only through Bitmap::Pixel16, so a screen buffer smaller than the screen is read as black
// where it has no pixels. A connection needs about 32768 x 2 x cell pixels bytes of cache.
#include <array>
#include <cstdint>
#include <vector>

#include "net/panel/branch_predict.h"
#include "net/panel/panel_range_encoder.h"

class Bitmap;

inline constexpr int kPanelCacheSize = 32768;
inline constexpr int kPanelHistoryDepth = 32;
inline constexpr int kPanelSquareListSize = 32;
inline constexpr int kPanelColourListSize = 32;
inline constexpr int kPanelFlushSymbols = 6;

class PanelImageStream {
  public:
    // A stream for a grid of columns x rows cells of cell_width x cell_height pixels; each value
    // travels in one header byte, so each is kept within 1..255. The header is queued at once.
    PanelImageStream(int columns, int rows, int cell_width, int cell_height);
    PanelImageStream(const PanelImageStream&) = delete;
    PanelImageStream& operator=(const PanelImageStream&) = delete;

    // Codes a cell rectangle of the screen as one area; the rectangle is clipped to the grid and
    // nothing is coded when nothing of it is left. Cell (c, r) is read from pixel (c x width,
    // r x height). Every area must be followed by a Sync before the viewer can draw it.
    void CodeArea(const Bitmap& screen, int column, int row, int columns, int rows);
    // Ends the areas coded so far and pushes out their bytes; the sync number advances, counting
    // modulo 65536 as the viewer does.
    void Sync();

    // Bytes produced and not yet taken; the owner may send and clear them at any time.
    std::vector<uint8_t>& Output() { return output_; }
    std::vector<uint8_t> TakeOutput();

    uint16_t SyncNumber() const { return sync_; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    int CellWidth() const { return cell_width_; }
    int CellHeight() const { return cell_height_; }

  private:
    struct HistoryEntry {
        uint16_t index = 0;
        uint16_t sync = 0;
    };
    struct CellHistory {
        std::array<HistoryEntry, kPanelHistoryDepth> entries{};
        uint8_t position = 0;
    };

    void ReadSquare(const Bitmap& screen, int column, int row);
    void CodeSquare(const Bitmap& screen, int column, int row);
    int FindInCache(uint32_t bucket) const;
    uint16_t StoreInCache(uint32_t bucket);
    void Unlink(int entry);
    void CodeColour(uint16_t colour);
    void CodeReference(uint16_t index);
    void CodeUniform(uint32_t value, uint32_t count) { coder_.Encode(1, value, count); }
    const uint16_t* CachedSquare(int entry) const {
        return cache_.data() + static_cast<size_t>(entry) * square_pixels_;
    }

    int columns_;
    int rows_;
    int cell_width_;
    int cell_height_;
    size_t square_pixels_;

    std::vector<uint8_t> output_;
    PanelRangeEncoder coder_;
    BranchPredict colour_cache_{32, 2};
    BranchPredict square_cache_{32, 4};
    BranchPredict history_branch_{32, 4};
    BranchPredict block_sync_{64, 2};
    BranchPredict square_list_freqs_{64, kPanelSquareListSize};
    BranchPredict colour_list_freqs_{64, kPanelColourListSize};

    // Cell images, and their index: buckets of entries with the same low 12 bits of hash.
    std::vector<uint16_t> cache_;
    std::vector<int32_t> bucket_head_;
    std::vector<int32_t> next_;
    std::vector<int32_t> previous_;
    std::vector<int32_t> bucket_of_;
    uint16_t write_position_ = 0;

    std::array<uint16_t, kPanelColourListSize> colours_{};
    std::array<uint16_t, kPanelSquareListSize> squares_{};
    uint16_t last_square_ = 0;
    std::vector<CellHistory> histories_;
    uint16_t sync_ = 0;
    uint16_t last_sync_ = 0;

    // The square being coded.
    std::vector<uint16_t> square_;
};

// Paul Hsieh's SuperFastHash of 16-bit pixels taken as their little-endian bytes.
uint32_t SquareHash(const uint16_t* pixels, size_t count);
