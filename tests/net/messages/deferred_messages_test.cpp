#include <gtest/gtest.h>

#include <cstdint>

#include "data/journal/journal.h"
#include "foundation/scheduler/scheduler.h"
#include "net/messages/net_message.h"
#include "support/master_folder.h"

namespace {

class DeferredMessagesTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        RegisterNetHandler(NetCode::RegistaMesa, false, [this] { ++handled; });
        StartDeferredMessageProcess();
    }
    void TearDown() override {
        StopDeferredMessageProcess();
        while (ProcessDeferredMessages(-1)) {
        }
        UnregisterNetHandler(NetCode::RegistaMesa);
        MasterFolderTest::TearDown();
    }

    int handled = 0;
};

TEST_F(DeferredMessagesTest, AMessageToThisTerminalWaitsForAUserWaitOutsideTransactions) {
    const uint8_t message[] = {static_cast<uint8_t>(NetCode::RegistaMesa), 0, 0, 0};
    NetworkSendMessage(ThisTerminal.number, message);
    EXPECT_EQ(handled, 0);  // never inside the sender's own call
    EXPECT_EQ(DeferredMessageCount(), 1u);

    RunScheduler(0, false, Restriction::Restricted, "test");
    EXPECT_EQ(handled, 0);  // network waits do not deliver it

    BeginTransaction();
    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(handled, 0) << "a user wait inside a transaction must not book it";
    EndTransaction();

    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(DeferredMessageCount(), 0u);
}

}  // namespace
