// Video streams: the first byte picks the pixel size, the rest is the stream, decoded frame by
// frame until its end or an error, with a change of pixel size half way.
#include <string_view>

#include "foundation/codecs/ovideo_codec.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

bool ReadFrom(void* user, uint8_t& byte) {
    auto& input = *static_cast<Input*>(user);
    if (input.position >= input.size) return false;
    byte = input.data[input.position++];
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    OVideoCodec codec(1 + data[0] % 4);
    Input input{data + 1, size - 1};
    codec.SetInput(ReadFrom, &input);
    codec.SetChangeCallback([](void*, int, int, int, int) {}, nullptr);
    if (!codec.ReadHeader()) return 0;
    for (int frame = 0; frame < 64; ++frame) {
        if (codec.DecodeRecords().status != DecodeStatus::Frame) break;
        if (frame == 1) codec.SetPixelFormat(1 + (data[0] / 4) % 4);
    }
    return 0;
}
