/*
 * Replaces the global new and delete of the program with versions on malloc and free, and adds one
 * to a shared total on each allocation while a counter exists.
 */
#include "devices/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {
size_t g_allocations = 0;
int g_counters = 0;
}  // namespace

AllocationCounter::AllocationCounter() {
    ++g_counters;
    // A new counter starts the shared total again, also for a counter that is already alive.
    g_allocations = 0;
}
AllocationCounter::~AllocationCounter() { --g_counters; }
size_t AllocationCounter::Count() const { return g_allocations; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    if (g_counters > 0) ++g_allocations;
    // malloc(0) may return null, which would look like a failure, so one byte is asked for.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Every form that the library may pair with the deletes below allocates with malloc too.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (g_counters > 0) ++g_allocations;
    return std::malloc(size ? size : 1);
}
// Forwards to the single form, which counts the allocation once.
void* operator new[](size_t size) { return operator new(size); }
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
