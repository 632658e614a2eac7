/*
 * Checks that a message a terminal sends to itself is queued and handled only in a later scheduler
 * run. The fixture registers a counting handler and starts the deferred message process; the tests
 * then drive delivery by calling RunScheduler. A handler registered with true runs inside the send
 * instead, and may put its own message in the queue.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
        // Drain while the handler is still registered, so that a message left by a failed test
        // does not stay queued for the next one.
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

    // The same run delivers now that the transaction is over: the blocked attempt kept the message
    // queued.
    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(DeferredMessageCount(), 0u);
}

// An always-handle message that must not overtake what arrived before it waits behind it, and its
// handler runs once more, forced, when its turn comes.
TEST_F(DeferredMessagesTest, AMessageDeferredByItsHandlerRunsAgainAfterTheEarlierOnes) {
    std::vector<std::string> order;
    RegisterNetHandler(NetCode::RegistaMesa, false, [&] { order.push_back("registration"); });
    RegisterNetHandler(NetCode::GetLockStatus, true, [&] {
        // True means the message was queued and the handler must leave without answering; on the
        // second run the call returns false and the answer is given.
        if (DeferCurrentNetMessage()) {
            order.push_back("deferred");
            return;
        }
        order.push_back("answered");
    });
    const uint8_t registration[] = {static_cast<uint8_t>(NetCode::RegistaMesa), 0, 0, 0};
    const uint8_t question[] = {static_cast<uint8_t>(NetCode::GetLockStatus), 0};
    NetworkSendMessage(ThisTerminal.number, registration);
    NetworkSendMessage(ThisTerminal.number, question);
    EXPECT_EQ(order, std::vector<std::string>{"deferred"});
    EXPECT_EQ(DeferredMessageCount(), 2u);
    EXPECT_FALSE(DeferCurrentNetMessage()) << "outside a handler there is nothing to defer";

    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(order, (std::vector<std::string>{"deferred", "registration", "answered"}));
    EXPECT_EQ(DeferredMessageCount(), 0u);
    // TearDown does not remove this handler, and its lambda refers to the local order, so it must
    // go before the test returns.
    UnregisterNetHandler(NetCode::GetLockStatus);
}

}  // namespace
