#pragma once
// The program settings that the file layer reads. The settings store sets them at start-up.

// "ReadOnly": the terminal leaves files untouched (writes are dropped, deletes and renames refused).
bool FilesReadOnly();
void SetFilesReadOnly(bool read_only);

// "LOWMEMORY": streams buffer 8 KB instead of 32 KB.
bool LowMemoryBuffers();
void SetLowMemoryBuffers(bool low_memory);
