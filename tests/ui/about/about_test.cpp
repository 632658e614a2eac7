#include <gtest/gtest.h>

#include "../components/component_fixture.h"
#include "support/temp_folder.h"
#include "ui/about/agreement_files.h"
#include "ui/about/window_benchmark.h"

namespace {

TEST(AgreementFiles, OnlyOldTextsGoAndOnlyOnceOneIsAccepted) {
    TempFolder folder;
    const char* names[] = {"eula.txt",   "eula_old.txt", "EULA_VADIRORUVU_ES.TXT", "eula_vadiroruvu_pt.txt",
                           "readme.txt", "eula_old.doc"};
    for (const char* name : names) TempFolder::Write(folder / name, "text");
    EXPECT_EQ(RemoveStaleAgreementFiles(folder.Path().c_str()), 0) << "nothing accepted yet";
    EXPECT_TRUE(TempFolder::Exists(folder / "eula.txt"));

    TempFolder::Write(folder / "eula_accepted.txt", "accepted text");
    EXPECT_EQ(RemoveStaleAgreementFiles(folder.Path().c_str()), 2);
    const struct {
        const char* name;
        bool kept;
    } expected[] = {{"eula.txt", false},
                    {"eula_old.txt", false},
                    {"eula_accepted.txt", true},
                    {"EULA_VADIRORUVU_ES.TXT", true},
                    {"eula_vadiroruvu_pt.txt", true},
                    {"readme.txt", true},
                    {"eula_old.doc", true}};
    for (const auto& file : expected)
        EXPECT_EQ(TempFolder::Exists(folder / file.name), file.kept) << file.name;
}

class WindowBenchmark : public ComponentFixture {};

TEST_F(WindowBenchmark, ShowsAndHidesAHundredTimesAndLeavesNothingBehind) {
    Paint();
    int retraces = 0, shown = 0;
    SetVerticalRetraceHook([&] {
        // Every other refresh follows a show: the window and its 32 components are on the screen.
        if (retraces++ % 2 == 0 && WindowList.Count() == 1 && WindowList.Get(0)->components.Count() == 32)
            ++shown;
    });
    RunWindowBenchmark();
    SetVerticalRetraceHook(nullptr);
    EXPECT_EQ(retraces, 200);
    EXPECT_EQ(shown, 100);
    EXPECT_TRUE(WindowList.IsEmpty());
    EXPECT_FALSE(FullRepaintChangesScreen()) << "the desktop is back as it was";
}

}  // namespace

#include "data/access/current_employee.h"
#include "foundation/scheduler/scheduler.h"
#include "support/fake_clock.h"
#include "ui/about/about_screen.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"
#include "ui/window/toolbar_state.h"

namespace {

class AboutScreen : public ComponentFixture {
  protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        ClearKeysAndState();
        ClearPointerQueue();
        PendingToolbarCommand = kToolbarNone;
        SetCurrentEmployee(0, false);
    }
    void TearDown() override {
        SetTransceiverVersionSource(nullptr);
        ClearKeys();
        PendingToolbarCommand = kToolbarNone;
        ComponentFixture::TearDown();
    }
    // Repaints as the display update does, then presses a key, as a person would once the screen
    // is up.
    void PressLater(int key) {
        later_key_ = key;
        RegisterProcess("About test key", &PressKey, this, kRunsWhenRestricted);
        SetProcessPeriod(&PressKey, this, 10);
    }
    static bool PressKey(void* context) {
        auto* self = static_cast<AboutScreen*>(context);
        if (self->later_key_ == 0) return false;
        (void)RefreshScreen();
        PushKeyRaw(self->later_key_, 0);
        self->later_key_ = 0;
        return true;
    }
    FakeClock clock_;
    int later_key_ = 0;
};

TEST_F(AboutScreen, EscapeEndsItAndIsConsumed) {
    PressLater(1);  // Esc
    ShowAbout();
    UnregisterProcess(&PressKey, this);
    EXPECT_EQ(PendingToolbarCommand, kToolbarNone);
    EXPECT_TRUE(WindowList.IsEmpty());
    EXPECT_TRUE(WasDrawn("Transceiver firmware not found"));
    EXPECT_TRUE(WasDrawn("EULA"));
}

TEST_F(AboutScreen, OtherToolbarCommandsStayPendingAndTheTransceiverIsNamed) {
    SetTransceiverVersionSource([] { return std::optional<String>("3.1"); });
    PressLater(67);  // F9: toolbar button 3
    ShowAbout();
    UnregisterProcess(&PressKey, this);
    EXPECT_EQ(PendingToolbarCommand, 3);
    EXPECT_TRUE(WasDrawn("Transceiver firmware version: 3.1"));
}

}  // namespace
