/*
 * Tests the generic cash drawer on a simulated controller link: opening it, asking for its state,
 * reporting that state to a terminal, and its settings. Control and Poll send bytes to the
 * controller, which the rig collects, and the rig's answers are read by a later Poll and become
 * network messages. A router installed by the fixture captures those messages in a list. Time
 * moves only when a test advances the rig's clock, and polling tests must bring CurrentTicks up to
 * date before they poll.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/drawers/drawer_status.h"
#include "devices/framework/device_registry.h"
#include "devices/settings/settings_form.h"
#include "drivers/drawers/generic_drawer.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "net/messages/net_message.h"
#include "support/device_rig.h"
#include "ui/input/card_data.h"

namespace {

const DeviceType* const kRows[] = {&kGenericDrawerType};

class GenericDrawerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallDeviceTypes(kRows);
        saved_terminal_ = ThisTerminal.number;
        ThisTerminal.number = 1;
        // The router holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture goes away.
        SetNetMessageRouter([this](const NetMessagePtr& message) { sent.push_back(message); });
    }
    void TearDown() override {
        SetNetMessageRouter(nullptr);
        // Only one test registers this handler, but removing it here also covers the case where
        // that test stops early at an ASSERT.
        UnregisterNetHandler(NetCode::DrawerStatusInfo);
        ThisTerminal.number = saved_terminal_;
        InstallDeviceTypes({});
    }

    // Terminal 0 means that no terminal is chosen. Ownership of the drawer passes to the rig, so
    // the returned reference must not outlive it.
    GenericDrawer& Mount(int terminal, bool invert = false, bool poll = false) {
        DeviceConfig config("07010001");
        config.SetString("DEV_ID", "0x07010001");
        config.SetInt("TERMINAL", terminal);
        config.SetInt("INVERT", invert ? 1 : 0);
        config.SetInt("POLL", poll ? 1 : 0);
        return rig.MountChild(std::make_unique<GenericDrawer>(), config);
    }
    // Moves the clock on, lets the scheduler's tick follow it and polls once; what the drawer
    // sent to its controller, in hex.
    std::string PollAfter(int64_t milliseconds) {
        rig.clock.AdvanceMs(milliseconds);
        // CurrentTicks does not follow the fake clock by itself; without this line the drawer
        // would poll with an old time.
        CurrentTicks = GetTicks();
        rig.Driver().Poll();
        return RigHex(rig.TakeSent());
    }
    // Control returns 0 for accepted and dropped requests alike, so the bytes sent are the only
    // sign of which it was.
    std::string Open() {
        const uint8_t open[] = {kOpenDrawerMessage};
        EXPECT_EQ(rig.Driver().Control(open), 0);
        return RigHex(rig.TakeSent());
    }
    // The DRAWER_STATUS_INFO states sent so far, each as "terminal:state".
    std::vector<std::string> Reports() {
        std::vector<std::string> reports;
        for (const NetMessagePtr& message : sent)
            if (message->code() == NetCode::DrawerStatusInfo && message->payload.size() == 2)
                reports.push_back(std::to_string(message->destination) + ":" +
                                  std::to_string(message->payload[1]));
        // Emptying the list makes each call return only the reports since the previous one.
        sent.clear();
        return reports;
    }

    DeviceRig rig;
    std::vector<NetMessagePtr> sent;
    int saved_terminal_ = 1;
};

TEST_F(GenericDrawerTest, OpensWithinASecondAndAHalfOfTheLastAcceptedOneAreDropped) {
    Mount(0);
    // The requests fall at 0, 1000, 1400, 2000, 2500 and 3600 ms, and those at 0, 2000 and 3600
    // are accepted. The one at 2000 shows that the wait runs from the last accepted request, as it
    // comes only 600 ms after a dropped one.
    struct Step {
        int64_t after_ms;
        const char* sent;
    } steps[] = {
        {0, "01"}, {1000, ""}, {400, ""}, {600, "01"}, {500, ""}, {1100, "01"},
    };
    for (const Step& step : steps) {
        rig.clock.AdvanceMs(step.after_ms);
        EXPECT_EQ(Open(), step.sent) << "after " << step.after_ms << " ms";
    }
    // An unknown message and an empty one are both answered with 0 and send nothing to the
    // controller.
    const uint8_t other[] = {2};
    EXPECT_EQ(rig.Driver().Control(other), 0);
    EXPECT_EQ(rig.Driver().Control({}), 0);
    rig.clock.AdvanceMs(2000);
    EXPECT_EQ(RigHex(rig.TakeSent()), "");
}

TEST_F(GenericDrawerTest, ReportsEachStateTheControllerGivesToTheNamedTerminal) {
    struct Case {
        bool invert;
        const char* answer;
        std::vector<std::string> reports;
    } cases[] = {
        {false, "01", {"2:1"}}, {false, "00", {"2:0"}}, {true, "01", {"2:0"}},
        {true, "00", {"2:1"}},  {false, "ff", {}},  // an answer without a state
    };
    for (const Case& c : cases) {
        // A new rig and drawer for each case, so that no query time or state carries over from the
        // case before.
        DeviceRig fresh;
        sent.clear();
        DeviceConfig config("07010001");
        config.SetString("DEV_ID", "0x07010001");
        config.SetInt("TERMINAL", 2);
        config.SetInt("INVERT", c.invert);
        auto& drawer = fresh.MountChild(std::make_unique<GenericDrawer>(), config);
        CurrentTicks = GetTicks();
        drawer.Poll();
        EXPECT_EQ(RigHex(fresh.TakeSent()), "02") << "the first poll asks for the state";
        fresh.AnswerHex(c.answer);
        // The clock has not moved since the first poll, so an answer is picked up even when no new
        // query is due.
        drawer.Poll();
        EXPECT_EQ(Reports(), c.reports) << c.answer << (c.invert ? " inverted" : "");
    }
}

TEST_F(GenericDrawerTest, AsksEveryTwoSecondsAndWithPollASilentControllerReportsOpen) {
    // The polls fall at 0, 1900, 2100, 4200 and 6300 ms. Queries go out at all but 1900, where the
    // last one is not yet two seconds old.
    Mount(3, /*invert=*/true, /*poll=*/true);
    EXPECT_EQ(PollAfter(0), "02");
    EXPECT_EQ(PollAfter(1900), "");
    // No answer to the last query: "open", never inverted.
    EXPECT_EQ(PollAfter(200), "02");
    EXPECT_EQ(Reports(), std::vector<std::string>{"3:1"});
    EXPECT_EQ(PollAfter(2100), "02");
    // The state is the same as before but is reported again, once for each query left without an
    // answer.
    EXPECT_EQ(Reports(), std::vector<std::string>{"3:1"});
    rig.AnswerHex("01");
    EXPECT_EQ(PollAfter(2100), "02");
    EXPECT_EQ(Reports(), std::vector<std::string>{"3:0"});  // the answer, inverted; it did answer
}

TEST_F(GenericDrawerTest, WithoutPollASilentControllerReportsNothing) {
    Mount(3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PollAfter(2100), "02");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(GenericDrawerTest, WithoutATerminalItNeitherAsksNorReports) {
    Mount(0, false, true);
    // State bytes are waiting and POLL is on, yet with no terminal to report to nothing is sent in
    // either direction.
    rig.AnswerHex("01 00");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PollAfter(2100), "");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(GenericDrawerTest, AStateReportSetsTheOtherTerminalsFlagAndWakesItsScreen) {
    Mount(2);
    RegisterDrawerStatusHandler();
    EXPECT_EQ(PollAfter(0), "02");
    rig.AnswerHex("01");
    (void)PollAfter(50);
    ASSERT_EQ(sent.size(), 1u);
    const NetMessagePtr report = sent[0];
    EXPECT_EQ(report->destination, 2);
    // The record is the code 51, which is 33 in hex, followed by the state byte.
    EXPECT_EQ(RigHex(std::string(report->payload.begin(), report->payload.end())), "3301");

    // The same record arriving at terminal 2 waits for an unrestricted pass, then applies.
    ThisTerminal.number = 2;
    DrawerOpenFlag = 0;
    // Lowered first, so that a raised event at the end can only come from the arriving report.
    LowerCardEvent();
    // A copy, so that setting the source does not alter the message held in the sent list.
    auto arrived = std::make_shared<NetMessage>(*report);
    arrived->source = 1;
    DeliverNetMessage(arrived);
    EXPECT_TRUE(ProcessDeferredMessages(-1));
    EXPECT_EQ(DrawerOpenFlag, 1);
    EXPECT_TRUE(CardEventRaised());

    const uint8_t closed[] = {51, 0}, short_record[] = {51};
    HandleDrawerStatus(closed);
    EXPECT_EQ(DrawerOpenFlag, 0);
    // Set to 1 beforehand to show that a record without a state byte leaves the flag alone instead
    // of clearing it.
    DrawerOpenFlag = 1;
    HandleDrawerStatus(short_record);
    EXPECT_EQ(DrawerOpenFlag, 1);
    // TearDown does not restore this flag, so the test leaves it at 0 for the next one.
    DrawerOpenFlag = 0;
}

TEST_F(GenericDrawerTest, DefaultsAreWrittenOnlyWhenTheTerminalIsMissing) {
    DeviceConfig config;
    kGenericDrawerType.set_defaults(config);
    EXPECT_EQ(config.GetString("TERMINAL"), "0");
    EXPECT_EQ(config.GetString("INVERT"), "0");
    EXPECT_EQ(config.GetString("POLL"), "0");
    DeviceConfig chosen;
    chosen.SetInt("TERMINAL", 4);
    kGenericDrawerType.set_defaults(chosen);
    // A TERMINAL that is already present marks the configuration as set up, so nothing is added,
    // not even an option that is missing.
    EXPECT_FALSE(chosen.Has("INVERT"));
    EXPECT_EQ(FindDeviceType(GenericDrawer::kTypeId), &kGenericDrawerType);
}

TEST_F(GenericDrawerTest, TheStateOptionsAreEnabledOnlyWhileATerminalIsChosen) {
    DeviceConfig config;
    config.SetInt("TERMINAL", 3);
    config.SetInt("INVERT", 1);
    SettingsSheet sheet(GenericDrawerForm(), config);
    const int invert = sheet.RowIndex("INVERT"), poll = sheet.RowIndex("POLL");
    EXPECT_TRUE(sheet.IsEnabled(invert));
    EXPECT_TRUE(sheet.IsEnabled(poll));
    // Choosing terminal 0 disables both rows at once in the existing sheet, with no need to build
    // it again.
    ASSERT_TRUE(sheet.Set("TERMINAL", "0"));
    EXPECT_FALSE(sheet.IsEnabled(invert));
    EXPECT_FALSE(sheet.IsEnabled(poll));
    ASSERT_TRUE(sheet.Set("NAME", "Front drawer"));
    // Writes the edited values back, so TERMINAL in the configuration goes from 3 to 0.
    sheet.Store(config);
    EXPECT_EQ(config.GetInt("TERMINAL"), 0);
    EXPECT_EQ(config.GetString("NAME"), "Front drawer");
}

}  // namespace
