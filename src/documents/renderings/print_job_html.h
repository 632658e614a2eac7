#pragma once
// A print job as an HTML page, for the e-mail printer and the report services: the lines in a
// <pre> block, emphasis bold, double size as a heading, underline underlined. Texts arrive in UTF-8
// with '<', '>' and '&' escaped; picture data is left out.
#include "foundation/text/string.h"

class PrintJob;

String RenderPrintJobHtml(const PrintJob& job);
