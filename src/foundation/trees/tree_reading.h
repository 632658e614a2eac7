#pragma once
// Shared between the readers and the file calls of the tree.
#include <optional>
#include <string_view>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

// The ASCII letters of text in lower case.
String LowerAscii(std::string_view text);
// Reads the bytes of a file as a tree: names of text forms in lower case, errors located by byte.
std::optional<XmlNode> ReadTreeFile(std::string_view bytes, const XmlReadOptions& options);
