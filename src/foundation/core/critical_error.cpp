#include <cstdio>
#include <cstdlib>

#include "foundation/core/memory.h"
#include "foundation/core/program_state.h"

namespace {

void (*critical_error_handler)(const char*) = nullptr;

}  // namespace

void SetCriticalErrorHandler(void (*handler)(const char*)) { critical_error_handler = handler; }

[[noreturn]] void CriticalError(const char* text) {
    // Taken before it runs, so that a failure inside the handler cannot recurse.
    if (auto handler = critical_error_handler) {
        critical_error_handler = nullptr;
        handler(text ? text : "");
    }
    ProgramEnding = true;
    char line[256];
    std::snprintf(line, sizeof line, "Critical error: %s", text ? text : "");
    std::fputs(line, stdout);
    std::fflush(nullptr);
    // std::exit would run the destructors of static objects, which unregister from or use objects
    // of other modules that may already be gone, or be half-way through the change that failed.
    std::_Exit(5);
}
