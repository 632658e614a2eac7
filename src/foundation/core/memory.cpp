/*
 * Wraps the C heap calls so that a failed request ends in CriticalError instead of a null result.
 */
#include "foundation/core/memory.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void OutOfMemory(std::size_t size) {
    char text[96];
    std::snprintf(text, sizeof text, "Not enough memory (size: %zd)!\n", static_cast<std::ptrdiff_t>(size));
    CriticalError(text);
}

}  // namespace

void* XMalloc(std::size_t size) {
    // malloc(0) may return null, which would pass for an exhausted heap.
    void* block = std::malloc(size ? size : 1);
    if (!block) OutOfMemory(size);
    return block;
}

void* XRealloc(void* block, std::size_t size) {
    void* grown = std::realloc(block, size ? size : 1);
    if (!grown) OutOfMemory(size);
    return grown;
}

void* XAlignedAlloc(std::size_t size, std::size_t alignment) {
    void* block = nullptr;
    // posix_memalign rejects alignments below pointer size and reports failure by its return
    // value.
    if (posix_memalign(&block, alignment < sizeof(void*) ? sizeof(void*) : alignment, size ? size : 1) != 0)
        OutOfMemory(size);
    return block;
}

void XFreePtr(void* block) { std::free(block); }
