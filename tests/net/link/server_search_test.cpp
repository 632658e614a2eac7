#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/settings/terminal_identity.h"
#include "net/link/network.h"
#include "ui/input/key_ring.h"

// A client that does not know the master's address looks for it until it answers; escape gives up
// and stops the program, before any broadcast leaves when the key is already waiting.
TEST(ServerSearchDeathTest, EscapeStopsTheSearchForTheMaster) {
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            ThisTerminal.number = 2;
            ThisTerminal.server_address = String();
            PushKeyRaw(kKeyEsc, 27);
            NetInit(9, 0);
            std::fputs("search ended without a master\n", stdout);
            std::exit(0);
        },
        ::testing::ExitedWithCode(5), "Critical error: No server found\\.");
}
