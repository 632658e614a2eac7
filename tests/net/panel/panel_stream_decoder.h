#pragma once
// The viewer's side of the remote-panel stream, written from the viewer's own description and kept
// apart from the encoder: a range decoder that reads one byte behind its window, plain-sum models,
// and the same cache, lists and cell histories. Bytes arrive as whole sync messages; Run decodes
// as far as they allow and reports any read past the bytes received.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace panel_test {

class RangeDecoder {
  public:
    explicit RangeDecoder(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // Skips the first coder byte and primes the window from the next.
    void Start(size_t at) {
        position_ = at + 1;
        byte_ = Next();
        low_ = byte_ >> 1;
        range_ = 128;
    }
    uint32_t Decode(uint32_t total) {
        while (range_ <= (1u << 23)) {
            low_ = (low_ << 8) | ((static_cast<uint32_t>(byte_) << 7) & 255u);
            byte_ = Next();
            low_ |= static_cast<uint32_t>(byte_) >> 1;
            range_ <<= 8;
        }
        step_ = range_ / total;
        return std::min(low_ / step_, total - 1);
    }
    void Update(uint32_t size, uint32_t start, uint32_t total) {
        uint32_t offset = step_ * start;
        low_ -= offset;
        range_ = start + size < total ? step_ * size : range_ - offset;
    }
    uint32_t Uniform(uint32_t count) {
        uint32_t v = Decode(count);
        Update(1, v, count);
        return v;
    }
    size_t Unread() const { return bytes_.size() > position_ ? bytes_.size() - position_ : 0; }
    bool Overran() const { return overran_; }

  private:
    uint8_t Next() {
        if (position_ >= bytes_.size()) {
            overran_ = true;
            return 0;
        }
        return bytes_[position_++];
    }

    const std::vector<uint8_t>& bytes_;
    size_t position_ = 0;
    uint8_t byte_ = 0;
    uint32_t low_ = 0, range_ = 0, step_ = 1;
    bool overran_ = false;
};

// Window of the last branches; frequency 4 x count + 1.
class Model {
  public:
    Model(int window, int branches)
        : window_(static_cast<size_t>(window), 0), counts_(static_cast<size_t>(branches), 0) {
        counts_[0] = window;
    }
    int Decode(RangeDecoder& rc) {
        uint32_t total = static_cast<uint32_t>(counts_.size() + 4 * window_.size());
        uint32_t v = rc.Decode(total), start = 0;
        int branch = 0;
        for (;; ++branch) {
            uint32_t size = static_cast<uint32_t>(counts_[static_cast<size_t>(branch)]) * 4 + 1;
            if (v < start + size || branch + 1 == static_cast<int>(counts_.size())) {
                rc.Update(size, start, total);
                break;
            }
            start += size;
        }
        --counts_[window_[position_]];
        window_[position_] = static_cast<uint8_t>(branch);
        ++counts_[static_cast<size_t>(branch)];
        position_ = (position_ + 1) % window_.size();
        return branch;
    }

  private:
    std::vector<uint8_t> window_;
    std::vector<int> counts_;
    size_t position_ = 0;
};

template <size_t N>
void ToFront(std::array<uint16_t, N>& list, size_t from, uint16_t value) {
    for (size_t i = from; i > 0; --i) list[i] = list[i - 1];
    list[0] = value;
}
template <size_t N>
void Remember(std::array<uint16_t, N>& list, uint16_t value) {
    size_t p = 0;
    while (p < N && list[p] != value) ++p;
    ToFront(list, p == N ? N - 1 : p, value);
}

class StreamDecoder {
  public:
    static constexpr uint32_t kCache = 32768;

    void Feed(const std::vector<uint8_t>& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

    // Decodes every command the bytes allow; false on a read past them or a code no encoder sends.
    bool Run() {
        if (columns == 0) {
            if (bytes_.size() < 6) return true;
            columns = bytes_[0], rows = bytes_[1], width = bytes_[2], height = bytes_[3];
            cache_.assign(kCache * width * height, 0);
            histories_.assign(static_cast<size_t>(columns) * rows, {});
            frame.assign(static_cast<size_t>(columns) * width * rows * height, 0);
            rc_.Start(4);
        }
        for (;;) {
            if (flush_pending_) {
                if (rc_.Unread() <= 6) break;
                for (int i = 0; i < 6; ++i) {
                    uint32_t v = rc_.Decode(256);
                    rc_.Update(1, v, 256);
                }
                flush_pending_ = false;
            }
            if (block_sync_.Decode(rc_) == 1) {
                ++syncs;
                ++sync_;
                flush_pending_ = true;
            } else if (!Area()) {
                return false;
            }
            if (rc_.Overran()) return false;
        }
        return !rc_.Overran();
    }

    int columns = 0, rows = 0, width = 0, height = 0;
    long syncs = 0;
    std::array<long, 4> kinds{};
    std::array<long, 3> references{};
    std::vector<uint16_t> frame;

  private:
    struct Entry {
        uint16_t index = 0, sync = 0;
    };
    struct History {
        std::array<Entry, 32> entries{};
        size_t position = 0;
    };

    bool Area() {
        uint32_t x0 = rc_.Uniform(columns), y0 = rc_.Uniform(rows);
        uint32_t w = rc_.Uniform(columns - x0) + 1, h = rc_.Uniform(rows - y0) + 1;
        for (uint32_t y = y0; y < y0 + h; ++y)
            for (uint32_t x = x0; x < x0 + w; ++x)
                if (!Square(x, y)) return false;
        return true;
    }

    bool Square(uint32_t x, uint32_t y) {
        History& history = histories_[y * columns + x];
        int kind = history_branch_.Decode(rc_);
        ++kinds[static_cast<size_t>(kind)];
        uint32_t index = 0;
        if (kind == 0) {
            auto it = std::find_if(history.entries.begin(), history.entries.end(),
                                   [this](const Entry& e) { return e.sync == last_sync_; });
            if (it == history.entries.end()) return false;
            index = it->index;
        } else if (kind == 1) {
            const Entry& e = history.entries[rc_.Uniform(32)];
            index = e.index;
            last_sync_ = e.sync;
        } else if (kind == 2) {
            int how = square_cache_.Decode(rc_);
            if (how == 3) return false;
            ++references[static_cast<size_t>(how)];
            if (how == 0) {
                size_t p = static_cast<size_t>(square_freqs_.Decode(rc_));
                index = squares_[p];
                ToFront(squares_, p, static_cast<uint16_t>(index));
            } else {
                index = how == 1 ? last_square_ + 1u : rc_.Uniform(kCache);
                if (index >= kCache) return false;
                last_square_ = index;
                Remember(squares_, static_cast<uint16_t>(index));
            }
        } else {
            index = write_;
            uint16_t* square = &cache_[index * width * height];
            for (int i = 0; i < width * height; ++i) {
                uint16_t c;
                if (colour_cache_.Decode(rc_) == 0) {
                    size_t p = static_cast<size_t>(colour_freqs_.Decode(rc_));
                    c = colours_[p];
                    ToFront(colours_, p, c);
                } else {
                    c = static_cast<uint16_t>(rc_.Uniform(65536));
                    Remember(colours_, c);
                }
                square[i] = c;
            }
            write_ = (write_ + 1) % kCache;
        }
        history.entries[history.position] = {static_cast<uint16_t>(index), sync_};
        history.position = (history.position + 1) % 32;
        const uint16_t* image = &cache_[index * width * height];
        size_t stride = static_cast<size_t>(columns) * width;
        for (int row = 0; row < height; ++row)
            std::copy(image + row * width, image + (row + 1) * width,
                      frame.begin() + static_cast<std::ptrdiff_t>((y * height + row) * stride + x * width));
        return true;
    }

    std::vector<uint8_t> bytes_;
    RangeDecoder rc_{bytes_};
    bool flush_pending_ = false;
    Model colour_cache_{32, 2}, square_cache_{32, 4}, history_branch_{32, 4}, block_sync_{64, 2};
    Model square_freqs_{64, 32}, colour_freqs_{64, 32};
    std::vector<uint16_t> cache_;
    uint32_t write_ = 0;
    std::array<uint16_t, 32> colours_{}, squares_{};
    uint32_t last_square_ = 0;
    std::vector<History> histories_;
    uint16_t sync_ = 0, last_sync_ = 0;
};

}  // namespace panel_test
