/*
 * Holds two process-wide switches, both off until set, that other file code reads when needed.
 */
#include "foundation/files/file_settings.h"

namespace {

bool read_only = false;
bool low_memory = false;

}  // namespace

bool FilesReadOnly() { return read_only; }
void SetFilesReadOnly(bool value) { read_only = value; }
bool LowMemoryBuffers() { return low_memory; }
void SetLowMemoryBuffers(bool value) { low_memory = value; }
