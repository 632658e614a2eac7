#pragma once
// The program's allocator and fatal stop. Allocation never returns null: when the heap is exhausted
// the program stops through CriticalError with "Not enough memory (size: %zd)!".
#include <cstddef>

// Heap block of size bytes; stops the program when none can be had.
void* XMalloc(std::size_t size);
// Resizes a block from XMalloc; stops the program when it cannot.
void* XRealloc(void* block, std::size_t size);
// Heap block aligned to alignment (a power of two); the same failure as XMalloc.
void* XAlignedAlloc(std::size_t size, std::size_t alignment);
// Frees a block from XMalloc or XAlignedAlloc; null is allowed.
void XFreePtr(void* block);

// Stops the program: runs the critical-error handler with the text (the program closes the screen
// there, so that the text console shows, and logs the text and closes its logs), sets
// ProgramEnding, prints "Critical error: " and the text (cut to 256 bytes) on the console, flushes
// the standard streams and ends the process with status 5. No destructor of a static object runs:
// the stop may come from inside any module, whose objects can be in any state. Does not return.
[[noreturn]] void CriticalError(const char* text);
// Sets the handler that CriticalError runs first; it must not return into normal work (null for
// none). A critical error raised inside the handler skips it.
void SetCriticalErrorHandler(void (*handler)(const char* text));
