#include "net/panel/panel_image_stream.h"

#include <algorithm>
#include <cstring>

#include "ui/graphics/bitmap.h"

namespace {

constexpr uint32_t kBucketCount = 4096;

enum class SquareKind : int { SameSync = 0, HistoryPosition = 1, CacheReference = 2, NewBitmap = 3 };
enum class ReferenceKind : int { FromList = 0, NextAfterLast = 1, Literal = 2 };
enum class ColourKind : int { FromList = 0, Literal = 1 };
enum class Command : int { Area = 0, Sync = 1 };

// Finds a value in a move-to-front list, moves it (or puts it, dropping the last) to the front and
// returns where it was, or -1.
template <size_t N>
int MoveToFront(std::array<uint16_t, N>& list, uint16_t value) {
    auto found = std::find(list.begin(), list.end(), value);
    int position = found == list.end() ? -1 : static_cast<int>(found - list.begin());
    auto last = found == list.end() ? list.end() - 1 : found;
    std::move_backward(list.begin(), last, last + 1);
    list[0] = value;
    return position;
}

}  // namespace

uint32_t SquareHash(const uint16_t* pixels, size_t count) {
    if (count == 0) return 0;
    uint32_t hash = static_cast<uint32_t>(count * 2);
    size_t i = 0;
    for (; i + 1 < count; i += 2) {
        hash += pixels[i];
        uint32_t mixed = (static_cast<uint32_t>(pixels[i + 1]) << 11) ^ hash;
        hash = (hash << 16) ^ mixed;
        hash += hash >> 11;
    }
    if (i < count) {
        hash += pixels[i];
        hash ^= hash << 11;
        hash += hash >> 17;
    }
    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 4;
    hash += hash >> 17;
    hash ^= hash << 25;
    hash += hash >> 6;
    return hash;
}

PanelImageStream::PanelImageStream(int columns, int rows, int cell_width, int cell_height)
    : columns_(std::clamp(columns, 1, 255)),
      rows_(std::clamp(rows, 1, 255)),
      cell_width_(std::clamp(cell_width, 1, 255)),
      cell_height_(std::clamp(cell_height, 1, 255)),
      square_pixels_(static_cast<size_t>(cell_width_) * cell_height_),
      output_{static_cast<uint8_t>(columns_), static_cast<uint8_t>(rows_), static_cast<uint8_t>(cell_width_),
              static_cast<uint8_t>(cell_height_)},
      coder_(output_),
      cache_(kPanelCacheSize * square_pixels_, 0),
      bucket_head_(kBucketCount, -1),
      next_(kPanelCacheSize, -1),
      previous_(kPanelCacheSize, -1),
      bucket_of_(kPanelCacheSize, -1),
      histories_(static_cast<size_t>(columns_) * rows_),
      square_(square_pixels_, 0) {}

std::vector<uint8_t> PanelImageStream::TakeOutput() {
    std::vector<uint8_t> taken;
    taken.swap(output_);
    return taken;
}

void PanelImageStream::CodeArea(const Bitmap& screen, int column, int row, int columns, int rows) {
    int x0 = std::max(column, 0), y0 = std::max(row, 0);
    int x1 = std::min(column + columns, columns_), y1 = std::min(row + rows, rows_);
    if (x0 >= x1 || y0 >= y1) return;
    block_sync_.Encode(coder_, static_cast<int>(Command::Area));
    CodeUniform(static_cast<uint32_t>(x0), static_cast<uint32_t>(columns_));
    CodeUniform(static_cast<uint32_t>(y0), static_cast<uint32_t>(rows_));
    CodeUniform(static_cast<uint32_t>(x1 - x0 - 1), static_cast<uint32_t>(columns_ - x0));
    CodeUniform(static_cast<uint32_t>(y1 - y0 - 1), static_cast<uint32_t>(rows_ - y0));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) CodeSquare(screen, x, y);
}

void PanelImageStream::Sync() {
    block_sync_.Encode(coder_, static_cast<int>(Command::Sync));
    // Each symbol narrows the range by a byte, which the next one shifts out: after six of them
    // no held or pending byte still carries anything the viewer needs.
    for (int i = 0; i < kPanelFlushSymbols; ++i) coder_.EncodeShift(1, 0, 8);
    ++sync_;
}

void PanelImageStream::ReadSquare(const Bitmap& screen, int column, int row) {
    int left = column * cell_width_, top = row * cell_height_;
    uint16_t* out = square_.data();
    for (int y = 0; y < cell_height_; ++y)
        for (int x = 0; x < cell_width_; ++x) *out++ = screen.Pixel16(left + x, top + y);
}

void PanelImageStream::CodeSquare(const Bitmap& screen, int column, int row) {
    ReadSquare(screen, column, row);
    uint32_t bucket = SquareHash(square_.data(), square_pixels_) & (kBucketCount - 1);
    CellHistory& history = histories_[static_cast<size_t>(row) * columns_ + column];
    int found = FindInCache(bucket);
    uint16_t index;
    if (found < 0) {
        history_branch_.Encode(coder_, static_cast<int>(SquareKind::NewBitmap));
        index = StoreInCache(bucket);
        for (uint16_t colour : square_) CodeColour(colour);
    } else {
        index = static_cast<uint16_t>(found);
        // The viewer resolves "same sync" to the first entry of the cell with that sync number.
        // Sync numbers wrap, so that entry can hold another image than an older matching one:
        // then the position is sent instead.
        auto same_sync = std::find_if(history.entries.begin(), history.entries.end(),
                                      [this](const HistoryEntry& e) { return e.sync == last_sync_; });
        int match = -1;
        for (int p = 0; p < kPanelHistoryDepth; ++p)
            if (history.entries[static_cast<size_t>(p)].index == index) match = p;
        if (same_sync != history.entries.end() && same_sync->index == index) {
            history_branch_.Encode(coder_, static_cast<int>(SquareKind::SameSync));
        } else if (match >= 0) {
            history_branch_.Encode(coder_, static_cast<int>(SquareKind::HistoryPosition));
            CodeUniform(static_cast<uint32_t>(match), kPanelHistoryDepth);
            last_sync_ = history.entries[static_cast<size_t>(match)].sync;
        } else {
            history_branch_.Encode(coder_, static_cast<int>(SquareKind::CacheReference));
            CodeReference(index);
        }
    }
    history.entries[history.position] = {index, sync_};
    history.position = static_cast<uint8_t>((history.position + 1) % kPanelHistoryDepth);
}

int PanelImageStream::FindInCache(uint32_t bucket) const {
    size_t bytes = square_pixels_ * sizeof(uint16_t);
    for (int32_t entry = bucket_head_[bucket]; entry >= 0; entry = next_[static_cast<size_t>(entry)])
        if (std::memcmp(CachedSquare(entry), square_.data(), bytes) == 0) return entry;
    return -1;
}

void PanelImageStream::Unlink(int entry) {
    auto e = static_cast<size_t>(entry);
    if (bucket_of_[e] < 0) return;
    if (previous_[e] >= 0)
        next_[static_cast<size_t>(previous_[e])] = next_[e];
    else
        bucket_head_[static_cast<size_t>(bucket_of_[e])] = next_[e];
    if (next_[e] >= 0) previous_[static_cast<size_t>(next_[e])] = previous_[e];
    next_[e] = previous_[e] = bucket_of_[e] = -1;
}

uint16_t PanelImageStream::StoreInCache(uint32_t bucket) {
    uint16_t entry = write_position_;
    auto e = static_cast<size_t>(entry);
    Unlink(entry);
    std::copy(square_.begin(), square_.end(),
              cache_.begin() + static_cast<std::ptrdiff_t>(e * square_pixels_));
    bucket_of_[e] = static_cast<int32_t>(bucket);
    next_[e] = bucket_head_[bucket];
    if (next_[e] >= 0) previous_[static_cast<size_t>(next_[e])] = entry;
    bucket_head_[bucket] = entry;
    write_position_ = static_cast<uint16_t>((write_position_ + 1) % kPanelCacheSize);
    return entry;
}

void PanelImageStream::CodeColour(uint16_t colour) {
    int position = MoveToFront(colours_, colour);
    if (position >= 0) {
        colour_cache_.Encode(coder_, static_cast<int>(ColourKind::FromList));
        colour_list_freqs_.Encode(coder_, position);
    } else {
        colour_cache_.Encode(coder_, static_cast<int>(ColourKind::Literal));
        coder_.EncodeShift(1, colour, 16);
    }
}

void PanelImageStream::CodeReference(uint16_t index) {
    int position = MoveToFront(squares_, index);
    if (position >= 0) {
        square_cache_.Encode(coder_, static_cast<int>(ReferenceKind::FromList));
        square_list_freqs_.Encode(coder_, position);
        return;
    }
    if (index == last_square_ + 1) {
        square_cache_.Encode(coder_, static_cast<int>(ReferenceKind::NextAfterLast));
    } else {
        square_cache_.Encode(coder_, static_cast<int>(ReferenceKind::Literal));
        CodeUniform(index, kPanelCacheSize);
    }
    last_square_ = index;
}
