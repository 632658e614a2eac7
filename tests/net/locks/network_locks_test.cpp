#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "net/support/loopback_site.h"
#include "support/fake_clock.h"

namespace {

class NetworkLocksTest : public ::testing::Test {
  protected:
    NetworkLocksTest() {
        ResetNetworkLocks();
        RegisterLockHandlers();
    }
    ~NetworkLocksTest() override { ResetNetworkLocks(); }

    // The terminals of the lock's entries, holder first.
    static std::vector<int> Entries(std::string_view name) {
        for (const LockState& lock : MasterLockTable()) {
            if (!lock.name.EqualsNoCase(String(name.data(), static_cast<int>(name.size())))) continue;
            std::vector<int> terminals;
            for (const LockEntry& entry : lock.entries) terminals.push_back(entry.terminal);
            return terminals;
        }
        return {};
    }
    static int32_t HolderValue(std::string_view name) {
        for (const LockState& lock : MasterLockTable())
            if (lock.name.Equals(name) && !lock.entries.empty()) return lock.entries.front().value;
        return -100;
    }

    FakeClock clock;
    LoopbackSite site{{1, 2, 3}};
};

TEST_F(NetworkLocksTest, WaiterGetsTheLockWithItsOwnValueWhenTheHolderReleases) {
    site.ActAs(2);
    WaitLock("MESA12", kShortHold);
    EXPECT_THAT(Entries("MESA12"), ::testing::ElementsAre(2));

    // Terminal 3 asks under another case of the name: the same lock, so it waits.
    site.At(1000, 2, [] { ReleaseLock("MESA12"); });
    site.At(1500, 1, [this] { site.RunMasterMainLoop(); });
    site.ActAs(3);
    int64_t start = MonotonicMillis();
    WaitLock("mesa12", kLongHold);
    EXPECT_GE(MonotonicMillis() - start, 1500);
    EXPECT_THAT(Entries("MESA12"), ::testing::ElementsAre(3));
    EXPECT_EQ(HolderValue("MESA12"), kLongHold);
}

TEST_F(NetworkLocksTest, TryLockReportsTheHoldAndRetryGivesUpOnceItIsLong) {
    site.ActAs(2);
    EXPECT_EQ(TryLockAndReturn("EditDevices", kShortHold), TryLockResult::Granted);
    clock.AdvanceMs(500);
    site.ActAs(3);
    EXPECT_EQ(TryLockAndReturn("EditDevices", kShortHold), TryLockResult::HeldShort);
    EXPECT_THAT(Entries("EditDevices"), ::testing::ElementsAre(2));  // a try does not queue

    // Retried every 300 ms until the hold passes one second.
    int64_t start = MonotonicMillis();
    EXPECT_EQ(RetryLockWhileShort("EditDevices", kShortHold), LockOutcome::InUse);
    EXPECT_GE(MonotonicMillis() - start, 300);

    EXPECT_EQ(TryLockAndReturn("EditarMestre8", kLongHold), TryLockResult::Granted);
    site.ActAs(2);
    EXPECT_EQ(TryLockAndReturn("EditarMestre8", kShortHold), TryLockResult::HeldLong);
}

TEST_F(NetworkLocksTest, StatusOfAnUnusedNameIsFreeAndCreatesNothing) {
    site.ActAs(2);
    EXPECT_EQ(GetLockStatus("NEVER"), std::nullopt);
    EXPECT_TRUE(MasterLockTable().empty());
    WaitLock("USED", 7);
    site.ActAs(3);
    EXPECT_EQ(GetLockStatus("used"), 7);
}

TEST_F(NetworkLocksTest, ALostHolderPassesItsLocksToTheWaiters) {
    site.ActAs(2);
    WaitLock("MESA5", kShortHold);
    WaitLock("IMPORT", kShortHold);
    site.At(2000, 1, [] { OnLockTerminalLost(2); });
    site.ActAs(3);
    WaitLock("MESA5", kShortHold);
    EXPECT_THAT(Entries("MESA5"), ::testing::ElementsAre(3));
    // A lock left empty stays and is granted again.
    EXPECT_EQ(MasterLockTable().size(), 2u);
    EXPECT_TRUE(Entries("IMPORT").empty());
    WaitLock("IMPORT", kShortHold);
    EXPECT_THAT(Entries("IMPORT"), ::testing::ElementsAre(3));
}

// A status question asked again after its reminder is answered twice: the second answer, coming
// after the wait has ended, is not taken by the next wait on the name as a refusal of its lock.
TEST_F(NetworkLocksTest, ASecondAnswerToAStatusQuestionAskedAgainIsDropped) {
    RegisterNetHandler(NetCode::NetworkTransaction, false, [] {});
    const uint8_t packet[] = {static_cast<uint8_t>(NetCode::NetworkTransaction)};
    site.ActAs(2);
    NetworkSendMessage(kToMaster, packet);
    // The master answers only once its main loop has run, after the reminder has asked again.
    site.At(17000, 1, [this] { site.RunMasterMainLoop(); });
    EXPECT_EQ(GetLockStatus("MESA3"), std::nullopt);
    EXPECT_EQ(TryLockAndReturn("MESA3", kShortHold), TryLockResult::Granted);
    EXPECT_THAT(Entries("MESA3"), ::testing::ElementsAre(2));
    UnregisterNetHandler(NetCode::NetworkTransaction);
}

// A holder lost while the table it closed still waits for the master's main loop keeps the lock
// until the close is handled: nobody takes the table before its sale is booked.
TEST_F(NetworkLocksTest, ALostHolderKeepsItsLocksUntilItsWaitingWorkIsHandled) {
    std::vector<int> registered;
    RegisterNetHandler(NetCode::RegistaMesa, false, [&] { registered.push_back(CurrentNetSource()); });
    const uint8_t close[] = {static_cast<uint8_t>(NetCode::RegistaMesa)};
    site.ActAs(2);
    WaitLock("MESA5", kShortHold);
    NetworkSendMessage(kToMaster, close);
    site.Deliver();
    site.As(1, [] { OnLockTerminalLost(2); });
    site.ActAs(3);
    EXPECT_NE(TryLockAndReturn("MESA5", kShortHold), TryLockResult::Granted);
    EXPECT_TRUE(registered.empty());
    site.RunMasterMainLoop();
    EXPECT_THAT(registered, ::testing::ElementsAre(2));
    EXPECT_TRUE(Entries("MESA5").empty());
    EXPECT_EQ(TryLockAndReturn("MESA5", kShortHold), TryLockResult::Granted);

    // Nothing waiting: the locks go at once.
    site.ActAs(2);
    WaitLock("MESA6", kShortHold);
    site.As(1, [] { OnLockTerminalLost(2); });
    EXPECT_TRUE(Entries("MESA6").empty());
    UnregisterNetHandler(NetCode::RegistaMesa);
}

// A wait inside a wait (an HTTP request served during a lock wait) keeps its own answer: the grant
// of the inner lock does not end the outer wait.
TEST_F(NetworkLocksTest, NestedWaitsAreMatchedByName) {
    site.ActAs(3);
    WaitLock("OUTER", kShortHold);
    bool inner_granted = false;
    int64_t inner_done_ms = 0;
    site.At(500, 2, [&] {
        inner_granted = TryLockAndReturn("INNER", kShortHold) == TryLockResult::Granted;
        inner_done_ms = MonotonicMillis();
    });
    site.At(3000, 3, [] { ReleaseLock("OUTER"); });
    site.At(3500, 1, [this] { site.RunMasterMainLoop(); });
    site.ActAs(2);
    int64_t start = MonotonicMillis();
    WaitLock("OUTER", kShortHold);
    EXPECT_TRUE(inner_granted);
    EXPECT_LT(inner_done_ms - start, 1500);
    EXPECT_GE(MonotonicMillis() - start, 3500);
    EXPECT_THAT(Entries("OUTER"), ::testing::ElementsAre(2));
}

TEST_F(NetworkLocksTest, AnswersFromAnotherTerminalAndShortMessagesAreIgnored) {
    site.ActAs(2);
    WaitLock("HELD", kShortHold);
    bool granted = false;
    // A forged grant from terminal 3, then a short request: neither ends the wait nor changes the
    // table; the real grant comes when 2 releases.
    site.At(300, 3, [] {
        LockMessage forged{static_cast<uint8_t>(NetCode::AcceptLock), "HELD", 0};
        String bytes = forged.Encode();
        NetworkSendMessage(2, std::span(reinterpret_cast<const uint8_t*>(bytes.Data()), 36));
        LockMessage request{static_cast<uint8_t>(NetCode::RequestLock), "HELD", 0};
        NetworkSendMessage(1, std::span(reinterpret_cast<const uint8_t*>(request.Encode().Data()), 10));
    });
    site.At(2000, 2, [] { ReleaseLock("HELD"); });
    site.At(2500, 1, [&] {
        site.RunMasterMainLoop();
        granted = true;
    });
    site.ActAs(3);
    WaitLock("HELD", kShortHold);
    EXPECT_TRUE(granted);
    EXPECT_THAT(Entries("HELD"), ::testing::ElementsAre(3));
}

// The release waits for the master's main loop but the next request does not: the request is
// answered only after the release, so a terminal does not find its own released lock in use.
TEST_F(NetworkLocksTest, ARequestDoesNotOvertakeItsTerminalsRelease) {
    site.ActAs(2);
    WaitLock("MESA7", kShortHold);
    ReleaseLock("MESA7");
    site.Deliver();
    site.At(700, 1, [this] { site.RunMasterMainLoop(); });
    EXPECT_EQ(TryLockAndReturn("MESA7", kShortHold), TryLockResult::Granted);

    // On the master its own deferred release is handled before its next request.
    site.ActAs(1);
    WaitLock("MESA8", kShortHold);
    ReleaseLock("MESA8");
    EXPECT_EQ(TryLockAndReturn("MESA8", kShortHold), TryLockResult::Granted);
    ReleaseLock("MESA8");
    WaitLock("MESA8", kShortHold);
    EXPECT_THAT(Entries("MESA8"), ::testing::ElementsAre(1));
}

// A client saves a table (a journal packet to the master, deferred there), releases it and asks for
// its status: the answer comes only once the master has handled both, so the client knows its save
// is on the master's files. The master's own question never waits for its own queue.
TEST_F(NetworkLocksTest, AStatusAnswerWaitsForTheJournalPacketsAndReleasesSentBeforeIt) {
    std::vector<int> written;
    RegisterNetHandler(NetCode::NetworkTransaction, false, [&] { written.push_back(CurrentNetSource()); });
    site.ActAs(2);
    WaitLock("MESA9", kShortHold);
    const uint8_t packet[] = {static_cast<uint8_t>(NetCode::NetworkTransaction)};
    NetworkSendMessage(kToMaster, packet);
    ReleaseLock("MESA9");
    bool written_before_the_master_loop = true;
    site.At(700, 1, [&] {
        written_before_the_master_loop = !written.empty();
        site.RunMasterMainLoop();
    });
    const int64_t start = MonotonicMillis();
    EXPECT_EQ(GetLockStatus("MESA9"), std::nullopt);
    EXPECT_GE(MonotonicMillis() - start, 700);
    EXPECT_FALSE(written_before_the_master_loop);
    EXPECT_THAT(written, ::testing::ElementsAre(2));

    // Nothing of its own waiting: answered at once, the hold as it stands.
    site.ActAs(3);
    WaitLock("MESA9", kLongHold);
    site.ActAs(2);
    EXPECT_EQ(GetLockStatus("MESA9"), kLongHold);

    site.ActAs(1);
    NetworkSendMessage(kToMaster, packet);
    EXPECT_EQ(GetLockStatus("MESA9"), kLongHold);
    site.RunMasterMainLoop();
    UnregisterNetHandler(NetCode::NetworkTransaction);
}

// A client closes a table (the registration is deferred on the master) and then waits, bounded,
// for the master to catch up: true only once the master has handled the close; a master that
// never gets round to it leaves the client with false when its time runs out, and the answer that
// comes after that does not end the next wait before the master has what was sent since.
TEST_F(NetworkLocksTest, AClientWaitForTheMasterCoversItsClosedTablesAndIsBounded) {
    std::vector<int> registered;
    RegisterNetHandler(NetCode::RegistaMesa, false, [&] { registered.push_back(CurrentNetSource()); });
    const uint8_t close[] = {static_cast<uint8_t>(NetCode::RegistaMesa)};
    site.ActAs(2);
    NetworkSendMessage(kToMaster, close);
    bool registered_before_the_master_loop = true;
    site.At(700, 1, [&] {
        registered_before_the_master_loop = !registered.empty();
        site.RunMasterMainLoop();
    });
    EXPECT_TRUE(MasterCaughtUpWithin(5 * kTicksPerSecond));
    EXPECT_FALSE(registered_before_the_master_loop);
    EXPECT_THAT(registered, ::testing::ElementsAre(2));

    // The master stops after the close arrived: no answer within the time.
    NetworkSendMessage(kToMaster, close);
    const int64_t start = MonotonicMillis();
    EXPECT_FALSE(MasterCaughtUpWithin(2 * kTicksPerSecond));
    EXPECT_GE(MonotonicMillis() - start, 1900);
    EXPECT_THAT(registered, ::testing::ElementsAre(2));
    site.RunMasterMainLoop();
    EXPECT_THAT(registered, ::testing::ElementsAre(2, 2));

    // The late answer is on its way when the client closes another table and waits again.
    NetworkSendMessage(kToMaster, close);
    site.At(700, 1, [this] { site.RunMasterMainLoop(); });
    EXPECT_TRUE(MasterCaughtUpWithin(5 * kTicksPerSecond));
    EXPECT_THAT(registered, ::testing::ElementsAre(2, 2, 2));
    UnregisterNetHandler(NetCode::RegistaMesa);
}

TEST(LockMessageTest, NamesAreCutToThirtyCharactersAndTheLayoutIsFixed) {
    LockMessage message{static_cast<uint8_t>(NetCode::RequestLock), String::Repeat("N", 40), -2};
    String bytes = message.Encode();
    ASSERT_EQ(bytes.Length(), 36);
    EXPECT_EQ(bytes.Byte(0), 2);
    EXPECT_EQ(bytes.Byte(30), 'N');
    EXPECT_EQ(bytes.Byte(31), 0);
    EXPECT_EQ(bytes.Byte(32), 0xFE);
    auto decoded = LockMessage::Decode(std::span(reinterpret_cast<const uint8_t*>(bytes.Data()), 36));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->name.Length(), 30);
    EXPECT_EQ(decoded->value, -2);
    EXPECT_FALSE(LockMessage::Decode(std::span(reinterpret_cast<const uint8_t*>(bytes.Data()), 35)));
}

}  // namespace

namespace {

// The log names lock messages with their lock and counter messages with kind, increment and value;
// a payload too short for the details gives the bare name.
TEST(LockMessageTest, DisplayNamesCarryTheLockAndCounterDetails) {
    LockMessage lock{static_cast<uint8_t>(NetCode::ReleaseLock), "MESA12", 0};
    String lock_bytes = lock.Encode();
    const uint8_t request[14] = {32, 1, 5, 0, 'A'};
    const uint8_t reply[14] = {33, 0, 1, 0, 'A', 0, 0, 0, 0, 0, 42, 0, 0, 0};
    const uint8_t short_lock[3] = {2, 'M', 0};
    struct Case {
        std::span<const uint8_t> payload;
        const char* name;
    } cases[] = {
        {std::span(reinterpret_cast<const uint8_t*>(lock_bytes.Data()), 36), "RELEASE_LOCK(MESA12)"},
        {request, "SERIAL_NUMBER_REQUEST(5,1)"},
        {reply, "SERIAL_NUMBER_REPLY(1,0)=42"},
        {short_lock, "REQUEST_LOCK"},
        {std::span(request, 5), "SERIAL_NUMBER_REQUEST"},
    };
    for (const Case& c : cases) EXPECT_EQ(NetMessageDisplayName(c.payload), c.name);
}

}  // namespace

namespace {

void SendLock(NetCode code, uint32_t request) {
    const String bytes = LockMessage{static_cast<uint8_t>(code), "MESA12", kShortHold, request}.Encode();
    NetworkSendMessage(kToMaster, std::span(reinterpret_cast<const uint8_t*>(bytes.Data()),
                                            static_cast<size_t>(bytes.Length())));
}

}  // namespace

// A hand-held and the screen of one terminal may both ask for table 12: a request is a repeat only
// under its own number, and only the holder whose grant left on a lost connection is granted again.
TEST_F(NetworkLocksTest, ARepeatedRequestIsGrantedAgainOnlyToItsHolderAfterALoss) {
    auto answers = [this](NetCode code) {
        std::vector<uint32_t> found;
        for (const NetMessagePtr& message : site.sent)
            if (message->code() == code && message->destination == 2)
                found.push_back(LockMessage::Decode(message->payload)->request);
        return found;
    };
    auto step = [this](NetCode code, uint32_t request) {
        site.sent.clear();
        site.As(2, [&] { SendLock(code, request); });
        site.Deliver();
    };
    step(NetCode::TryLockAndReturn, 7);
    EXPECT_THAT(answers(NetCode::AcceptLock), ::testing::ElementsAre(7u));

    step(NetCode::TryLockAndReturn, 7);  // the grant went whole to a connection that still stands
    EXPECT_TRUE(answers(NetCode::AcceptLock).empty());

    site.sent.clear();
    site.As(1, [] { OnLockLinkLost(2); });
    step(NetCode::TryLockAndReturn, 7);
    EXPECT_THAT(answers(NetCode::AcceptLock), ::testing::ElementsAre(7u));
    step(NetCode::TryLockAndReturn, 7);
    EXPECT_TRUE(answers(NetCode::AcceptLock).empty());

    // Another caller of the same terminal, asking or repeating: no grant, no second entry.
    site.As(1, [] { OnLockLinkLost(2); });
    step(NetCode::RequestLock, 8);
    EXPECT_TRUE(answers(NetCode::AcceptLock).empty());
    step(NetCode::TryLockAndReturn, 9);
    EXPECT_TRUE(answers(NetCode::AcceptLock).empty());
    EXPECT_THAT(answers(NetCode::LockStatus), ::testing::ElementsAre(9u));
    EXPECT_THAT(Entries("MESA12"), ::testing::ElementsAre(2));

    // A withdrawn request releases only its own entry.
    step(NetCode::ReleaseLock, 9);
    site.RunMasterMainLoop();
    EXPECT_THAT(Entries("MESA12"), ::testing::ElementsAre(2));
    step(NetCode::ReleaseLock, 7);
    site.RunMasterMainLoop();
    EXPECT_TRUE(Entries("MESA12").empty());
}

// The grant of a waiting call is lost with the connection: once the link is back the call asks
// again and gets it, instead of waiting for ever.
TEST_F(NetworkLocksTest, AWaitingCallAsksAgainWhenTheLinkComesBack) {
    site.ActAs(3);
    WaitLock("MESA12", kShortHold);
    site.ActAs(2);
    EXPECT_EQ(TryLockAndReturn("MESA12", kShortHold), TryLockResult::HeldShort);
    site.At(300, 1, [this] {
        site.As(3, [] { ReleaseLock("MESA12"); });
        site.Deliver();
        site.RunMasterMainLoop();  // the grant to 2 leaves ...
        site.Cut(2);               // ... on a connection that dies
        site.sent.clear();
        OnLockLinkLost(2);
    });
    site.At(600, 2, [] { RepeatLockRequests(); });
    WaitLock("MESA12", kShortHold);
    EXPECT_THAT(Entries("MESA12"), ::testing::ElementsAre(2));
}

// Inside a call from outside the wait is bounded: the request is withdrawn and no hold stays.
TEST_F(NetworkLocksTest, AnOutsideCallGivesUpItsLockWaitAndWithdrawsTheRequest) {
    site.ActAs(2);
    EXPECT_EQ(TryLockAndReturn("MESA12", kShortHold), TryLockResult::Granted);
    site.ActAs(3);
    {
        OutsideCallMessages call("test");
        // Nothing reaches the master: the request is dropped on its way.
        SetNetMessageRouter([](const NetMessagePtr&) {});
        const int64_t start = GetTicks();
        EXPECT_EQ(RetryLockWhileShort("MESA12", kShortHold), LockOutcome::NoAnswer);
        EXPECT_GE(GetTicks() - start, kOutsideCallLockWaitTicks);
    }
    EXPECT_THAT(Entries("MESA12"), ::testing::ElementsAre(2));
}
