// Loading and saving trees as files.
#include <zlib.h>

#include "foundation/core/byte_writer.h"
#include "foundation/trees/tree_reading.h"
#include "foundation/trees/xml_node.h"

std::optional<XmlNode> XmlNode::LoadFile(const char* path, XmlReadOptions options) {
    String lower = LowerAscii(path);
    bool this_terminal_first = lower == "config\\orvtsc00.dic" || lower == "config\\device.cfg";
    std::optional<String> bytes = String::LoadFile(path, this_terminal_first);
    if (!bytes) return std::nullopt;
    if (bytes->StartsWith("\x1F\x8B")) bytes = bytes->Gunzip();
    return ReadTreeFile(bytes->View(), options);
}

bool XmlNode::SaveFile(const char* path, XmlForm form, XmlSaveOptions options) const {
    String image = ToString(form);
    if (form == XmlForm::Bml) {
        uint32_t crc = static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(image.Data()), static_cast<uInt>(image.Length())));
        ByteWriter(image).U32(crc);
    }
    if (options.compressed) image = image.Gzip();
    return image.SaveToFile(path);
}
