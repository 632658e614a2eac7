#pragma once
// Writes laid-out pages (one ShapeGroup per page, millimetres, y downward) as a complete PDF 1.7
// file: one Courier font, every stream deflated, each picture stored once per document.
#include <memory>
#include <vector>

#include "foundation/text/string.h"

class ShapeGroup;

// Laid-out pages, owned by whoever laid them out.
using ShapePages = std::vector<std::unique_ptr<ShapeGroup>>;

// The file's bytes. width and height are the page size in millimetres; landscape swaps them.
// Nothing is reported: a stream that cannot be compressed is written empty.
String WritePdf(const String& title, const ShapePages& pages, double width, double height, bool landscape);
