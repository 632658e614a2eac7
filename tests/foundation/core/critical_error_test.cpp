#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/core/memory.h"
#include "foundation/core/program_state.h"

namespace {

void ScreenClosingHandler(const char* text) {
    std::fputs("[display closed: ", stdout);
    std::fputs(text, stdout);
    std::fputs("] ", stdout);
    // A failure inside the handler must not run it again.
    if (!ProgramEnding) CriticalError("inside the handler\n");
}

}  // namespace

TEST(CriticalErrorDeathTest, RunsTheHandlerOncePrintsAndExitsWithFive) {
    EXPECT_EXIT(
        {
            // The message goes to the console (standard output); send it where the check reads.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            SetCriticalErrorHandler(ScreenClosingHandler);
            CriticalError("disk on fire\n");
        },
        ::testing::ExitedWithCode(5),
        "^\\[display closed: disk on fire\n\\] Critical error: inside the handler\n$");
}

// An object of another module, destroyed after the objects it uses: a critical stop never runs it.
struct Registered {
    ~Registered() { std::fputs("destroyed", stderr); }
};

TEST(CriticalErrorDeathTest, NoStaticObjectIsDestroyed) {
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            static Registered registered;
            std::fputs("buffered ", stdout);
            CriticalError("stop");
        },
        ::testing::ExitedWithCode(5), "^buffered Critical error: stop$");
}

TEST(CriticalErrorDeathTest, OutOfMemoryStopsTheProgram) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer stops oversized allocations itself";
#endif
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            void* block = XMalloc(SIZE_MAX / 2);
            std::printf("%p", block);
        },
        ::testing::ExitedWithCode(5), "Critical error: Not enough memory \\(size: [0-9]+\\)!");
}
