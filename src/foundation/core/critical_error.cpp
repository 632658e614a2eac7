#include <cstdio>
#include <cstdlib>

#include "foundation/core/memory.h"
#include "foundation/core/program_state.h"

[[noreturn]] void CriticalError(const char* text, bool /*flag*/) {
    ProgramEnding = true;
    char line[256];
    std::snprintf(line, sizeof line, "Critical error: %s", text ? text : "");
    std::fputs(line, stdout);
    std::fflush(stdout);
    std::exit(5);
}
