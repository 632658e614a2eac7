// Loading and saving trees as files.
#include "foundation/codecs/compression.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/file_replacement.h"
#include "foundation/files/file_stream.h"
#include "foundation/trees/tree_reading.h"
#include "foundation/trees/xml_node.h"

namespace {

// The largest tree file read whole.
constexpr int kMaxTreeFile = 256 << 20;

// The file's bytes, a gzip stream read through; nullopt when it cannot be opened or read.
std::optional<String> ReadWholeFile(const char* path) {
    String lower = LowerAscii(path);
    bool this_terminal_first = lower == "config\\orvtsc00.dic" || lower == "config\\device.cfg";
    FileStream file(path, FileMode::Read, kShareCompressed | (this_terminal_first ? kShareLocalFirst : 0));
    if (!file.IsOpen()) return std::nullopt;
    String bytes;
    char chunk[16384];
    for (;;) {
        int got = file.Read(chunk, sizeof chunk);
        if (got < 0 || file.HasFailed()) return std::nullopt;
        if (got == 0) return bytes;
        if (bytes.Length() > kMaxTreeFile - got) return std::nullopt;
        bytes.AppendBytes(chunk, got);
    }
}

}  // namespace

std::optional<XmlNode> XmlNode::LoadFile(const char* path, XmlReadOptions options) {
    std::optional<String> bytes = ReadWholeFile(path);
    if (!bytes) return std::nullopt;
    return ReadTreeFile(bytes->View(), options);
}

bool XmlNode::SaveFile(const char* path, XmlForm form, XmlSaveOptions options) const {
    String image = ToString(form);
    if (form == XmlForm::Bml) ByteWriter(image).U32(Crc32(image.View()));
    return SaveWholeFile(path, image.View(), options.compressed ? kShareCompressed : kShareNone);
}
