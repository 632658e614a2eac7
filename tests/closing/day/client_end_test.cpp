// A client told by the day close to end: a sale it is sending to the master goes out first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "data/journal/journal.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "net/messages/net_message.h"
#include "net/messages/network_handlers.h"

namespace {

void EndWithSeven(const char*, bool) { std::_Exit(7); }

void DeliverTerminateFromMaster() {
    auto message = std::make_shared<NetMessage>();
    message->source = 1;
    message->destination = static_cast<int16_t>(ThisTerminal.number);
    message->payload = {static_cast<uint8_t>(NetCode::TerminateClient), 0, 'E', 'n', 'd', 0};
    DeliverNetMessage(message);
    (void)ProcessDeferredMessages(-1);
}

TEST(ClientEnd, TheStopOrderWaitsForTheSaleBeingSent) {
    EXPECT_EXIT(
        {
            ThisTerminal.number = 2;
            SetShutdownHandler(&EndWithSeven);
            RegisterNetworkHandlers();
            {
                const ShutdownHold sale_being_sent;
                DeliverTerminateFromMaster();
                RunScheduler(300, false, Restriction::Unrestricted, "test");
                std::fputs("sale sent\n", stderr);
            }
            RunScheduler(300, false, Restriction::Unrestricted, "test");
            std::_Exit(3);
        },
        testing::ExitedWithCode(7), "sale sent");
    // Without a sale under way the order ends the terminal at once.
    EXPECT_EXIT(
        {
            ThisTerminal.number = 2;
            SetShutdownHandler(&EndWithSeven);
            RegisterNetworkHandlers();
            DeliverTerminateFromMaster();
            std::_Exit(3);
        },
        testing::ExitedWithCode(7), "");
}

// The day close waits for the messages that arrived: also inside an open transaction, where the
// idle delivery does not run, they are handled and the wait ends.
TEST(ClientEnd, TheNetworkWaitHandlesWhatArrivedAlsoInsideATransaction) {
    int handled = 0;
    RegisterNetHandler(NetCode::ProdPlanData, false, [&handled] { ++handled; });
    StartDeferredMessageProcess();
    auto message = std::make_shared<NetMessage>();
    message->source = 2;
    message->destination = 1;
    message->payload = {static_cast<uint8_t>(NetCode::ProdPlanData)};
    DeliverNetMessage(message);
    ASSERT_EQ(DeferredMessageCount(), 1u);
    BeginTransaction();
    WaitNetworkQueueClear();
    EndTransaction();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(DeferredMessageCount(), 0u);
    StopDeferredMessageProcess();
    UnregisterNetHandler(NetCode::ProdPlanData);
}

}  // namespace
