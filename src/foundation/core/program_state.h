#pragma once
// Program-wide flags that many modules read.

// Set once the program has begun to end (shutdown or a critical error); long loops stop early.
inline bool ProgramEnding = false;
