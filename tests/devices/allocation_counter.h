#pragma once
// Counts the allocations of the whole test program while a counter is alive.
#include <cstddef>

class AllocationCounter {
  public:
    AllocationCounter();
    ~AllocationCounter();
    size_t Count() const;
};
