#include "input_fixture.h"

namespace {

using CardDataTest = InputTest;

TEST_F(CardDataTest, CardNumbersTakeTheFirstRunOfDigits) {
    struct Case {
        const char* text;
        int64_t number;
    };
    for (const Case& c : {Case{"ABC-0042X", -42}, Case{"x12345678901y", 345678901}, Case{"no digits", 0},
                          Case{"7-8", 7}, Case{"-123456789012", -123456789012}}) {
        InjectCardData(c.text, kCardKeyboardWedge, -1);
        EXPECT_EQ(CardDataNumber(), c.number) << c.text;
    }
}

TEST_F(CardDataTest, OnlySourcesZeroToNinetyNineAreMarked) {
    InjectCardData("1", kCardMagnetic, -1);
    InjectCardData("2", kCardMagnetic, 99);
    InjectCardData("3", kCardMagnetic, 100);
    EXPECT_TRUE(CardSourceSeen(99));
    EXPECT_FALSE(CardSourceSeen(0));
    InjectCardData("", kCardMagnetic, 5);
    EXPECT_FALSE(CardSourceSeen(5));
    EXPECT_EQ(CardDataText(), "3");
}

TEST_F(CardDataTest, TagRepeatsWithinThreeSecondsAreDiscarded) {
    InjectCardData("TAG 77", kCardTag, 1);
    EXPECT_TRUE(CardDataPending());
    RememberTagCode(77);
    clock.AdvanceMs(2000);
    InjectCardData("TAG 77", kCardTag, 1);
    EXPECT_FALSE(CardDataPending());
    EXPECT_TRUE(CardDataText().IsEmpty());
    clock.AdvanceMs(2000);
    InjectCardData("TAG 77", kCardTag, 1);
    EXPECT_TRUE(CardDataPending());
    InjectCardData("TAG 0", kCardTag, 1);
    EXPECT_FALSE(CardDataPending());
}

TEST_F(CardDataTest, TypesMatchByBitAndGenericReadsMatchEverything) {
    InjectCardData("x", kCardMagnetic, 1);
    EXPECT_TRUE(CardDataMatches(kCardMagnetic | kCardTag));
    EXPECT_FALSE(CardDataMatches(kCardBarCode));
    InjectCardData("x", kCardKeyboardWedge, 1);
    EXPECT_TRUE(CardDataMatches(kCardBarCode));
    EXPECT_FALSE(CardDataIs(kCardBarCode));
}

TEST_F(CardDataTest, FiltersRewriteReadsAndLeaveThemAloneWhenTheyCannotApply) {
    struct Case {
        const char* text;
        CardFilter filter;
        const char* result;
    };
    const Case cases[] = {
        {";1234=99?", {"", false, ""}, ";1234=99?"},
        {"ABC;DEF", {"__END__;", false, ""}, "ABC"},
        {"ID:000123:X", {"ID:%d", false, "E%05d"}, "E00123"},
        {"ID:000123:X", {"ID:%*[0]%lld", false, "%d%%"}, "123%"},
        {"9999999999", {"%d", false, "%d"}, "9999999999"},  // read as 64-bit
        // Refused formats: conversions that are not one integer, output of text.
        {"ID:12", {"ID:%d%d", false, "%d"}, "ID:12"},
        {"ID:12", {"ID:%s", false, "%d"}, "ID:12"},
        {"ID:12", {"ID:%n", false, "%d"}, "ID:12"},
        {"ID:12", {"ID:%d", false, "%s"}, "ID:12"},
        {"ID:12", {"ID:%d", false, "%d %d"}, "ID:12"},
        {"ID:12", {"ID:%d", false, "%*d"}, "ID:12"},
        {"ID:12", {"ID:%d", false, ""}, "ID:12"},
        {"no number", {"ID:%d", false, "%d"}, "no number"},
        // Regular expressions: the captures build a number.
        {"B=00042;C=7", {"B=(\\d+);C=(\\d)", true, "$2$1"}, "700042"},
        {"nothing", {"B=(\\d+)", true, "$1"}, "nothing"},
        {"B=1", {"B=(", true, "$1"}, "B=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplyCardFilter(c.text, c.filter), c.result) << c.filter.input.CStr();
}

TEST_F(CardDataTest, ReadsAreLoggedByLengthOnly) {
    EXPECT_EQ(MaskCardText("1234567890", kCardMagnetic), "******7890");
    EXPECT_EQ(MaskCardText("1234", kCardKeyboardWedge), "****");
    EXPECT_EQ(MaskCardText("5601234567890", kCardBarCode), "5601234567890");
    Write("log.ini", "ClassDEBUG=5\n[1]\nFileName=-\n");
    LogInit();
    SetLogFlowEcho(false);
    testing::internal::CaptureStdout();
    InjectCardData("EMPLOYEE4711SECRET", kCardMagnetic, 3);
    InjectCardData("5601234567890", kCardBarCode, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("card read: 18 characters (4 3)"), std::string::npos) << out;
    EXPECT_NE(out.find("card read: 13 characters (8 1)"), std::string::npos) << out;
    EXPECT_EQ(out.find("CRET"), std::string::npos);
    EXPECT_EQ(out.find("7890"), std::string::npos);
}

TEST_F(CardDataTest, ForcedEventsUnwindSixtyFourWaitsAndClearTheSlot) {
    InjectCardData("card", kCardMagnetic, 1);
    ForceCardEvents();
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(WaitUserEvent(kWaitCard, 10).type, UserEventType::Card) << i;
        if (i == 0) {
            EXPECT_EQ(CardDataText(), "card");
        } else {
            EXPECT_TRUE(CardDataText().IsEmpty()) << i;
        }
    }
    EXPECT_EQ(WaitUserEvent(kWaitCard, 10).type, UserEventType::None);
}

TEST_F(CardDataTest, TheWaitTimesOutOrReturnsForKeysCardsAndTheIdleLogout) {
    const int64_t start = MonotonicMillis();
    EXPECT_EQ(WaitUserEvent(kWaitKey | kWaitCard, 500).type, UserEventType::None);
    EXPECT_GE(MonotonicMillis() - start, 500);
    PushKeyRaw(30, 'a');
    EXPECT_EQ(WaitUserEvent(kWaitKey, 0).type, UserEventType::Key);
    ClearKeys();
    InjectCardData("x", kCardMagnetic, 1);
    EXPECT_EQ(WaitUserEvent(kWaitKey, 100).type, UserEventType::None);
    EXPECT_EQ(WaitUserEvent(kWaitCard, 0).type, UserEventType::Card);
    EXPECT_EQ(CardDataText(), "x");
    IdleLogoutTimer() = {100, GetTicks(), false};
    EXPECT_EQ(WaitUserEvent(kWaitCard, 5000).type, UserEventType::Card);
    EXPECT_TRUE(IdleLogoutTimer().fired);
    EXPECT_TRUE(CardDataText().IsEmpty());
}

TEST_F(CardDataTest, IdleCallsRunOnceEachWhenTheWaitHasNothingToDo) {
    static int runs;
    runs = 0;
    auto call = [](void* argument) { runs += *static_cast<int*>(argument); };
    int one = 1;
    EXPECT_TRUE(PostIdleCall(call, &one));
    EXPECT_FALSE(PostIdleCall(call, &one));
    (void)WaitUserEvent(kWaitKey, 50);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(IdleCallQueued());
}

// Sets the pointer from a scheduler process once the wait has started: a press queued before a
// wait begins is its baseline, not an event.
struct LatePointer {
    PointerSample sample;
    static bool Step(void* context) {
        const auto* self = static_cast<LatePointer*>(context);
        SetPointerState(self->sample.x, self->sample.y, self->sample.buttons, false);
        UnregisterProcess(Step, context);
        return true;
    }
    UserEvent WaitFor(int mask) {
        RegisterProcess("late pointer", Step, this, 0);
        SetProcessDelay(Step, this, 10);
        return WaitUserEvent(mask, 1000);
    }
};

TEST_F(CardDataTest, PointerPressesNeedAnEnabledPointerButTouchesAlwaysCount) {
    LatePointer press{{10, 20, 1}};
    UserEvent e = press.WaitFor(kWaitPointer | kWaitTouch);
    EXPECT_EQ(e.type, UserEventType::TouchPressed);
    EXPECT_EQ(e.x, 10);
    EXPECT_EQ(e.y, 20);
    LatePointer release{{11, 21, 0}};
    EXPECT_EQ(release.WaitFor(kWaitPointer | kWaitTouch).type, UserEventType::TouchReleased);

    PointerSettings enabled;
    enabled.enabled = true;
    ApplyPointerSettings(enabled);
    LatePointer second{{30, 40, 1}};
    e = second.WaitFor(kWaitPointer);
    EXPECT_EQ(e.type, UserEventType::PointerPressed);
    EXPECT_EQ(e.x, 30);
}

}  // namespace
