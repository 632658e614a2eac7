/*
 * Decodes and encodes video made of 16x16 macro-blocks, each coded as four 8x8 luma blocks and two
 * half-size chroma blocks. Decoding reads a record whole, range-decodes quantised levels with a
 * fixed frequency model, transforms them back into samples in store_ and converts these to pixels
 * in frame_. Encoding runs the same steps backwards and takes two passes: a counting pass produces
 * the model that the coding pass loads. Encoder and decoder must keep the same predictors, symbol
 * order and, in delta mode, the same stored samples, so a change on one side needs its counterpart
 * on the other.
 */
#include "foundation/codecs/ovideo_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using ovideo::kModelSize;
using ovideo::Mode;
using ovideo::RecordType;

namespace {

constexpr uint8_t kMagic[8] = {'O', 'V', 'I', 'D', 0xB0, 0x6E, 0x04, 0x24};
// The three symbol groups lie one after another in a single table, so freq_, start_ and counts_
// are all indexed by group start plus symbol.
constexpr int kFlagStart = 0, kDcStart = ovideo::kGroupFlags,
              kAcStart = ovideo::kGroupFlags + ovideo::kGroupDc;
constexpr int kGroupStarts[3] = {kFlagStart, kDcStart, kAcStart};
constexpr int kGroupSizes[3] = {ovideo::kGroupFlags, ovideo::kGroupDc, ovideo::kGroupAc};
// The sum of each group's frequencies; being 2 to the 16th, it lets the range coder scale by a
// shift of 16.
constexpr uint32_t kTotal = 65536;

// Zig-zag index to natural (row-major) position.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The usual luminance and chrominance steps, natural order.
constexpr uint8_t kLumaSteps[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint8_t kChromaSteps[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                      24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Fractions of 65536, about 0.7071, 0.3827, 0.5412 and 1.3066, for use with Mul.
constexpr int64_t k1 = 46341, k2 = 25080, k3 = 35468, k4 = 85627;
// Fixed-point product with 16 fraction bits, cut to 32 bits. The shift rounds downwards, so
// Mul(-1, k1) is -1 and not 0.
inline int64_t Mul(int64_t v, int64_t k) { return static_cast<int32_t>((v * k) >> 16); }

// Significant bits of |v| (0 for 0).
int BitCount(int32_t v) {
    // Widened before the sign change, because the smallest 32-bit value has no positive
    // counterpart in 32 bits.
    uint32_t magnitude = v < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(v)) : static_cast<uint32_t>(v);
    int bits = 0;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

// One-dimensional forward transform of eight values, with few multiplications because the outputs
// keep uneven scale factors that Quantise corrects through aan_. Eight equal inputs v give y[0] =
// 8v and zeros elsewhere.
void Forward8(const int64_t* x, int64_t* y) {
    int64_t t = x[0] + x[7], u = x[4] + x[3], e = x[0] - x[7];
    y[0] = t + u + x[1] + x[6] + x[2] + x[5];
    y[4] = t + u - x[1] - x[6] - x[2] - x[5];
    int64_t w = Mul(x[2] + x[1] - x[5] - x[6], k1);
    int64_t a = x[1] - x[6] + e;
    int64_t m = x[3] + x[2] - x[4] - x[5];
    int64_t b = Mul(m - a, k2);
    int64_t d = Mul(a, k4) + b;
    y[1] = e + w + d;
    y[7] = e + w - d;
    int64_t big = Mul(t + x[1] + x[6] - x[2] - x[5] - u, k1);
    y[2] = t - u + big;
    y[6] = t - u - big;
    b = b + Mul(m, k3);
    y[3] = e - w - b;
    y[5] = e - w + b;
}

// Inputs and outputs are 32-bit values; the arithmetic between them is wide enough for any.
void Inverse8(const int32_t* in, int32_t* out) {
    // Counterpart of Forward8, which expects its inputs already multiplied by the factors in aan_.
    // With only in[0] set, all eight outputs equal it.
    int64_t x[8];
    for (int i = 0; i < 8; ++i) x[i] = in[i];
    int64_t s17 = x[1] + x[7], d17 = x[1] - x[7], s35 = x[3] + x[5], d35 = x[3] - x[5];
    int64_t s04 = x[0] + x[4], d04 = x[0] - x[4], s26 = x[2] + x[6];
    int64_t v = Mul(x[2] - x[6], k1);
    int64_t m = Mul(d35 - d17, k2);
    int64_t n = Mul(d35, k3) + m;
    int64_t t = Mul(d17, k4) + m;
    int64_t l = Mul(s17 - s35, k1);
    int64_t ss = s17 + s35, u1 = s04 + s26 + v, u2 = s04 - s26 - v, a1 = d04 + v, a2 = d04 - v;
    const int64_t o[8] = {u1 + ss + t, a1 + l + t, a2 + l - n, u2 - n,
                          u2 + n,      a2 - l + n, a1 - l - t, u1 - ss - t};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<int32_t>(o[i]);
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

OVideoCodec::OVideoCodec(int bytes_per_pixel) : bytes_per_pixel_(bytes_per_pixel) {
    constexpr double kPi = 3.14159265358979323846;
    for (int p = 0; p < 64; ++p) {
        int r = p >> 3, c = p & 7;
        double sr = r == 0 ? 0.7071067811865476 : 1.0, sc = c == 0 ? 0.7071067811865476 : 1.0;
        // The correction for position p with 16 fraction bits. At p = 0 the divisor is 16 * 0.5,
        // so the entry is 65536 / 8 = 8192, meaning 0.125.
        aan_[p] = static_cast<int32_t>(
            std::round(65536.0 / (16.0 * sr * sc * std::cos(r * kPi / 16) * std::cos(c * kPi / 16))));
    }
    // A stream without a Quant record decodes with these steps. OVideoEncode writes no such
    // record, so changing the defaults on one side alone would scale the picture wrongly.
    SetQuantisation(kLumaSteps, kChromaSteps);
}

void OVideoCodec::SetQuantisation(const uint8_t* luma_steps, const uint8_t* chroma_steps) {
    for (int i = 0; i < 64; ++i) {
        // Steps arrive in row-major order and are stored in zig-zag order, the order of the coded
        // levels.
        int p = kZigZag[i];
        // Merges the step with the transform's correction, so that dequantising takes one
        // multiplication. Step 16 at position 0 gives 16 * 8192 = 131072, which is 2.0 with 16
        // fraction bits.
        quant_[0][i] = static_cast<int32_t>(((static_cast<int64_t>(luma_steps[p]) << 16) * aan_[p]) >> 16);
        quant_[1][i] = static_cast<int32_t>(((static_cast<int64_t>(chroma_steps[p]) << 16) * aan_[p]) >> 16);
    }
}

void OVideoCodec::SetChangeCallback(ChangeCallback callback, void* user) {
    change_ = callback;
    change_user_ = user;
}

void OVideoCodec::SetInput(ReadByte read, void* user) {
    read_ = read;
    read_user_ = user;
}

void OVideoCodec::SetGeometry(int width, int height) {
    width_ = width;
    height_ = height;
    // Rounds up to whole macro-blocks: a width of 100 gives 7 columns, or 112 pixels.
    mb_columns_ = (width + 15) / 16;
    mb_rows_ = (height + 15) / 16;
    // Each 8x8 block has room for 192 values: 64 of luma, then 64 for each chroma part. The chroma
    // of a macro-block uses only the slot of its top left block. Starting from zeros gives encoder
    // and decoder the same reference for the first frame.
    store_.assign(static_cast<size_t>(mb_columns_) * 2 * mb_rows_ * 2 * 192, 0);
    AllocateFrame();
}

void OVideoCodec::AllocateFrame() {
    // Rows cover the padded width, so a macro-block at the right edge is written without clipping.
    stride_ = mb_columns_ * 16 * bytes_per_pixel_;
    frame_.assign(static_cast<size_t>(stride_) * mb_rows_ * 16, 0);
}

bool OVideoCodec::ReadHeader() {
    uint8_t header[12];
    for (uint8_t& byte : header)
        if (!read_ || !read_(read_user_, byte)) return false;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return false;
    // Both sizes are stored low byte first: 0x40 0x01 means 320.
    int width = header[8] | header[9] << 8, height = header[10] | header[11] << 8;
    // The size comes from the file: refuse what no screen shows rather than allocate for it.
    if (width == 0 || height == 0 || width > ovideo::kMaxSide || height > ovideo::kMaxSide) return false;
    SetGeometry(width, height);
    return true;
}

void OVideoCodec::SetPixelFormat(int bytes_per_pixel) {
    if (bytes_per_pixel == bytes_per_pixel_) return;
    bytes_per_pixel_ = bytes_per_pixel;
    // The old pixels have another layout and are discarded; the picture is rebuilt from the
    // samples in store_, so nothing has to be decoded again.
    AllocateFrame();
    const bool all[4] = {true, true, true, true};
    for (int my = 0; my < mb_rows_; ++my)
        for (int mx = 0; mx < mb_columns_; ++mx) {
            ConvertMacroBlock(mx, my, all);
            if (change_) change_(change_user_, mx * 16, my * 16, mx * 16 + 15, my * 16 + 15);
        }
}

// ---- decoding ----

DecodeResult OVideoCodec::DecodeRecords() {
    // The error sticks: once set, every later call fails at once, since the position in the stream
    // and the stored samples can no longer be relied on.
    auto fail = [this] {
        error_ = true;
        return DecodeResult{DecodeStatus::Error};
    };
    if (error_ || store_.empty() || !read_) return fail();
    for (;;) {
        uint8_t type;
        // A stream cut at a record boundary simply ends.
        if (!read_(read_user_, type)) return {DecodeStatus::EndOfStream};
        uint8_t size[4];
        for (uint8_t& byte : size)
            if (!read_(read_user_, byte)) return fail();
        // The top byte is made unsigned before its shift, as a value of 128 or more would overflow
        // an int.
        uint32_t length = size[0] | size[1] << 8 | size[2] << 16 | static_cast<uint32_t>(size[3]) << 24;
        switch (static_cast<RecordType>(type)) {
            case RecordType::End:
                return {DecodeStatus::EndOfStream};
            case RecordType::Mode:
                // The payload is a single byte, 1 for delta and 0 for block replacement; the mode
                // holds until the next such record.
                if (length != 1 || !ReadRecord(length) || record_[0] > 1) return fail();
                mode_ = record_[0] ? Mode::Delta : Mode::BlockReplace;
                break;
            case RecordType::Model:
                if (!ReadRecord(length) || !DecodeModelRecord()) return fail();
                break;
            case RecordType::FrameEnd:
                if (length != 2 || !ReadRecord(length)) return fail();
                // Returns control once per frame with the 16-bit number the encoder stores as the
                // pause; the next call continues at the following record.
                return {DecodeStatus::Frame, record_[0] | record_[1] << 8};
            case RecordType::Region:
                if (length < 4 || !ReadRecord(length) || !DecodeRegion()) return fail();
                break;
            case RecordType::Quant:
                if (length != 128 || !ReadRecord(length)) return fail();
                // The 64 luma steps come first, then the 64 chroma steps.
                SetQuantisation(record_.data(), record_.data() + 64);
                break;
            default:
                // Records of an unknown type are read and dropped, which leaves the input at the
                // head of the next record.
                for (uint32_t i = 0; i < length; ++i) {
                    uint8_t skipped;
                    if (!read_(read_user_, skipped)) return fail();
                }
        }
    }
}

// Takes the whole payload first, so that the range decoder never reads past its record.
bool OVideoCodec::ReadRecord(uint32_t length) {
    record_.clear();
    // The length is only a claim of the stream, so at most 1 MiB is reserved up front; beyond that
    // the vector grows with bytes really read.
    record_.reserve(std::min<uint32_t>(length, 1u << 20));
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t byte;
        if (!read_(read_user_, byte)) return false;
        record_.push_back(byte);
    }
    return true;
}

uint8_t OVideoCodec::ReadRecordByte(void* user) {
    auto* codec = static_cast<OVideoCodec*>(user);
    // The callback has no way to report the end of the record, so it supplies zeros and sets a
    // flag that the decoding steps check after using the coder.
    if (codec->record_position_ >= codec->record_.size()) {
        codec->record_overrun_ = true;
        return 0;
    }
    return codec->record_[codec->record_position_++];
}

bool OVideoCodec::DecodeRaw(int bits, uint32_t& value) {
    // Raw bits use a flat model in which each of the 2^bits values has frequency 1, matching
    // EncodeShift(1, value, bits) on the encoder's side.
    value = coder_.GetFreqShift(bits);
    if (value >> bits) return false;
    coder_.Update(1, value);
    return !record_overrun_;
}

bool OVideoCodec::DecodeSigned(int bits, int32_t& value) {
    uint32_t raw;
    if (!DecodeRaw(bits, raw)) return false;
    value = static_cast<int32_t>(raw);
    // A clear top bit marks a negative value. With 3 bits, raw 5 stays 5, while raw 2 becomes 2 -
    // 8 + 1 = -5. EmitSigned is the inverse, and bits must be at least 1.
    if (!(raw >> (bits - 1) & 1)) value = value - (1 << bits) + 1;
    return true;
}

bool OVideoCodec::DecodeSymbol(int group_start, const std::vector<uint8_t>& lookup, int& symbol) {
    uint32_t value = coder_.GetFreqShift(16);
    // The value indexes a table of kTotal entries, so a larger one has to be refused first.
    if (value >= kTotal) return false;
    // The table holds the owning symbol for each of the 65536 code values, which replaces a search
    // through the intervals.
    symbol = lookup[value];
    coder_.Update(freq_[group_start + symbol], start_[group_start + symbol]);
    return !record_overrun_;
}

bool OVideoCodec::DecodeModelRecord() {
    record_position_ = 0;
    record_overrun_ = false;
    coder_.SetInput(&ReadRecordByte, this);
    coder_.StartDecode();
    uint32_t frequencies[kModelSize];
    for (uint32_t& frequency : frequencies) {
        uint32_t present, value = 0;
        if (!DecodeRaw(1, present)) return false;
        if (present && !DecodeRaw(16, value)) return false;
        // Frequencies are sent less one, so that 65536, the case of a group with a single symbol,
        // still fits 16 bits. An absent symbol costs only its presence bit.
        frequency = present ? value + 1 : 0;
    }
    std::array<uint32_t, kModelSize> model;
    std::copy(std::begin(frequencies), std::end(frequencies), model.begin());
    return LoadModel(model);
}

bool OVideoCodec::LoadModel(const std::array<uint32_t, kModelSize>& frequencies) {
    // Every group must fill its total exactly: a gap or an overlap would send the decoder to a
    // symbol whose interval does not hold the code, and a zero group to a range of zero.
    for (int g = 0; g < 3; ++g) {
        // Summed in 64 bits so that large entries cannot wrap round to the expected total.
        uint64_t sum = 0;
        for (int i = 0; i < kGroupSizes[g]; ++i) sum += frequencies[kGroupStarts[g] + i];
        if (sum != kTotal) return false;
    }
    // Copied only after all groups passed, so a refused model leaves the previous one in place.
    std::copy(frequencies.begin(), frequencies.end(), freq_);
    dc_lookup_.assign(kTotal, 0);
    ac_lookup_.assign(kTotal, 0);
    for (int g = 0; g < 3; ++g) {
        uint32_t start = 0;
        for (int i = 0; i < kGroupSizes[g]; ++i) {
            int index = kGroupStarts[g] + i;
            start_[index] = start;
            // The flag group needs no table, because DecodeBlock finds its two symbols with one
            // comparison.
            if (g > 0) {
                auto& lookup = g == 1 ? dc_lookup_ : ac_lookup_;
                // Each symbol fills as many entries as its frequency. Frequencies 3, 0 and 5 at
                // the front of a group give entries 0 to 2 to symbol 0 and entries 3 to 7 to
                // symbol 2.
                std::fill_n(lookup.begin() + start, freq_[index], static_cast<uint8_t>(i));
            }
            start += freq_[index];
        }
    }
    model_loaded_ = true;
    return true;
}

bool OVideoCodec::DecodeRegion() {
    int c0 = record_[0], r0 = record_[1], c1 = record_[2], r1 = record_[3];
    // The corners are inclusive macro-block numbers, so the last valid column is mb_columns_ - 1.
    // A region before any model is refused as well, as the lookup tables would be empty.
    if (!model_loaded_ || c0 > c1 || c1 >= mb_columns_ || r0 > r1 || r1 >= mb_rows_) return false;
    // DC prediction starts afresh in each region; EncodeFrame does the same for the one region it
    // fills per frame.
    ResetPredictors();
    // The first four bytes were the corners; the range-coded data starts after them.
    record_position_ = 4;
    record_overrun_ = false;
    coder_.SetInput(&ReadRecordByte, this);
    coder_.StartDecode();
    for (int my = r0; my <= r1; ++my)
        for (int mx = c0; mx <= c1; ++mx)
            if (!DecodeMacroBlock(mx, my)) return false;
    return !record_overrun_;
}

bool OVideoCodec::DecodeMacroBlock(int mx, int my) {
    // Four luma blocks row by row, then the two chroma blocks, which sit 64 and 128 values into
    // the slot of the top left block. EncodeFrame lists its slots in the same order.
    int16_t* blocks[6] = {Block(2 * mx, 2 * my),      Block(2 * mx + 1, 2 * my),
                          Block(2 * mx, 2 * my + 1),  Block(2 * mx + 1, 2 * my + 1),
                          Block(2 * mx, 2 * my) + 64, Block(2 * mx, 2 * my) + 128};
    bool changed[6];
    for (int b = 0; b < 6; ++b)
        if (!DecodeBlock(blocks[b], b < 4 ? 0 : b - 3, changed[b])) return false;
    // Each chroma sample covers pixels of the whole macro-block, so a chroma change forces all
    // four quarters to be converted again.
    if (changed[4] || changed[5]) changed[0] = changed[1] = changed[2] = changed[3] = true;
    if (changed[0] || changed[1] || changed[2] || changed[3]) {
        ConvertMacroBlock(mx, my, changed);
        if (change_) change_(change_user_, mx * 16, my * 16, mx * 16 + 15, my * 16 + 15);
    }
    return true;
}

bool OVideoCodec::DecodeBlock(int16_t* values, int component, bool& changed) {
    changed = false;
    if (mode_ == Mode::BlockReplace) {
        uint32_t value = coder_.GetFreqShift(16);
        if (value >= kTotal) return false;
        // The flag group splits the range in two: values below freq_[0] mean a coded block, the
        // rest an unchanged one.
        int flag = value >= freq_[0] ? 1 : 0;
        coder_.Update(freq_[flag], flag ? freq_[0] : 0);
        if (record_overrun_) return false;
        // The stored samples and the predictor both stay as they are, as in EncodeBlock, which
        // also returns before touching its predictor.
        if (flag == 1) return true;
    }
    changed = true;
    int32_t levels[64] = {};
    int category;
    // The DC symbol is the number of bits in the difference from the previous DC level of the same
    // component; 0 means no difference, and no bits follow.
    if (!DecodeSymbol(kDcStart, dc_lookup_, category)) return false;
    int32_t diff = 0;
    if (category > 0 && !DecodeSigned(category, diff)) return false;
    levels[0] = predictor_[component] + diff;
    predictor_[component] = levels[0];
    int pos = 1;
    while (pos <= 63) {
        int symbol;
        if (!DecodeSymbol(kAcStart, ac_lookup_, symbol)) return false;
        // The high four bits count the zero levels to skip, the low four give the size of the
        // level after them. Symbol 0x13 skips one zero and reads a 3-bit level.
        int run = symbol >> 4, size = symbol & 15;
        int32_t value = 0;
        if (size > 0 && !DecodeSigned(size, value)) return false;
        // Symbol 0 ends the block. Symbol 0xF0 also has no level, but its run of 15 plus the empty
        // position itself advances by 16.
        if (value == 0 && run == 0) break;
        // Keeps the index below within the 64 levels. A block whose last position is filled ends
        // through the loop condition, without an end symbol.
        if (pos + run > 63) return false;
        levels[pos + run] = value;
        pos += run + 1;
    }
    // If pos never moved, the block has only a DC level and takes the short path.
    Reconstruct(levels, quant_[component == 0 ? 0 : 1], pos == 1, values);
    return true;
}

void OVideoCodec::Reconstruct(const int32_t* levels, const int32_t* table, bool dc_only,
                              int16_t* values) const {
    const bool add = mode_ == Mode::Delta;
    if (dc_only) {
        // A zero DC level with nothing else leaves a delta block unchanged.
        if (add && levels[0] == 0) return;
        // A lone DC level gives the same value to all 64 samples, so no transform is needed. With
        // the default luma step, level 50 gives 50 * 131072 / 65536 = 100.
        auto c =
            static_cast<int32_t>(static_cast<int64_t>(static_cast<int16_t>(levels[0])) * table[0] / 65536);
        for (int i = 0; i < 64; ++i) values[i] = static_cast<int16_t>(add ? values[i] + c : c);
        return;
    }
    int32_t coefficients[64];
    // Dequantises and moves each level from its zig-zag index to its row-major position.
    for (int i = 0; i < 64; ++i)
        coefficients[kZigZag[i]] =
            static_cast<int32_t>(static_cast<int64_t>(table[i]) * static_cast<int16_t>(levels[i]));
    int32_t temp[64], column[8], out[8];
    for (int c = 0; c < 8; ++c) {
        for (int k = 0; k < 8; ++k) column[k] = coefficients[k * 8 + c];
        // The result for column c is stored as row c, so the second pass picks its inputs at k * 8
        // + j and produces sample row j.
        Inverse8(column, temp + c * 8);
    }
    for (int j = 0; j < 8; ++j) {
        for (int k = 0; k < 8; ++k) column[k] = temp[k * 8 + j];
        Inverse8(column, out);
        for (int i = 0; i < 8; ++i) {
            // Removes the 16 fraction bits by division, which rounds towards zero like the DC
            // path; a shift would round negative samples downwards.
            int32_t sample = out[i] / 65536;
            int16_t& v = values[j * 8 + i];
            v = static_cast<int16_t>(add ? v + sample : sample);
        }
    }
}

void OVideoCodec::ConvertMacroBlock(int mx, int my, const bool* y_changed) {
    const int16_t* chroma = Block(2 * mx, 2 * my);
    for (int b = 0; b < 4; ++b) {
        // Only quarters marked as changed are redrawn; the others keep the pixels already in
        // frame_.
        if (!y_changed[b]) continue;
        int bx = 2 * mx + (b & 1), by = 2 * my + (b >> 1);
        const int16_t* luma = Block(bx, by);
        for (int py = 0; py < 8; ++py) {
            int y = by * 8 + py;
            uint8_t* row = frame_.data() + static_cast<size_t>(y) * stride_ +
                           static_cast<size_t>(bx) * 8 * bytes_per_pixel_;
            for (int px = 0; px < 8; ++px) {
                int x = bx * 8 + px;
                // One chroma sample serves 2x2 pixels: the pixel at x 5, y 2 of the macro-block
                // uses index 1 * 8 + 2 = 10.
                int chroma_index = ((y - my * 16) / 2) * 8 + (x - mx * 16) / 2;
                int yy = luma[py * 8 + px], co = chroma[64 + chroma_index], cg = chroma[128 + chroma_index];
                // Undoes the integer colour transform of EncodeFrame step by step. Luma 112 with
                // chroma 150 and -25 gives t = 112 + 13 = 125, green 100, blue 125 - 75 = 50 and
                // red 200.
                int t = yy - (cg >> 1);
                int g = cg + t, bl = t - (co >> 1), r = bl + co;
                uint8_t* pixel = row + px * bytes_per_pixel_;
                switch (bytes_per_pixel_) {
                    case 1:
                        // With one byte per pixel the luma is used directly as a grey level.
                        pixel[0] = Clamp(yy);
                        break;
                    case 2: {
                        unsigned R = Clamp(r), G = Clamp(g), B = Clamp(bl);
                        // Five bits of red, six of green and five of blue, stored low byte first;
                        // pure red is 0xF800.
                        unsigned packed = (R & 0xF8) << 8 | (G & 0xFC) << 3 | B >> 3;
                        pixel[0] = static_cast<uint8_t>(packed);
                        pixel[1] = static_cast<uint8_t>(packed >> 8);
                        break;
                    }
                    default:
                        // Three and four byte pixels are stored blue, green, red, with a zero
                        // fourth byte.
                        pixel[0] = Clamp(bl);
                        pixel[1] = Clamp(g);
                        pixel[2] = Clamp(r);
                        if (bytes_per_pixel_ == 4) pixel[3] = 0;
                }
            }
        }
    }
}

// ---- encoding ----

void OVideoCodec::CollectByte(void* user, uint8_t byte) {
    static_cast<std::vector<uint8_t>*>(user)->push_back(byte);
}

void OVideoCodec::EmitSymbol(int index) {
    // In the counting pass symbols are only tallied, so no model has to be loaded and no output
    // set.
    if (counting_) {
        ++counts_[index];
        return;
    }
    // A symbol the model never saw cannot be coded; the stream would be damaged from here on.
    if (freq_[index] == 0) {
        error_ = true;
        return;
    }
    coder_.EncodeShift(freq_[index], start_[index], 16);
}

void OVideoCodec::EmitRaw(uint32_t value, int bits) {
    // Raw bits do not depend on the model, so the counting pass has nothing to record for them.
    if (!counting_) coder_.EncodeShift(1, value, bits);
}

void OVideoCodec::EmitSigned(int32_t value, int bits) {
    // Negative values are moved into the lower half of the range: -5 in 3 bits becomes -5 + 8 - 1
    // = 2. The value must need exactly this many bits, as counted by BitCount.
    EmitRaw(static_cast<uint32_t>(value >= 0 ? value : value + (1 << bits) - 1), bits);
}

// Writes the payload that DecodeModelRecord reads: a presence bit per symbol, then the frequency
// less one. It uses the same coder_ as the frames, so it must run between frames and after
// LoadModel.
std::vector<uint8_t> OVideoCodec::EncodeModel() {
    std::vector<uint8_t> bytes;
    coder_.SetOutput(&CollectByte, &bytes);
    coder_.StartEncode();
    for (uint32_t frequency : freq_) {
        coder_.EncodeShift(1, frequency ? 1 : 0, 1);
        if (frequency) coder_.EncodeShift(1, frequency - 1, 16);
    }
    coder_.Flush();
    return bytes;
}

void OVideoCodec::Forward(const int16_t* samples, int64_t* coefficients) const {
    int64_t temp[64], row[8], out[8];
    for (int r = 0; r < 8; ++r) {
        // Samples get 16 fraction bits to keep precision through both passes.
        for (int c = 0; c < 8; ++c) row[c] = static_cast<int64_t>(samples[r * 8 + c]) * 65536;
        Forward8(row, out);
        // Stored transposed, so that the second pass can take its eight inputs from consecutive
        // places; the result is row-major again.
        for (int k = 0; k < 8; ++k) temp[k * 8 + r] = out[k];
    }
    for (int k = 0; k < 8; ++k) {
        Forward8(temp + k * 8, out);
        for (int j = 0; j < 8; ++j) coefficients[j * 8 + k] = out[j];
    }
}

void OVideoCodec::Quantise(const int64_t* coefficients, const int32_t* table, int32_t* levels) const {
    for (int i = 0; i < 64; ++i) {
        int p = kZigZag[i];
        // The correction is applied twice: once for Forward8's own scaling and once to cancel the
        // factor already contained in the table. A flat block of 100 gives coefficient 6400 *
        // 65536; divided by 64 and by 131072 that is level 50, which Reconstruct turns back into
        // 100.
        double scale = aan_[p] / 65536.0;
        double level =
            table[i] == 0 ? 0.0 : std::round(static_cast<double>(coefficients[p]) * scale * scale / table[i]);
        // Levels stay within what fifteen value bits can carry, also as DC differences.
        levels[i] = static_cast<int32_t>(std::clamp(level, -16383.0, 16383.0));
    }
}

void OVideoCodec::EncodeBlock(const int16_t* source, int16_t* stored, int component) {
    int16_t input[64];
    if (mode_ == Mode::BlockReplace) {
        // Compares with the source samples of the last coded version, not with decoded ones, so a
        // block counts as unchanged only when it is identical.
        if (std::equal(source, source + 64, stored)) {
            EmitSymbol(kFlagStart + 1);
            return;
        }
        EmitSymbol(kFlagStart);
        std::copy(source, source + 64, stored);
        std::copy(source, source + 64, input);
    } else {
        // The difference is taken from the samples the decoder will have, so quantisation errors
        // are corrected by later frames instead of adding up.
        for (int i = 0; i < 64; ++i) input[i] = static_cast<int16_t>(source[i] - stored[i]);
    }
    int64_t coefficients[64];
    int32_t levels[64];
    const int32_t* table = quant_[component == 0 ? 0 : 1];
    Forward(input, coefficients);
    Quantise(coefficients, table, levels);

    // Only the difference from the last coded block of the component is sent; the predictor must
    // then take the new level, just as in DecodeBlock.
    int32_t diff = levels[0] - predictor_[component];
    int category = BitCount(diff);
    EmitSymbol(kDcStart + category);
    if (category > 0) EmitSigned(diff, category);
    predictor_[component] = levels[0];

    int last = 0;
    // Finds the last non-zero level; the zeros after it are covered by the end symbol.
    for (int k = 63; k >= 1; --k)
        if (levels[k] != 0) {
            last = k;
            break;
        }
    int run = 0;
    for (int k = 1; k <= last; ++k) {
        if (levels[k] == 0) {
            // A run field holds at most 15, so sixteen zeros get a symbol of their own. With 17
            // zeros before a level of 5, the output is 0xF0, then 0x13 and three raw bits.
            if (++run == 16) {
                EmitSymbol(kAcStart + 0xF0);
                run = 0;
            }
            continue;
        }
        int size = BitCount(levels[k]);
        EmitSymbol(kAcStart + (run << 4 | size));
        EmitSigned(levels[k], size);
        run = 0;
    }
    // Left out when position 63 is filled, because the decoder stops there by itself and would
    // take the symbol for the next block's.
    if (last < 63) EmitSymbol(kAcStart + 0x00);

    // Adds the quantised difference with the decoder's own routine, so both sides keep identical
    // samples. It must run on the levels as sent, not on the exact coefficients.
    if (mode_ == Mode::Delta) Reconstruct(levels, table, last == 0, stored);
}

// Expects red, green and blue bytes for the padded size, with rows of mb_columns_ * 16 pixels. In
// the counting pass the returned vector is empty, but counts_, the predictors and the stored
// samples advance as in the coding pass.
std::vector<uint8_t> OVideoCodec::EncodeFrame(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> bytes;
    const int frame_width = mb_columns_ * 16;
    ResetPredictors();
    if (!counting_) {
        coder_.SetOutput(&CollectByte, &bytes);
        coder_.StartEncode();
    }
    int16_t y[16 * 16], co[16 * 16], cg[16 * 16];
    for (int my = 0; my < mb_rows_; ++my)
        for (int mx = 0; mx < mb_columns_; ++mx) {
            for (int py = 0; py < 16; ++py)
                for (int px = 0; px < 16; ++px) {
                    const uint8_t* p =
                        &rgb[(static_cast<size_t>(my * 16 + py) * frame_width + mx * 16 + px) * 3];
                    int r = p[0], g = p[1], b = p[2];
                    // Integer colour transform that can be undone exactly before quantisation. Red
                    // 200, green 100, blue 50 gives o = 150, t = 50 + 75 = 125, gg = -25 and luma
                    // 125 - 13 = 112.
                    int o = r - b, t = b + (o >> 1), gg = g - t;
                    y[py * 16 + px] = static_cast<int16_t>(t + (gg >> 1));
                    co[py * 16 + px] = static_cast<int16_t>(o);
                    cg[py * 16 + px] = static_cast<int16_t>(gg);
                }
            int16_t blocks[6][64];
            for (int b = 0; b < 4; ++b)
                for (int py = 0; py < 8; ++py)
                    for (int px = 0; px < 8; ++px)
                        blocks[b][py * 8 + px] = y[((b >> 1) * 8 + py) * 16 + (b & 1) * 8 + px];
            for (int cy = 0; cy < 8; ++cy)
                for (int cx = 0; cx < 8; ++cx) {
                    // The top left pixel of the 2x2 group whose average becomes one chroma sample.
                    int base = cy * 2 * 16 + cx * 2;
                    blocks[4][cy * 8 + cx] =
                        static_cast<int16_t>((co[base] + co[base + 1] + co[base + 16] + co[base + 17]) / 4);
                    blocks[5][cy * 8 + cx] =
                        static_cast<int16_t>((cg[base] + cg[base + 1] + cg[base + 16] + cg[base + 17]) / 4);
                }
            int16_t* slots[6] = {Block(2 * mx, 2 * my),      Block(2 * mx + 1, 2 * my),
                                 Block(2 * mx, 2 * my + 1),  Block(2 * mx + 1, 2 * my + 1),
                                 Block(2 * mx, 2 * my) + 64, Block(2 * mx, 2 * my) + 128};
            // The two chroma blocks use components 1 and 2 and so have predictors of their own,
            // though they share one step table.
            for (int b = 0; b < 6; ++b) EncodeBlock(blocks[b], slots[b], b < 4 ? 0 : b - 3);
        }
    if (!counting_) coder_.Flush();
    return bytes;
}

// Scales a group's counts so that they add up to exactly 65536, as LoadModel demands. A symbol
// that occurred keeps at least 1, or it could not be coded. A group without any counts gives its
// first symbol the whole total, so it still loads.
void ovideo::NormaliseCounts(const uint64_t* counts, int size, uint32_t* frequencies) {
    uint64_t sum = 0;
    for (int i = 0; i < size; ++i) sum += counts[i];
    uint64_t total = 0;
    for (int i = 0; i < size; ++i) {
        frequencies[i] =
            counts[i] == 0 ? 0 : static_cast<uint32_t>(std::max<uint64_t>(1, counts[i] * kTotal / sum));
        total += frequencies[i];
    }
    // Rounding down usually leaves a shortage, which goes to the first symbol: counts 1, 2, 0 give
    // 21845 and 43690, and the first becomes 21846. The minimum of 1 can push the total over; then
    // the largest pays: counts 1, 1, 1000000 give 1, 1, 65535, and the last becomes 65534.
    int target = 0;
    if (total > kTotal)
        for (int i = 1; i < size; ++i)
            if (frequencies[i] > frequencies[target]) target = i;
    frequencies[target] = static_cast<uint32_t>(frequencies[target] +
                                                (static_cast<int64_t>(kTotal) - static_cast<int64_t>(total)));
}

std::array<uint32_t, kModelSize> OVideoCodec::NormalisedModel() const {
    std::array<uint32_t, kModelSize> model{};
    // Each group is coded against its own total, so each is normalised separately.
    for (int g = 0; g < 3; ++g)
        ovideo::NormaliseCounts(counts_ + kGroupStarts[g], kGroupSizes[g], model.data() + kGroupStarts[g]);
    return model;
}

// ---- the encoder program ----

namespace {

bool ReadU16(std::FILE* input, int& value) {
    // Low byte first. End of input within either byte makes the read fail and leaves value unset.
    int low = std::fgetc(input), high = std::fgetc(input);
    if (low == EOF || high == EOF) return false;
    value = low | high << 8;
    return true;
}

void WriteRecord(std::FILE* output, RecordType type, const std::vector<uint8_t>& payload) {
    uint32_t length = static_cast<uint32_t>(payload.size());
    // One type byte and a 32-bit length, low byte first, as DecodeRecords reads them.
    uint8_t head[5] = {static_cast<uint8_t>(type), static_cast<uint8_t>(length),
                       static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16),
                       static_cast<uint8_t>(length >> 24)};
    std::fwrite(head, 1, sizeof head, output);
    if (!payload.empty()) std::fwrite(payload.data(), 1, payload.size(), output);
}

}  // namespace

// Reads width and height, then frames of RGB rows, each followed by a 16-bit pause. With coding
// false it writes only the model gathered from the frames; with coding true it needs that model
// file and writes the complete stream. Both passes should get the same input and mode, since a
// symbol missing from the model stops the coding pass.
void OVideoEncode(std::FILE* input, std::FILE* output, std::FILE* progress, const String& model_path,
                  bool block_replace, bool coding) {
    int width, height;
    if (!ReadU16(input, width) || !ReadU16(input, height)) return;
    // A region names its macro-blocks in one byte each.
    if (width == 0 || height == 0 || width > ovideo::kMaxSide || height > ovideo::kMaxSide) return;
    std::array<uint32_t, kModelSize> model{};
    if (coding) {
        std::FILE* file = std::fopen(model_path.Data(), "rb");
        if (!file) return;
        uint8_t bytes[ovideo::kModelFileSize];
        size_t got = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
        if (got < sizeof bytes) return;
        // Each frequency is four bytes, low byte first, in the layout the counting pass writes at
        // the end.
        for (int i = 0; i < kModelSize; ++i)
            model[i] = bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16 |
                       static_cast<uint32_t>(bytes[i * 4 + 3]) << 24;
    }

    OVideoCodec codec(3);
    codec.SetGeometry(width, height);
    codec.SetMode(block_replace ? Mode::BlockReplace : Mode::Delta);
    if (coding) {
        if (!codec.LoadModel(model)) {
            if (progress) std::fprintf(progress, "the model file does not fill its groups\n");
            return;
        }
        const uint8_t header[12] = {kMagic[0],
                                    kMagic[1],
                                    kMagic[2],
                                    kMagic[3],
                                    kMagic[4],
                                    kMagic[5],
                                    kMagic[6],
                                    kMagic[7],
                                    static_cast<uint8_t>(width),
                                    static_cast<uint8_t>(width >> 8),
                                    static_cast<uint8_t>(height),
                                    static_cast<uint8_t>(height >> 8)};
        std::fwrite(header, 1, sizeof header, output);
        WriteRecord(output, RecordType::Model, codec.EncodeModel());
        // Written for delta only; a block-replacing stream has no Mode record and relies on the
        // mode a decoder starts with.
        if (!block_replace) WriteRecord(output, RecordType::Mode, {1});
    } else {
        codec.SetCounting(true);
    }

    // The picture is held at its padded size, because EncodeFrame works on whole macro-blocks.
    const int padded_width = codec.MacroBlockColumns() * 16, padded_height = codec.MacroBlockRows() * 16;
    std::vector<uint8_t> rgb(static_cast<size_t>(padded_width) * padded_height * 3);
    const size_t row_bytes = static_cast<size_t>(width) * 3,
                 padded_row = static_cast<size_t>(padded_width) * 3;
    for (int frame = 1;; ++frame) {
        bool complete = true;
        for (int y = 0; y < height && complete; ++y) {
            uint8_t* row = &rgb[y * padded_row];
            complete = std::fread(row, 1, row_bytes, input) == row_bytes;
            // Repeats the last pixel to the right; a hard edge in the padding would cost extra
            // levels in the border blocks.
            for (int x = width; x < padded_width; ++x) std::memcpy(row + x * 3, row + (width - 1) * 3, 3);
        }
        // Input ending here is the normal way out: a partial frame is dropped, and the End record
        // or the model is still written.
        if (!complete) break;
        // The last real row, already padded to the right, is repeated downwards in the same way.
        for (int y = height; y < padded_height; ++y)
            std::memcpy(&rgb[y * padded_row], &rgb[(height - 1) * padded_row], padded_row);
        int pause;
        if (!ReadU16(input, pause)) break;
        if (progress) std::fprintf(progress, "encoding [frame: %d, pause: %d]...\n", frame, pause);
        std::vector<uint8_t> coded = codec.EncodeFrame(rgb);
        // Stops before the damaged frame is written, so the output ends after the previous frame's
        // records and has no End record.
        if (codec.HasError()) {
            if (progress) std::fprintf(progress, "the model lacks a symbol of frame %d\n", frame);
            return;
        }
        if (coding) {
            // One region covers the whole picture; its corners are the first and last macro-block
            // numbers, hence the - 1.
            std::vector<uint8_t> region = {0, 0, static_cast<uint8_t>(codec.MacroBlockColumns() - 1),
                                           static_cast<uint8_t>(codec.MacroBlockRows() - 1)};
            region.insert(region.end(), coded.begin(), coded.end());
            WriteRecord(output, RecordType::Region, region);
            WriteRecord(output, RecordType::FrameEnd,
                        {static_cast<uint8_t>(pause), static_cast<uint8_t>(pause >> 8)});
        }
    }
    if (coding) {
        WriteRecord(output, RecordType::End, {});
    } else {
        // The result of the counting pass is the model file itself, without a header.
        for (uint32_t value : codec.NormalisedModel()) {
            const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
            std::fwrite(bytes, 1, 4, output);
        }
    }
    std::fflush(output);
}

void OVideoEncodeStream(const String& model_path, bool block_replace, bool coding) {
    // The coded bytes go to standard output, so progress messages must go to standard error to
    // stay out of them.
    OVideoEncode(stdin, stdout, stderr, model_path, block_replace, coding);
}
