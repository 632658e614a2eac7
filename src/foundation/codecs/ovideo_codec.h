#pragma once
// The program's own format for short screen videos: 16x16 macro-blocks in YCoCg with 2:1 chroma,
// an 8x8 fixed-point DCT, run/size symbols and a static model under the range coder. A frame either
// replaces the blocks that changed or adds a coded difference to every block.
//
// One codec serves one stream, as decoder or (through OVideoEncode) as encoder. The decoder writes
// 1, 2, 3 or 4-byte pixels into its frame buffer and reports each changed macro-block. A damaged
// stream sets a sticky error; nothing it holds is indexed with an unchecked value.
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/codecs/range_coder.h"
#include "foundation/text/string.h"

namespace ovideo {
inline constexpr int kGroupFlags = 2, kGroupDc = 16, kGroupAc = 256;
inline constexpr int kModelSize = kGroupFlags + kGroupDc + kGroupAc;  // 274
inline constexpr int kModelFileSize = kModelSize * 4;                 // 1096
inline constexpr int kMaxSide = 4096;
enum class RecordType : uint8_t { End = 0, Mode = 1, Model = 2, FrameEnd = 3, Region = 4, Quant = 5 };
enum class Mode : uint8_t { BlockReplace = 0, Delta = 1 };
// Scales one group's counts to frequencies summing to 65536; a seen symbol keeps at least 1.
void NormaliseCounts(const uint64_t* counts, int size, uint32_t* frequencies);
}  // namespace ovideo

enum class DecodeStatus { Frame, EndOfStream, Error };
struct DecodeResult {
    DecodeStatus status;
    int duration_ms = 0;  // how long the frame just completed is shown
};

class OVideoCodec {
  public:
    using ChangeCallback = void (*)(void* user, int x0, int y0, int x1, int y1);
    // Returns false at the end of the input.
    using ReadByte = bool (*)(void* user, uint8_t& byte);
    using WriteBytes = void (*)(void* user, const uint8_t* bytes, size_t count);

    explicit OVideoCodec(int bytes_per_pixel);

    void SetChangeCallback(ChangeCallback callback, void* user);
    void SetInput(ReadByte read, void* user);

    // Reads the 12-byte header and sizes the buffers. False for a wrong magic, a width or height of
    // 0 or above kMaxSide, or an input that ends inside the header.
    [[nodiscard]] bool ReadHeader();
    // Reads records up to the end of the next frame or of the stream. Once an error is seen every
    // later call reports it again.
    [[nodiscard]] DecodeResult DecodeRecords();
    // Converts the whole frame to another pixel size, reporting every macro-block as changed.
    void SetPixelFormat(int bytes_per_pixel);

    const uint8_t* Pixels() const { return frame_.data(); }
    int Stride() const { return stride_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BytesPerPixel() const { return bytes_per_pixel_; }
    int MacroBlockColumns() const { return mb_columns_; }
    int MacroBlockRows() const { return mb_rows_; }
    bool HasError() const { return error_; }

    // --- encoding (used by OVideoEncode) ---
    void SetGeometry(int width, int height);
    void SetMode(ovideo::Mode mode) { mode_ = mode; }
    // Count state: symbols are only counted, for a model file.
    void SetCounting(bool counting) { counting_ = counting; }
    // Loads 274 frequencies; false when a group does not sum to 65536.
    [[nodiscard]] bool LoadModel(const std::array<uint32_t, ovideo::kModelSize>& frequencies);
    // The model record's payload for the loaded model.
    std::vector<uint8_t> EncodeModel();
    // Codes one whole frame of padded RGB (3 bytes a pixel, MacroBlockColumns() * 16 wide) as a
    // region covering every macro-block; returns the region's payload (empty when counting).
    std::vector<uint8_t> EncodeFrame(const std::vector<uint8_t>& rgb);
    // The counts of the count state, normalised into a model.
    std::array<uint32_t, ovideo::kModelSize> NormalisedModel() const;
    void SetQuantisation(const uint8_t* luma_steps, const uint8_t* chroma_steps);

  private:
    int16_t* Block(int bx, int by) { return &store_[(static_cast<size_t>(by) * mb_columns_ * 2 + bx) * 192]; }
    void AllocateFrame();
    void ResetPredictors() { predictor_[0] = predictor_[1] = predictor_[2] = 0; }

    // Decoding.
    bool ReadRecord(uint32_t length);
    bool DecodeModelRecord();
    bool DecodeRegion();
    bool DecodeMacroBlock(int mx, int my);
    // Decodes one block into its slot; false on a stream error. Sets changed when it changed.
    bool DecodeBlock(int16_t* values, int component, bool& changed);
    bool DecodeSymbol(int group_start, const std::vector<uint8_t>& lookup, int& symbol);
    bool DecodeRaw(int bits, uint32_t& value);
    bool DecodeSigned(int bits, int32_t& value);
    void ConvertMacroBlock(int mx, int my, const bool* y_changed);
    static uint8_t ReadRecordByte(void* user);

    // Encoding.
    void EncodeBlock(const int16_t* source, int16_t* stored, int component);
    void EmitSymbol(int index);
    void EmitRaw(uint32_t value, int bits);
    void EmitSigned(int32_t value, int bits);
    static void CollectByte(void* user, uint8_t byte);

    void Forward(const int16_t* samples, int64_t* coefficients) const;
    void Quantise(const int64_t* coefficients, const int32_t* table, int32_t* levels) const;
    // Dequantises and inverse-transforms levels, then sets or adds them into values.
    void Reconstruct(const int32_t* levels, const int32_t* table, bool dc_only, int16_t* values) const;

    int width_ = 0, height_ = 0, mb_columns_ = 0, mb_rows_ = 0;
    int32_t predictor_[3] = {0, 0, 0};
    int32_t aan_[64];
    int32_t quant_[2][64];  // zig-zag order: luma, chroma
    ovideo::Mode mode_ = ovideo::Mode::BlockReplace;
    bool counting_ = false;
    bool model_loaded_ = false;
    uint32_t freq_[ovideo::kModelSize] = {};
    uint32_t start_[ovideo::kModelSize] = {};
    uint64_t counts_[ovideo::kModelSize] = {};
    std::vector<uint8_t> dc_lookup_, ac_lookup_;
    std::vector<int16_t> store_;
    std::vector<uint8_t> frame_;
    int bytes_per_pixel_ = 3;
    int stride_ = 0;
    ChangeCallback change_ = nullptr;
    void* change_user_ = nullptr;
    ReadByte read_ = nullptr;
    void* read_user_ = nullptr;
    RangeCoder coder_;
    bool error_ = false;
    // The record being decoded, and whether the coder asked for bytes past its end.
    std::vector<uint8_t> record_;
    size_t record_position_ = 0;
    bool record_overrun_ = false;
};

// Reads width and height (uint16 each), then frames of RGB rows each followed by a uint16 display
// time, and writes the stream (coding) or, without coding, the model file of the clip's statistics.
// Coding needs the 1096-byte model file at model_path; without it nothing is written. Progress
// lines go to progress when it is not null.
void OVideoEncode(std::FILE* input, std::FILE* output, std::FILE* progress, const String& model_path,
                  bool block_replace, bool coding);
// The encoder on standard input and output.
void OVideoEncodeStream(const String& model_path, bool block_replace, bool coding);
