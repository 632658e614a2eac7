#pragma once
// Writing a whole audit file to disk.
#include "foundation/text/string.h"

class SaftExporter;

enum class [[nodiscard]] SaftFileResult : int{
    Written = 0,
    NotCreated = 1,  // the file could not be created
    NotWritten = 4,  // the export or a write failed, or the file read back differs in size
};

// Runs the exporter to the end into the file (gzip when compress), commits it and checks its size
// read back. On failure the caller deletes the file.
SaftFileResult WriteSaftFile(SaftExporter& exporter, const char* path, bool compress);

// "saftpt-<tax number>-<zone>-<yymmdd>-<yymmdd>.xml[.gz]", blanks in the tax number as '_'.
String SaftFileName(const String& tax_number, int store_zone, int first_day, int last_day, bool compress);
