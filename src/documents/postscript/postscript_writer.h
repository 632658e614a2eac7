#pragma once
// Writes laid-out pages (one ShapeGroup per page, millimetres, y downward) as a PostScript
// Level 3 document with DSC comments. Texts use Times-Roman.
#include "documents/pdf/pdf_writer.h"

String WritePostScript(const String& title, const ShapePages& pages, double width, double height,
                       bool landscape);
