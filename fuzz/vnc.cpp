// A VNC viewer's bytes: the greeting, pixel formats, encodings, update requests, keys, pointer and
// cut text, each byte run handed over in pieces the way the socket delivers them, with the output
// drained between them.
#include <string_view>

#include "net/vnc/vnc_session.h"
#include "ui/graphics/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Bitmap bitmap(80, 40, 4);
    static const VncScreen screen{&bitmap, 80, 40, 8, 4};
    static const VncSettings settings;
    VncInput input;
    input.key = [](uint32_t, bool) {};
    input.pointer = [](int, int, bool) {};
    VncSession session(0, screen, settings, input);
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte says where the bytes are cut into socket reads.
    const size_t piece = size ? 1 + data[0] % 64 : 1;
    for (size_t position = size ? 1 : 0; position < size; position += piece) {
        if (session.Receive(bytes.substr(position, piece)) == VncVerdict::Disconnect) return 0;
        for (int round = 0; round < 4 && session.HasWork(); ++round) {
            if (session.Produce() == VncVerdict::Disconnect) return 0;
            session.Sent(session.Unsent().size());
        }
        session.Invalidate(0, 0, 3, 2);
    }
    return 0;
}
