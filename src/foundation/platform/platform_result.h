#pragma once
// The outcome of a call that changes the machine. Refused means the program lacks the right (it
// runs without the capability): harmless, logged, and the program goes on.
#include <cstdint>

enum class [[nodiscard]] PlatformResult : uint8_t{
    Done,
    Refused,      // EPERM or EACCES
    Unavailable,  // no such device or call on this machine
    Failed,       // any other error
};

// The result for the current errno, logged under what with the system's error text.
PlatformResult PlatformFailure(const char* what);
const char* PlatformResultName(PlatformResult result);
