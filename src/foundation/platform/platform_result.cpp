#include "foundation/platform/platform_result.h"

#include <cerrno>
#include <cstring>

#include "foundation/log/log.h"

PlatformResult PlatformFailure(const char* what) {
    int error = errno;
    PlatformResult result = PlatformResult::Failed;
    if (error == EPERM || error == EACCES) result = PlatformResult::Refused;
    if (error == ENOENT || error == ENODEV || error == ENXIO || error == ENOSYS || error == ENOTTY)
        result = PlatformResult::Unavailable;
    Log(LogCategory::General, result == PlatformResult::Refused ? 2 : 1, "%s: %s (%s)", what,
        PlatformResultName(result), std::strerror(error));
    errno = error;
    return result;
}

const char* PlatformResultName(PlatformResult result) {
    switch (result) {
        case PlatformResult::Done:
            return "done";
        case PlatformResult::Refused:
            return "refused";
        case PlatformResult::Unavailable:
            return "unavailable";
        case PlatformResult::Failed:
            return "failed";
    }
    return "failed";
}
