#include "app/startup.h"

#include <strings.h>

#include <cstdio>

#include "foundation/core/memory.h"
#include "foundation/core/version.h"

int RunProgram(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcasecmp(argv[i], "regression") == 0)
            CriticalError("Debug is required in order to run regression tests\n");
        if (strcasecmp(argv[i], "version") == 0) {
            std::printf("Orvanto Calder: %s\n", VersionString());
            return 0;
        }
    }
    return 0;
}
